/*
 * Builds the report as one HTML string, appended in the order it is read: date, identity table,
 * baseline differences, remark and journal. The report struct supplies the values, while the
 * configuration supplies parameter numbers and names through Field. Free text must pass through
 * Escape before it is joined to the markup; Field does that itself, Cell does not.
 */
#include "drive/params/commissioning_report.h"

#include "base/text_util.h"
#include "drive/params/param_rules.h"

namespace {

// Looks at each input byte once, so the ampersand of an inserted entity is not escaped again.
// Bytes of multi-byte UTF-8 characters match none of the cases and pass unchanged. A newline
// becomes a line break, which keeps the lines of a remark apart.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Field(const CReadCfgFile& cfg, const ParameterRef& at, int column) {
    return Escape(U16ToUtf8(cfg.GetParameterField(at.group, at.row, column)));
}

// Takes the text as finished markup: callers escape it first, and plain numbers can go in
// directly.
std::string Cell(const std::string& text) {
    return "<td>" + text + "</td>";
}

}  // namespace

std::string CommissioningReportHtml(const CReadCfgFile& cfg, const CommissioningReport& report) {
    std::string html = "<html><body><h2>调试报告</h2>";
    html += "<p>日期: " + Escape(report.date) + "</p>";
    html += "<h3>驱动器</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">";
    for (const ParameterRef& at : report.identity) {
        // The group must be a valid index of report.drive; only the row is checked, and one beyond
        // the group's values is shown as "-".
        const auto& group = report.drive[static_cast<std::size_t>(at.group)];
        // ParameterValue takes the word as unsigned 16 bits, so a stored -1 is passed as 65535,
        // together with the row it belongs to.
        const std::string value =
            static_cast<std::size_t>(at.row) < group.size()
                ? std::to_string(ParameterValue(
                      cfg, at, static_cast<std::uint16_t>(group[static_cast<std::size_t>(at.row)])))
                : std::string("-");
        html += "<tr>" + Cell(Field(cfg, at, kParamNumber)) + Cell(Field(cfg, at, kParamName)) +
                Cell(value) + "</tr>";
    }
    html += "</table>";
    // The empty name alone decides this; any entries in report.differences are then not printed.
    if (report.baselineName.empty()) {
        html += "<h3>与基准文件的差异</h3><p>未选择基准文件。</p>";
    } else {
        html += "<h3>与基准文件的差异: " + Escape(report.baselineName) + "</h3>";
        html += "<p>不同的参数 " + std::to_string(report.differences.size()) + " 个</p>";
        html +=
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>参数号</th>"
            "<th>名称</th><th>驱动器值</th><th>基准值</th></tr>";
        for (const auto& d : report.differences) {
            html +=
                "<tr>" + Cell(Field(cfg, d.at, kParamNumber)) + Cell(Field(cfg, d.at, kParamName)) +
                Cell(std::to_string(ParameterValue(cfg, d.at, static_cast<std::uint16_t>(d.a)))) +
                Cell(std::to_string(ParameterValue(cfg, d.at, static_cast<std::uint16_t>(d.b)))) +
                "</tr>";
        }
        html += "</table>";
    }
    html += "<h3>操作员备注</h3><p>" + Escape(U16ToUtf8(report.remark)) + "</p>";
    // Without entries the whole section is left out, heading included, unlike the baseline
    // section, which keeps its heading.
    if (!report.journal.empty()) {
        html +=
            "<h3>本次写入记录</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
            "<tr><th>时间</th><th>地址</th><th>参数</th><th>旧值</th><th>新值</th>"
            "<th>读回</th><th>操作</th></tr>";
        for (const JournalEntry& e : report.journal) {
            // "?" stands for an old value that is not known, "-" for a missing read-back. A
            // refused write is still listed, with its new value and a mark after the action.
            html += "<tr>" + Cell(Escape(e.time)) + Cell(std::to_string(e.reg)) +
                    Cell(Escape(e.paramNumber)) +
                    Cell(e.oldValue ? std::to_string(*e.oldValue) : "?") +
                    Cell(std::to_string(e.newValue)) +
                    Cell(e.readBack ? std::to_string(*e.readBack) : "-") +
                    Cell(Escape(e.action) + (e.accepted ? "" : " (refused)")) + "</tr>";
        }
        html += "</table>";
    }
    return html + "</body></html>";
}
