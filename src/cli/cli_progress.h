#pragma once
// What long commands share: a progress line on stderr when a person watches
// it (stderr is a terminal), Ctrl-C taken as a wish to stop between two
// requests to the drive, and "-" as a file name for stdout or stdin.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The exit status of a command stopped by Ctrl-C, as a shell reports it.
inline constexpr int kExitInterrupted = 130;

// While it lives, SIGINT and SIGTERM only set a flag the command polls
// between requests; the previous handlers come back with its end.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    static bool Requested();
};

// "\r<what>: <percent> %" on stderr when stderr is a terminal, else nothing;
// the line is ended by EndProgress (or the next message).
class ProgressLine {
public:
    explicit ProgressLine(std::string what);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(int percent);
    void ShowText(const std::string& text);
    void End();

private:
    std::string what_;
    bool shown_ = false;
    bool enabled_ = false;
};

// Whether `path` names stdout (for a file written) or stdin (for one read).
bool IsStdStream(const std::string& path);

// The whole file, or all of stdin for "-"; false with `error` when unreadable
// or larger than `maxBytes`.
bool ReadInputBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                    std::string& error);

// Writes the file through a temporary one and a rename, or to stdout for "-".
bool WriteOutputBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string& error);

class CKelvaraApp;

// Watches the requests of the application's transfers for one command: a
// progress line of `expected` requests, and Ctrl-C ending the transfer
// before its next request. Gone with its end.
class TransferWatch {
public:
    TransferWatch(CKelvaraApp& app, std::string what, int expected);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // Requests let through so far.
    int Done() const { return done_; }
    bool Interrupted() const { return interrupted_; }
    // The count of requests the transfer now expects in all.
    void Expect(int expected) { expected_ = expected > 0 ? expected : 1; }
    // Ends the progress line before a message.
    void EndProgress() { progress_.End(); }

private:
    CKelvaraApp& app_;
    InterruptScope interrupt_;
    ProgressLine progress_;
    int expected_;
    int done_ = 0;
    bool interrupted_ = false;
};
