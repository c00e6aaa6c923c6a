// The cam page's table, block, texts and CSV form, without a drive.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/rounding.h"
#include "drive/cam/cam_block.h"
#include "drive/cam/cam_csv.h"
#include "drive/cam/cam_table.h"
#include "drive/cam/cam_texts.h"
#include "support/temp_dir.h"

namespace {

// Takes one column out as a plain vector, so a whole table can be compared with a single
// EXPECT_EQ.
std::vector<double> Xs(const CamPoints& points) {
    std::vector<double> out;
    for (const auto& p : points) {
        out.push_back(p.x);
    }
    return out;
}

std::vector<double> Ys(const CamPoints& points) {
    std::vector<double> out;
    for (const auto& p : points) {
        out.push_back(p.y);
    }
    return out;
}

// Five areas need six points, because both ends are stored: 360 / 5 gives steps of 72 degrees from
// 0 to 360. The positions start out as the row numbers.
TEST(CamTable, InitialTableSpreadsFiveAreasOverTheRevolution) {
    const CamPoints points = InitialCamPoints();
    EXPECT_EQ(Xs(points), (std::vector<double>{0, 72, 144, 216, 288, 360}));
    EXPECT_EQ(Ys(points), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(CamTable, AreaCountLimits) {
    // Both limits belong to the valid range: 5 and 720 pass, 4 and 721 do not.
    for (int n : {5, 6, 360, 720}) {
        EXPECT_TRUE(CamAreaCountValid(n)) << n;
    }
    for (int n : {-5, 0, 4, 721, 100000}) {
        EXPECT_FALSE(CamAreaCountValid(n)) << n;
    }
}

TEST(CamTable, GrowingKeepsPositionsAndShrinkingDropsTheEnd) {
    CamPoints points = InitialCamPoints();
    points[2].y = 30;  // an edited position survives both ways
    // The argument counts areas, so 7 gives eight points. Positions stay with their row while the
    // angles are spread anew: the edited 30 in the third row moves from 144 to 360 * 2 / 7, about
    // 102.86 degrees. Added rows get their row number, here 7 and 8, as position.
    ResizeCamPoints(points, 7);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(Ys(points), (std::vector<double>{1, 2, 30, 4, 5, 6, 7, 8}));
    for (int i = 0; i <= 7; ++i) {
        EXPECT_DOUBLE_EQ(points[static_cast<std::size_t>(i)].x, 360.0 * i / 7) << i;
    }
    // Compared exactly, unlike the angles in the loop, because a table has to end on 360:
    // ParseCamCsv refuses one that does not.
    EXPECT_EQ(points.back().x, 360.0);  // the last point closes the revolution exactly

    ResizeCamPoints(points, 5);
    EXPECT_EQ(Xs(points), (std::vector<double>{0, 72, 144, 216, 288, 360}));
    EXPECT_EQ(Ys(points), (std::vector<double>{1, 2, 30, 4, 5, 6}));

    // The same count leaves even an irregular table (one read from the drive) alone.
    CamPoints odd = {{0, 9}, {5, 8}, {100, 7}, {200, 6}, {300, 5}, {360, 4}};
    const CamPoints before = odd;
    ResizeCamPoints(odd, 5);
    EXPECT_EQ(Xs(odd), Xs(before));
    EXPECT_EQ(Ys(odd), Ys(before));
}

// The block holds 37 positions, 10 degrees apart, here 100 * k. Shrinking to 6 areas keeps the
// first seven positions and not those at the same angles: 60 degrees held 600 before and holds 100
// afterwards.
TEST(CamTable, ShrinkingATableReadFromTheDrive) {
    CamBlockContent content;
    for (int k = 0; k < kCamBlockPositions; ++k) {
        content.positions[static_cast<std::size_t>(k)] = 100 * k;
    }
    CamPoints points = CamPointsFromBlock(content);
    ASSERT_EQ(points.size(), 37u);
    EXPECT_EQ(points[36].x, 360.0);
    ResizeCamPoints(points, 6);
    EXPECT_EQ(Xs(points), (std::vector<double>{0, 60, 120, 180, 240, 300, 360}));
    EXPECT_EQ(Ys(points), (std::vector<double>{0, 100, 200, 300, 400, 500, 600}));
}

TEST(CamTable, CellEditsStoreTheLeadingInteger) {
    struct Case {
        const char16_t* text;
        double stored;
    };
    for (const Case& c :
         {Case{u"12.7", 12}, Case{u"-40", -40}, Case{u"abc", 0}, Case{u" 7x", 7}, Case{u"", 0}}) {
        CamPoints points = InitialCamPoints();
        // Rows count from 1 here, so row 2 is points[1]. Text that does not begin with a number,
        // such as "abc" or an empty cell, stores 0 and still counts as accepted.
        ASSERT_TRUE(StoreCamCell(points, 2, c.text));
        EXPECT_EQ(points[1].y, c.stored) << c.stored;
        EXPECT_EQ(points[1].x, 72.0);  // the angle stays
    }
    CamPoints points = InitialCamPoints();
    // Rows 0 and 7 lie just outside the six-row table; both are refused and nothing is changed.
    EXPECT_FALSE(StoreCamCell(points, 0, u"5"));
    EXPECT_FALSE(StoreCamCell(points, 7, u"5"));
    EXPECT_EQ(Ys(points), Ys(InitialCamPoints()));
}

TEST(CamTable, CurveSamplesEveryDegreeAndZeroWithoutASpline) {
    CCubicSplineInterpolation spline;
    auto samples = SampleCamCurve(spline);
    // Both 0 and 360 are sampled, which makes 361 samples whose index is the angle in degrees.
    ASSERT_EQ(samples.size(), 361u);
    EXPECT_EQ(samples[360].x, 360.0);
    EXPECT_EQ(samples[200].y, 0.0);

    ASSERT_TRUE(spline.Build(InitialCamPoints()));
    samples = SampleCamCurve(spline);
    EXPECT_NEAR(samples[36].y, 1.5, 1e-9);  // the default table is a straight line
    EXPECT_NEAR(samples[360].y, 6.0, 1e-9);
}

TEST(CamBlock, DefaultTableBlockWords) {
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(InitialCamPoints()));
    const CamBlockWords words = EncodeCamBlock(MakeCamBlockValues(100000, 100000, spline));
    // 100000 is 0x186A0: the low word 0x86A0 comes first, then the high word 0x0001. The master's
    // pulses fill words 0 and 1, the slave's words 2 and 3.
    EXPECT_EQ(words[0], 0x86A0);
    EXPECT_EQ(words[1], 0x0001);
    EXPECT_EQ(words[2], 0x86A0);
    EXPECT_EQ(words[3], 0x0001);
    for (int k = 0; k < kCamBlockPositions; ++k) {
        // y = 1 + angle / 72, rounded with halves toward zero
        const int expected = RoundHalfToZero(1.0 + 10.0 * k / 72.0);
        EXPECT_EQ(words[static_cast<std::size_t>(4 + 2 * k)], expected) << k;
        // The positions do not go beyond 6, so their high words stay 0.
        EXPECT_EQ(words[static_cast<std::size_t>(5 + 2 * k)], 0) << k;
    }
}

TEST(CamBlock, ValuesRoundHalfTowardZeroAndSplitLowWordFirst) {
    struct Case {
        double value;
        std::uint16_t low;
        std::uint16_t high;
    };
    // Negative values are split as two's complement: -2.5 rounds to -2, which is 0xFFFFFFFE and
    // gives 0xFFFE and 0xFFFF. The last case lies above INT_MAX but still fits, because its half
    // is rounded toward zero.
    const Case cases[] = {
        {-1, 0xFFFF, 0xFFFF},
        {2.5, 2, 0},
        {-2.5, 0xFFFE, 0xFFFF},
        {2.6, 3, 0},
        {65536, 0, 1},
        {-65536, 0, 0xFFFF},
        {INT_MAX, 0xFFFF, 0x7FFF},
        {INT_MIN, 0, 0x8000},
        {2147483647.5, 0xFFFF, 0x7FFF},
    };
    for (const Case& c : cases) {
        CamBlockValues values{};
        // Value 1 is the slave's pulses and lands in words 2 and 3; decoding hands it back as
        // slavePulses.
        values[1] = c.value;
        const CamBlockWords words = EncodeCamBlock(values);
        EXPECT_EQ(words[2], c.low) << c.value;
        EXPECT_EQ(words[3], c.high) << c.value;
        // -1 means that no value is out of range; otherwise the result is the index of the first
        // that is.
        EXPECT_EQ(FirstUnfitCamValue(values), -1) << c.value;
        // And back: the decoded value is the rounded one.
        EXPECT_EQ(DecodeCamBlock(words).slavePulses, RoundHalfToZero(c.value)) << c.value;
    }
}

TEST(CamBlock, ValuesBeyondThirtyTwoBitsAreFound) {
    // 2147483647.6 would round up to 2147483648, one more than 32 bits can hold, while the .5 of
    // the test above still fits. NaN compares false with everything, so a range check that merely
    // looks for too small or too large would let it pass.
    for (double bad : {2147483647.6, -2147483648.6, 1e12, std::nan(""), HUGE_VAL}) {
        CamBlockValues values{};
        values[7] = bad;
        EXPECT_EQ(FirstUnfitCamValue(values), 7) << bad;
    }
}

TEST(CamBlock, DecodeCombinesPairsIntoTheTable) {
    CamBlockWords words{};
    words[0] = 0x86A0;
    words[1] = 0x0001;
    words[2] = 0xFFFF;
    words[3] = 0xFFFF;
    // Position 36 is the last one and takes words 76 and 77, the end of the 78-word block. Low
    // 0x0010 and high 0x8000 join to 0x80000010, which read as a signed number is -2147483632.
    words[4 + 2 * 36] = 0x0010;
    words[5 + 2 * 36] = 0x8000;
    const CamBlockContent content = DecodeCamBlock(words);
    EXPECT_EQ(content.masterPulses, 100000);
    EXPECT_EQ(content.slavePulses, -1);
    EXPECT_EQ(content.positions[36], static_cast<std::int32_t>(0x80000010u));
    const CamPoints points = CamPointsFromBlock(content);
    EXPECT_EQ(points[36].x, 360.0);
    EXPECT_EQ(points[36].y, static_cast<double>(static_cast<std::int32_t>(0x80000010u)));
}

TEST(CamBlock, PlaceInTheParameterRange) {
    struct Case {
        int start;
        int length;
        CamPlace place;
    };
    // The start is checked first, then whether the range ends inside 0 to 499, then whether the
    // length is 78. So 422 + 78 = 500 fits and 423 + 78 = 501 does not, 501 with length 0 fails on
    // its start, and -1 is out of range rather than a wrong block length. Start 500 with length 0
    // passes both range checks and fails on the length alone.
    const Case cases[] = {
        {320, 78, CamPlace::Fits},
        {0, 78, CamPlace::Fits},
        {422, 78, CamPlace::Fits},  // ends on 499
        {423, 78, CamPlace::LengthOutOfRange},
        {450, 78, CamPlace::LengthOutOfRange},
        {-1, 78, CamPlace::StartOutOfRange},
        {501, 0, CamPlace::StartOutOfRange},
        {500, 0, CamPlace::LengthNotBlock},
        {320, -1, CamPlace::LengthOutOfRange},
        {320, 40, CamPlace::LengthNotBlock},
        {320, 80, CamPlace::LengthNotBlock},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckCamPlace(c.start, c.length), c.place) << c.start << " " << c.length;
    }
    EXPECT_EQ(CamPlaceText(CamPlace::StartOutOfRange, 78), u"参数地址不在驱动参数范围内!");
    EXPECT_EQ(CamPlaceText(CamPlace::LengthOutOfRange, 78), u"参数长度超出驱动参数范围!");
    EXPECT_EQ(CamPlaceText(CamPlace::LengthNotBlock, 40), u"凸轮参数长度应为78，配置文件中为40!");
}

TEST(CamTexts, MasterSpeed) {
    struct Case {
        double rate;
        double pulses;
        const char16_t* text;
    };
    // The text shows rate divided by pulses, e.g. 100 / 100000 = 0.001. A rate or pulse count of 0
    // gives an empty text instead of a zero or a division by zero. Small results switch to an
    // exponent and lose digits: 1 / 400000 is 2.5E-6 and reads 2E-6.
    const Case cases[] = {
        {100, 100000, u"0.001"},
        {1, 400000, u"2E-6"},
        {0, 100000, u""},
        {1e7, 100000, u"100"},
        {123456, 1000, u"123.456"},
        {-100, 100000, u"-0.001"},
        {-1, 400000, u"-2E-6"},
        {1, 1e300, u"1E-300"},
        {100, 0, u""},
        {0, 0, u""},
        {3, 1, u"3"},
        {1, 3, u"0.33333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MasterSpeedText(c.rate, c.pulses), c.text) << c.rate << " / " << c.pulses;
    }
}

TEST(CamTexts, CursorReadoutsAtKnownAngles) {
    CCubicSplineInterpolation spline;
    // Slave travels 720 PUU per revolution: 2 PUU per degree.
    CamPoints points;
    for (int i = 0; i <= 6; ++i) {
        points.push_back({60.0 * i, 120.0 * i});
    }
    ASSERT_TRUE(spline.Build(points));
    // The position is read at the first angle: 90 degrees give 180, and 180 / 1000 gives 0.180
    // units. The speed here equals the difference between the two angles' positions, 181 - 180 =
    // 1, and not the slope of 2 per degree; divided by 1000 it reads 0.0010.
    CamCursorTexts t = CamCursorReadout(spline, 90.0, 90.5, 1000.0);
    EXPECT_EQ(t.angle, u"90.000000");
    EXPECT_EQ(t.position, u"180.000000");
    EXPECT_EQ(t.positionUnits, u"0.180");
    EXPECT_EQ(t.speed, u"1.000000");
    EXPECT_EQ(t.speedUnits, u"0.0010");

    // Without a valid spline both values read 0.
    CCubicSplineInterpolation none;
    t = CamCursorReadout(none, 12.25, 13.0, 100000.0);
    EXPECT_EQ(t.angle, u"12.250000");
    EXPECT_EQ(t.position, u"0.000000");
    EXPECT_EQ(t.positionUnits, u"0.000");
    EXPECT_EQ(t.speed, u"0.000000");
    EXPECT_EQ(t.speedUnits, u"0.0000");
}

TEST(CamTexts, GridCellsAndUnit) {
    EXPECT_EQ(CamIndexText(3), u"3");
    // 51.428571 is 360 / 7, the step of a table with seven areas; angles are cut to two decimals
    // for the grid, whole positions get none.
    EXPECT_EQ(CamAngleText(51.428571), u"51.43");
    EXPECT_EQ(CamPositionText(12), u"12");
    EXPECT_EQ(CamPositionText(-7), u"-7");
    EXPECT_EQ(CamSpeedUnitText(u"mm"), u"mm/s");
    EXPECT_EQ(CamSpeedUnitText(u""), u"/s");
}

TEST(CamTexts, NumberFields) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    // The whole text must be one finite decimal number, with blanks allowed around it. "12abc" is
    // refused here, whereas StoreCamCell would take its leading 12. Words such as inf and nan,
    // hex, and a value too large for a double are refused as well.
    const Case cases[] = {
        {u"100000", true, 100000}, {u" 2.5 ", true, 2.5}, {u"-1e3", true, -1000},
        {u"+7", true, 7},          {u"", false, 0},       {u"  ", false, 0},
        {u"12abc", false, 0},      {u"inf", false, 0},    {u"nan", false, 0},
        {u"0x10", false, 0},       {u"1e999", false, 0},  {u"+-3", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no case yields, so a refused text that still wrote to `v` would show.
        double v = -99;
        EXPECT_EQ(ParseCamNumber(c.text, v), c.ok) << (c.ok ? "accepts" : "refuses");
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, -99);  // untouched
        }
    }
}

