#pragma once
// StatusPage: the status monitor page. While shown and connected it polls the drive
// every 250 ms and shows the configured state values, the current alarm, the
// digital inputs and outputs, and the function assigned to each of them.

#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/status/status_alarm.h"
#include "drive/status/status_io.h"
#include "drive/status/status_poll.h"
#include "drive/status/status_values.h"
#include "ui/widgets/page_base.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QTableWidget;

class StatusPage : public PageBase {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 250;

    explicit StatusPage(QWidget* parent = nullptr);
    ~StatusPage() override;

    void EnterPage() override;
    void LeavePage() override;

    bool pollTimerRunning() const { return pollTimerRunning_; }
    // One tick of the poll timer (public so measurements can drive it).
    void Poll();
    // Polls whose answers were shown: the refresh rate the line allows.
    unsigned long long PollsShown() const { return pollsShown_; }

signals:
    // The alarm code of every poll that read it over the link open now.
    void AlarmRead(std::uint16_t code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void BuildGrid();
    void FillGrid();
    void SetUpIoLists();
    void RefreshAlarmText();
    void RefreshIoStates();
    void RefreshGridIfChanged();
    // `shown`: asked for by the page being shown; only then may a faulty
    // configuration be said, once per showing.
    void AssignIoFunctions(bool shown);
    struct FunctionsRead {
        bool p4 = false;
        // Allocation registers outside the rows P4 has, each read on its own.
        std::vector<int> ownRead;
    };
    void ShowIoFunctions(const FunctionsRead& read, bool shown);
    // Whether the values on show were read over the link that is open now.
    struct PollReply {
        unsigned link = 0;
        unsigned visit = 0;
        StateImage image{};
        std::vector<std::uint8_t> inputs;
        std::vector<std::uint8_t> outputs;
        bool stateOk = false;
        IoReadResult io;
    };
    void ShowPoll(const PollReply& reply);
    bool Live() const;
    // Nothing read over this link yet: "---" values, no alarm, no IO.
    void ShowNothingLive();
    void ClearFunctionLists();
    void OnFunctionChosen(IoSide side, int row, int item);
    QCheckBox* Box(IoSide side, int k) const;
    QComboBox* List(IoSide side, int k) const;

    QTableWidget* grid_ = nullptr;
    QPlainTextEdit* alarmEdit_ = nullptr;
    std::array<QCheckBox*, 9> inputBoxes_{};
    std::array<QCheckBox*, 6> outputBoxes_{};
    std::array<QComboBox*, 9> inputLists_{};
    std::array<QComboBox*, 6> outputLists_{};

    QTimer pollTimer_;
    bool pollTimerRunning_ = false;
    unsigned long long pollsShown_ = 0;
    // Counts the times the page was left: a poll answered after that is old.
    unsigned visit_ = 0;
    bool gridBuilt_ = false;
    StateImage stateCopy_{};
    AlarmTextTracker alarm_;
    // linkSerial of the link the state values / function lists were last read
    // over; empty until the first read.
    std::optional<unsigned> liveLink_;
    std::optional<unsigned> assignedLink_;
    std::optional<unsigned> ioLink_;  // the link the IO bits were last read over
    unsigned errorSaidVisit_ = ~0u;   // the showing whose configuration fault was said
    std::vector<std::uint8_t> inputStates_;
    std::vector<std::uint8_t> outputStates_;
};
