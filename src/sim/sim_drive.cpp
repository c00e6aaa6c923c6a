/*
 * Runs one or more simulated drives behind a single pseudo-terminal, served by one thread. Start
 * builds the drives, opens the line and launches the thread; there Serve polls, feeds the framer
 * and passes each frame to Process, which works out the answer and sends it through SendReply. The
 * mutex guards what the public calls share with that thread, and it is released while a reply
 * waits or is being written. Calls that need the line itself only leave a request behind and wake
 * the thread through a pipe.
 */
#include "sim/sim_drive.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "config/read_cfg_file.h"
#include "sim/drive_state.h"
#include "sim/fault_switches.h"
#include "sim/line_effects.h"
#include "sim/pty_line.h"
#include "sim/request_handler.h"
#include "sim/rtu_framer.h"
#include "sim/usb_adapter.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Beyond this many frames the oldest are forgotten, so a long benchmark does
// not grow without bound.
constexpr std::size_t kMaxRecordedRequests = 65536;

// The noise of the k-th spectrum measurement depends on k alone, not on how
// many other requests came before it.
std::uint32_t SpectrumSeed(const std::vector<std::uint8_t>& frame, std::uint32_t& measured) {
    // The post-increment hands out the count before raising it: the first 0x66 request gets 0, the
    // second 1. Other functions see the count without moving it.
    return frame.size() > 1 && frame[1] == 0x66 ? measured++ : measured;
}

}  // namespace

struct SimDrive::Impl {
    explicit Impl(SimOptions o) : options(std::move(o)) {}

    // One drive on the line.
    struct Unit {
        int station = 0;
        std::unique_ptr<DriveState> state;
        std::uint32_t spectrumCount = 0;
    };

    SimOptions options;
    mutable std::mutex mutex;
    std::vector<Unit> units;
    // Points at the object a unit owns, not at the Unit, so it stays valid when the vector moves
    // its elements. Start sets it again under the same lock that clears the units.
    DriveState* state = nullptr;  // the selected unit's, for the test and control calls
    FaultSwitches faults;
    std::vector<SimRequest> requests;
    // When the last reply's last byte was due on the line, and how often a
    // request came before that reply and the master's silence after it were
    // over: two masters (or two threads of one) on the line.
    std::optional<Clock::time_point> lastReplyEnd;
    std::uint64_t overlaps = 0;
    // Bytes queued by SendGarbage; only the serving thread writes to the line, so they cannot land
    // in the middle of a reply.
    std::vector<std::uint8_t> garbage;
    // Left for the serving thread, so the descriptor is not closed while that thread polls or
    // writes it.
    bool closeRequested = false;
    // Set under the mutex, used by the serving thread.
    std::optional<UsbAdapter> adapter;
    std::uint32_t adapterSeed = 1;

    // A latency of 0 or less removes the adapter, and a negative jitter counts as 0. Each new
    // adapter takes the next seed, so the same sequence of calls gets the same seeds. Callers hold
    // the mutex, except the constructor, when no thread runs yet.
    void SetAdapter(int latencyMs, int jitterMs) {
        adapter.reset();
        if (latencyMs > 0) {
            adapter.emplace(std::chrono::milliseconds(latencyMs),
                            std::chrono::milliseconds(std::max(jitterMs, 0)), adapterSeed++,
                            Clock::now());
        }
    }

    // Call with the mutex held; the pointer is good until Start rebuilds the units. Null means
    // that no drive here has this station.
    Unit* UnitAt(int station) {
        for (Unit& unit : units) {
            if (unit.station == station) {
                return &unit;
            }
        }
        return nullptr;
    }

    PtyLine line;
    RtuFramer framer;
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Read end and write end of the pipe that interrupts the thread's waits; -1 while there is
    // none.
    int wake[2] = {-1, -1};

