/*
 * Tests the parameter file format, with sizes and offsets worked out by hand. Made-up groups go
 * through the encoder; the bytes are then compared at fixed offsets, written and read back, or
 * damaged and decoded to see which status comes out. The decoder checks the length word first, so
 * damage meant for a later check needs that word rewritten to fit. Tests that write files use a
 * temporary folder and count its entries to catch leftovers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "drive/params/parameter_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Joins four bytes, lowest first, without checking that b reaches at + 3. The top byte is made
// unsigned before its shift, since 0x80 or more moved up by 24 would not fit a signed int.
std::int32_t Le32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

// The reverse of Le32, overwriting four bytes that must already exist: 999 becomes E7 03 00 00.
void PutLe32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
}

// Group g row k holds a value that tells where it came from and covers the sign bit.
ParameterGroupValues Sample(const std::array<int, 5>& counts) {
    // The sign alternates with the row, so group 2 starts 200, -201, 202. Counts up to 100 keep
    // the groups apart; with 101 rows, row 100 of group 0 would equal row 0 of group 1.
    ParameterGroupValues groups;
    for (std::size_t g = 0; g < 5; ++g) {
        for (int k = 0; k < counts[g]; ++k) {
            groups[g].push_back(
                static_cast<std::int16_t>(k % 2 ? -(100 * int(g) + k) : 100 * int(g) + k));
        }
    }
    return groups;
}

// Five different counts, so groups taken in the wrong order cannot pass. They add up to 105 words,
// which the sizes and offsets below depend on.
constexpr std::array<int, 5> kCounts = {40, 30, 20, 10, 5};

std::filesystem::directory_iterator::difference_type EntriesIn(const std::filesystem::path& dir) {
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
}

TEST(ParamsFile, LayoutOfKnownCounts) {
    const Bytes b = EncodeParameterFile(Sample(kCounts));
    ASSERT_EQ(b.size(), 236u);  // 26 + 2 * 105
    EXPECT_EQ(Le32(b, 0), 236);
    for (std::size_t g = 0; g < 5; ++g) {
        EXPECT_EQ(Le32(b, 4 + 4 * g), kCounts[g]);
    }
    // First P1 word (register 100) follows the 40 P0 words; row 1 of P0 is -1.
    EXPECT_EQ(b[24 + 2], 0xFF);
    EXPECT_EQ(b[24 + 3], 0xFF);
    EXPECT_EQ(b[24 + 80], 100);
    EXPECT_EQ(b[24 + 81], 0);
    EXPECT_EQ(b[234], 0xFE);
    EXPECT_EQ(b[235], 0xFE);
}

TEST(ParamsFile, ImageGroupsComeFromTheirBaseAddresses) {
    std::array<std::int16_t, 500> image{};
    // Every word holds its own register address, so a value in a group shows where it was taken
    // from.
    std::iota(image.begin(), image.end(), std::int16_t{0});
    // Group g starts at 100 * g whatever the earlier counts are: the empty P1 does not shift P2
    // away from 200. The 100 rows of P4 end at 499, the image's last word.
    const ParameterGroupValues groups = GroupsFromImage(image, {2, 0, 1, 3, 100});
    EXPECT_EQ(groups[0], (std::vector<std::int16_t>{0, 1}));
    EXPECT_TRUE(groups[1].empty());
    EXPECT_EQ(groups[2], (std::vector<std::int16_t>{200}));
    EXPECT_EQ(groups[3], (std::vector<std::int16_t>{300, 301, 302}));
    EXPECT_EQ(groups[4].size(), 100u);
    EXPECT_EQ(groups[4].back(), 499);
}

TEST(ParamsFile, WrittenFileReadsBackAndReportsProgressInOrder) {
    TempDir dir;
    const auto path = dir.path() / "backup.dat";
    std::vector<int> progress;
    std::string error;
    ASSERT_TRUE(WriteParameterFile(path, Sample(kCounts), &error, [&](int p) {
        progress.push_back(p);
    })) << error;
    EXPECT_EQ(progress, (std::vector<int>{40, 55, 70, 85, 90}));
    EXPECT_EQ(ReadBytes(path), EncodeParameterFile(Sample(kCounts)));
    const ParameterFileLoad load = ReadParameterFile(path, kCounts);
    ASSERT_EQ(load.status, ParameterFileStatus::Ok);
    EXPECT_EQ(load.values, Sample(kCounts));
    EXPECT_EQ(EntriesIn(dir.path()), 1);  // no temporary file left behind
}

TEST(ParamsFile, LengthWordMustBeTheRealLength) {
    const Bytes good = EncodeParameterFile(Sample(kCounts));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    for (int delta : {-1, 1}) {
        Bytes b = good;
        PutLe32(b, 0, Le32(b, 0) + delta);
        cases.push_back({delta < 0 ? "word one short" : "word one long", b});
    }
    Bytes extra = good;
    extra.push_back(0);
    cases.push_back({"one byte appended", extra});
    cases.push_back({"empty file", {}});
    cases.push_back({"three bytes", {3, 0, 0}});
    // The length word is checked before any count: wrong counts do not matter here.
    Bytes badCounts = good;
    PutLe32(badCounts, 0, 999);
    PutLe32(badCounts, 4, 1);
    cases.push_back({"bad word and bad count", badCounts});
    for (const auto& c : cases) {
        const ParameterFileLoad load = DecodeParameterFile(c.bytes, kCounts);
        EXPECT_EQ(load.status, ParameterFileStatus::LengthMismatch) << c.what;
    }
}

TEST(ParamsFile, FirstDifferingCountIsNamedByGroup) {
    for (int g = 0; g < 5; ++g) {
        std::array<int, 5> written = kCounts;
        // For g = 2 the file is written with {40, 30, 21, 12, 7}. The encoder sets a length word
        // that fits these counts, so the length check passes and the counts decide.
        written[static_cast<std::size_t>(g)] += 1;
        // Later groups differ too: only the first is reported.
        for (std::size_t later = static_cast<std::size_t>(g) + 1; later < 5; ++later) {
            written[later] += 2;
        }
        const ParameterFileLoad load =
            DecodeParameterFile(EncodeParameterFile(Sample(written)), kCounts);
        EXPECT_EQ(load.status, ParameterFileStatus::CountMismatch) << g;
        EXPECT_EQ(load.group, g);
        // A refused file hands over no values, not even those of groups before the differing one.
        for (const auto& v : load.values) {
            EXPECT_TRUE(v.empty());
        }
    }
    EXPECT_EQ(CountMismatchText(2), u"文件中P2表的长度与当前表格P2长度不一致");
}

TEST(ParamsFile, FileShorterThanItsCountsIsRefusedWithoutReadingPastTheEnd) {
    const Bytes good = EncodeParameterFile(Sample(kCounts));
    // The cuts leave the length word alone, half of the second count, all counts without values,
    // 38 of the 105 words, and everything but the last word and the end mark.
    for (std::size_t size :
         {std::size_t{4}, std::size_t{10}, std::size_t{24}, std::size_t{100}, good.size() - 4}) {
        // An exact-size buffer lets the sanitizers catch any read beyond it.
        Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
        // With the word made to fit the cut size the first check passes, so the refusal has to
        // come from finding counts or values missing.
        PutLe32(cut, 0, static_cast<std::int32_t>(size));
        const ParameterFileLoad load = DecodeParameterFile(cut, kCounts);
        EXPECT_EQ(load.status, ParameterFileStatus::LengthMismatch) << size;
    }
    // Without the end mark the values are all there; the mark is not required.
    Bytes noMark(good.begin(), good.end() - 2);
    // Without this the two missing bytes would already count as a length mismatch.
    PutLe32(noMark, 0, static_cast<std::int32_t>(noMark.size()));
    EXPECT_EQ(DecodeParameterFile(noMark, kCounts).status, ParameterFileStatus::Ok);
}

TEST(ParamsFile, MissingFileCannotBeOpened) {
    TempDir dir;
    EXPECT_EQ(ReadParameterFile(dir.path() / "none.dat", kCounts).status,
              ParameterFileStatus::OpenFailed);
}

// A write that fails half-way (here: the file size limit) keeps the old file.
TEST(ParamsFile, FailedWriteKeepsTheExistingFile) {
    if (!FileSizeLimit::Available()) {
        GTEST_SKIP() << "no file size limit to fill the disk with";
    }
    TempDir dir;
    const auto path = dir.path() / "backup.dat";
    const Bytes old = {1, 2, 3, 4, 5};
    WriteBytes(path, old);

    std::string error;
    bool written = false;
    {
        // The encoded file needs 236 bytes, so the write stops partway. The inner block ends the
        // limit before the checks below.
        const FileSizeLimit diskFull(100);
        written = WriteParameterFile(path, Sample(kCounts), &error);
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ParamsFile, TargetThatCannotBeReplacedIsReported) {
    TempDir dir;
    const auto path = dir.path() / "taken";
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(path / "inside");  // a non-empty folder
    std::string error;
    EXPECT_FALSE(WriteParameterFile(path, Sample(kCounts), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    EXPECT_EQ(EntriesIn(dir.path()), 1);
    // The parent folder is missing here, and no error string is passed, so the result alone must
    // report the failure.
    EXPECT_FALSE(WriteParameterFile(dir.path() / "no-such-folder" / "x.dat", Sample(kCounts)));
}

}  // namespace
