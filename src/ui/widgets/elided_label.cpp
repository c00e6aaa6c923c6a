/*
 * Leaves the whole text in QLabel and cuts it only while painting, so text() stays complete and
 * the cut follows each new width.
 */
#include "ui/widgets/elided_label.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::SetFullText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a few characters and the ellipsis.
    const QSize full = QLabel::minimumSizeHint();
    // The smaller width wins: a text shorter than the sample asks for no more than it needs.
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMMM…"))),
            full.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     ShownText());
}
