#pragma once
// The frames the link sent and received, newest last, for the traffic window
// and the command line's trace. Every transaction appends its rows to a ring
// of fixed size; nothing else happens unless someone reads or a sink listens.
// Written on the link's thread, read from any (thread-safe).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rtu {
struct Reply;
struct TxRecord;
}  // namespace rtu

namespace traffic {

inline constexpr std::size_t kCapacity = 100000;

enum class Direction : std::uint8_t { Sent, Received };

enum class Outcome : std::uint8_t {
    Answered,      // a complete reply from the addressed station (exceptions too)
    Timeout,       // no reply, or one that stopped short
    CrcError,      // complete, but its CRC did not match
    WrongStation,  // complete and sound, but from another station
    LateDrained,   // came after its request was given up, and was discarded
    Garbage,       // bytes that make no frame
    SendFailed,    // the request did not go out
};

struct Record {
    std::uint64_t seq = 0;    // 1, 2, ... in the order appended
    std::int64_t timeUs = 0;  // since the link started
    Direction direction = Direction::Sent;
    Outcome outcome = Outcome::Answered;
    std::int64_t answerUs = 0;        // Answered: from sending to the reply's last byte
    std::vector<std::uint8_t> bytes;  // as on the line, CRC included
    // Replies: the request they answer (station, function, four more bytes),
    // so a reply can be told in the request's terms.
    std::uint8_t request[6] = {};
};

inline std::uint8_t StationOf(const Record& r) {
    return r.bytes.empty() ? 0 : r.bytes[0];
}
inline std::uint8_t FunctionOf(const Record& r) {
    return r.bytes.size() > 1 ? r.bytes[1] : 0;
}

// Rows with seq > `after`, oldest first, at most `max` of them.
std::vector<Record> Since(std::uint64_t after, std::size_t max = kCapacity);
std::uint64_t LastSeq();
void Clear();  // for tests: the ring empties, the numbering goes on

// Called on the appending thread after each row, outside the ring's lock;
// an empty function stops it.
void SetSink(std::function<void(const Record&)> sink);

// Words for a row (UTF-8): "读 2048 ×20", "写 101 = 5", "采样读取 540 字", ...
std::string Summary(const Record& r);
std::string OutcomeText(const Record& r);
std::string DirectionText(Direction d);
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string CsvHeader();
std::string CsvRow(const Record& r);  // no line end

// For the link's transaction: the rows of one request and its reply.
class Exchange {
public:
    using Clock = std::chrono::steady_clock;
    // `request` without its CRC, as handed to the transaction.
    explicit Exchange(const std::vector<std::uint8_t>& request);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // What came back and how it was judged; `end` is when its last byte came.
    void Finish(Outcome outcome, const std::uint8_t* reply, std::size_t length,
                Clock::time_point end);
    // The same, judged as the transaction judged it.
    void Finish(const rtu::TxRecord& tx, const rtu::Reply& reply);

private:
    friend void NoteDrained(const std::uint8_t* bytes, std::size_t length);
    // Bytes read and discarded while the line is settled before a request: a
    // reply owed to a request given up earlier. Recorded at once, before the
    // request that waited for them.
    void NoteLateBytes(const std::uint8_t* bytes, std::size_t length,
                       std::chrono::steady_clock::time_point at);
    std::vector<std::uint8_t> request_;
    Clock::time_point sent_;
    std::vector<std::vector<std::uint8_t>> drained_;
    std::vector<Clock::time_point> drainedAt_;
    Exchange* outer_;
    bool finished_ = false;
};

// Bytes the link read and threw away while waiting for the line to fall
// silent; shown after the rows of the request they followed.
void NoteDrained(const std::uint8_t* bytes, std::size_t length);
// Bytes read and discarded while the line is settled before a request: a
// reply owed to a request given up earlier. Recorded at once, before the
// request that waited for them.
void NoteLateBytes(const std::uint8_t* bytes, std::size_t length,
                   std::chrono::steady_clock::time_point at);

}  // namespace traffic
