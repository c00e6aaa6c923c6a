/*
 * Builds the rich-text legend for the parameter row marks from two colour swatches and their
 * counts.
 */
#include "ui/params/param_marks.h"

namespace {

// color.name() gives #rrggbb, so (255, 214, 140) reaches the style attribute as #ffd68c.
QString Swatch(const QColor& color) {
    return QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>")
        .arg(color.name());
}

}  // namespace

QString ParameterLegendHtml(int unstored, int differing, bool fileLoaded) {
    QString html = Swatch(kUnstoredColor) + QStringLiteral(" 未固化 (%1 项)").arg(unstored);
    html += QStringLiteral("&nbsp;&nbsp;") + Swatch(kDiffersColor) + QStringLiteral(" 与文件不同");
    if (fileLoaded) {
        html += QStringLiteral(" (%1 项)").arg(differing);
    }
    return html;
}
