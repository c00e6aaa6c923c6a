#include "ui/widgets/hold_button.h"

#include <QMouseEvent>

void HoldButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        held_ = true;
        emit ButtonPressed(this);
    }
    QPushButton::mousePressEvent(event);
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && held_) {
        held_ = false;
        emit ButtonReleased(this);
    }
    QPushButton::mouseReleaseEvent(event);
}

// A held button that disappears or is disabled never sees its release; report
// it now so nothing started by the press keeps running.
void HoldButton::ReleaseIfHeld() {
    if (held_) {
        held_ = false;
        emit ButtonReleased(this);
    }
}

void HoldButton::hideEvent(QHideEvent* event) {
    ReleaseIfHeld();
    QPushButton::hideEvent(event);
}

void HoldButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        ReleaseIfHeld();
    }
    QPushButton::changeEvent(event);
}
