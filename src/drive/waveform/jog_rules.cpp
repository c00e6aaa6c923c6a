#include "drive/waveform/jog_rules.h"

namespace {

constexpr int kAddressColumn = 0;
constexpr int kMinimumColumn = 2;
constexpr int kMaximumColumn = 3;

}  // namespace

std::optional<std::array<int, 3>> JogAddresses(const CReadCfgFile& cfg) {
    std::array<int, 3> addresses{};
    for (int row = 0; row < 3; ++row) {
        addresses[row] = CfgToInt(cfg.GetJogField(row, kAddressColumn));
        if (addresses[row] < 0 || addresses[row] > 499) {
            return std::nullopt;
        }
    }
    return addresses;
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
        if (checked[row] < CfgToInt(lower) || checked[row] > CfgToInt(upper)) {
            return std::u16string(kPrefixes[row]) + lower + u"且要小于" + upper + u"!";
        }
    }
    return std::nullopt;
}
