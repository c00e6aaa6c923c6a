#pragma once
// A simulated drive: a Modbus RTU slave on the master side of a pseudo-terminal.
// The program (or a test) opens SlavePath() like a serial port. Used by tests,
// benchmarks, the demo mode and `kelvaractl simulate`.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace sim {

// How the axis moves between JOG commands.
enum class SimMotion {
    Still,  // stands; JOG ramps it (tests rely on exact speeds)
    Demo,   // a repeating move under the drive's position loop, with noise
};

struct SimOptions {
    // wireBaud: bytes leave no faster than a line of this rate would carry them.
    static constexpr int kWireOff = 0;
    static constexpr int kWireFollowLine = -1;  // the rate the program set on its side

    std::filesystem::path cfgPath;  // Define.cfg: parameter limits, state values, ...
    int station = 1;                // 1..50
    // Several drives on one line (multi-drop), each with its own registers and
    // store; only the addressed one answers. Empty: the one drive at `station`.
    // With several, station N keeps its parameters in `storePath` + ".N".
    std::vector<int> stations;
    int wireBaud = kWireOff;  // kWireOff, kWireFollowLine or bit/s
    int turnaroundUs = 0;     // with wire time: silence before each reply
    // A USB adapter between the line and the program: reply bytes held until
    // its packet fills or this timer runs out, plus up to the jitter. 0: none.
    int adapterLatencyMs = 0;
    int adapterJitterMs = 0;
    SimMotion motion = SimMotion::Still;
    std::uint32_t seed = 1;           // the demo machine's measurement noise
    std::filesystem::path storePath;  // permanently stored parameters (empty: none)
    std::filesystem::path linkPath;   // if set, a symbolic link to the slave side
    bool silentOnBadCrc = false;      // stay silent instead of exception 3
    // The drive's own baud rate (0: it hears the program at any rate). When the
    // rate the program set differs, the drive hears garbage, as a real one does.
    int fixedBaud = 0;
    std::size_t sampleBufferWords = 16384;  // drive-side sample buffer
    std::optional<SimConfig> config;        // used instead of reading cfgPath
};

// The demo drive: the repeating move, wire time at the program's baud rate and
// a drive's turnaround before each reply.
inline constexpr int kDemoTurnaroundUs = 500;
SimOptions DemoOptions(std::filesystem::path cfgPath);

// One request as the simulated drive received it.
struct SimRequest {
    std::vector<std::uint8_t> bytes;  // the whole frame, CRC included
    std::chrono::steady_clock::time_point firstByte;
    std::chrono::steady_clock::time_point lastByte;
};

class SimDrive {
public:
    explicit SimDrive(SimOptions options);
    ~SimDrive();  // stops serving and closes the line
    SimDrive(const SimDrive&) = delete;
    SimDrive& operator=(const SimDrive&) = delete;

    // Opens the pseudo-terminal and starts serving on a thread of its own.
    bool Start(std::string* error);
    void Stop();
    std::string SlavePath() const;
    int LineBaud() const;  // the baud rate the program set on its side (0: unknown)

    // The drive the register, alarm and IO calls below act on (the first
    // station until chosen). False when no drive on the line has that station.
    bool SelectStation(int station);
    std::vector<int> Stations() const;

    // Registers and bits, for tests and the demo (thread-safe).
    std::uint16_t Holding(int address) const;
    void SetHolding(int address, std::uint16_t value);
    void SetAlarmCode(std::uint16_t code);
    void SetDiscreteInput(int index, bool on);
    void SetCoil(int index, bool on);
    std::vector<SimRequest> Requests() const;  // every frame received so far
    void ClearRequests();
    // Requests that reached the line before the previous reply and the
    // master's silence after it were over.
    std::uint64_t Overlaps() const;
    std::uint64_t SampleOverflows() const;  // samples lost to a full drive-side buffer

    // Fault injection; each applies to the next replies on the line, whichever
    // drive sends them.
    void DropReplies(int count);
    void CorruptCrc(int count);
    void TruncateReplies(int count, int keepBytes);
    void AnswerFromStation(int count, int station);
    // The next `count` write replies echo another value (see FaultSwitches).
    void AlterEchoes(int count);
    void ExceptionForRegister(int address, int code);   // code 0 clears
    void ExceptionForFunction(int function, int code);  // code 0 clears
    void DelayReplies(int count, int delayMs);
    // A write above `maximum` (signed) to `address` is acknowledged, but the
    // register takes `maximum`; functions 06 and 16 alike.
    void ClampWrites(int address, std::int16_t maximum);
    void ExceptionForWrite(int address, int code);  // function 06 only; code 0 clears
    // Puts a USB adapter with this latency timer between the line and the
    // program from the next reply on; 0 takes it away.
    void SetAdapterLatency(int latencyMs, int jitterMs);
    void SendGarbage(const std::vector<std::uint8_t>& bytes);
    void CloseLine();  // an unplugged adapter: the slave side stops working
    void ClearFaults();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
