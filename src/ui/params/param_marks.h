#pragma once
// The colours that mark parameter rows, and the legend that names them.

#include <QColor>
#include <QString>

// A drive value written but not stored permanently.
inline const QColor kUnstoredColor(255, 214, 140);
// A file value that differs from the drive's.
inline const QColor kDiffersColor(168, 212, 255);

// The legend beside the group tabs, with the counts of the marks in all groups;
// the count of differing rows only while a file is loaded.
QString ParameterLegendHtml(int unstored, int differing, bool fileLoaded);
