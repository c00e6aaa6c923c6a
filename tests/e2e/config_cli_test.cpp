// kelvaractl config dump|check as a user runs them: output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

struct CliRun {
    int status = -1;
    std::string out;
};

CliRun Kelvaractl(const std::string& args) {
    CliRun run;
    const std::string command = std::string(KELVARACTL_PATH) + " " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string Quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

void WriteUtf16(const std::filesystem::path& p, const std::u16string& text) {
    std::ofstream out(p, std::ios::binary);
    for (char16_t u : text) {
        out.put(static_cast<char>(u & 0xFF));
        out.put(static_cast<char>(u >> 8));
    }
}

const std::filesystem::path kDemo =
    std::filesystem::path(KELVARA_SOURCE_DIR) / "data" / "Language" / "Define.cfg";

TEST(ConfigCli, DumpPrintsTheListsAsJson) {
    TempDir dir;
    const auto file = dir.path() / "Define.cfg";
    WriteUtf16(
        file,
        u"title\r\n[<0>]\r\n[连接\r\n\"x\"]8\r\n#END\r\n[<17>]\r\n#0 [320][][78]\r\n#END\r\n");
    const CliRun run = Kelvaractl("config dump " + Quote(file));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_NE(run.out.find("\"showScreenTexts\": [\"连接\\r\\n\\\"x\\\"\"]"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"ecamAddresses\": [\n    [\"320\", \"\", \"78\"]\n  ]"),
              std::string::npos)
        << run.out;
}

TEST(ConfigCli, DumpOfAMissingFileIsEveryListEmpty) {
    TempDir dir;
    const CliRun run = Kelvaractl("config dump " + Quote(dir.path() / "none.cfg"));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\"showScreenTexts\": []"), std::string::npos);
    EXPECT_NE(run.out.find("\"parameterTables\": [\n  [],\n  [],\n  [],\n  [],\n  []\n  ]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"ecamAddresses\": []"), std::string::npos);
}

TEST(ConfigCli, ExitStatus) {
    TempDir dir;
    const auto broken = dir.path() / "broken.cfg";
    WriteUtf16(broken, u"[<0>]\r\n[a]\r\n#END\r\n[<1>]\r\n#0 [INT16S][2048]\r\n#END\r\n");
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"config check " + Quote(kDemo), 0},
        {"config check " + Quote(broken), 1},
        {"config check " + Quote(dir.path() / "none.cfg"), 2},
        {"config dump", 2},
        {"config check", 2},
        {"config", 2},
        {"config lint " + Quote(kDemo), 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Kelvaractl(c.args).status, c.status) << c.args;
    }
}

TEST(ConfigCli, CheckNamesFileLineAndReason) {
    TempDir dir;
    const auto broken = dir.path() / "Define.cfg";
    WriteUtf16(broken, u"title\r\n[<1>]\r\n#0 [INT16S][2048]\r\n#END\r\n");
    const CliRun run = Kelvaractl("config check " + Quote(broken));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(broken.string() + ":3: section 1: record dropped: too few columns\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(Kelvaractl("config check " + Quote(kDemo)).out.empty());
}

}  // namespace
