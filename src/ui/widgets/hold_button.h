#pragma once
// HoldButton: a push button that reports press and release of the left mouse
// button, so a page can run something (a jog) exactly as long as it is held.

#include <QPushButton>

class HoldButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoldButton(QWidget* parent = nullptr);
    explicit HoldButton(const QString& text, QWidget* parent = nullptr);

    bool IsHeld() const { return held_; }
    // Reports the release now if the button is held. A held button whose
    // window loses the input (another window, a message box, another
    // application) or that disappears never sees its release, and whatever
    // the press started must not keep running.
    void ReleaseIfHeld();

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
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void WatchApplicationState();
    bool held_ = false;
};
