#pragma once
// Which parameters tell what a drive is: the read-only rows the configuration
// names as the drive's model and its software version. A scan reads them from
// every drive it finds, so two drives on one line can be told apart.

#include <string>

#include "config/read_cfg_file.h"

struct IdentityParameter {
    int address = -1;  // holding register; -1 when the configuration has no such row
    std::u16string name;
};

struct DriveIdentityParameters {
    IdentityParameter model;
    IdentityParameter version;
};

// The first read-only row whose name says model ("型号", "model") and the first
// that says version ("版本", "version"); the motor's model is writable, so it is
// never taken for the drive's.
DriveIdentityParameters FindDriveIdentity(const CReadCfgFile& cfg);
