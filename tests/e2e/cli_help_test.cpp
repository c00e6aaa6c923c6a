// What a newcomer types first: versions, help for each command, and a
// configuration found without --cfg.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link_cli_run.h"
#include "program_paths.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace {

// Runs the built kelvaractl as a child process and compares exit status, stdout and stderr with
// what a user should read. Has is the substring check behind most expectations, so wording around
// the listed parts may change without breaking a test. Most tests go through RunKelvaractl; the
// one that needs a copy of the program elsewhere builds a shell command and reads stderr back from
// a file.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The whole of stdout is compared, newline included, so an extra line or a warning on stderr fails
// the test.
TEST(CliHelp, VersionOfBothPrograms) {
    const CliRun run = RunKelvaractl({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kelvaractl 1.0\n");
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(CliHelp, EveryCommandExplainsItsOptionsAndDefaults) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {{"read", "--help"},
         {"read ADDR COUNT", "(default 115200)", "(default 1)", "(default 100)"}},
        {{"params", "-h"}, {"factory-reset", "--yes", "--port-map COMn=PATH", "--cfg FILE"}},
        {{"record", "--help"}, {"INT16S, UINT16S, INT32S, UINT32S", "--timeout MS"}},
        {{"status", "--help"}, {"--watch", "--station N"}},
        {{"cam", "--help"}, {"cam write", "--baud N"}},
        {{"config", "--help"}, {"config dump FILE"}},
    };
    for (const Case& c : cases) {
        // Names the command in each failure, since the loop shares the same expectations.
        SCOPED_TRACE(c.args[0]);
        const CliRun run = RunKelvaractl(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& part : c.says) {
            EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
        }
    }
    // Files only: no link options to explain.
    EXPECT_FALSE(Has(RunKelvaractl({"config", "--help"}).out, "--baud"));
}

TEST(CliHelp, ConfigurationIsFoundWithoutCfgAndNamedOnce) {
    TempDir dir;
    // The parameter file does not exist, so the command cannot show anything; only the
    // configuration line on stderr matters here and the status is left unchecked.
    const auto none = (dir.path() / "none.dat").string();
    const CliRun run = RunKelvaractl({"params", "show", none});
    const std::string demo = (SourceDir() / "data" / "Language" / "Define.cfg").string();
    EXPECT_TRUE(Has(run.err, "kelvaractl: configuration " + demo + "\n")) << run.err;
    // First and last occurrence must be at the same position, which proves the word is printed
    // once.
    EXPECT_EQ(run.err.find("configuration"), run.err.rfind("configuration ")) << run.err;

    // A copy of the program outside any source tree finds none and says what to do.
    const auto lone = dir.path() / "kelvaractl";
    std::filesystem::copy_file(KelvaractlPath(), lone);
    const std::string cmd = lone.string() + " params show " + none + " 2>" +
                            (dir.path() / "err").string() + " >/dev/null";
    // std::system returns a wait status, not an exit code, so it is unpacked first; death by a
    // signal does not count as a refusal.
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) != 0);
    std::ifstream in(dir.path() / "err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(err, "no configuration found")) << err;
    EXPECT_TRUE(Has(err, "pass --cfg FILE")) << err;
}

}  // namespace

namespace {

TEST(CliHelp, ChannelsListsWhatRecordTakesByName) {
    const std::string demo = (SourceDir() / "data" / "Language" / "Define.cfg").string();
    const CliRun run = RunKelvaractl({"channels", "--cfg", demo});
    EXPECT_EQ(run.status, 0) << run.err;
    // The tab ties the match to a name followed by another column.
    EXPECT_TRUE(Has(run.out, "电机转速\t")) << run.out;
    // The same names in record's error for a name it does not know.
    const CliRun bad = RunKelvaractl({"record", "--cfg", demo, "--channels", "nope", "--period",
                                      "1", "--seconds", "1", "--device", "/nonexistent"});
    // The device does not exist either, so the unknown name has to be reported without a working
    // link.
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(Has(bad.err, "'nope' is not a recordable variable")) << bad.err;
    EXPECT_TRUE(Has(bad.err, "电机转速")) << bad.err;
}

}  // namespace
