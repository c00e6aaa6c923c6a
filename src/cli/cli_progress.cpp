/*
 * Gives long commands their terminal progress, their byte input and output, and a way to stop
 * between drive requests. A TransferWatch hooks itself into the application's request gate, where
 * each request first checks for an interrupt and then advances the progress line. Input and output
 * treat "-" as a standard stream and report failure through a text instead of printing it.
 */
#include "cli/cli_progress.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "base/atomic_file.h"
#include "base/os_process.h"
#include "drive/app/kelvara_app.h"

ProgressLine::ProgressLine(std::string what)
    : what_(std::move(what)), enabled_(StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
    End();
}

void ProgressLine::Show(int percent) {
    ShowText(std::to_string(percent) + " %");
}

void ProgressLine::ShowText(const std::string& text) {
    if (!enabled_) {
        return;
    }
    // Erased to the end of the line, so a shorter text leaves no rest behind.
    std::fprintf(stderr, "\r%s: %s\x1b[K", what_.c_str(), text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::End() {
    if (shown_) {
        std::fputc('\n', stderr);
        // Clearing the flag makes a second End harmless, so a command may end the line itself
        // before the destructor does.
        shown_ = false;
    }
}

bool IsStdStream(const std::string& path) {
    return path == "-";
}

bool ReadInputBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    bytes.clear();
    std::FILE* in = IsStdStream(path) ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot read " + path;
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Stopping at the first chunk past the limit bounds memory even when stdin never ends.
        if (bytes.size() > maxBytes) {
            break;
        }
    }
    // The error state must be read before fclose, after which the stream may not be used.
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) {
        std::fclose(in);
    }
    if (failed) {
        error = "cannot read " + (IsStdStream(path) ? std::string("stdin") : path);
        return false;
    }
    if (bytes.size() > maxBytes) {
        error = (IsStdStream(path) ? std::string("stdin") : path) + " is larger than " +
                std::to_string(maxBytes) + " bytes";
        return false;
    }
    return true;
}

bool WriteOutputBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string& error) {
    if (IsStdStream(path)) {
        // The flush brings out errors that buffering would hide, such as a full disk behind a
        // redirect.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            error = "cannot write to stdout";
            return false;
        }
        return true;
    }
    return WriteFileAtomically(path, std::span<const std::uint8_t>(bytes), &error);
}

TransferWatch::TransferWatch(CKelvaraApp& app, std::string what, int expected)
    : app_(app), progress_(std::move(what)), expected_(expected > 0 ? expected : 1) {
    app_.requestGate = [this] {
        if (InterruptScope::Requested()) {
            interrupted_ = true;
            return false;
        }
        // The percentage counts earlier requests: with 78 expected, the first shows 0 and the 40th
        // shows 50. The cap covers transfers that send more than expected.
        progress_.Show(std::min(100, 100 * done_ / expected_));
        ++done_;
        return true;
    };
}

TransferWatch::~TransferWatch() {
    // The gate captures `this`, so it must not outlive the watch.
    app_.requestGate = nullptr;
    progress_.End();
}
