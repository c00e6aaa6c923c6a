/*
 * Fills the whole button face with the stored colour and adds a dotted frame just inside it while
 * focused.
 */
#include "ui/waveform/waveform_color_button.h"

#include <QPainter>

void WaveColorButton::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void WaveColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}
