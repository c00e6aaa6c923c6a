/*
 * Checks that writing a file through a temporary leaves either the earlier contents or the new
 * ones, with no stray file beside them. The fixture gives each test its own directory and a target
 * path in it. The tests put old contents there, then let the write succeed, make it fail at
 * different steps, or drop a writer before it is committed. Afterwards they read the target back
 * and count the directory's entries, since a forgotten temporary would raise that count.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/atomic_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts direct entries without descending, so a subdirectory counts as one whatever it holds.
int EntriesIn(const std::filesystem::path& dir) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

class AtomicFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Initialised from dir_, which therefore has to be declared first.
    std::filesystem::path target_ = dir_.path() / "out.dat";
    void WriteOld() { std::ofstream(target_, std::ios::binary) << "old contents"; }
};

TEST_F(AtomicFileTest, ReplacesTheFileAndLeavesNothingElseBehind) {
    WriteOld();
    namespace fs = std::filesystem;
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // Narrower than the usual mode of a new file, so a replacement that merely took the default
    // would show.
    fs::permissions(target_, ownerOnly);
    // Windows knows read-only files, not owners: nothing to keep there.
    const bool keepsOwners = (fs::status(target_).permissions() & fs::perms::all) == ownerOnly;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target_, std::string_view("new"), &error)) << error;
    EXPECT_EQ(Slurp(target_), "new");
    EXPECT_EQ(EntriesIn(dir_.path()), 1);
    if (keepsOwners) {
        EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, ownerOnly)
            << "a replaced file keeps its permissions";
    }
}

TEST_F(AtomicFileTest, AFailureKeepsTheEarlierFileWhole) {
    WriteOld();
    // The rename cannot replace a non-empty directory: the last step fails.
    const auto blocked = dir_.path() / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(blocked, std::string_view("new"), &error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    EXPECT_EQ(Slurp(target_), "old contents");
    EXPECT_EQ(EntriesIn(dir_.path()), 2) << "no temporary file is left";

    // The disk fills up halfway.
    if (FileSizeLimit::Available()) {
        // The text is 15 bytes against a limit of 2, so here the write step fails, not the rename.
        const FileSizeLimit diskFull(2);
        error.clear();
        EXPECT_FALSE(WriteFileAtomically(target_, std::string_view("longer than two"), &error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    EXPECT_EQ(Slurp(target_), "old contents");
    EXPECT_EQ(EntriesIn(dir_.path()), 2);

    // A folder that does not exist: the first step fails.
    error.clear();
    EXPECT_FALSE(
        WriteFileAtomically(dir_.path() / "missing" / "x.dat", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFileTest, AnUncommittedWriterLeavesTheTargetAlone) {
    WriteOld();
    {
        AtomicFileWriter out(target_);
        ASSERT_TRUE(out.Ok()) << out.Error();
        // No commit follows, so the end of this block has to discard the temporary; the entry
        // count of 1 below shows that it did.
        ASSERT_TRUE(out.Write(std::string_view("half")));
    }
    EXPECT_EQ(Slurp(target_), "old contents");
    EXPECT_EQ(EntriesIn(dir_.path()), 1);
}

}  // namespace