    // One byte makes the read end readable, which ends a poll. The result can be ignored: when the
    // pipe is too full to take the byte, it is readable already.
    void Wake() {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &c, 1);
    }
    void DrainWake() {
        char buffer[64];
        // Ends only because the pipe is non-blocking: once it is empty, read returns -1 instead of
        // waiting.
        while (::read(wake[0], buffer, sizeof buffer) > 0) {
        }
    }

    // Bit/s the wire time is emulated at; 0: replies leave at once.
    int WireBaud() const {
        // When following the line, a fixed rate of the drive wins over the rate the program set.
        // If neither is known the result is 0 and nothing is paced.
        if (options.wireBaud == SimOptions::kWireFollowLine) {
            return options.fixedBaud > 0 ? options.fixedBaud : line.Baud();
        }
        return options.wireBaud > 0 ? options.wireBaud : 0;
    }

    Clock::duration Silence() const {
        // 3.5 characters of the program's baud rate, but never so short that the
        // scheduler splitting one request would cut it.
        const int baud = line.Baud();
        // 3.5 characters of 10 bits are 35 bit times. At 9600 baud that is 3645 µs, so the floor
        // of 5000 µs applies; at 4800 baud it is 7291 µs and counts itself.
        const auto chars = baud > 0 ? std::chrono::microseconds(35'000'000LL / baud)
                                    : std::chrono::microseconds(0);
        const auto floor = std::chrono::microseconds(5000);
        return chars > floor ? chars : floor;
    }

    // Waits until `until` unless the drive is stopped first.
    bool WaitUntil(Clock::time_point until) {
        while (!stopping.load()) {
            const auto now = Clock::now();
            if (now >= until) {
                return true;
            }
            // Rounded down, and the poll below ends another millisecond early, because poll cannot
            // hit a point in time exactly. With 7.4 ms left it polls for 6 ms, and sleep_until
            // covers the short rest.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            pollfd fd{wake[0], POLLIN, 0};
            if (left.count() >= 2) {
                if (::poll(&fd, 1, static_cast<int>(left.count() - 1)) > 0) {
                    // Not every wake-up means stop. An undrained byte would end each following
                    // poll at once and turn this wait into a busy loop.
                    DrainWake();
                }
            } else {
                std::this_thread::sleep_until(until);
            }
        }
        return false;
    }

    void Serve();
    void ServiceControl();
    // Sends a reply whose first byte may start at `start`; returns when its
    // last byte is readable on the program's side.
    Clock::time_point SendReply(const std::vector<std::uint8_t>& bytes, int wireBaud,
                                Clock::time_point start);
    void Process(const ReceivedFrame& frame);
};

void SimDrive::Impl::ServiceControl() {
    std::vector<std::uint8_t> toSend;
    bool close = false;
    {
        std::lock_guard lock(mutex);
        // Taken over under the lock but written after it, so callers of the public methods are not
        // held up for the wire time. When a close was requested too, the bytes go out first.
        toSend.swap(garbage);
        close = closeRequested;
        closeRequested = false;
    }
    if (!toSend.empty() && line.IsOpen()) {
        line.Write(toSend, WireBaud(), Clock::now(), wake[0]);
    }
    if (close) {
        // Under the lock: LineBaud may be asking the descriptor from another thread.
        std::lock_guard lock(mutex);
        line.RemoveLink();
        line.Close();
    }
}

