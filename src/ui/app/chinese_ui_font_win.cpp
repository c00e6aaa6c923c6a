/*
 * Replaces the application font with the first installed family from a fixed list, unless the
 * current one already covers Simplified Chinese.
 */
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include "ui/app/chinese_ui_font.h"

void UseChineseUiFont() {
    QFont font = QApplication::font();
    if (QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::SimplifiedChinese)) {
        return;
    }
    // Windows' own first; the others are what Wine finds on a Linux host.
    for (const char* family : {"Microsoft YaHei UI", "Microsoft YaHei", "SimSun",
                               "Noto Sans CJK SC", "WenQuanYi Micro Hei"}) {
        const QString name = QString::fromUtf8(family);
        if (QFontDatabase::hasFamily(name)) {
            // Only the family changes in this copy, so the point size carries over.
            font.setFamily(name);
            QApplication::setFont(font);
            // Stops at the first match; if no family is installed, the font stays as it was.
            return;
        }
    }
}
