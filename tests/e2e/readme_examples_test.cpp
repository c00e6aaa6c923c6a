// The README's examples run as a user would copy them: every line of its sh
// blocks, in order, in one shell, from a folder that looks like the top of a
// built clone, against the simulated drive the README itself starts. Only the
// drive's line path is replaced, so parallel runs do not share it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_paths.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kReadmeLinePath = "/tmp/kelvara-drive";

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of the ```sh blocks, in order.
std::vector<std::string> ShellLines(const std::string& markdown) {
    std::vector<std::string> lines;
    std::istringstream in(markdown);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            inside = !inside && line == "```sh";
            continue;
        }
        if (inside && !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(ReadmeExamples, EveryShellLineRunsAgainstTheSimulatedDrive) {
    const std::filesystem::path source = SourceDir();
    const std::vector<std::string> lines = ShellLines(Slurp(source / "README.md"));
    ASSERT_GT(lines.size(), 10u) << "the README's sh blocks were not found";

    TempDir dir;
    const auto work = dir.path() / "clone";
    std::filesystem::create_directory(work);
    // The build folder is where kelvaractl was built; data is the source's.
    const std::filesystem::path build =
        std::filesystem::path(KelvaractlPath()).parent_path().parent_path().parent_path();
    std::filesystem::create_directory_symlink(build, work / "build");
    std::filesystem::create_directory_symlink(source / "data", work / "data");
    const std::string link = (dir.path() / "drive").string();

    std::string script = "set -e\n";
    for (const auto& line : lines) {
        const std::string run = Replaced(line, kReadmeLinePath, link);
        script += "echo '>>> " + Replaced(line, "'", "'\\''") + "' >&2\n" + run + "\n";
        if (run.find(" simulate ") != std::string::npos && run.back() == '&') {
            // A person reads the printed path before going on; the script
            // waits for the line to appear instead.
            script += "n=0; while [ ! -e " + link +
                      " ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n+1)); done\n";
        }
    }
    const auto scriptPath = dir.path() / "readme.sh";
    std::ofstream(scriptPath) << script;

    const auto outPath = dir.path() / "out.txt";
    const auto errPath = dir.path() / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // the drive the script starts is ended with it
        if (::chdir(work.c_str()) != 0) {
            ::_exit(126);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl("/bin/sh", "sh", scriptPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    bool exited = false;
    while (!(exited = ::waitpid(pid, &wstatus, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever the script left running (the drive, when a line failed) ends here.
    ::kill(-pid, SIGTERM);
    if (!exited) {
        ::waitpid(pid, &wstatus, 0);
    }
    const std::string err = Slurp(errPath);
    ASSERT_TRUE(exited) << "the examples did not finish:\n" << err;
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        << "a README line failed (the last one shown):\n"
        << err;
    EXPECT_NE(err.find(">>> kill $!"), std::string::npos) << "not every line ran:\n" << err;
    EXPECT_TRUE(std::filesystem::exists(work / "run.kvw"));
    EXPECT_TRUE(std::filesystem::exists(work / "cam-read.csv"));
}

}  // namespace