// Records a frame, lets the addressed drive answer it and sends the reply. Everything up to the
// finished reply happens under the mutex; the wait and the sending do not, so tests can still read
// registers or set faults during a long delay.
void SimDrive::Impl::Process(const ReceivedFrame& frame) {
    RequestOutcome outcome;
    ReplyPlan plan;
    bool misheard = false;
    {
        std::lock_guard lock(mutex);
        // Drops the older half at once: at 65536 frames the first 32768 go. Erasing from the front
        // of a vector moves the rest, so this is done once per 32768 frames and not for each.
        if (requests.size() >= kMaxRecordedRequests) {
            requests.erase(requests.begin(), requests.begin() + kMaxRecordedRequests / 2);
        }
        requests.push_back({frame.bytes, frame.firstByte, frame.lastByte});
        // The gap is 42 bit times: 2.19 ms at 19200 baud, but the minimum of 1.75 ms at 115200. A
        // request that begins 1 ms after the last reply ended is counted at either rate.
        if (lastReplyEnd && frame.firstByte < *lastReplyEnd + MasterSilence(line.Baud())) {
            ++overlaps;
        }
        // Skipped bytes still appear in the record and in the overlap count; they just get no
        // answer.
        if (frame.skipped) {
            return;
        }
        // An unknown line rate (0) also differs from a fixed one, so the drive mishears then too.
        misheard = options.fixedBaud > 0 && line.Baud() != options.fixedBaud;
        // Every drive hears every frame; at most the addressed one answers.
        if (misheard) {
            // Sampled at the wrong rate every byte turns into another one, so
            // the frame fails its check (or is not even addressed to us); an
            // answer, if any, is just as garbled on the program's side.
            const std::vector<std::uint8_t> heard = Garble(frame.bytes);
            // The garbled first byte is taken as the station. A 1 is heard as 167: 1 * 167 + 0x5B
            // is 258, and XOR with 0xA5 leaves 0xA7 in the low byte. Stations end at 50, so that
            // request meets silence.
            const Unit* unit = heard.empty() ? nullptr : UnitAt(heard[0]);
            if (!options.silentOnBadCrc && unit != nullptr) {
                outcome = HandleBadCrc(heard, unit->station);
            }
        } else if (frame.crcOk && !frame.bytes.empty() && frame.bytes[0] == 0) {
            // A broadcast is carried out by all and answered by none.
            for (Unit& unit : units) {
                // The outcome is thrown away on purpose: `outcome` keeps reply = false and the
                // method returns below without sending.
                HandleRequest(frame.bytes, unit.station, *unit.state, faults,
                              SpectrumSeed(frame.bytes, unit.spectrumCount), Clock::now());
            }
        } else if (frame.crcOk) {
            Unit* unit = frame.bytes.empty() ? nullptr : UnitAt(frame.bytes[0]);
            if (unit != nullptr) {
                outcome =
                    HandleRequest(frame.bytes, unit->station, *unit->state, faults,
                                  SpectrumSeed(frame.bytes, unit->spectrumCount), Clock::now());
            }
        } else if (!options.silentOnBadCrc) {
            const Unit* unit = frame.bytes.empty() ? nullptr : UnitAt(frame.bytes[0]);
            if (unit != nullptr) {
                outcome = HandleBadCrc(frame.bytes, unit->station);
            }
        }
        // Leaving before Apply means that a request nobody answers does not use up a counted
        // fault.
        if (!outcome.reply) {
            return;
        }
        plan = faults.Apply(outcome.bytes);
    }
    if (!plan.send) {
        return;
    }
    // The reply may start once the request has crossed the line, the drive has
    // turned around and done its work.
    auto start = frame.lastByte;
    const int wireBaud = WireBaud();
    if (wireBaud > 0) {
        // Arrival on the pseudo-terminal takes no wire time, so the request's own is added here: 8
        // bytes at 9600 baud are about 8.3 ms. Without a wire rate the turnaround is left out as
        // well.
        start += std::chrono::nanoseconds(10'000'000'000LL / wireBaud) *
                     static_cast<long>(frame.bytes.size()) +
                 std::chrono::microseconds(options.turnaroundUs);
    }
    start += outcome.work + std::chrono::milliseconds(plan.delayMs);
    // The write is paced from `start`, so a start in the past would let the first bytes out in a
    // bunch.
    if (start < Clock::now()) {
        start = Clock::now();
    }
    // The reply can be empty here after a truncation to 0 bytes, and the line may have been closed
    // since the request came in.
    if (!WaitUntil(start) || outcome.bytes.empty() || !line.IsOpen()) {
        return;
    }
    // Bytes waiting now were sent while this request was still unanswered.
    const bool early = line.InputPending();
    const auto end = SendReply(misheard ? Garble(outcome.bytes) : outcome.bytes, wireBaud, start);
    std::lock_guard lock(mutex);
    // Bytes get their arrival time when Serve reads them, and it cannot read while this method
    // waits. A request sent in that time is therefore noticed by its unread bytes, not by its time
    // stamp.
    overlaps += early ? 1 : 0;
    // Replies that were dropped or never sent do not get this far, so the next request is still
    // measured against the last one sent.
    lastReplyEnd = end;
}

Clock::time_point SimDrive::Impl::SendReply(const std::vector<std::uint8_t>& bytes, int wireBaud,
                                            Clock::time_point start) {
    std::vector<AdapterPacket> packets;
    {
        // SetAdapterLatency may replace the adapter from another thread. The packets are a plan of
        // their own, so sending them needs no lock.
        std::lock_guard lock(mutex);
        if (adapter) {
            packets = adapter->Deliver(WireArrivals(bytes.size(), wireBaud, start));
        }
    }
    // Without an adapter the line paces the bytes itself. The end is calculated, not measured: 8
    // bytes at 19200 baud end about 4.2 ms after `start`, and with no wire rate the end is
    // `start`.
    if (packets.empty()) {
        line.Write(bytes, wireBaud, start, wake[0]);
        const auto byteTime = wireBaud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / wireBaud)
                                           : std::chrono::nanoseconds(0);
        return start + std::chrono::duration_cast<Clock::duration>(byteTime *
                                                                   static_cast<long>(bytes.size()));
    }
    WritePackets(line, bytes, packets, wake[0],
                 [this](Clock::time_point t) { return WaitUntil(t); });
    return packets.back().at;
}

