/*
 * Sends the link's traffic to a CSV file or to stderr. Taking the option out of the arguments
 * opens the target, writes the header row and registers the row writer as the traffic sink; ending
 * the trace removes the sink and then closes the file. The file pointer is shared between these
 * steps under one mutex.
 */
#include "cli/trace_option.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "link/traffic_log.h"

namespace {

std::mutex traceMutex;
std::FILE* traceFile = nullptr;  // under traceMutex

void WriteRow(const traffic::Record& record) {
    const std::string row = traffic::CsvRow(record) + "\n";
    std::lock_guard lock(traceMutex);
    if (traceFile != nullptr) {
        std::fputs(row.c_str(), traceFile);
        // As it happens: a trace of a command that hangs or is killed still
        // shows what went over the line up to then.
        std::fflush(traceFile);
    }
}

}  // namespace

bool TakeTraceOption(std::vector<std::string>& args, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--trace") {
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "--trace needs a file name (or - for stderr)";
            return false;
        }
        const std::string path = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        std::FILE* file = path == "-" ? stderr : std::fopen(path.c_str(), "w");
        if (file == nullptr) {
            error = "--trace " + path + ": " + std::strerror(errno);
            return false;
        }
        {
            std::lock_guard lock(traceMutex);
            if (traceFile != nullptr && traceFile != stderr) {
                std::fclose(traceFile);
            }
            traceFile = file;
            std::fputs((traffic::CsvHeader() + "\n").c_str(), traceFile);
            std::fflush(traceFile);
        }
        traffic::SetSink(WriteRow);
        // Index i now stands on the argument after the erased pair, so stepping back lets ++i land
        // on it; at i = 0 the unsigned wrap comes back to 0.
        --i;  // a second --trace: the last one wins
    }
    return true;
}

void EndTrace() {
    // The sink goes first; a row still on its way then finds either the open file or a null
    // pointer.
    traffic::SetSink({});
    std::lock_guard lock(traceMutex);
    if (traceFile != nullptr && traceFile != stderr) {
        std::fclose(traceFile);
    }
    traceFile = nullptr;
}
