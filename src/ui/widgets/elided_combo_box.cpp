/*
 * Paints the closed field of a combo box with its text cut to the width the style leaves for it;
 * each change of the current index also runs UpdateToolTip.
 */
#include "ui/widgets/elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidedComboBox::ElidedComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &ElidedComboBox::UpdateToolTip);
}

QString ElidedComboBox::ShownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style knows how much the arrow and frame take, so the width comes from it.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
}

void ElidedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced only in this local option; the items keep their whole text.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidedComboBox::UpdateToolTip() {
    // The list's own tooltip stands while nothing is chosen.
    if (fallbackToolTip_.isNull()) {
        fallbackToolTip_ = toolTip();
    }
    setToolTip(currentIndex() >= 0 ? currentText() : fallbackToolTip_);
}
