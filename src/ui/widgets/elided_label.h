#pragma once
// A one-line label that gives way when space is short: its text is cut with
// "…" at the end rather than clipped or pushing its neighbours aside, and the
// whole text is its tooltip.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Sets the text and the tooltip that holds it whole.
    void SetFullText(const QString& text);
    // The text as shown at the present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
