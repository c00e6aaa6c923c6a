// Which parameter rows name a drive's model and software version.
#include <gtest/gtest.h>

#include "drive/app/drive_identity.h"

namespace {

// A row's address follows from where it lands: group * 100 plus its index within the group, so the
// order of the calls matters. The third row of group 0 has address 2, the first row of group 2 has
// address 200.
void AddRow(CReadCfgFile& cfg, int group, const std::u16string& access,
            const std::u16string& name) {
    CReadCfgFile::_Parameter_Table row;
    row.columns[0] = access;
    row.columns[4] = name;
    cfg.parameterTables[static_cast<std::size_t>(group)].push_back(row);
}

TEST(DriveIdentity, TakesTheFirstReadOnlyRowsThatSayModelAndVersion) {
    CReadCfgFile cfg;
    AddRow(cfg, 0, u"W", u"电机型号");    // 0: writable, the motor's
    AddRow(cfg, 0, u"R", u"母线电压");    // 1
    AddRow(cfg, 0, u"R", u"驱动器型号");  // 2
    AddRow(cfg, 0, u"R", u"软件版本");    // 3
    AddRow(cfg, 1, u"R", u"FPGA版本");    // 100: a later version row
    // Row 0 mentions a model but is writable, so the search goes on to row 2. For the version,
    // address 3 comes before 100.
    const DriveIdentityParameters found = FindDriveIdentity(cfg);
    EXPECT_EQ(found.model.address, 2);
    EXPECT_EQ(found.model.name, u"驱动器型号");
    EXPECT_EQ(found.version.address, 3);
}

TEST(DriveIdentity, EnglishNamesAndMissingRows) {
    CReadCfgFile english;
    AddRow(english, 2, u"R", u"Firmware Version");
    AddRow(english, 2, u"R", u"Drive Model");
    const DriveIdentityParameters found = FindDriveIdentity(english);
    EXPECT_EQ(found.version.address, 200);
    EXPECT_EQ(found.model.address, 201);

    CReadCfgFile none;
    // The name would fit, but the access is not R, so the model search ends without a match and
    // gives -1.
    AddRow(none, 0, u"W", u"Drive model");
    EXPECT_EQ(FindDriveIdentity(none).model.address, -1);
    EXPECT_EQ(FindDriveIdentity(none).version.address, -1);
}

}  // namespace
