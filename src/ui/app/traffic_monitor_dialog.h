#pragma once
// TrafficMonitorDialog: "通讯监视", the frames on the line as the link sent and
// received them, newest at the bottom. It takes the log's new rows on a timer,
// so the line never waits for the window.

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TrafficMonitorModel;

class TrafficMonitorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrafficMonitorDialog(QWidget* parent = nullptr);

    TrafficMonitorModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    // Takes the new rows now (the timer does it every 200 ms while shown).
    void Refresh();
    bool Paused() const;

    // "通讯监视" at the end of `menu`; the window is made on first use.
    static void AddMenuEntry(QMenu* menu, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyFilter();
    void ExportCsv();
    void UpdateCount();

    TrafficMonitorModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QComboBox* function_ = nullptr;
    QLabel* count_ = nullptr;
    QTimer timer_;
    bool follow_ = true;
    bool catchingUp_ = false;
};
