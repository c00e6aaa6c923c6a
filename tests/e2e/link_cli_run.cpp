/*
 * Runs kelvaractl as a child process and collects its exit status, stdout and stderr.
 * RunKelvaractl does it in one blocking call through pipes, while StartKelvaractl returns at once
 * with the output going to files and FinishKelvaractl later waits, reaps the child and reads them.
 * In both ways the status is set only after a normal exit; a child that was killed or ran out of
 * time leaves it at its initial value. A started child needs its Finish call, which also enforces
 * the time limit.
 */
#include "link_cli_run.h"
#include "program_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

CliRun RunKelvaractl(const std::vector<std::string>& args) {
    CliRun run;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        return run;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // execv wants writable, null-terminated pointers, so they point into local copies that
        // must not change afterwards. If execv fails, _exit gives status 127 without running the
        // test program's exit handlers.
        std::vector<char*> argv;
        std::string program = KelvaractlPath();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Both pipes are watched together; reading one to its end first could block a child that has
    // filled the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The one-second limit lets the loop check the deadline even when the child prints
        // nothing.
        if (::poll(fds, 2, 1000) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP alone; the read then returns 0 and ends that
            // stream.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buf[4096];
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors, and the cleanup below does not close it
                    // twice.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    if (open > 0) {
        ::kill(pid, SIGKILL);  // hung: the test reports it by the missing status
        for (auto& f : fds) {
            if (f.fd >= 0) {
                ::close(f.fd);
            }
        }
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (open == 0 && WIFEXITED(wstatus)) {
        run.status = WEXITSTATUS(wstatus);
    }
    return run;
}

CliChild StartKelvaractl(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    // Numbers the output files, so several children can share one folder.
    static int serial = 0;
    ++serial;
    CliChild child;
    child.out = dir / ("child" + std::to_string(serial) + ".out");
    child.err = dir / ("child" + std::to_string(serial) + ".err");
    const std::string outPath = child.out.string();
    const std::string errPath = child.err.string();
    child.pid = ::fork();
    if (child.pid == 0) {
        // An empty stdin keeps the child from waiting for input from the test's terminal.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        std::string program = KelvaractlPath();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

CliRun FinishKelvaractl(const CliChild& child, std::chrono::seconds limit) {
    CliRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    pid_t done = 0;
    // WNOHANG gives 0 while the child still runs.
    while ((done = ::waitpid(child.pid, &wstatus, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &wstatus, 0);
            // Keeps the killed child's wait status from being taken for an exit.
            done = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == child.pid && WIFEXITED(wstatus)) {
        run.status = WEXITSTATUS(wstatus);
    }
    // Read only after the child is gone, so the files are complete; a killed child's output so far
    // is returned too.
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    run.out = slurp(child.out);
    run.err = slurp(child.err);
    return run;
}
