/*
 * Pins the binary layout of a waveform recording and how it behaves on disk. Sample builds a
 * recording with distinctive values, which the tests encode, decode, cut short, damage or write to
 * a temporary directory. Layout tests compare fixed offsets, so moving a field breaks them even if
 * encoder and decoder still agree with each other. The disk tests cover the round trip, a write
 * that fails midway and a file over the length limit.
 */
#include "drive/waveform/waveform_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/atomic_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

WaveformFile Sample() {
    WaveformFile f = DefaultWaveformFile(2);
    f.unitsPerDivision = {1, 2, 3, 4};
    f.shiftAmount = {-5, 6, 7, 8};
    f.scrollStep = 9;
    f.comboSelection = {0, 3, -1, 2};
    f.homeXMin = 10.5;
    f.viewXMax = -3.25;
    f.xRulersShown = true;
    f.xRuler1 = -70;
    f.channelRuler = 3;
    f.yRuler2 = 99;
    f.lines[1].points = {1.5, -2.0, 3e9};
    f.lines[2].visible = false;
    f.lines[3].points = {42};
    return f;
}

TEST(WaveformFile, LayoutOfFixedPartAndRecords) {
    // The size is 137 fixed bytes, 45 for each line's record header and 8 for each point: 137 +
    // 180 + 32 = 349.
    const auto bytes = EncodeWaveformFile(Sample());
    // Four lines holding 4 points in all.
    ASSERT_EQ(bytes.size(), 137u + 4 * 45 + 8 * 4);
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(i32(0), 1);
    EXPECT_EQ(i32(16), -5);
    EXPECT_EQ(i32(32), 0x0000FF);  // red as 0x00BBGGRR
    EXPECT_EQ(i32(44), 0xFF80FF);  // pink
    EXPECT_EQ(i32(48), 2);
    EXPECT_EQ(i32(52), 100);
    EXPECT_EQ(i32(56), 9);
    EXPECT_EQ(i32(64), 3);
    EXPECT_EQ(i32(68), -1);
    EXPECT_EQ(i32(76), 2);
    EXPECT_EQ(i32(80), 1000);
    // Fields are packed without alignment: this one-byte flag at 116 puts the 32-bit values after
    // it at odd offsets such as 117 and 125.
    EXPECT_EQ(bytes[116], 1);
    EXPECT_EQ(i32(117), -70);
    EXPECT_EQ(i32(125), 3);
    EXPECT_EQ(i32(133), 99);
    // Second record: its header starts after the first (empty) one.
    const std::size_t rec1 = 137 + 45;
    EXPECT_EQ(i32(rec1), 1);
    EXPECT_EQ(bytes[rec1 + 40], 1);
    EXPECT_EQ(i32(rec1 + 41), 3);
    // 1.5 as a little-endian IEEE 754 double, 0x3FF8000000000000, lowest byte first.
    const std::uint8_t onePointFive[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_TRUE(std::equal(onePointFive, onePointFive + 8, bytes.begin() + rec1 + 45));
}

TEST(WaveformFile, FourEmptyLinesAre317Bytes) {
    EXPECT_EQ(EncodeWaveformFile(DefaultWaveformFile(1)).size(), 317u);
}

TEST(WaveformFile, RoundTripThroughDisk) {
    TempDir dir;
    const auto path = dir.path() / "rec.kvw";
    const WaveformFile saved = Sample();
    ASSERT_TRUE(WriteWaveformFile(path, saved));
    WaveformFile loaded;
    std::u16string error;
    ASSERT_EQ(ReadWaveformFile(path, 4, loaded, error), WaveformReadResult::Ok);
    // This failed open sits between the good read and the comparisons below, so it must also leave
    // the recording already in loaded untouched.
    EXPECT_EQ(ReadWaveformFile(dir.path() / "none.kvw", 4, loaded, error),
              WaveformReadResult::CannotOpen);
    // Comparing encodings covers every field the encoder writes without needing an equality
    // operator on the struct.
    EXPECT_EQ(EncodeWaveformFile(loaded), EncodeWaveformFile(saved));
    EXPECT_EQ(loaded.lines[1].points, saved.lines[1].points);
    EXPECT_FALSE(loaded.lines[2].visible);
    // Only the file itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WaveformFile, EveryTruncationIsAnErrorNeverAnOverread) {
    const auto bytes = EncodeWaveformFile(Sample());
    // Cuts that fall exactly between two records are included, so a shorter file with whole
    // records is still an error when four lines are expected. At size 0 the data pointer may be
    // null.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly `size` bytes, so a read past the end is caught by ASan.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        WaveformFile out;
        std::u16string error;
        EXPECT_FALSE(DecodeWaveformFile(cut.data(), cut.size(), 4, out, error)) << size;
        EXPECT_FALSE(error.empty());
    }
}

TEST(WaveformFile, HugeOrNegativePointCountIsRefused) {
    for (std::int32_t n : {-1, 0x7FFFFFFF}) {
        auto bytes = EncodeWaveformFile(DefaultWaveformFile(1));
        // 0x7FFFFFFF points of 8 bytes are 0x3FFFFFFF8 bytes, which wraps to -8 in 32-bit
        // arithmetic, so a size check done in 32 bits could let the count through.
        const std::size_t at = 137 + 41;
        // Offset 178 is the point count of the first record; its four bytes are overwritten in
        // little-endian order.
        for (int k = 0; k < 4; ++k) {
            bytes[at + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> (8 * k));
        }
        WaveformFile out;
        std::u16string error;
        EXPECT_FALSE(DecodeWaveformFile(bytes.data(), bytes.size(), 4, out, error)) << n;
    }
}

TEST(WaveformFile, FailedWriteKeepsTheEarlierFile) {
    if (!FileSizeLimit::Available()) {
        GTEST_SKIP() << "no file size limit to fill the disk with";
    }
    TempDir dir;
    const auto path = dir.path() / "keep.kvw";
    ASSERT_TRUE(WriteWaveformFile(path, Sample()));
    const auto before = ReadBytes(path);
    WaveformFile longer = Sample();
    // 1000 points alone take 8000 bytes, far beyond the 300 allowed below, so the write must fail
    // partway.
    longer.lines[0].points.assign(1000, 7.0);
    {
        // The disk fills up after the first few hundred bytes of the same path.
        const FileSizeLimit limit(300);
        EXPECT_FALSE(WriteWaveformFile(path, longer));
    }
    EXPECT_EQ(ReadBytes(path), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST(WaveformFile, AFileLongerThanAnyRecordingIsRefusedUnread) {
    TempDir dir;
    const auto path = dir.path() / "huge.kvw";
    std::vector<std::uint8_t> bytes = EncodeWaveformFile(Sample());
    // The front stays a valid recording and only zeros are appended, so the length alone can cause
    // the refusal. One byte less is read below, which also shows that zeros after the last record
    // are accepted.
    bytes.resize(MaxWaveformFileBytes(4) + 1, 0);
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    WaveformFile f;
    std::u16string error;
    EXPECT_EQ(ReadWaveformFile(path, 4, f, error), WaveformReadResult::Damaged);
    EXPECT_FALSE(error.empty());
    // The longest a recording of four lines can be is still read.
    bytes.resize(MaxWaveformFileBytes(4));
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    EXPECT_EQ(ReadWaveformFile(path, 4, f, error), WaveformReadResult::Ok);
}

}  // namespace
