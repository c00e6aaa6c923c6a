#pragma once
// CamPage: the electronic cam page. The user divides one master revolution into
// equal areas, types the slave position at every area boundary, draws the
// spline through them and writes the curve to the drive as the cam block.
// The table, the block and the texts are kelvara_core code (pages/cam_*.h),
// shared with kelvaractl so the drive gets exactly what the page shows.

#include <QColor>
#include <QString>

#include "drive/cam/cam_table.h"
#include "drive/cam/cam_transfer.h"
#include "math/cubic_spline.h"
#include "ui/widgets/page_base.h"

class CamCurveGraph;
class ParameterGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class WaveColorButton;

class CamPage : public PageBase {
    Q_OBJECT
public:
    explicit CamPage(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;

    // The page's state, for tests and for the main window's screenshots.
    const CamPoints& Points() const { return points_; }
    const CCubicSplineInterpolation& Spline() const { return spline_; }
    bool CurveDrawn() const { return curveDrawn_; }
    int StartRegister() const { return startRegister_; }
    ParameterGrid* Grid() const { return grid_; }
    CamCurveGraph* Graph() const { return graph_; }

    // The button handlers, also reachable without a click.
    void BuildTable();
    void DrawCurve();
    void WriteCam();
    void ReadCam();

private:
    // False when nothing was queued; said then unless a command of the page
    // was still under way (`wasBusy`).
    bool PostedOrSaid(bool queued, bool wasBusy);
    void CreateControls();
    void CreateTableControls();
    void CreateInfoControls();
    void CreateCursorControls();
    void SetUpGraph();

    // Takes every field from its control; false (after saying which one) when
    // a number field does not hold a number.
    bool ReadFields();
    // Shows every field in its control.
    void ShowFields();
    // A block read from the drive: its fields and its table.
    void ShowBlock(const CamBlockContent& content);

    void RebuildGrid();
    void OnCellEdited(int row, int column, QString& text);
    void OnCursorAngle(double angle, double nextAngle);
    void UpdateMasterSpeed();
    void UpdateSpeedUnit();
    void ShowMasterSpeed(bool shown);
    void ChooseCurveColor(bool speed);
    void ShowCurve(bool speed, bool shown);

    // Page fields, as the controls held them when last read.
    int areaCount_ = kCamDefaultAreas;
    QString unitText_ = QStringLiteral("mm");
    double slavePulses_ = 100000.0;
    double masterPulses_ = 100000.0;
    double masterRate_ = 100.0;
    int startRegister_ = 0;
    QColor positionColor_{255, 0, 0};
    QColor speedColor_{128, 0, 128};
    bool curveDrawn_ = false;

    CamPoints points_;
    CCubicSplineInterpolation spline_;

    ParameterGrid* grid_ = nullptr;
    CamCurveGraph* graph_ = nullptr;
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* areaEdit_ = nullptr;
    QLineEdit* unitEdit_ = nullptr;
    QLineEdit* slaveEdit_ = nullptr;
    QLineEdit* masterEdit_ = nullptr;
    QLineEdit* rateEdit_ = nullptr;
    QLineEdit* speedEdit_ = nullptr;
    QLabel* speedUnit_ = nullptr;
    QCheckBox* speedShown_ = nullptr;
    QLineEdit* cursorAngle_ = nullptr;
    QLineEdit* position_ = nullptr;
    QLineEdit* positionUnits_ = nullptr;
    QLineEdit* speed_ = nullptr;
    QLineEdit* speedUnits_ = nullptr;
    WaveColorButton* positionColorButton_ = nullptr;
    WaveColorButton* speedColorButton_ = nullptr;
    QCheckBox* positionCurve_ = nullptr;
    QCheckBox* speedCurve_ = nullptr;
};
