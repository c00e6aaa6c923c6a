#pragma once
// A flat button whose face is one colour: the channel colour buttons of the
// waveform page.

#include <QColor>
#include <QPushButton>

class WaveColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit WaveColorButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