TEST(CamCsv, ReadsRowsAndSkipsCommentsAndBlankLines) {
    CamPoints points;
    std::string error;
    // The input mixes a comment, a blank line, one CRLF ending and a blank after a comma; none of
    // them may disturb the six rows.
    ASSERT_TRUE(ParseCamCsv("# angle,position\n0,1\n\n72,2\r\n144, 3\n216,4\n288,5\n360,-6\n",
                            points, error))
        << error;
    EXPECT_EQ(Xs(points), (std::vector<double>{0, 72, 144, 216, 288, 360}));
    EXPECT_EQ(Ys(points), (std::vector<double>{1, 2, 3, 4, 5, -6}));

    // The written form reads back as the same table, to the last bit: two
    // angles that differ only in the 17th digit stay two rising angles.
    points[1].x = 0.1;
    // These two angles are neighbouring doubles. Written with 15 digits both would read 144, and
    // the parser would then refuse the table because its angles no longer rise.
    points[2].x = 144.00000000000003;
    points[3].x = 144.00000000000006;
    points[4].y = -1e-300;
    CamPoints again;
    ASSERT_TRUE(ParseCamCsv(CamCsvText(points), again, error)) << error;
    EXPECT_EQ(Xs(again), Xs(points));
    EXPECT_EQ(Ys(again), Ys(points));
    // Full precision must not mean long digits: 0.1 is written as 0.1, not as 0.10000000000000001.
    EXPECT_NE(CamCsvText(points).find("\n0.1,"), std::string::npos);
}

