#pragma once
// HoldButton: a push button that reports press and release of the left mouse
// button, so a page can run something (a jog) exactly as long as it is held.

#include <QPushButton>

class HoldButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    bool IsHeld() const { return held_; }

signals:
    // Emitted before the button's own handling; connect directly so the page
    // has acted before the button continues.
    void ButtonPressed(HoldButton* button);
    // Also emitted when the pointer left the button before the release: the
    // press grabbed the mouse, so the release still comes here.
    void ButtonReleased(HoldButton* button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReleaseIfHeld();
    bool held_ = false;
};
