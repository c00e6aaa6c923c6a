// kelvaractl config dump|check as a user runs them: output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link_cli_run.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace {

// Writes small UTF-16 configurations to a temporary folder, runs the config subcommands on them
// and checks the JSON, the findings and the exit status. Config takes its arguments by value and
// puts "config" in front, so the callers' case tables stay unchanged.
CliRun Config(std::vector<std::string> args) {
    args.insert(args.begin(), "config");
    return RunKelvaractl(args);
}

// Writes the low byte first and adds no byte-order mark: '[' becomes 5B 00. Binary mode keeps each
// \r\n as given.
void WriteUtf16(const std::filesystem::path& p, const std::u16string& text) {
    std::ofstream out(p, std::ios::binary);
    for (char16_t u : text) {
        out.put(static_cast<char>(u & 0xFF));
        out.put(static_cast<char>(u >> 8));
    }
}

const std::filesystem::path kDemo = SourceDir() / "data" / "Language" / "Define.cfg";

TEST(ConfigCli, DumpPrintsTheListsAsJson) {
    TempDir dir;
    const auto file = dir.path() / "Define.cfg";
    // The text in section 0 spans two lines and contains quotes, so it tests JSON escaping; the
    // empty [] in section 17 must stay as "" and not shift the columns.
    WriteUtf16(
        file,
        u"title\r\n[<0>]\r\n[连接\r\n\"x\"]8\r\n#END\r\n[<17>]\r\n#0 [320][][78]\r\n#END\r\n");
    const CliRun run = Config({"dump", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_NE(run.out.find("\"showScreenTexts\": [\"连接\\r\\n\\\"x\\\"\"]"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"ecamAddresses\": [\n    [\"320\", \"\", \"78\"]\n  ]"),
              std::string::npos)
        << run.out;
}

// Unlike check, which ends with 2 for a missing file, dump succeeds and still prints all five
// parameter tables, each empty.
TEST(ConfigCli, DumpOfAMissingFileIsEveryListEmpty) {
    TempDir dir;
    const CliRun run = Config({"dump", (dir.path() / "none.cfg").string()});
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
        std::vector<std::string> args;
        int status;
    };
    // 0 means no findings, 1 a file with findings, and 2 a missing file or a wrong command line.
    const Case cases[] = {
        {{"check", kDemo.string()}, 0},
        {{"check", broken.string()}, 1},
        {{"check", (dir.path() / "none.cfg").string()}, 2},
        {{"dump"}, 2},
        {{"check"}, 2},
        {{}, 2},
        {{"lint", kDemo.string()}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Config(c.args).status, c.status) << ::testing::PrintToString(c.args);
    }
}

TEST(ConfigCli, CheckNamesFileLineAndReason) {
    TempDir dir;
    const auto broken = dir.path() / "Define.cfg";
    WriteUtf16(broken, u"title\r\n[<1>]\r\n#0 [INT16S][2048]\r\n#END\r\n");
    const CliRun run = Config({"check", broken.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(broken.string() + ":3: section 1: record dropped: too few columns\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(Config({"check", kDemo.string()}).out.empty());
}

}  // namespace
