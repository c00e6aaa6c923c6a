// The folders of src/ are layers: a file may include only from its own folder
// and the folders it is allowed to build on, so the core never reaches up into
// the widgets and the command line never into the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/source_tree.h"

namespace {

const std::filesystem::path kSrc = SourceDir() / "src";

const std::map<std::string, std::set<std::string>> kMayUse = {
    {"base", {"base"}},
    {"config", {"base", "config"}},
    {"math", {"base", "math"}},
    {"link", {"base", "link"}},
    {"drive", {"base", "config", "math", "link", "drive"}},
    {"graph", {"base", "config", "math", "drive", "graph"}},
    {"sim", {"base", "config", "math", "sim"}},
    {"cli", {"base", "config", "math", "link", "drive", "graph", "sim", "cli"}},
    {"ui", {"base", "config", "math", "link", "drive", "graph", "sim", "ui"}},
};

bool IsSource(const std::filesystem::path& p) {
    return p.extension() == ".h" || p.extension() == ".cpp";
}

TEST(SourceLayers, EveryIncludeStaysWithinTheFoldersItMayUse) {
    const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kSrc)) {
        if (!e.is_regular_file() || !IsSource(e.path())) {
            continue;
        }
        const std::string folder = e.path().lexically_relative(kSrc).begin()->string();
        const auto allowed = kMayUse.find(folder);
        ASSERT_NE(allowed, kMayUse.end()) << "src/" << folder << " has no place among the layers";
        ++files;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (std::regex_search(line, m, include)) {
                EXPECT_TRUE(allowed->second.count(m[1].str()))
                    << e.path().lexically_relative(kSrc).string() << ":" << n << " includes from "
                    << m[1].str() << "/";
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources found under " << kSrc;
}

// Everything but the simulated drive builds on Windows too: POSIX headers and
// calls appear only in a file made for POSIX (NAME_posix.cpp, with its Windows
// half NAME_win.cpp beside it) and in the POSIX byte line.
TEST(SourceLayers, NoPosixCallsOutsideThePlatformFilesAndTheSimulator) {
    const std::regex header(
        R"(^\s*#\s*include\s*<(unistd|fcntl|poll|termios|pthread|signal|pty|dirent|dlfcn|pwd|grp|)"
        R"(syslog|sys/[a-z_]+|arpa/[a-z_]+|netinet/[a-z_]+)\.h>)");
    const std::regex call(
        R"((^|[^\w.>:])(::)?(sigaction|sigemptyset|pipe2?|fork|execv?p?|ioctl|tcsetattr|tcgetattr|)"
        R"(cfmakeraw|mkstemp|fsync|flock|ppoll|openpty|posix_openpt|isatty|readlink|)"
        R"(localtime_r|gmtime_r|timegm)\s*\(|/proc/self)");
    // The simulated drive needs pseudo-terminals and is built for Linux only.
    const std::set<std::string> exempt = {"link/posix_line.cpp", "link/win_line.cpp",
                                          "cli/cmd_simulate.cpp"};
    const auto endsWith = [](const std::string& stem, const std::string& suffix) {
        return stem.size() > suffix.size() &&
               stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kSrc)) {
        if (!e.is_regular_file() || !IsSource(e.path())) {
            continue;
        }
        const std::string stem = e.path().stem().string();
        const std::string name = e.path().lexically_relative(kSrc).generic_string();
        if (name.rfind("sim/", 0) == 0 || exempt.count(name) > 0 || endsWith(stem, "_win")) {
            continue;
        }
        if (endsWith(stem, "_posix")) {
            auto win = e.path();
            win.replace_filename(stem.substr(0, stem.size() - 6) + "_win.cpp");
            EXPECT_TRUE(std::filesystem::exists(win)) << name << " has no Windows half";
            continue;
        }
        ++files;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            EXPECT_FALSE(std::regex_search(line, header))
                << name << ":" << n << " includes a POSIX header: " << line;
            EXPECT_FALSE(std::regex_search(line, call))
                << name << ":" << n << " makes a POSIX call: " << line;
        }
    }
    EXPECT_GT(files, 0) << "no sources found under " << kSrc;
}

// kelvaractl talks to the drive through a link owner, as the window does: only
// the file that hands the owner its jobs opens or closes a line or names the
// application's port.
TEST(SourceLayers, TheCommandLineReachesThePortOnlyThroughItsLinkOwner) {
    const std::regex direct(R"((^|[^\w])(OpenLink|CloseLink|SwapLink)\s*\(|\bmodbusCtx\b)");
    const std::set<std::string> exempt = {"cli_link.cpp"};
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(kSrc / "cli")) {
        const std::string file = e.path().filename().string();
        if (!e.is_regular_file() || !IsSource(e.path()) || exempt.count(file) > 0) {
            continue;
        }
        ++files;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string code = line.substr(0, line.find("//"));
            EXPECT_FALSE(std::regex_search(code, direct))
                << "cli/" << file << ":" << n << " uses the port outside the link owner: " << line;
        }
    }
    EXPECT_GT(files, 0) << "no command line sources found under " << kSrc;
}

TEST(SourceLayers, NoSourceFileGrowsPastSixHundredLines) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(kSrc)) {
        if (!e.is_regular_file() || !IsSource(e.path())) {
            continue;
        }
        std::ifstream in(e.path());
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        EXPECT_LE(lines, 600) << e.path().lexically_relative(kSrc).string();
    }
}

}  // namespace
