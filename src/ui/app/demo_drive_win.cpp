/*
 * Prints why there is no simulated drive on Windows and returns nullptr without changing any port
 * mapping.
 */
#include <cstdio>

#include "ui/app/demo_drive.h"

std::unique_ptr<DemoDrive> DemoDrive::Start(const CKelvaraApp&) {
    std::fprintf(stderr,
                 "kelvara: the demo's simulated drive needs a pseudo-terminal, which Windows "
                 "lacks; starting without it\n");
    return nullptr;
}
