// Files named in the window reach the disk under that name, also in a folder
// named in Chinese: on Windows a narrow string is read in the ANSI code page,
// which named another file or none (this runs under Wine too).
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "drive/app/kelvara_app.h"
#include "drive/params/parameter_file.h"
#include "support/params_cfg.h"
#include "support/temp_dir.h"
#include "ui/params/param_page.h"
#include "ui/params/report_pdf.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/recording_prompter.h"

namespace {

// Each instance runs the whole load, export and report sequence in one folder, whose name is the
// test parameter as UTF-8 bytes.
class ParamsFileNames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        // Three rows in every table, the same count as the values the test writes for each group.
        for (auto& rows : tables) {
            rows = ParamsRows(3);
        }
        CKelvaraApp& app = theApp();
        app.connected = 0;
        // theApp() is shared by the tests, so the configuration starts empty before this fixture's
        // file is read into it.
        app.cfg = CReadCfgFile{};
        app.cfg.ReadConfigFile(WriteParamsConfig(dir.path(), tables));
        for (std::size_t g = 0; g < 5; ++g) {
            app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
        }
        app.exeDir = dir.path();
        // The name goes through QString, so the path is not built from a narrow string; the
        // configuration stays in the parent directory, outside the folder under test.
        folder = dir.path() / ToFsPath(QString::fromUtf8(GetParam()));
        std::filesystem::create_directories(folder);
    }

    TempDir dir;
    std::filesystem::path folder;
    RecordingPrompter prompts;
};

TEST_P(ParamsFileNames, LoadExportAndReportKeepTheFolderAndFileNames) {
    ParameterGroupValues values;
    for (auto& group : values) {
        group.assign(3, -5);
    }
    const auto dat = folder / ToFsPath(QStringLiteral("参数.dat"));
    ASSERT_TRUE(WriteParameterFile(dat, values));

    ParameterPage page;
    // The reply is queued before the call, because the page asks for the file name while it runs.
    prompts.fileReplies.push_back(FromFsPath(dat));
    page.OnLoadFile();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastText().toStdString();
    EXPECT_TRUE(page.ParameterFileLoaded());

    const auto csv = folder / ToFsPath(QStringLiteral("参数.csv"));
    prompts.fileReplies.push_back(FromFsPath(csv));
    page.OnExportCsv();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastText().toStdString();
    // file_size throws when the path does not exist, so a file written under another name fails
    // here too.
    EXPECT_GT(std::filesystem::file_size(csv), 0u);

    const auto pdf = folder / ToFsPath(QStringLiteral("调试报告.pdf"));
    QString error;
    EXPECT_TRUE(PrintHtmlToPdf(QStringLiteral("<p>调试报告</p>"), FromFsPath(pdf), &error))
        << error.toStdString();
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);
    // No temporary file may remain beside the finished report.
    EXPECT_FALSE(std::filesystem::exists(folder / ToFsPath(QStringLiteral("调试报告.pdf.tmp"))));
}

// The ASCII name is the control: a failure in the second folder alone points to the Chinese
// characters or the space.
INSTANTIATE_TEST_SUITE_P(Folders, ParamsFileNames, ::testing::Values("backup", "调试 备份"));

}  // namespace