// The serving thread's loop. Each turn waits for a wake-up, bytes or a deadline, then handles
// control requests, reads, answers what can be cut into frames and brings the sampling up to date.
void SimDrive::Impl::Serve() {
    std::vector<std::uint8_t> received;
    while (!stopping.load()) {
        // No time limit: with nothing pending and no sampling, poll sleeps until a byte or a
        // wake-up comes.
        int timeoutMs = -1;
        const auto now = Clock::now();
        if (framer.HasPending()) {
            const auto left = framer.LastByteTime() + Silence() - now;
            // Rounded up: with 2.3 ms left poll gets 3. Rounding down would wake the loop before
            // the silence is over and make it spin through zero timeouts.
            timeoutMs =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            // A deadline already past must become 0, as poll takes a negative timeout as waiting
            // forever.
            timeoutMs = timeoutMs < 0 ? 0 : timeoutMs;
        }
        {
            std::lock_guard lock(mutex);
            for (const Unit& unit : units) {
                if (unit.state->sampler().Running() && (timeoutMs < 0 || timeoutMs > 10)) {
                    // Collect samples regularly so their values are taken close
                    // to their instants.
                    timeoutMs = 10;
                }
            }
        }
        // poll ignores an entry whose descriptor is -1, so after the line is closed the thread
        // still listens to the pipe.
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {line.IsOpen() ? line.fd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            DrainWake();
        }
        if (stopping.load()) {
            break;
        }
        ServiceControl();
        // ServiceControl may just have closed the line, so it is asked again. After a timeout or a
        // failed poll, revents is 0 and nothing is read.
        if (line.IsOpen() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            received.clear();
            if (!line.ReadAvailable(received)) {
                // The line broke under us: behave like an unplugged adapter.
                std::lock_guard lock(mutex);
                line.RemoveLink();
                line.Close();
            }
            if (!received.empty()) {
                framer.Push(received.data(), received.size(), Clock::now());
            }
        }
        // Judged after the read, because new bytes start the silence afresh.
        const bool silent =
            framer.HasPending() && Clock::now() >= framer.LastByteTime() + Silence();
        // One read can hold several requests; they are answered one after another, each reply
        // finished before the next frame is handled.
        while (auto frame = framer.Next(silent)) {
            Process(*frame);
        }
        // Runs on every turn for all drives. Instants that fell due while Process was waiting are
        // caught up here.
        std::lock_guard lock(mutex);
        for (Unit& unit : units) {
            unit.state->AdvanceSampling(Clock::now());
        }
    }
}

SimOptions DemoOptions(std::filesystem::path cfgPath) {
    SimOptions options;
    options.cfgPath = std::move(cfgPath);
    options.motion = SimMotion::Demo;
    // Process adds the turnaround only at a wire rate above 0, so this setting and the next belong
    // together.
    options.wireBaud = SimOptions::kWireFollowLine;
    options.turnaroundUs = kDemoTurnaroundUs;
    return options;
}

