#pragma once
// A simulated drive on a pseudo-terminal for end-to-end tests, with a raw
// byte-level connection to it (no Modbus library in between):
//
//   SimFixture f;                       // demo configuration, store in a TempDir
//   f.sim().SetHolding(100, 5);
//   auto reply = f.Transact({0x01, 0x03, 0x00, 0x64, 0x00, 0x01}, 7);
//
// Other tests can open f.path() with the link instead.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/sim_drive.h"
#include "support/temp_dir.h"

class SimFixture {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Uses the demo configuration unless the options name a file or carry a
    // configuration; a store file in a fresh directory unless they name one.
    // Fails the current test (and leaves sim() stopped) when it cannot start.
    SimFixture();
    explicit SimFixture(sim::SimOptions options);
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    static std::filesystem::path DemoConfig();
    // A small configuration of known content for tests that must not depend on
    // the demo file: P0 rows 0..19 (limits -100..100, row 1 read-only, JOG rows
    // 5..7 with 0..3000 rpm and 0..10000 ms), P1 rows 100..119 (0..1000), cam
    // block 320..397; state values: 2048 speed (INT16S), 2049/2050 position
    // (INT32S), 2051 current (×0.01), 2052 bus voltage (×0.1), 2053 temperature
    // (×0.1), 2054 position error; 2058 the alarm code.
    static sim::SimConfig TestConfig();

    sim::SimDrive& sim() { return *sim_; }
    const sim::SimOptions& options() const { return options_; }
    std::string path() const { return sim_->SlavePath(); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    bool started() const { return started_; }

    // Stops the drive and starts a new one with the same options (same store).
    void Restart();

    // The raw connection, opened on first use: raw 8N1 at `baud`.
    int Fd(int baud = 115200);
    void Send(const Bytes& bytes);
    // Reads until `count` bytes arrived or `timeout` passed since the call.
    Bytes Receive(std::size_t count, std::chrono::milliseconds timeout);
    // Reads whatever arrives until the line has been quiet for `quiet`
    // (waiting at most `first` for the first byte).
    Bytes ReceiveAll(std::chrono::milliseconds first, std::chrono::milliseconds quiet);
    void Flush();  // drops unread input

    // Sends a request (the CRC is appended) and reads a reply of `replyLength`
    // bytes, or what arrived within a generous time-out.
    Bytes Transact(Bytes request, std::size_t replyLength,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    static Bytes WithCrc(Bytes frame);
    static std::uint16_t Word(const Bytes& reply, std::size_t at) {
        return static_cast<std::uint16_t>((reply.at(at) << 8) | reply.at(at + 1));
    }

private:
    void Begin();
    void CloseFd();

    TempDir dir_;
    sim::SimOptions options_;
    std::unique_ptr<sim::SimDrive> sim_;
    bool started_ = false;
    int fd_ = -1;
};
