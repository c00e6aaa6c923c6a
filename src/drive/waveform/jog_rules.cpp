/*
 * Checks JOG addresses and settings before they are used, and turns words read from the drive into
 * field values. Speed, acceleration time and deceleration time keep the order of rows 0, 1 and 2
 * in the configuration and in the arrays here. The refusal functions return a message for the
 * first value that fails and nothing when all three pass.
 */
#include "drive/waveform/jog_rules.h"

#include <string>

#include "base/text_util.h"

namespace {

constexpr int kAddressColumn = 0;
constexpr int kMinimumColumn = 2;
constexpr int kMaximumColumn = 3;

}  // namespace

std::optional<std::array<int, 3>> JogAddresses(const CReadCfgFile& cfg) {
    if (!HasJogSection(cfg)) {
        return std::nullopt;
    }
    std::array<int, 3> addresses{};
    for (int row = 0; row < 3; ++row) {
        addresses[row] = CfgToInt(cfg.GetJogField(row, kAddressColumn));
        if (addresses[row] < 0 || addresses[row] > 499) {
            return std::nullopt;
        }
    }
    return addresses;
}

bool HasJogSection(const CReadCfgFile& cfg) {
    return cfg.jogParameters.size() >= 3;
}

std::optional<std::u16string> JogPageRangeRefusal(const JogValues& values) {
    auto between = [](int lower, int upper) {
        const std::string text =
            "请输入一个介于" + std::to_string(lower) + "和" + std::to_string(upper) + "之间的整数!";
        return Utf8ToU16(text);
    };
    if (values.speed < -kJogSpeedLimit || values.speed > kJogSpeedLimit) {
        return between(-kJogSpeedLimit, kJogSpeedLimit);
    }
    // Both times share one range and one message, so the text does not tell which of them was
    // refused.
    for (const int time : {values.accelTime, values.decelTime}) {
        if (time < 0 || time > kJogTimeLimit) {
            return between(0, kJogTimeLimit);
        }
    }
    return std::nullopt;
}

JogValues JogValuesFromWords(std::uint16_t speed, std::uint16_t accelTime,
                             std::uint16_t decelTime) {
    // The cast makes 0xFF38 (65336) a speed of -200; without it the field would show a number that
    // the page's own range refuses.
    return {static_cast<std::int16_t>(speed), accelTime, decelTime};
}

std::optional<std::u16string> JogRangeRefusal(const CReadCfgFile& cfg, const JogValues& values) {
    // The deceleration row is reported with the acceleration wording on purpose:
    // users and manuals know the message in this form.
    static constexpr const char16_t* kPrefixes[3] = {u"运行速度参数要大于", u"加速时间参数要大于",
                                                     u"加速时间参数要大于"};
    const int checked[3] = {values.speed, values.accelTime, values.decelTime};
    for (int row = 0; row < 3; ++row) {
        const std::u16string lower = cfg.GetJogField(row, kMinimumColumn);
        const std::u16string upper = cfg.GetJogField(row, kMaximumColumn);
        // A value equal to a limit passes. The message quotes the limits as the configuration
        // spells them, while the comparison uses their integer values.
        if (checked[row] < CfgToInt(lower) || checked[row] > CfgToInt(upper)) {
            return std::u16string(kPrefixes[row]) + lower + u"且要小于" + upper + u"!";
        }
    }
    return std::nullopt;
}
