// kelvara --screenshot FILE --tab N --connect, as scripts and the Windows test
// run it: it shows the page only once the connect has answered, ends by itself
// (also with parameters unstored on the drive, which a user would be asked
// about), writes system.ini on the way out and says when it could not connect.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link_cli_run.h"
#include "program_paths.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The exit status, or -1 when it had to be killed after `limit`.
int RunGui(const std::vector<std::string>& args, const fs::path& log, std::chrono::seconds limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::creat(log.c_str(), 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        std::string program = GuiPath();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GuiScreenshot : public ::testing::Test {
protected:
    GuiScreenshot() {
        fs::create_directories(app / "Language");
        fs::copy_file(SimFixture::DemoConfig(), app / "Language" / "Define.cfg");
        // COM1, 115200 bit/s, station 1.
        const char selections[12] = {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(app / "system.ini", std::ios::binary).write(selections, 12);
        fs::last_write_time(app / "system.ini",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    }
    std::vector<std::string> Args(const std::string& device) const {
        return {"--port-map",     "COM1=" + device, "--exe-dir", app.string(), "--screenshot",
                picture.string(), "--tab",          "1",         "--connect"};
    }
    bool SettingsWritten() const {
        return fs::last_write_time(app / "system.ini") >
               fs::file_time_type::clock::now() - std::chrono::hours(1);
    }

    TempDir temp;
    fs::path app = temp.path() / "app";
    fs::path picture = temp.path() / "status.png";
    fs::path log = temp.path() / "gui.log";
};

TEST_F(GuiScreenshot, ConnectedPageIsTakenAndTheProgramEndsWithUnstoredParameters) {
    SimFixture f;
    // A parameter written but not stored: leaving would ask, were a user there.
    ASSERT_EQ(RunKelvaractl({"--device", f.path(), "write", "101", "300"}).status, 0);
    const int status = RunGui(Args(f.path()), log, std::chrono::seconds(120));
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(status, 0) << said;
    EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0, 0U);
    EXPECT_TRUE(SettingsWritten());
}

TEST_F(GuiScreenshot, AConnectThatFailsIsSaidAndEndsWithStatusOne) {
    const int status =
        RunGui(Args((temp.path() / "no-such-tty").string()), log, std::chrono::seconds(120));
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("could not connect"), std::string::npos) << said;
}

}  // namespace
