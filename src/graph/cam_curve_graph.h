#pragma once
// The cam page's curve display: slave position and speed over one master
// revolution, with a cursor marker that reports the master angle under it.

#include <QImage>
#include <QWidget>

#include "graph/cam_curve_model.h"

class CamCurveGraph : public QWidget, public CamCurveModel {
    Q_OBJECT

public:
    explicit CamCurveGraph(QWidget* parent = nullptr);

    // Takes the place of the parent's placeholder child named after controlId.
    bool AttachToPlaceholder(QWidget* parent, int controlId);

    // The picture as shown, marker included.
    QImage RenderToImage();

signals:
    // Emitted synchronously on every mouse move over the plot while a curve is
    // shown: the angle under the cursor and the angle one pixel to its right.
    void cursorAngleChanged(double angle, double nextAngle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Render(QImage& target);
    void DrawGrid(QPainter& p);
    void DrawAngleLabels(QPainter& p);
    void DrawCurve(QPainter& p, bool speed);
    void DrawMarkers(QImage& target);

    QImage buffer_;
};