TEST(CamCsv, RefusesTablesThePageCouldNotHold) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0,1\n72,2\n144,3\n216,4\n360,5\n", "6 to 721 rows, not 5"},
        {"0,1\n72,2\n72,3\n216,4\n288,5\n360,6\n", "line 3: angles must rise"},
        {"0,1\n72,2\n144\n216,4\n288,5\n360,6\n", "line 3: expected angle,position"},
        {"0,1\n72,2\n144,3,4\n216,4\n288,5\n360,6\n", "line 3: expected"},
        {"0,1\n72,x\n", "line 2: expected"},
        {"10,1\n72,2\n144,3\n216,4\n288,5\n360,6\n", "from 0 to 360"},
        {"0,1\n72,2\n144,3\n216,4\n288,5\n350,6\n", "from 0 to 360"},
        {"", "not 0"},
    };
    for (const Case& c : cases) {
        // Starts from a filled table, so the size check below shows that a refused text does not
        // clear it or leave it half read.
        CamPoints points = InitialCamPoints();
        std::string error;
        EXPECT_FALSE(ParseCamCsv(c.text, points, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(points.size(), 6u);  // untouched
    }
}

TEST(CamCsv, WritesThroughATemporaryFile) {
    TempDir dir;
    const auto path = dir.path() / "cam.csv";
    std::string error;
    ASSERT_TRUE(WriteCamCsv(path, InitialCamPoints(), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam.csv.tmp"));
    // The folder does not exist, so the write has to fail and say why.
    EXPECT_FALSE(WriteCamCsv(dir.path() / "missing" / "cam.csv", InitialCamPoints(), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

// A table written as CSV reads as plain numbers (never 1e+05) and back to the
// same values; a byte-order mark before the text is no fault.
TEST(CamCsv, PlainNumbersRoundTripAndAByteOrderMarkIsAccepted) {
    // The values include ones that common number formats would put into an exponent, such as 1e-7
    // and 123456789, and a half that would be lost if positions were cut to integers.
    const CamPoints points = {{0, 0},      {72, 100000},     {144, -2500000.5},
                              {216, 1e-7}, {288, 123456789}, {360, 0.1}};
    const std::string text = CamCsvText(points);
    EXPECT_EQ(text.find("e+"), std::string::npos) << text;
    EXPECT_EQ(text.find("e-"), std::string::npos) << text;
    EXPECT_NE(text.find("72,100000\n"), std::string::npos) << text;
    for (const std::string& input : {text, "\xEF\xBB\xBF" + text}) {
        CamPoints back;
        std::string error;
        ASSERT_TRUE(ParseCamCsv(input, back, error)) << error;
        ASSERT_EQ(back.size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            // Compared exactly and not with a tolerance: a digit lost in writing would be a fault.
            EXPECT_EQ(back[k].x, points[k].x);
            EXPECT_EQ(back[k].y, points[k].y);
        }
    }
}
