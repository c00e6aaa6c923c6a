#pragma once
// The rows of the traffic window: the log's records taken over in batches,
// narrowed by outcome and function code. Texts are made only for the rows a
// view asks for.

#include <QAbstractTableModel>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/traffic_log.h"

class TrafficMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kTime, kDirection, kStation, kFunction, kBytes, kSummary, kOutcome, kColumns };

    // Bytes of a frame its cell shows at most; longer frames end in "…".
    // The window sets what its column has room for.
    void SetShownBytes(std::size_t bytes);
    std::size_t ShownBytes() const { return shownBytes_; }
    // Rows taken over at most in one batch.
    static constexpr std::size_t kBatchRows = 5000;

    explicit TrafficMonitorModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    enum class Fetched { None, All, More };
    // Takes the log's rows that came since the last call, at most `max`:
    // None when there were none, More when the log holds further rows.
    Fetched Fetch(std::size_t max = kBatchRows);
    // Empty: every outcome / every function.
    void SetFilter(std::optional<traffic::Outcome> outcome, std::optional<int> function);
    void ClearRows();  // the window forgets; the link's log stays

    std::size_t Total() const { return all_.size(); }
    const traffic::Record& Shown(int row) const;
    // The shown rows as the command line's trace writes them.
    std::string Csv() const;

    // The function a row belongs to: a reply's (or exception's) request.
    static int FunctionGroup(const traffic::Record& r);

private:
    bool Matches(const traffic::Record& r) const;
    const traffic::Record& BySeq(std::uint64_t seq) const;
    void Refilter();

    std::deque<traffic::Record> all_;  // oldest first, seq rising by one
    std::deque<std::uint64_t> shown_;  // the seq of each shown row
    std::uint64_t lastSeq_ = 0;
    std::size_t shownBytes_ = 64;
    std::optional<traffic::Outcome> outcome_;
    std::optional<int> function_;
};