SimDrive::SimDrive(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // Must come before SetAdapter, which takes its seed from here.
    impl_->adapterSeed = impl_->options.seed;
    impl_->SetAdapter(impl_->options.adapterLatencyMs, impl_->options.adapterJitterMs);
}

// The thread works on Impl, so it has to be joined before impl_ is destroyed; destroying a
// joinable std::thread would also end the program.
SimDrive::~SimDrive() {
    Stop();
}

// Returns false with the reason in `error`, which may be null; no thread runs then, and a line
// opened on the way is closed again. The drives are built before the thread starts, so it finds
// them complete.
bool SimDrive::Start(std::string* error) {
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    Impl& d = *impl_;
    // Also true after CloseLine, since the thread goes on without a line. Stop has to come first
    // before another Start opens a new one.
    if (d.thread.joinable()) {
        return true;
    }
    std::vector<int> stations = d.options.stations;
    // The single station counts only when the list is empty, so at least one drive is always
    // built.
    if (stations.empty()) {
        stations.push_back(d.options.station);
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (stations[i] < 1 || stations[i] > 50) {
            why = "station must be 1..50";
            return false;
        }
        // Searches only the entries before this one. For 3, 5, 3 the third finds the first and is
        // refused; UnitAt would never reach the second drive of a pair.
        if (std::find(stations.begin(), stations.begin() + static_cast<long>(i), stations[i]) !=
            stations.begin() + static_cast<long>(i)) {
            why = "station " + std::to_string(stations[i]) + " is given twice";
            return false;
        }
    }
    SimConfig config;
    if (d.options.config) {
        config = *d.options.config;
    } else {
        std::error_code ec;
        if (d.options.cfgPath.empty() || !std::filesystem::is_regular_file(d.options.cfgPath, ec)) {
            why = "cannot read configuration " + d.options.cfgPath.string();
            return false;
        }
        CReadCfgFile cfg;
        cfg.ReadConfigFile(d.options.cfgPath);
        config = SimConfigFrom(cfg);
    }
    {
        std::lock_guard lock(d.mutex);
        d.units.clear();
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const int station = stations[i];
            std::filesystem::path store = d.options.storePath;
            if (!store.empty() && stations.size() > 1) {
                // Several drives must not overwrite each other's stored parameters: with stations
                // 1 and 2, a path ending in "params" becomes "params.1" and "params.2". A single
                // drive keeps the plain path.
                store += "." + std::to_string(station);
            }
            Impl::Unit unit;
            unit.station = station;
            unit.state = std::make_unique<DriveState>(config, store, d.options.sampleBufferWords,
                                                      Clock::now());
            unit.state->LoadStored();
            if (d.options.motion == SimMotion::Demo) {
                // Drives on one line do not move in step.
                unit.state->RunDemoMachine(d.options.seed + static_cast<std::uint32_t>(i),
                                           Clock::now());
            }
            d.units.push_back(std::move(unit));
        }
        // The first station is selected until SelectStation picks another; a restart returns to
        // it.
        d.state = d.units.front().state.get();
    }
    if (!d.line.Open(&why)) {
        return false;
    }
    if (!d.options.linkPath.empty() && !d.line.PlaceLink(d.options.linkPath, &why)) {
        d.line.Close();
        return false;
    }
    // Non-blocking is required by DrainWake; close-on-exec keeps the pipe out of programs started
    // from this process.
    if (::pipe2(d.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        why = "cannot create a pipe";
        d.line.RemoveLink();
        d.line.Close();
        return false;
    }
    // An earlier Stop left this true, and Serve would return at once.
    d.stopping = false;
    d.thread = std::thread([&d] { d.Serve(); });
    return true;
}

