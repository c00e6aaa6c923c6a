#pragma once
// HTML printed to a PDF file through Qt's own printing (QPdfWriter), written
// beside the target and renamed into place so an old report survives a failure.

#include <QString>

bool PrintHtmlToPdf(const QString& html, const QString& path, QString* error = nullptr);
