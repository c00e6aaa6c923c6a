/*
 * Gives the graph widgets unsmoothed text at exact pixel positions, formats readout values and
 * swaps a graph into a form in place of a placeholder. The functions share no state.
 */
#include "graph/graph_paint_util.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLayout>
#include <QWidget>

QFont GraphFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void DrawTextTopLeft(QPainter& p, int x, int y, const QString& text) {
    // drawText takes the baseline as y, so the ascent moves the text's top to the requested y.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

bool ReplacePlaceholder(QWidget* graph, QWidget* parent, int controlId) {
    if (graph == nullptr || parent == nullptr) {
        return false;
    }
    const QString name = QString::number(controlId);
    QWidget* placeholder = parent->findChild<QWidget*>(name);
    if (placeholder == nullptr || placeholder == graph) {
        return false;
    }
    QWidget* host = placeholder->parentWidget();
    graph->setParent(host);
    graph->setGeometry(placeholder->geometry());
    graph->setSizePolicy(placeholder->sizePolicy());
    graph->setMinimumSize(placeholder->minimumSize());
    graph->setMaximumSize(placeholder->maximumSize());
    graph->setEnabled(placeholder->isEnabled());
    if (host != nullptr && host->layout() != nullptr) {
        // replaceWidget hands back the old layout item, which the caller owns. Deleting it does
        // not delete the widget, so the placeholder is deleted separately, after its properties
        // have been copied.
        delete host->layout()->replaceWidget(placeholder, graph);
    }
    delete placeholder;
    graph->setObjectName(name);
    // setParent hides a widget, so it has to be shown again.
    graph->show();
    return true;
}

QString ReadoutValueText(double value) {
    // Only NaN differs from itself. It has to leave here, because clamp would pass it on to an
    // integer cast that is undefined for it.
    if (!(value == value)) {
        return QStringLiteral("0");
    }
    constexpr double kLimit = 9.2e18;  // within long long
    return QString::number(static_cast<long long>(std::clamp(std::trunc(value), -kLimit, kLimit)));
}
