/*
 * Buffers records copied from the traffic log and presents them as a flat Qt table. `all_` holds
 * the records oldest first with consecutive sequence numbers, and `shown_` holds only the numbers
 * of those that pass the filter, so a table row leads through `shown_` to a number and from there
 * to a record. Fetch brings in new records and trims old ones, while SetFilter rebuilds `shown_`
 * from what is already held. A change to `shown_` has to sit between the matching begin and end
 * calls, or attached views keep a wrong row count.
 */
#include "ui/app/traffic_monitor_model.h"

#include <QFont>
#include <algorithm>

namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A sample fetch's reply is over a thousand bytes; the view would shape all of
// their hex on every repaint only to elide it, which is what stalled the
// window during a fast recording. The cell shows what its column has room
// for, the tooltip and the export every byte.
QString ShownHex(const std::vector<std::uint8_t>& bytes, std::size_t max) {
    if (bytes.size() <= max) {
        return Text(traffic::Hex(bytes));
    }
    // `max` is below the frame's size here, so the cut stays inside it: 100 bytes with a `max` of
    // 64 become the hex of the first 64 and an ellipsis.
    const std::vector<std::uint8_t> start(bytes.begin(), bytes.begin() + static_cast<long>(max));
    return Text(traffic::Hex(start)) + QStringLiteral(" …");
}

}  // namespace

TrafficMonitorModel::TrafficMonitorModel(QObject* parent) : QAbstractTableModel(parent) {}

int TrafficMonitorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TrafficMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Turns a sequence number into an offset: with 101 at the front, 103 is `all_[2]`. The caller must
// pass a number that is still held; an empty `all_` has no front to count from.
const traffic::Record& TrafficMonitorModel::BySeq(std::uint64_t seq) const {
    return all_[static_cast<std::size_t>(seq - all_.front().seq)];
}

const traffic::Record& TrafficMonitorModel::Shown(int row) const {
    return BySeq(shown_[static_cast<std::size_t>(row)]);
}

QVariant TrafficMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const traffic::Record& r = Shown(index.row());
    if (role == Qt::TextAlignmentRole) {
        return index.column() == kTime || index.column() == kStation
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
        // The remainder is padded to three digits, so 12005 µs reads 12.005 and not 12.5.
        case kTime:
            // Milliseconds with the microseconds behind the point.
            return QStringLiteral("%1.%2")
                .arg(r.timeUs / 1000)
                .arg(r.timeUs % 1000, 3, 10, QLatin1Char('0'));
        case kDirection:
            return Text(traffic::DirectionText(r.direction));
        case kStation:
            return static_cast<int>(traffic::StationOf(r));
        case kFunction:
            return Text(traffic::Hex({traffic::FunctionOf(r)}));
        case kBytes:
            return role == Qt::DisplayRole ? ShownHex(r.bytes, shownBytes_)
                                           : Text(traffic::Hex(r.bytes));
        case kSummary:
            return Text(traffic::Summary(r));
        case kOutcome:
            return Text(traffic::OutcomeText(r));
        default:
            return {};
    }
}

QVariant TrafficMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers go to the base class, which numbers them from 1 by position in the table, not by
    // sequence number.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kTime:
            return QStringLiteral("时间 (ms)");
        case kDirection:
            return QStringLiteral("方向");
        case kStation:
            return QStringLiteral("站号");
        case kFunction:
            return QStringLiteral("功能码");
        case kBytes:
            return QStringLiteral("字节 (十六进制)");
        case kSummary:
            return QStringLiteral("内容");
        case kOutcome:
            return QStringLiteral("结果");
        default:
            return {};
    }
}

void TrafficMonitorModel::SetShownBytes(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes == shownBytes_) {
        return;
    }
    shownBytes_ = bytes;
    if (!shown_.empty()) {
        // Only the display text depends on the limit, and no row comes or goes, so one column is
        // announced instead of a reset.
        emit dataChanged(index(0, kBytes), index(rowCount() - 1, kBytes), {Qt::DisplayRole});
    }
}

