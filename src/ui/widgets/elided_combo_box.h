#pragma once
// A drop-down list whose closed field is narrower than its items: the
// current item is shown cut with "…" rather than clipped mid-character, and
// its whole text is the tooltip. The open list shows the items in full.

#include <QComboBox>

class ElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidedComboBox(QWidget* parent = nullptr);

    // The text the closed field shows at its present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateToolTip();
    QString fallbackToolTip_;
};
