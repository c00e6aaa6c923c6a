/*
 * Turns a left-button press into a ButtonPressed and at most one matching ButtonReleased,
 * whichever comes first: mouse release, hiding, disabling, focus loss, window deactivation or
 * application switch. These paths share only held_, so the first one to find it set reports and
 * the others stay silent.
 */
#include "ui/widgets/hold_button.h"

#include <QGuiApplication>
#include <QMouseEvent>

HoldButton::HoldButton(QWidget* parent) : QPushButton(parent) {
    WatchApplicationState();
}

HoldButton::HoldButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    WatchApplicationState();
}

void HoldButton::WatchApplicationState() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    ReleaseIfHeld();
                }
            });
}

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

void HoldButton::ReleaseIfHeld() {
    if (held_) {
        // Cleared before the signal: a slot that opens a message box takes the focus away and
        // re-enters here, which must not report a second release.
        held_ = false;
        emit ButtonReleased(this);
    }
}

void HoldButton::hideEvent(QHideEvent* event) {
    ReleaseIfHeld();
    QPushButton::hideEvent(event);
}

void HoldButton::changeEvent(QEvent* event) {
    // Only the change to disabled ends a hold; PageBase::SetBusy(true) on a page holding this
    // button arrives here too.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        ReleaseIfHeld();
    }
    QPushButton::changeEvent(event);
}

void HoldButton::focusOutEvent(QFocusEvent* event) {
    ReleaseIfHeld();
    QPushButton::focusOutEvent(event);
}

bool HoldButton::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        ReleaseIfHeld();
    }
    return QPushButton::event(event);
}
