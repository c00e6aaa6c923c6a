/*
 * Judges parameter rows of the configuration and words their limits as text for the user. A stored
 * register word and a typed cell text take different paths: the word is first read as a number by
 * the row's limits, while the text becomes a wide number, is compared with the limits and only
 * then turned into a word. No limits are kept between calls, so a row's fields are read from the
 * configuration again when they are needed.
 */
#include "drive/params/param_rules.h"

#include <string>

namespace {

std::u16string Decimal(int value) {
    const std::string s = std::to_string(value);
    // Widening char by char is enough because to_string yields nothing but ASCII digits and a
    // minus sign.
    return std::u16string(s.begin(), s.end());
}

}  // namespace

bool IsReadOnlyParameter(const CReadCfgFile& cfg, int group, int row) {
    return cfg.GetParameterField(group, row, kParamAccess) == u"R";
}

ParameterLimits GetParameterLimits(const CReadCfgFile& cfg, int group, int row) {
    return {CfgToInt(cfg.GetParameterField(group, row, kParamMinimum)),
            CfgToInt(cfg.GetParameterField(group, row, kParamMaximum))};
}

int ParameterValue(ParameterLimits limits, std::uint16_t word) {
    return ParameterWordValue(word, limits.minimum, limits.maximum);
}

int ParameterValue(const CReadCfgFile& cfg, int group, int row, std::uint16_t word) {
    return ParameterValue(GetParameterLimits(cfg, group, row), word);
}

std::optional<long long> CellTextNumber(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::size_t digits = i;
    long long value = 0;
    // A value below 10^17 grows to at most 10^18 - 1 with one more digit, and from 10^17 on the
    // next digit sets it to 10^18. Neither the multiplication nor the negation at the end can
    // therefore leave the range of long long.
    constexpr long long kSaturated = 1'000'000'000'000'000'000LL;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Saturating keeps a long run of digits from overflowing; any such
        // number lies far outside every parameter's limits anyway.
        value = value >= kSaturated / 10 ? kSaturated : value * 10 + (text[i] - u'0');
    }
    // No digit was consumed, so empty text, blanks alone and a lone sign end here.
    if (i == digits) {
        return std::nullopt;
    }
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    // Something follows the number, as in "12a" or "1 2", and the whole text is refused rather
    // than read as 12 or 1.
    if (i != text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

RangeVerdict CheckParameterRange(long long value, ParameterLimits limits) {
    if (value < limits.minimum) {
        return RangeVerdict::BelowMinimum;
    }
    if (value > limits.maximum) {
        return RangeVerdict::AboveMaximum;
    }
    return RangeVerdict::InRange;
}

RangeVerdict CheckCellText(std::u16string_view text, ParameterLimits limits, std::uint16_t& word) {
    const std::optional<long long> v = CellTextNumber(text);
    if (!v) {
        return RangeVerdict::NotANumber;
    }
    const RangeVerdict verdict = CheckParameterRange(*v, limits);
    // `word` keeps its old content on every other verdict. With limits 0 to 65535 the text "65636"
    // is reported as above the maximum; cut to 16 bits first, it would have passed as 100.
    if (verdict == RangeVerdict::InRange) {
        word = ParameterWord(*v);
    }
    return verdict;
}

std::vector<std::u16string> OutOfRangeMessages(const CReadCfgFile& cfg, int group, int row,
                                               std::uint16_t word) {
    const ParameterLimits limits = GetParameterLimits(cfg, group, row);
    const int value = ParameterValue(limits, word);
    std::vector<std::u16string> messages;
    auto add = [&](const char16_t* relation) {
        messages.push_back(u"参数   " + cfg.GetParameterField(group, row, kParamNumber) + u"   \"" +
                           cfg.GetParameterField(group, row, kParamName) + u"\"   值   " +
                           Decimal(value) + relation + Decimal(limits.minimum) + u", " +
                           Decimal(limits.maximum) + u")!");
    };
    if (value < limits.minimum) {
        add(u"   小于它的最小值   (");
    }
    if (limits.maximum < value) {
        add(u"   大于它的最大值   (");
    }
    return messages;
}

std::vector<std::u16string> GroupOutOfRangeList(const CReadCfgFile& cfg, int group, int count,
                                                std::span<const std::int16_t> groupWords) {
    std::vector<std::u16string> list;
    // Bounded by the words as well as by `count`, so a count larger than the image slice does not
    // read past its end.
    for (int row = 0; row < count && static_cast<std::size_t>(row) < groupWords.size(); ++row) {
        for (auto& m :
             OutOfRangeMessages(cfg, group, row, groupWords[static_cast<std::size_t>(row)])) {
            list.push_back(std::move(m));
        }
    }
    return list;
}

std::u16string RemarkBoxText(const CReadCfgFile& cfg, int group, int row) {
    auto field = [&](int column) { return cfg.GetParameterField(group, row, column); };
    // Screen texts 83 to 89 are tied to the columns by position in this one expression, so a label
    // and its field have to be moved together.
    auto label = [&](int text) { return cfg.GetShowScreenText(text); };
    const std::u16string crlf = u"\r\n";
    return label(83) + field(kParamName) + crlf + label(84) + field(kParamMinimum) + u"～" +
           field(kParamMaximum) + crlf + label(85) + field(kParamRemark3) + crlf + label(86) +
           field(kParamRemark4) + crlf + label(87) + field(kParamRemark5) + crlf + label(88) +
           field(kParamRemark6) + crlf + label(89) + field(kParamRemark7) + crlf;
}

ParameterRowKind GetParameterRowKind(const CReadCfgFile& cfg, int group, int row) {
    if (IsReadOnlyParameter(cfg, group, row)) {
        return ParameterRowKind::ReadOnly;
    }
    // Bands of ten rows alternate: 0 to 9 Plain, 10 to 19 Decade, 20 to 29 Plain again. Read-only
    // rows were taken out above and keep their own kind in either band.
    return (row / 10) % 2 == 0 ? ParameterRowKind::Plain : ParameterRowKind::Decade;
}