// A received row goes by byte 1 of the request it answers. Where that is zero, the record's own
// code counts with the high bit removed, so an exception 0x83 falls under 3.
int TrafficMonitorModel::FunctionGroup(const traffic::Record& r) {
    if (r.direction == traffic::Direction::Received && r.request[1] != 0) {
        return r.request[1];
    }
    return traffic::FunctionOf(r) & 0x7F;
}

bool TrafficMonitorModel::Matches(const traffic::Record& r) const {
    return (!outcome_ || r.outcome == *outcome_) && (!function_ || FunctionGroup(r) == *function_);
}

TrafficMonitorModel::Fetched TrafficMonitorModel::Fetch(std::size_t max) {
    // A bounded batch: the link waits for the log's lock while it is copied,
    // and the view lays out what was inserted before the loop turns again.
    std::vector<traffic::Record> fresh = traffic::Since(lastSeq_, max);
    if (fresh.empty()) {
        return Fetched::None;
    }
    // Moves on past records the filter hides as well, so they are not taken twice; a later filter
    // change finds them in `all_`.
    lastSeq_ = fresh.back().seq;
    // Rows the log dropped before we took them leave a hole in the numbering:
    // start over from what is there, so seq stays an index.
    if (!all_.empty() && fresh.front().seq != all_.back().seq + 1) {
        beginResetModel();
        all_.clear();
        shown_.clear();
        endResetModel();
    }
    // Collected first because `shown_` may grow only after beginInsertRows has announced it.
    std::vector<std::uint64_t> added;
    for (auto& r : fresh) {
        if (Matches(r)) {
            added.push_back(r.seq);
        }
        all_.push_back(std::move(r));
    }
    // As many rows as the log keeps, no more.
    std::size_t drop = all_.size() > traffic::kCapacity ? all_.size() - traffic::kCapacity : 0;
    if (drop > 0) {
        // `all_[drop]` is the first record that stays. Numbers below its seq sit at the front of
        // `shown_`, since both deques rise.
        const std::uint64_t oldest = all_[drop].seq;
        std::size_t gone = 0;
        while (gone < shown_.size() && shown_[gone] < oldest) {
            ++gone;
        }
        if (gone > 0) {
            // Views may still read the rows while their removal is announced, so the records leave
            // after this call. The last index is inclusive: 3 gone rows are 0 to 2.
            beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
            shown_.erase(shown_.begin(), shown_.begin() + static_cast<long>(gone));
            all_.erase(all_.begin(), all_.begin() + static_cast<long>(drop));
            endRemoveRows();
        } else {
            all_.erase(all_.begin(), all_.begin() + static_cast<long>(drop));
        }
    }
    if (!added.empty()) {
        const int first = static_cast<int>(shown_.size());
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        shown_.insert(shown_.end(), added.begin(), added.end());
        endInsertRows();
    }
    // Compared with the log's newest number at this moment, so both a capped batch and rows that
    // arrived meanwhile give More.
    return lastSeq_ < traffic::LastSeq() ? Fetched::More : Fetched::All;
}

void TrafficMonitorModel::SetFilter(std::optional<traffic::Outcome> outcome,
                                    std::optional<int> function) {
    outcome_ = outcome;
    function_ = function;
    Refilter();
}

void TrafficMonitorModel::Refilter() {
    beginResetModel();
    shown_.clear();
    for (const auto& r : all_) {
        if (Matches(r)) {
            shown_.push_back(r.seq);
        }
    }
    endResetModel();
}

// `lastSeq_` stays as it is, so the next Fetch goes on with newer records and does not bring the
// cleared ones back.
void TrafficMonitorModel::ClearRows() {
    beginResetModel();
    all_.clear();
    shown_.clear();
    endResetModel();
}

// Only rows that pass the filter are written; with none, the result is the header line alone.
std::string TrafficMonitorModel::Csv() const {
    std::string out = traffic::CsvHeader() + "\n";
    for (const std::uint64_t seq : shown_) {
        out += traffic::CsvRow(BySeq(seq)) + "\n";
    }
    return out;
}