// The flag is set before the wake-up so the woken thread sees it, and the descriptors are closed
// only after the join because the thread uses them until then. A repeated call finds no thread and
// a pipe at -1. The drives and the recorded requests remain readable.
void SimDrive::Stop() {
    Impl& d = *impl_;
    if (d.thread.joinable()) {
        d.stopping = true;
        d.Wake();
        d.thread.join();
    }
    d.line.RemoveLink();
    d.line.Close();
    for (int& fd : d.wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

std::string SimDrive::SlavePath() const {
    return impl_->line.slavePath();
}

int SimDrive::LineBaud() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->line.Baud();
}

// Chooses which drive the register, alarm, input and coil calls act on; all drives go on answering
// the line. An unknown station leaves the selection as it was.
bool SimDrive::SelectStation(int station) {
    std::lock_guard lock(impl_->mutex);
    Impl::Unit* unit = impl_->UnitAt(station);
    if (unit == nullptr) {
        return false;
    }
    impl_->state = unit->state.get();
    return true;
}

std::vector<int> SimDrive::Stations() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<int> stations;
    for (const Impl::Unit& unit : impl_->units) {
        stations.push_back(unit.station);
    }
    return stations;
}

// Reads the drive directly, past the read check and the forced exceptions. Before the first Start
// there is no drive and the result is 0.
std::uint16_t SimDrive::Holding(int address) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state ? impl_->state->Read(address, Clock::now()) : 0;
}

// Goes past the limits and access rules that hold for a write over the line. Before the first
// Start the call has no effect, as with the alarm, input and coil setters below.
void SimDrive::SetHolding(int address, std::uint16_t value) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state) {
        impl_->state->Force(address, value, Clock::now());
    }
}

void SimDrive::SetAlarmCode(std::uint16_t code) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state) {
        impl_->state->SetAlarmCode(code, Clock::now());
    }
}

void SimDrive::SetDiscreteInput(int index, bool on) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state) {
        impl_->state->SetDiscreteInput(index, on);
    }
}

void SimDrive::SetCoil(int index, bool on) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state) {
        impl_->state->SetCoil(index, on);
    }
}

std::vector<SimRequest> SimDrive::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void SimDrive::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

std::uint64_t SimDrive::Overlaps() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->overlaps;
}

std::uint64_t SimDrive::SampleOverflows() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->state) {
        return 0;
    }
    // Brought up to now first; otherwise frames lost since the serving thread's last turn would be
    // missing from the count.
    impl_->state->AdvanceSampling(Clock::now());
    return impl_->state->sampler().Overflows();
}

// The faults belong to the line, not to the selected station: whichever drive replies next uses
// them up. A reply already waiting for its start time has passed Apply and is not affected. The
// same holds for the other counted faults.
void SimDrive::DropReplies(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.DropReplies(count);
}

void SimDrive::CorruptCrc(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.CorruptCrc(count);
}

void SimDrive::TruncateReplies(int count, int keepBytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.TruncateReplies(count, keepBytes);
}

void SimDrive::AlterEchoes(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.AlterEchoes(count);
}

void SimDrive::AnswerFromStation(int count, int station) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.AnswerFromStation(count, station);
}

void SimDrive::ExceptionForRegister(int address, int code) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.ExceptionForRegister(address, code);
}

void SimDrive::ExceptionForFunction(int function, int code) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.ExceptionForFunction(function, code);
}

// There is no value that lifts a clamp; ClearFaults removes it together with all other faults.
void SimDrive::ClampWrites(int address, std::int16_t maximum) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.ClampWrites(address, maximum);
}

void SimDrive::ExceptionForWrite(int address, int code) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.ExceptionForWrite(address, code);
}

void SimDrive::DelayReplies(int count, int delayMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.DelayReplies(count, delayMs);
}

void SimDrive::SetAdapterLatency(int latencyMs, int jitterMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->SetAdapter(latencyMs, jitterMs);
}

void SimDrive::SendGarbage(const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard lock(impl_->mutex);
        // Appended, so calls made before the thread gets to them go out as one run of bytes.
        impl_->garbage.insert(impl_->garbage.end(), bytes.begin(), bytes.end());
    }
    if (impl_->thread.joinable()) {
        impl_->Wake();
    }
}

// Returns before the line is closed: the serving thread does that when it next handles control
// requests.
void SimDrive::CloseLine() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closeRequested = true;
    }
    if (impl_->thread.joinable()) {
        impl_->Wake();
    }
}

// Resets counters, exceptions and clamps. The adapter latency is kept outside the switches and
// stays.
void SimDrive::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.Clear();
}

}  // namespace sim
