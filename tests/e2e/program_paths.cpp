/*
 * Returns program paths that are fixed when this file is compiled.
 */
#include "e2e/program_paths.h"

const char* KelvaractlPath() {
    return KELVARACTL_PATH;
}

const char* GuiPath() {
#ifdef KELVARA_GUI_PATH
    return KELVARA_GUI_PATH;
#else
    return "";
#endif
}
