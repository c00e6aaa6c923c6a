#include <locale.h>
#include <stdlib.h>

#include "base/c_locale_float.h"

float StrToFloatC(const char* text, char** end) {
    // Created once and never freed: it lives as long as the program.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtof_l(text, end, c);
}
