// The program's own path, on which finding the configuration beside it rests.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/os_process.h"
#include "drive/app/kelvara_app.h"

namespace {

TEST(OsProcess, ExecutablePathNamesThisTestProgram) {
    const std::filesystem::path exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe.string();
    EXPECT_EQ(exe.stem().string(), "kelvara_unit_tests");
    EXPECT_EQ(ExecutableDir(), exe.parent_path());
}

}  // namespace
