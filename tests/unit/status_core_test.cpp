// Value texts, alarm text and IO logic of the status page, without a drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_util.h"
#include "drive/status/status_alarm.h"
#include "drive/status/status_io.h"
#include "drive/status/status_values.h"

namespace {

// Builds one row of the state table. Only type, address and scale vary, and address and scale are
// passed as text; name and unit are fixed because no expected value here depends on them.
CReadCfgFile::_Servo_State_Parameter_Table StateRow(const char16_t* type, const char16_t* address,
                                                    const char16_t* scale) {
    CReadCfgFile::_Servo_State_Parameter_Table row;
    row.columns = {type, address, u"name", scale, u"unit"};
    return row;
}

// GoogleTest builds a new object of this class for each test, so every test starts with empty
// tables and zeroed images, and rows or registers set in one test never reach another.
class StatusCore : public ::testing::Test {
protected:
    void SetUp() override {
        // Each text carries its own index, so an expected string such as T14: shows which screen
        // text the code picked. The size must stay above 131, the highest index expected below.
        cfg.showScreenTexts.resize(140);
        for (std::size_t i = 0; i < cfg.showScreenTexts.size(); ++i) {
            cfg.showScreenTexts[i] = FormatU16("T%zu:", i);
        }
    }
    // Takes the register address as the drive counts it and turns it into an array index. There is
    // no range check: an address below kStateImageBase would wrap to a huge index in the cast, so
    // callers must stay inside the image.
    void SetRegister(int address, std::uint16_t value) {
        // The image holds signed words, so 0xFFFF is stored as -1 with the same bits; whether it
        // reads as -1 or 65535 depends on the row's type.
        image[static_cast<std::size_t>(address - kStateImageBase)] =
            static_cast<std::int16_t>(value);
    }
    void AddAlarm(const char16_t* code, const char16_t* first, const char16_t* second) {
        CReadCfgFile::_Alarm_Information row;
        row.columns = {code, first, second};
        cfg.alarms.push_back(row);
    }
    void AddCheck(IoSide side, const char16_t* index, const char16_t* active) {
        CReadCfgFile::_IO_Input_Check row;
        row.columns = {index, u"", active};
        if (side == IoSide::Input) {
            cfg.ioInputChecks.push_back(row);
        } else {
            cfg.ioOutputChecks.push_back({row});
        }
    }
    void AddAllocation(IoSide side, const char16_t* address) {
        CReadCfgFile::_IO_Interface_Allocation row;
        row.columns = {address, u""};
        (side == IoSide::Input ? cfg.inAllocations : cfg.outAllocations).push_back(row);
    }
    // A row's position is the function's number and its name repeats it, so F3 is number 3.
    // Numbering restarts at F0 on each call, so call it once per side.
    void AddFunctions(IoSide side, int count) {
        for (int i = 0; i < count; ++i) {
            CReadCfgFile::_IO_Interface_Value row;
            row.columns = {u"x", FormatU16("F%d", i)};
            (side == IoSide::Input ? cfg.inValues : cfg.outValues).push_back(row);
        }
    }

