/*
 * Finds an alarm code in the configured alarm rows and composes the texts shown for it. Codes are
 * compared as decimal text, and the first matching row wins. AlarmTextTracker sits on top and
 * composes the long text again only when the code has changed.
 */
#include "drive/status/status_alarm.h"

enum AlarmColumn { kAlarmCode = 0, kAlarmFirstText, kAlarmSecondText };

namespace {

std::u16string Decimal(std::uint16_t code) {
    std::u16string digits;
    unsigned v = code;
    // The body runs at least once, so that 0 gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    return digits;
}

}  // namespace

std::u16string AlarmName(const CReadCfgFile& cfg, std::uint16_t code) {
    const std::u16string key = Decimal(code);
    for (std::size_t row = 0; row < cfg.alarms.size(); ++row) {
        const int r = static_cast<int>(row);
        if (cfg.GetAlarmField(r, kAlarmCode) == key) {
            return cfg.GetAlarmField(r, kAlarmFirstText);
        }
    }
    return {};
}

std::u16string AlarmBarText(const CReadCfgFile& cfg, std::uint16_t code) {
    const std::u16string name = AlarmName(cfg, code);
    return u"报警 " + Decimal(code) + (name.empty() ? u"" : u" " + name);
}

std::u16string AlarmText(const CReadCfgFile& cfg, std::uint16_t code) {
    const std::u16string key = Decimal(code);
    std::u16string first;
    std::u16string second;
    bool found = false;
    for (std::size_t row = 0; row < cfg.alarms.size() && !found; ++row) {
        const int r = static_cast<int>(row);
        if (cfg.GetAlarmField(r, kAlarmCode) == key) {
            first = cfg.GetAlarmField(r, kAlarmFirstText);
            second = cfg.GetAlarmField(r, kAlarmSecondText);
            found = true;
        }
    }
    // The substitute comes from row 0 and fills both places, while `key` still shows the code that
    // was really reported.
    if (!found) {
        first = cfg.GetAlarmField(0, kAlarmSecondText);
        second = first;
    }
    const std::u16string crlf = u"\r\n";
    return cfg.GetShowScreenText(129) + key + crlf + cfg.GetShowScreenText(130) + first + crlf +
           cfg.GetShowScreenText(131) + second + crlf;
}

std::uint16_t AlarmCode(const StateImage& image) {
    // The image starts at kStateImageBase, so the register number has to be reduced by it to
    // become an index.
    return static_cast<std::uint16_t>(image[kAlarmCodeRegister - kStateImageBase]);
}

std::optional<std::u16string> AlarmTextTracker::Update(const CReadCfgFile& cfg,
                                                       std::uint16_t code) {
    // An empty `shown_` equals no code, so the first call gives a text whatever the code is.
    if (shown_ == code) {
        return std::nullopt;
    }
    shown_ = code;
    return AlarmText(cfg, code);
}
