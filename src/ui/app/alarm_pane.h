#pragma once
// AlarmPane: the status bar's first pane while the drive reports an alarm:
// red, with the code and its name, on every page; a click asks for the
// status page. Each change of the code it is told is kept in the alarm
// history beside the change journal.

#include <QLabel>
#include <cstdint>
#include <memory>
#include <optional>

class AlarmHistory;

class AlarmPane : public QLabel {
    Q_OBJECT
public:
    explicit AlarmPane(QWidget* parent = nullptr);
    ~AlarmPane() override;

    // A code read from the drive now connected.
    void Seen(std::uint16_t code);
    // The link was closed: nothing is known about the drive any more.
    void LinkClosed();
    // The code shown; none while hidden.
    std::optional<std::uint16_t> Shown() const { return shown_; }

signals:
    void Clicked();
    // Shown or hidden: the bar's other panes make room.
    void VisibilityChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Record(std::uint16_t code);

    std::unique_ptr<AlarmHistory> history_;
    std::optional<std::uint16_t> shown_;
};
