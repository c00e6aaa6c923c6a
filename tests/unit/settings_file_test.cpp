/*
 * Checks how the serial selections are kept on disk, byte by byte, and how the demo's default baud
 * rate depends on them. The file holds three 32-bit integers in the order port, baud, station. Raw
 * byte helpers write and read it without SaveSettings or LoadSettings, so a matching mistake in
 * both would still show. Each test works in its own temporary directory.
 */
#include "drive/app/settings_file.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive/app/gui_options.h"
#include "drive/app/kelvara_app.h"
#include "support/temp_dir.h"

namespace {

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty vector.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST(SettingsFile, RoundTripIsTwelveLittleEndianBytes) {
    TempDir dir;
    const auto path = dir.path() / "system.ini";
    ASSERT_TRUE(SaveSettings(path, {2, 5, -1}));
    // 2 and 5 are stored low byte first, and -1 as four 0xFF bytes in two's complement.
    EXPECT_EQ(ReadBytes(path),
              (std::vector<unsigned char>{2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const SerialSelections s = LoadSettings(path);
    EXPECT_EQ(s.portIndex, 2);
    EXPECT_EQ(s.baudIndex, 5);
    EXPECT_EQ(s.stationIndex, -1);
}

TEST(SettingsFile, MissingOrShortFileGivesZeros) {
    TempDir dir;
    const auto path = dir.path() / "system.ini";
    // Size 0 writes no file at all and so covers the missing one. With 4 bytes the port index
    // would be complete, 0x07070707, yet it must still come back as 0: a short file is dropped
    // whole, not read in part.
    for (std::size_t size : {0u, 4u, 11u}) {
        std::vector<unsigned char> bytes(size, 7);
        if (size > 0) {
            WriteBytes(path, bytes);
        }
        const SerialSelections s = LoadSettings(path);
        EXPECT_EQ(s.portIndex, 0) << size;
        EXPECT_EQ(s.baudIndex, 0) << size;
        EXPECT_EQ(s.stationIndex, 0) << size;
    }
}

TEST(SettingsFile, LongerFileReadsFirstTwelveBytes) {
    TempDir dir;
    const auto path = dir.path() / "system.ini";
    WriteBytes(path, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9, 9});
    const SerialSelections s = LoadSettings(path);
    EXPECT_EQ(s.portIndex, 1);
    EXPECT_EQ(s.baudIndex, 2);
    EXPECT_EQ(s.stationIndex, 3);
}

TEST(SettingsFile, FailedWriteKeepsPreviousFile) {
    if (!FileSizeLimit::Available()) {
        GTEST_SKIP() << "no file size limit to fill the disk with";
    }
    TempDir dir;
    const auto path = dir.path() / "system.ini";
    ASSERT_TRUE(SaveSettings(path, {1, 1, 1}));
    {
        // A limit of 4 bytes is less than the 12 a save needs, so the write fails midway. Had it
        // gone straight over the old file, at most 4 bytes would be left and would load as zeros
        // instead of the 1 expected below.
        const FileSizeLimit diskFull(4);
        EXPECT_FALSE(SaveSettings(path, {4, 4, 4}));
    }
    EXPECT_EQ(LoadSettings(path).portIndex, 1);
}

// The demo picks 115200 bit/s only while nothing was saved; a saved
// selection, even 4800, is the user's and stays.
TEST(SettingsFile, DemoStartsAt115200UnlessASelectionWasSaved) {
    TempDir dir;
    CKelvaraApp app;
    app.exeDir = dir.path();
    // The first three cases all load baud index 0, so the index alone cannot tell a saved 4800
    // from nothing saved. Only twelve zero bytes count as a selection and keep 0; no file or six
    // bytes gives 5.
    const struct {
        std::vector<unsigned char> file;  // empty: no system.ini
        int baudIndex;
    } cases[] = {
        {{}, 5},
        {{0, 0, 0, 0, 1, 0}, 5},  // too short to be a selection
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        // Takes away the previous case's file, so that the empty case really has none. Removing a
        // file that is not there is no error.
        std::filesystem::remove(app.SettingsPath());
        if (!c.file.empty()) {
            WriteBytes(app.SettingsPath(), c.file);
        }
        // Loading has to come first, since ChooseDemoSelections then corrects or keeps the loaded
        // index.
        app.baudIndex = LoadSettings(app.SettingsPath()).baudIndex;
        ChooseDemoSelections(app);
        EXPECT_EQ(app.baudIndex, c.baudIndex) << c.file.size() << " bytes";
    }
}

}  // namespace
