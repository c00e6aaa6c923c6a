#include "widgets/my_button.h"

#include <QMouseEvent>

void CMybutton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        held_ = true;
        emit ButtonPressed(this);
    }
    QPushButton::mousePressEvent(event);
}

void CMybutton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && held_) {
        held_ = false;
        emit ButtonReleased(this);
    }
    QPushButton::mouseReleaseEvent(event);
}

// A held button that disappears or is disabled never sees its release; report
// it now so nothing started by the press keeps running.
void CMybutton::ReleaseIfHeld() {
    if (held_) {
        held_ = false;
        emit ButtonReleased(this);
    }
}

void CMybutton::hideEvent(QHideEvent* event) {
    ReleaseIfHeld();
    QPushButton::hideEvent(event);
}

void CMybutton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        ReleaseIfHeld();
    }
    QPushButton::changeEvent(event);
}
