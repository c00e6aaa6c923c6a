/*
 * Words the result of a cell write from the value typed and the value read back, with number, name
 * and unit taken from the row's configuration.
 */
#include "drive/params/param_feedback.h"

#include "base/text_util.h"
#include "drive/params/param_rules.h"

namespace {

std::u16string Number(int value) {
    return Utf8ToU16(std::to_string(value));
}

}  // namespace

std::u16string CellWriteReport(const CReadCfgFile& cfg, int group, int row, std::int16_t typed,
                               std::optional<std::int16_t> held) {
    std::u16string unit = cfg.GetParameterField(group, row, kParamRemark3);
    // A lone "-" in the unit column counts as no unit, so the text shows "300" and not "300 -".
    if (unit == u"-") {
        unit.clear();
    }
    const auto withUnit = [&unit](int v) { return Number(v) + (unit.empty() ? u"" : u" " + unit); };
    const std::u16string head = cfg.GetParameterField(group, row, kParamNumber) + u" " +
                                cfg.GetParameterField(group, row, kParamName) + u": ";
    // Must come first: the comparisons below dereference `held`.
    if (!held) {
        return head + u"已写入 " + withUnit(typed) + u", 未能读回";
    }
    if (*held != typed) {
        return head + u"写入 " + withUnit(typed) + u", 驱动器保持 " + withUnit(*held);
    }
    return head + u"已写入 " + withUnit(typed) + u", 读回 " + withUnit(*held);
}
