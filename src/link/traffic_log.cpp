/*
 * Turns requests and the bytes that came back into numbered rows of a mutex-guarded ring, and
 * words those rows for display and CSV. An Exchange makes itself its thread's active one when
 * built, gathers what NoteDrained hands over meanwhile, and on Finish appends the request, its
 * reply and then those bytes. Append is the one way into the ring; it hands the sink a copy once
 * the lock is released. Readers call Since with the last seq they hold, which stays valid because
 * numbering carries on through Clear and reuse of slots.
 */
#include "link/traffic_log.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "link/modbus_link.h"
#include "link/rtu_frame.h"
#include "link/rtu_transaction.h"

namespace traffic {

namespace {

using Clock = std::chrono::steady_clock;

// The link is opened early at start-up; the program's start stands for it.
const Clock::time_point kOrigin = Clock::now();

// The mutex guards all the other fields. Between calls `count` equals slots.size(), and the stored
// rows carry the consecutive numbers seq - count + 1 to seq; Since relies on both.
struct Ring {
    std::mutex mutex;
    // Slots are reused in turn, so their byte buffers are too: once the ring
    // has gone round, appending allocates nothing.
    std::vector<Record> slots;
    std::size_t next = 0;  // the slot the next row goes to
    std::size_t count = 0;
    std::uint64_t seq = 0;
    std::shared_ptr<const std::function<void(const Record&)>> sink;
};

Ring& TheRing() {
    // Never destroyed: the command line reads it from an exit handler.
    static Ring* ring = new Ring;
    return *ring;
}

// The innermost unfinished exchange on this thread. Being thread-local, it needs no lock, and
// bytes drained on one thread cannot land in another thread's exchange.
thread_local Exchange* activeExchange = nullptr;

void AppendDrained(const std::uint8_t* bytes, std::size_t length, Clock::time_point at,
                   const std::vector<std::uint8_t>& request);

// Fills one slot under the lock, then calls the sink without it, so a sink may itself call Since
// or SetSink without deadlock. `request` is empty for rows that answer no known request.
void Append(Direction direction, Outcome outcome, Clock::time_point at, std::int64_t answerUs,
            const std::uint8_t* bytes, std::size_t length,
            const std::vector<std::uint8_t>& request) {
    Ring& ring = TheRing();
    std::shared_ptr<const std::function<void(const Record&)>> sink;
    Record copy;
    {
        std::lock_guard lock(ring.mutex);
        if (ring.slots.size() < kCapacity) {
            ring.slots.emplace_back();
            ring.next = ring.slots.size() - 1;
        }
        Record& r = ring.slots[ring.next];
        // Numbering starts at 1, so Since(0) asks for everything still held.
        r.seq = ++ring.seq;
        r.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(at - kOrigin).count();
        r.direction = direction;
        r.outcome = outcome;
        r.answerUs = answerUs;
        r.bytes.assign(bytes, bytes + length);
        // A reused slot still holds the previous row's request; without the zeros, a short or
        // empty one would leave old bytes for ReplySummary to read.
        std::fill(std::begin(r.request), std::end(r.request), 0);
        std::copy_n(request.begin(), std::min<std::size_t>(request.size(), 6), r.request);
        ring.next = ring.slots.size() < kCapacity ? ring.slots.size() : (ring.next + 1) % kCapacity;
        ring.count = ring.slots.size();
        // The shared pointer keeps the function alive if SetSink replaces it before the call
        // below. An old sink may therefore still run once after SetSink has returned.
        sink = ring.sink;
        if (sink) {
            // The slot may be overwritten as soon as the lock is gone, so the sink gets its own
            // copy, made only when there is a sink.
            copy = r;
        }
    }
    if (sink) {
        (*sink)(copy);
    }
}

// A late reply is a whole frame with a sound CRC; anything else is noise.
void AppendDrained(const std::uint8_t* bytes, std::size_t length, Clock::time_point at,
                   const std::vector<std::uint8_t>& request) {
    // Five bytes is the shortest Modbus RTU reply: station, function, exception code and two CRC
    // bytes.
    const bool frame = length >= 5 && rtu::CrcMatches(std::span<const std::uint8_t>(bytes, length));
    Append(Direction::Received, frame ? Outcome::LateDrained : Outcome::Garbage, at, 0, bytes,
           length, request);
}

std::string Num(long long v) {
    return std::to_string(v);
}

// Modbus sends the high byte first: 08 00 gives 2048. Callers that want signed values cast the
// result to int16_t, so FF FF shows as -1.
int Word(const std::uint8_t* b) {
    return (b[0] << 8) | b[1];
}

std::string U8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Splits the unit into 4, 6 and 6 bits: U+975E becomes E9 9D 9E.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The first few values of a list, so a row stays one line.
std::string Values(const std::uint8_t* words, std::size_t count) {
    constexpr std::size_t kShown = 4;
    std::string out;
    for (std::size_t i = 0; i < std::min(count, kShown); ++i) {
        out += (i == 0 ? "" : ", ") + Num(static_cast<std::int16_t>(Word(words + 2 * i)));
    }
    if (count > kShown) {
        out += ", …";
    }
    return out;
}

// Takes the start of a frame or a Record's `request`, since both hold the address in bytes 2 and
// 3; at least four bytes must be there.
std::string Address(const std::uint8_t* head) {
    return Num(Word(head + 2));
}

// Checks the length for a function before reading its fields. A known function with too few bytes
// leaves the switch and is shown by its code alone.
std::string RequestSummary(const std::vector<std::uint8_t>& b) {
    const std::size_t n = b.size();
    if (n < 4) {
        return Num(static_cast<long long>(n)) + " 字节";
    }
    switch (b[1]) {
        case 0x01:
        case 0x02:
        case 0x03:
            if (n >= 8) {
                const char* what = b[1] == 0x03 ? "读 " : b[1] == 0x01 ? "读线圈 " : "读输入 ";
                return what + Address(b.data()) + " ×" + Num(Word(&b[4]));
            }
            break;
        case 0x06:
            if (n >= 8) {
                return "写 " + Address(b.data()) + " = " +
                       Num(static_cast<std::int16_t>(Word(&b[4])));
            }
            break;
        case 0x10:
            if (n >= 9) {
                // The frame's own word count may exceed the data present, so it is capped by what
                // lies between the 7 header bytes and the 2 CRC bytes: 13 bytes hold (13 - 9) / 2
                // = 2 words.
                const std::size_t words = std::min<std::size_t>(Word(&b[4]), (n - 9) / 2);
                return "写 " + Address(b.data()) + " ×" + Num(Word(&b[4])) + " = " +
                       Values(&b[7], words);
            }
            break;
        case 0x55:
            return "采样读取";
        case 0x66:
            return "频谱读取";
        default:
            break;
    }
    return "功能码 " + Hex({b[1]});
}

// Describes a reply, taking from `r.request` what the reply itself does not carry. Anything short,
// with a bad CRC or of unexpected length falls back to its byte count.
std::string ReplySummary(const Record& r) {
    const auto& b = r.bytes;
    const std::size_t n = b.size();
    const std::uint8_t function = r.request[1];
    if (n < 5 || !rtu::CrcMatches(std::span<const std::uint8_t>(b.data(), n))) {
        return Num(static_cast<long long>(n)) + " 字节";
    }
    // Modbus marks an exception by setting the function's top bit; the code follows in byte 2.
    if (n == 5 && (b[1] & 0x80) != 0) {
        const std::u16string text = ExceptionCodeText(b[2]);
        return "异常 " + Num(b[2]) + (text.empty() ? std::string() : ": " + U8(text));
    }
    switch (b[1]) {
        case 0x03:
            // A read reply is station, function, byte count, data and CRC: 20 words make b[2] = 40
            // and 45 bytes in all.
            if (n == static_cast<std::size_t>(b[2]) + 5U) {
                // The reply carries no address. It comes from the request when that was a read
                // too; rows logged without a request have zeros there and show only the number of
                // words.
                const std::string asked =
                    function == 0x03 ? "读 " + Address(r.request) + " ×" + Num(b[2] / 2) + " = "
                                     : Num(b[2] / 2) + " 字 = ";
                return asked + Values(&b[3], b[2] / 2U);
            }
            break;
        case 0x01:
        case 0x02:
            return Num(b[2]) + " 字节";
        case 0x06:
            if (n == 8) {
                return "写 " + Address(b.data()) + " = " +
                       Num(static_cast<std::int16_t>(Word(&b[4])));
            }
            break;
        case 0x10:
            if (n == 8) {
                return "写 " + Address(b.data()) + " ×" + Num(Word(&b[4]));
            }
            break;
        case 0x55:
        case 0x66:
            if (n >= 6) {
                // The length field here is two bytes wide and counts bytes: 04 38 is 1080 bytes,
                // shown as 540 words.
                return std::string(b[1] == 0x55 ? "采样读取 " : "频谱读取 ") +
                       Num(Word(&b[2]) / 2) + " 字";
            }
            break;
        default:
            break;
    }
    return Num(static_cast<long long>(n)) + " 字节";
}

// Summaries listing several values contain commas, so they must be quoted to stay one CSV column;
// a quote inside is doubled.
std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\n") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (char c : field) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

}  // namespace

// When more than `max` rows qualify, the oldest of them are returned, so a reader can go on from
// the last seq it received without a gap.
std::vector<Record> Since(std::uint64_t after, std::size_t max) {
    Ring& ring = TheRing();
    std::lock_guard lock(ring.mutex);
    std::vector<Record> out;
    if (ring.seq <= after || ring.count == 0) {
        return out;
    }
    // Rows already overwritten or cleared are skipped silently: with seq 12 and count 2, the
    // oldest is 11, even when `after` is 3.
    const std::uint64_t oldest = ring.seq - ring.count + 1;
    const std::uint64_t first = std::max(after + 1, oldest);
    const std::uint64_t wanted = std::min<std::uint64_t>(ring.seq - first + 1, max);
    out.reserve(static_cast<std::size_t>(wanted));
    // The newest row sits just before `next`; walk back from there.
    const std::size_t newest = (ring.next + ring.slots.size() - 1) % ring.slots.size();
    // Three rows in three slots with `after` = 1: first is 2, newest is slot 2, so start is (2 + 3
    // - (3 - 2)) % 3 = 1. Adding the size first keeps the unsigned subtraction from wrapping.
    const std::size_t start =
        (newest + ring.slots.size() - static_cast<std::size_t>(ring.seq - first)) %
        ring.slots.size();
    for (std::uint64_t i = 0; i < wanted; ++i) {
        out.push_back(ring.slots[(start + i) % ring.slots.size()]);
    }
    return out;
}

std::uint64_t LastSeq() {
    Ring& ring = TheRing();
    std::lock_guard lock(ring.mutex);
    return ring.seq;
}

void Clear() {
    Ring& ring = TheRing();
    std::lock_guard lock(ring.mutex);
    ring.slots.clear();
    ring.next = 0;
    ring.count = 0;
}

void SetSink(std::function<void(const Record&)> sink) {
    Ring& ring = TheRing();
    std::lock_guard lock(ring.mutex);
    if (sink) {
        ring.sink = std::make_shared<const std::function<void(const Record&)>>(std::move(sink));
    } else {
        ring.sink.reset();
    }
}

std::string Summary(const Record& r) {
    return r.direction == Direction::Sent ? RequestSummary(r.bytes) : ReplySummary(r);
}

std::string OutcomeText(const Record& r) {
    switch (r.outcome) {
        case Outcome::Answered: {
            // Rounds to the nearest tenth of a millisecond in integers: 12350 µs gives 124 tenths,
            // shown as 12.4 ms.
            const long long tenths = (r.answerUs + 50) / 100;
            return "应答 " + Num(tenths / 10) + "." + Num(tenths % 10) + " ms";
        }
        case Outcome::Timeout:
            return "超时";
        case Outcome::CrcError:
            return "CRC错误";
        case Outcome::WrongStation:
            return "站号不符";
        case Outcome::LateDrained:
            return "迟到应答已清除";
        case Outcome::Garbage:
            return "乱码";
        case Outcome::SendFailed:
            return "发送失败";
    }
    return {};
}

std::string DirectionText(Direction d) {
    return d == Direction::Sent ? "发" : "收";
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string CsvHeader() {
    return "时间(µs),方向,站号,功能码,字节,内容,结果";
}

// The column order must match CsvHeader. Hex separates bytes with spaces, so that column needs no
// quoting.
std::string CsvRow(const Record& r) {
    return Num(r.timeUs) + "," + DirectionText(r.direction) + "," + Num(StationOf(r)) + "," +
           Hex({FunctionOf(r)}) + "," + Hex(r.bytes) + "," + Quoted(Summary(r)) + "," +
           Quoted(OutcomeText(r));
}

// The send time is taken here, so answer times include whatever runs between construction and the
// actual sending. The CRC is added so the row shows the frame as on the line.
Exchange::Exchange(const std::vector<std::uint8_t>& request)
    : request_(request), sent_(Clock::now()), outer_(activeExchange) {
    rtu::AppendCrc(request_);
    activeExchange = this;
}

// Hands the active place back even when Finish was never called. Exchanges on a thread must end in
// reverse order of their creation, or `outer_` would bring back the wrong one.
Exchange::~Exchange() {
    activeExchange = outer_;
}

// Appends the rows in reading order: request, reply, drained bytes. Only the first call counts;
// request and reply rows share the outcome and answer time, which MeasureTurnaround reads from the
// reply row.
void Exchange::Finish(Outcome outcome, const std::uint8_t* reply, std::size_t length,
                      Clock::time_point end) {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Released before appending, so bytes drained from now on go to the enclosing exchange, or
    // straight to the ring if there is none.
    activeExchange = outer_;
    const std::int64_t answerUs =
        outcome == Outcome::Answered
            ? std::chrono::duration_cast<std::chrono::microseconds>(end - sent_).count()
            : 0;
    Append(Direction::Sent, outcome, sent_, answerUs, request_.data(), request_.size(), {});
    if (outcome != Outcome::SendFailed && length > 0) {
        Append(Direction::Received, outcome, length > 0 ? end : Clock::now(), answerUs, reply,
               length, request_);
    }
    for (std::size_t i = 0; i < drained_.size(); ++i) {
        AppendDrained(drained_[i].data(), drained_[i].size(), drainedAt_[i], request_);
    }
}

// Translates the transaction's status into an outcome. A partial reply under NoReply is still
// passed on, so its bytes get a Received row beside the timed-out request.
void Exchange::Finish(const rtu::TxRecord& tx, const rtu::Reply& reply) {
    Outcome outcome = Outcome::Answered;
    switch (tx.status) {
        case rtu::TxStatus::Ok:
            break;
        case rtu::TxStatus::SendFailed:
            outcome = Outcome::SendFailed;
            break;
        case rtu::TxStatus::NoReply:
            // A byte count no reply can have is noise, not a slow drive.
            outcome = rtu::SizeReply(reply.bytes.data(), reply.length).tooLong ? Outcome::Garbage
                                                                               : Outcome::Timeout;
            break;
        case rtu::TxStatus::Rejected:
            outcome = tx.crcFailed ? Outcome::CrcError : Outcome::WrongStation;
            break;
        case rtu::TxStatus::Unfit:
            outcome = Outcome::LateDrained;  // a good frame, but the answer to another request
            break;
        case rtu::TxStatus::TooLate:
        case rtu::TxStatus::Noisy:
            // Held back: the line did not fall silent for it; the drained rows say why.
            outcome = Outcome::SendFailed;
            break;
    }
    Finish(outcome, reply.bytes.data(), reply.length, reply.length > 0 ? reply.end : Clock::now());
}

void NoteLateBytes(const std::uint8_t* bytes, std::size_t length, Clock::time_point at) {
    if (length > 0) {
        AppendDrained(bytes, length, at, {});
    }
}

// Copies the bytes and their arrival time, held as pairs at equal indexes, until the active
// exchange finishes; appended at once, they would come before their own request's row.
void NoteDrained(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return;
    }
    if (activeExchange != nullptr) {
        activeExchange->drained_.emplace_back(bytes, bytes + length);
        activeExchange->drainedAt_.push_back(Clock::now());
        return;
    }
    AppendDrained(bytes, length, Clock::now(), {});
}

}  // namespace traffic
