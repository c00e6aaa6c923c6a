/*
 * Prints the HTML as A4 into path plus ".tmp" (report.pdf.tmp for report.pdf), and renames that
 * over the target only if it exists and is not empty.
 */
#include "ui/params/report_pdf.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <filesystem>
#include <system_error>

#include "ui/widgets/qt_text.h"

bool PrintHtmlToPdf(const QString& html, const QString& path, QString* error) {
    const QString tmpName = path + QStringLiteral(".tmp");
    const std::filesystem::path target = ToFsPath(path);
    const std::filesystem::path tmp = ToFsPath(tmpName);
    {
        // This scope ends before the size check because the writer's destructor finishes and
        // closes the file.
        QPdfWriter writer(tmpName);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("调试报告"));
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&writer);
    }
    std::error_code ec;
    if (!std::filesystem::exists(tmp, ec) || std::filesystem::file_size(tmp, ec) == 0) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot write ") + path;
        }
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        if (error != nullptr) {
            *error = QString::fromStdString(ec.message());
        }
        // This call overwrites ec, so the rename's message has to be copied out first.
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}