    CReadCfgFile cfg;
    StateImage image{};
    std::array<std::int16_t, kParamImageSize> params{};
};

TEST(StatusNumber, PrintsSixDecimalsWithoutTrailingZeros) {
    // Rounding comes before trimming: 0.0000004 becomes 0.000000 and then 0, while 10.000001 keeps
    // its last digit. Zeros before the decimal point must survive, as in 100.
    const struct {
        double value;
        const char16_t* text;
    } cases[] = {
        {12.5, u"12.5"},
        {100.0, u"100"},
        {0.0, u"0"},
        {123 * 0.1, u"12.3"},
        {-5 * 0.1, u"-0.5"},
        {-65536.0, u"-65536"},
        {0.0000004, u"0"},
        {1234567.25, u"1234567.25"},
        {4294967295.0, u"4294967295"},
        {10.000001, u"10.000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStateNumber(c.value), c.text) << c.value;
    }
}

TEST_F(StatusCore, ValueTextByTypeScaleAndAddress) {
    SetRegister(2050, 123);
    SetRegister(2051, static_cast<std::uint16_t>(-5));
    // A 32-bit value has its low word at the lower address: 0x0000 here and 0xFFFF at 2061 make
    // 0xFFFF0000, which is -65536 signed and 4294901760 unsigned.
    SetRegister(2060, 0x0000);
    SetRegister(2061, 0xFFFF);
    SetRegister(1000, 0xFFFF);
    SetRegister(2998, 0x0001);
    SetRegister(2999, 0x8000);
    // T14: is the fallback for an address outside the image. A 32-bit row at 2999 gets it too,
    // since its high word would lie at 3000, although a 16-bit row there is still valid.
    const struct {
        const char16_t* type;
        const char16_t* address;
        const char16_t* scale;
        const char16_t* text;
    } cases[] = {
        {u"INT16S", u"2050", u"0.1", u"12.3"},
        {u"INT16S", u"2051", u"0.1", u"-0.5"},
        {u"INT32S", u"2060", u"1", u"-65536"},
        {u"UINT32S", u"2060", u"1", u"4294901760"},
        {u"INT16S", u"1000", u"1", u"-1"},
        {u"UINT16S", u"1000", u"1", u"65535"},       // any other type is unsigned 16-bit
        {u"int16s", u"1000", u"2", u"131070"},       // names compare case-sensitively
        {u"INT32S", u"2998", u"1", u"-2147483647"},  // the last pair inside the image
        {u"INT16S", u"2999", u"0.5", u"-16384"},
        {u"INT16S", u"999", u"1", u"T14:"},
        {u"INT16S", u"3000", u"1", u"T14:"},
        {u"INT32S", u"2999", u"1", u"T14:"},
        {u"UINT32S", u"2999", u"1", u"T14:"},
        {u"INT16S", u"-5", u"1", u"T14:"},
    };
    for (const auto& c : cases) {
        // Replaces the whole table, so the row under test is always row 0.
        cfg.servoStates = {StateRow(c.type, c.address, c.scale)};
        EXPECT_EQ(StateValueText(cfg, 0, true, image), c.text)
            << U16ToUtf8(c.type) << " " << U16ToUtf8(c.address);
        // With the flag false even a valid address must give the fallback, so values left in the
        // image are not shown.
        EXPECT_EQ(StateValueText(cfg, 0, false, image), u"T14:");
    }
}

TEST_F(StatusCore, StateCopyCatchesUpOneWordPerCall) {
    StateImage copy{};
    EXPECT_FALSE(CatchUpStateCopy(copy, image));
    SetRegister(1005, 1);
    SetRegister(2058, 2);
    SetRegister(2999, 3);
    int refreshes = 0;
    // Each true result means one differing word was copied. Three changed registers give three
    // true results, and the fourth call finds nothing left and ends the loop.
    while (CatchUpStateCopy(copy, image)) {
        ++refreshes;
    }
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(copy, image);
}

// Codes are matched as text and the first matching row wins, so neither the second 12 nor 012 is
// used. A text keeps its own line ends and gets one more, hence the double line break after the
// second expected text.
TEST_F(StatusCore, AlarmTextForKnownAndUnknownCodes) {
    AddAlarm(u"0", u"无报警", u"正常运行");
    AddAlarm(u"12", u"过流", u"检查接线\r\n检查负载\r\n");
    AddAlarm(u"12", u"second row", u"never shown");
    AddAlarm(u"012", u"leading zero", u"never matched");
    EXPECT_EQ(AlarmText(cfg, 0), u"T129:0\r\nT130:无报警\r\nT131:正常运行\r\n");
    EXPECT_EQ(AlarmText(cfg, 12), u"T129:12\r\nT130:过流\r\nT131:检查接线\r\n检查负载\r\n\r\n");
    EXPECT_EQ(AlarmText(cfg, 65535), u"T129:65535\r\nT130:正常运行\r\nT131:正常运行\r\n");
}

TEST_F(StatusCore, AlarmTextWithoutAlarmRowsShowsTheLookupErrorText) {
    cfg.alarms.clear();
    const std::u16string text = AlarmText(cfg, 7);
    // Searching backwards from position 0 makes this a starts-with test; what follows T130: is
    // left open.
    EXPECT_EQ(text.rfind(u"T129:7\r\nT130:", 0), 0u);
    EXPECT_EQ(AlarmCode(image), 0);
}

TEST_F(StatusCore, AlarmTrackerRedrawsOnlyOnChange) {
    AddAlarm(u"0", u"a", u"b");
    AlarmTextTracker tracker;
    // The first call must give a text even for code 0, so the tracker cannot simply start out with
    // 0 as the last code seen.
    EXPECT_TRUE(tracker.Update(cfg, 0).has_value());
    EXPECT_FALSE(tracker.Update(cfg, 0).has_value());
    EXPECT_TRUE(tracker.Update(cfg, 0xFFFF).has_value());
    EXPECT_FALSE(tracker.Update(cfg, 0xFFFF).has_value());

    AlarmTextTracker fresh;  // a drive reporting 0xFFFF from the start still gets a text
    EXPECT_TRUE(fresh.Update(cfg, 0xFFFF).has_value());
}

// The expected counts fit the larger of row count and highest index, plus one: no rows give 1,
// nine rows with indexes 0 to 8 give 10, and a single row with index 20 gives 21. The result is
// capped at 2000.
TEST_F(StatusCore, BitCountsCoverEveryStateIndex) {
    EXPECT_EQ(IoBitCount(cfg, IoSide::Input), 1);
    for (int i = 0; i < 9; ++i) {
        AddCheck(IoSide::Input, FormatU16("%d", i).c_str(), u"1");
    }
    EXPECT_EQ(IoBitCount(cfg, IoSide::Input), 10);
    AddCheck(IoSide::Output, u"20", u"1");
    EXPECT_EQ(IoBitCount(cfg, IoSide::Output), 21);
    AddCheck(IoSide::Output, u"70000", u"1");  // more than one request can carry
    EXPECT_EQ(IoBitCount(cfg, IoSide::Output), 2000);
}

// A box is lit when its bit equals its active value, and results follow the rows, not the bits.
// The two bad indexes use active value 0, so a missing bit read as 0 would wrongly light them.
TEST_F(StatusCore, CheckStatesFollowTheBitsAndActiveValues) {
    AddCheck(IoSide::Input, u"0", u"1");
    AddCheck(IoSide::Input, u"1", u"0");  // active low
    AddCheck(IoSide::Input, u"3", u"1");
    AddCheck(IoSide::Input, u"-1", u"0");  // a broken index never lights its box
    AddCheck(IoSide::Input, u"9", u"0");   // nor does one beyond the bits read
    const std::vector<std::uint8_t> bits{1, 0, 1, 1};
    EXPECT_EQ(IoCheckStates(cfg, IoSide::Input, bits),
              (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(IoCheckStates(cfg, IoSide::Output, bits).empty());
    for (int i = 0; i < 8; ++i) {
        AddCheck(IoSide::Output, u"0", u"1");
    }
    EXPECT_EQ(IoCheckStates(cfg, IoSide::Output, bits).size(), 6u);  // six boxes only
}

// The general entry comes first, so function n stands at item n + 1 while its label still shows n.
TEST_F(StatusCore, FunctionItems) {
    AddFunctions(IoSide::Input, 2);
    EXPECT_EQ(IoFunctionItems(cfg, IoSide::Input),
              (std::vector<std::u16string>{u"通用输入", u"0 - F0", u"1 - F1"}));
    EXPECT_EQ(IoFunctionItems(cfg, IoSide::Output), std::vector<std::u16string>{u"通用输出"});
}

TEST_F(StatusCore, AssignmentFromTheParameterImage) {
    AddFunctions(IoSide::Input, 5);
    AddFunctions(IoSide::Output, 3);
    AddAllocation(IoSide::Input, u"400");
    AddAllocation(IoSide::Input, u"401");
    AddAllocation(IoSide::Output, u"410");
    params[400] = 4;
    params[401] = 0;
    params[410] = 2;
    // Each register value is a function number and the item is one higher: 4 gives item 5 and 0
    // gives item 1. Inputs come before outputs, and row counts from 0 again on the output side.
    const IoAssignment a = AssignIoFunctions(cfg, params);
    EXPECT_TRUE(a.error.empty());
    ASSERT_EQ(a.selections.size(), 3u);
    EXPECT_EQ(a.selections[0].item, 5);
    EXPECT_EQ(a.selections[1].item, 1);
    EXPECT_EQ(a.selections[2].side, IoSide::Output);
    EXPECT_EQ(a.selections[2].row, 0);
    EXPECT_EQ(a.selections[2].item, 3);
}

TEST_F(StatusCore, AssignmentStopsAtTheFirstConfigurationError) {
    struct Case {
        const char* what;
        std::vector<const char16_t*> in;
        std::vector<const char16_t*> out;
        std::int16_t value401;
        const char16_t* error;
        std::size_t selectionsBefore;
    };
    // The address is valid on purpose, so only the number of rows, one over the limit, can cause
    // the error.
    const std::vector<const char16_t*> ten(10, u"400");
    const std::vector<const char16_t*> seven(7, u"400");
    // Row counts are checked before anything is assigned: seven outputs leave no selection
    // although the input is valid. Other errors keep the selections made so far, so a bad third
    // output after one input leaves 3.
    const Case cases[] = {
        {"ten inputs", ten, {}, 0, u"配置文件中IN配置项数过多，请设置成小于或等于9个", 0},
        {"seven outputs",
         {u"400"},
         seven,
         0,
         u"配置文件中OUT配置项数过度，请设置成小于或等于6个",
         0},
        {"address above", {u"400", u"500"}, {}, 0, u"IN配置2的地址不在驱动参数地址范围内!", 1},
        {"address below", {u"-1"}, {}, 0, u"IN配置1的地址不在驱动参数地址范围内!", 0},
        {"value too big", {u"400", u"401"}, {}, 5, u"IN配置2的值超过它的项数!", 1},
        {"negative value", {u"400", u"401"}, {}, -1, u"IN配置2的值超过它的项数!", 1},
        {"output address",
         {u"400"},
         {u"401", u"499", u"999"},
         0,
         u"OUT配置3的地址不在驱动参数地址范围内!",
         3},
        {"output value", {}, {u"401"}, 3, u"Out配置1的值超过它的项数!", 0},
    };
    // These counts set the value limits: inputs accept 0 to 4 and outputs 0 to 2, so the values 5
    // and 3 in the cases are each the first one too big.
    AddFunctions(IoSide::Input, 5);
    AddFunctions(IoSide::Output, 3);
    for (const Case& c : cases) {
        // The cases share one fixture, so the allocations of the previous case must go first; the
        // function rows stay.
        cfg.inAllocations.clear();
        cfg.outAllocations.clear();
        for (auto* p : c.in) {
            AddAllocation(IoSide::Input, p);
        }
        for (auto* p : c.out) {
            AddAllocation(IoSide::Output, p);
        }
        params[401] = c.value401;
        const IoAssignment a = AssignIoFunctions(cfg, params);
        EXPECT_EQ(a.error, c.error) << c.what;
        EXPECT_EQ(a.selections.size(), c.selectionsBefore) << c.what;
    }
}

TEST_F(StatusCore, ListWithoutAllocationRowHasNoRegister) {
    AddAllocation(IoSide::Input, u"403");
    EXPECT_EQ(IoAllocationAddress(cfg, IoSide::Input, 0), 403);
    // The lookup's error text must not turn into register 0.
    EXPECT_EQ(IoAllocationAddress(cfg, IoSide::Input, 1), -1);
    EXPECT_EQ(IoAllocationAddress(cfg, IoSide::Output, 0), -1);
}

TEST(StatusIoMessages, DuplicatesNameBothLists) {
    // The position is the list and the value its chosen item. Lists 1 and 4 both hold 3, and the
    // messages number them from one, as 2 and 5. A list must not be compared with itself.
    const std::vector<int> inputs{0, 3, 0, 0, 3, 0, 0, -1, -1};
    EXPECT_EQ(IoDuplicateMessage(IoSide::Input, 4, 3, inputs),
              u"当前输入检测列表5与输入检测列表2相同, 请重新设置!");
    EXPECT_EQ(IoDuplicateMessage(IoSide::Input, 1, 3, inputs),
              u"当前输入检测列表2与输入检测列表5相同, 请重新设置!");
    EXPECT_TRUE(IoDuplicateMessage(IoSide::Input, 0, 0, inputs).empty());  // 通用输入 repeats
    // The item passed in counts, not the one stored for that list: list 2 still holds 0 here, and
    // no list holds 1.
    EXPECT_TRUE(IoDuplicateMessage(IoSide::Input, 2, 1, inputs).empty());
    EXPECT_EQ(IoDuplicateMessage(IoSide::Output, 0, 2, {2, 2}),
              u"当前输出检测列表1与输出检测列表2相同, 请重新设置!");
}

// The two sides differ in more than IN and Out, as the output text has an extra 值. Code 0 is still
// reported as a failure, with its own explanation.
TEST(StatusIoMessages, WriteFailure) {
    EXPECT_EQ(IoWriteFailureMessage(IoSide::Input, 403, {9, u"参数值超限"}),
              u"IN配置写入地址失败,地址403写入失败，失败代码:9, 代码解析:参数值超限");
    EXPECT_EQ(IoWriteFailureMessage(IoSide::Output, 410, {0, u"超时无应答"}),
              u"Out配置值写入地址失败,地址410写入失败，失败代码:0, 代码解析:超时无应答");
}

}  // namespace
