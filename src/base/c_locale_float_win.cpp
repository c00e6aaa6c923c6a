#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>

#include "base/c_locale_float.h"

float StrToFloatC(const char* text, char** end) {
    // The C runtime of every Windows version has the double form only; a
    // typed number has far fewer digits than could round differently twice.
    static const _locale_t c = _create_locale(LC_ALL, "C");
    const double d = _strtod_l(text, end, c);
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        return d > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(d);
}
