// Recordings of the waveform page: save and reopen, the bitmap export and the
// refusals of "另存为" and "打开".
#include <QComboBox>
#include <QScreen>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/atomic_file.h"
#include "drive/waveform/bitmap_export.h"
#include "drive/waveform/waveform_file.h"
#include "support/temp_dir.h"
#include "waveform_test_util.h"

namespace waveform_test {
namespace {

// Runs the waveform page's save and open commands with scripted prompts and checks the files, the
// messages and the page that result. A test queues its answers in prompts_ before the call that
// asks for them, calls SaveAs or Open, then looks at prompts_.messages, the page, its graph and
// the bytes in dir_. The round trip starts from Decorate, while the refusal tests encode a
// WaveformFile themselves, spoil it and hand it to Open. Messages pile up in prompts_ until Clear,
// so counts of them hold only from the last Clear.
class WaveformRecordingTest : public WaveformPageTest {
protected:
    QString PathOf(const char* name) {
        return QString::fromStdString((dir_.path() / name).string());
    }

    // A page in a state worth saving: points, ranges, rulers, colours, edits.
    void Decorate() {
        // Channel 2 is left without a selection or points on purpose of coverage: the round trip
        // then includes a line with no data beside three that have some.
        Select(0, kCounter);
        Select(1, kPosition);
        Select(3, kVoltage);
        // The reply has to be queued before the click, because the click is what opens the colour
        // prompt.
        prompts_.colorReplies = {QColor(10, 20, 30)};
        Click(WaveformPage::kColorIds[2]);
        Type(WaveformPage::kScrollStepId, QStringLiteral("77"));
        Type(WaveformPage::kShiftIds[3], QStringLiteral("1234"));
        Type(WaveformPage::kUnitsIds[1], QStringLiteral("600"));
        Type(WaveformPage::kXPointsId, QStringLiteral("30"));
        for (int i = 0; i < 5; ++i) {
            graph().PushPoint(0, i * 1.5);
        }
        // Below the smallest 32-bit integer (about -2.1e9), so the value comes back intact only if
        // points are kept in a wider form than that.
        graph().PushPoint(1, -4e9);
        graph().PushPoint(3, 7);
        graph().FindLine(2)->visible = false;
        graph().xRulersShown = true;
        graph().xRuler1 = 66;
        // Counted from one: 2 is the second channel, which the round trip later finds as menu
        // entry kChannelRuler1 + 1. FindLine above counts from zero.
        graph().channelRuler = 2;
        graph().yRuler2 = 123;
        graph().viewXMin = 12.5;
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own dir_ member.
    TempDir dir_;
};

TEST_F(WaveformRecordingTest, SavedRecordingReopensAsItWas) {
    Decorate();
    // The lambda runs at once: it saves the decorated page and decodes that file, so `before`
    // holds what reached the disk and not what Decorate meant to set.
    const WaveformFile before = [&] {
        // What the page holds, through the same encoder the file uses.
        prompts_.fileReplies = {PathOf("probe.kvw")};
        page().SaveAs();
        WaveformFile f;
        std::u16string error;
        EXPECT_EQ(ReadWaveformFile(dir_.path() / "probe.kvw.kvw", 4, f, error),
                  WaveformReadResult::Ok);
        return f;
    }();
    // ".kvw" is always appended; four lines and 7 points give the formula's size.
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "probe.kvw.kvw"), 137u + 4 * 45 + 8 * 7);
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    EXPECT_TRUE(prompts_.fileDialogs[0].save);
    // Only the beginning is compared, so the rest of the text may vary from run to run.
    EXPECT_TRUE(prompts_.fileDialogs[0].dir.startsWith(QStringLiteral("WaveData-")));

    // A fresh page opens it.
    page_.reset();
    // The old page is already gone here. The assignment alone would build the new page first and
    // destroy the old one afterwards, so both would exist for a moment.
    page_ = std::make_unique<WaveformPage>();
    page_->show();
    prompts_.Clear();
    prompts_.fileReplies = {PathOf("probe.kvw.kvw")};
    page().Open();
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(page().ScrollStep(), 77);
    EXPECT_EQ(page().ShiftAmount(3), 1234);
    EXPECT_EQ(page().UnitsPerDivision(1), 600);
    EXPECT_EQ(page().XPointsPerDivision(), 30);
    EXPECT_EQ(Text(WaveformPage::kScrollStepId), QStringLiteral("77"));
    EXPECT_EQ(page().ChannelColor(2), QColor(10, 20, 30));
    EXPECT_EQ(page().ControlAs<QComboBox>(WaveformPage::kComboIds[1])->currentIndex(), kPosition);
    // The stored selection must also reach the channel table, not just the combo box.
    EXPECT_EQ(page().Channels().address[1], 2049);
    EXPECT_EQ(page().Channels().type[1], kTypeInt32);
    EXPECT_EQ(graph().FindLine(0)->points.size(), 5u);
    EXPECT_EQ(graph().FindLine(1)->points[0], -4e9);
    EXPECT_FALSE(graph().FindLine(2)->visible);
    EXPECT_FALSE(graph().IsMenuChecked(graph_cmd::kShowChannel3));
    EXPECT_TRUE(graph().IsMenuChecked(graph_cmd::kShowChannel1));
    EXPECT_TRUE(graph().IsMenuChecked(graph_cmd::kXRulers));
    EXPECT_TRUE(graph().IsMenuChecked(graph_cmd::kChannelRuler1 + 1));
    EXPECT_FALSE(graph().IsMenuChecked(graph_cmd::kChannelRuler1));

    // Saved again, the bytes are the same.
    prompts_.fileReplies = {PathOf("again.kvw")};
    // Comparing whole files covers whatever the format stores that is not checked one by one
    // above. It also means that nothing which differs between two saves, such as a time, may go
    // into the file.
    page().SaveAs();
    std::ifstream a(dir_.path() / "probe.kvw.kvw", std::ios::binary);
    std::ifstream b(dir_.path() / "again.kvw.kvw", std::ios::binary);
    const std::string bytesA{std::istreambuf_iterator<char>(a), {}};
    const std::string bytesB{std::istreambuf_iterator<char>(b), {}};
    EXPECT_EQ(bytesA, bytesB);
    // Also catches the case where neither stream could be opened: two empty strings would pass the
    // comparison above, but their size would not match.
    EXPECT_EQ(EncodeWaveformFile(before).size(), bytesB.size());
}

TEST_F(WaveformRecordingTest, OpenRefusesWrongNamesAndDamagedFiles) {
    // An empty `bytes` means that no file is written, which is how "missing.kvw" stays missing.
    // `text` is only the start of the expected message. The first case has valid contents, so its
    // name alone causes the refusal; the 200 bytes of "short.kvw" are fewer than the 137 + 4 * 45
    // = 317 that four lines need even without points.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        QString text;
    } cases[] = {
        {"x.kvw.bak", EncodeWaveformFile(DefaultWaveformFile(1)),
         QStringLiteral("请选择.kvw文件打开!")},
        {"missing.kvw", {}, QStringLiteral("打开失败！")},
        {"short.kvw", std::vector<std::uint8_t>(200, 0), QStringLiteral("波形文件无法读取")},
        {"lineid.kvw",
         [] {
             WaveformFile f = DefaultWaveformFile(1);
             // One field is spoiled in an otherwise valid recording, so the refusal can only come
             // from that field.
             f.lines[2].lineId = 7;
             return EncodeWaveformFile(f);
         }(),
         QStringLiteral("波形文件无法读取")},
        {"step0.kvw",
         [] {
             WaveformFile f = DefaultWaveformFile(1);
             f.xStep = 0;
             return EncodeWaveformFile(f);
         }(),
         QStringLiteral("波形文件无法读取")},
        {"stepneg.kvw",
         [] {
             WaveformFile f = DefaultWaveformFile(1);
             f.xStep = -4;
             return EncodeWaveformFile(f);
         }(),
         QStringLiteral("波形文件无法读取")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteFileAtomically(dir_.path() / c.name, c.bytes));
        }
        graph().PushPoint(0, 1);
        // Typed anew for each case, so the check after Open compares with a known value whatever
        // the case before did.
        Type(WaveformPage::kScrollStepId, QStringLiteral("9"));
        prompts_.Clear();
        prompts_.fileReplies = {PathOf(c.name)};
        page().Open();
        // An assertion and not an expectation, since the next check reads the last message.
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_TRUE(prompts_.LastText().startsWith(c.text)) << prompts_.LastText().toStdString();
        EXPECT_EQ(page().ScrollStep(), 9) << "nothing of the file applied";
        EXPECT_EQ(graph().lines.size(), 4u);
    }
    // The upper-case extension is accepted.
    ASSERT_TRUE(
        WriteFileAtomically(dir_.path() / "UP.KVW", EncodeWaveformFile(DefaultWaveformFile(3))));
    prompts_.Clear();
    prompts_.fileReplies = {PathOf("UP.KVW")};
    page().Open();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(page().SamplePeriod(), 3);
}

// Opening is all or nothing: one value out of range must leave the page as it was, even where the
// other values in the file are good.
TEST_F(WaveformRecordingTest, OpenRefusesPageValuesThePageWouldNotAccept) {
    const struct {
        const char* what;
        std::function<void(WaveformFile&)> change;
    } cases[] = {
        {"period 0", [](WaveformFile& f) { f.samplePeriod = 0; }},
        {"period 101", [](WaveformFile& f) { f.samplePeriod = 101; }},
        {"period 70000", [](WaveformFile& f) { f.samplePeriod = 70000; }},
        {"points per division 0", [](WaveformFile& f) { f.xPointsPerDivision = 0; }},
        {"points per division 10001", [](WaveformFile& f) { f.xPointsPerDivision = 10001; }},
        {"window points 0", [](WaveformFile& f) { f.windowPoints = 0; }},
        {"window points 100001", [](WaveformFile& f) { f.windowPoints = 100001; }},
        {"units 0", [](WaveformFile& f) { f.unitsPerDivision[2] = 0; }},
        {"shift -1", [](WaveformFile& f) { f.shiftAmount[1] = -1; }},
        {"scroll step 0", [](WaveformFile& f) { f.scrollStep = 0; }},
        {"scroll step 1001", [](WaveformFile& f) { f.scrollStep = 1001; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveformFile f = DefaultWaveformFile(5);
        // Has to come before c.change, or it would overwrite the bad scroll step of the last two
        // cases. The file's 33 and period 5 differ from the 9 and 7 typed below, so a partly
        // applied file would show.
        f.scrollStep = 33;
        c.change(f);
        ASSERT_TRUE(WriteFileAtomically(dir_.path() / "values.kvw", EncodeWaveformFile(f)));
        Type(WaveformPage::kScrollStepId, QStringLiteral("9"));
        Type(WaveformPage::kPeriodId, QStringLiteral("7"));
        prompts_.Clear();
        prompts_.fileReplies = {PathOf("values.kvw")};
        page().Open();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_TRUE(prompts_.LastText().startsWith(QStringLiteral("波形文件无法读取")))
            << prompts_.LastText().toStdString();
        EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("打开异常!"));
        EXPECT_EQ(page().ScrollStep(), 9) << "nothing of the file applied";
        EXPECT_EQ(page().SamplePeriod(), 7);
    }
    // The same file with values in range opens.
    WaveformFile f = DefaultWaveformFile(2);
    // Every channel gets a valid selection, so Open has no reason to ask for one and the list of
    // messages can be expected to be empty.
    f.comboSelection = {kPosition, kPosition, kPosition, kPosition};
    ASSERT_TRUE(WriteFileAtomically(dir_.path() / "values.kvw", EncodeWaveformFile(f)));
    prompts_.Clear();
    prompts_.fileReplies = {PathOf("values.kvw")};
    page().Open();
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(page().SamplePeriod(), 2);
}

// The data-rate rule guards the drive, and the start applies it: a recording
// made at 115200 baud (four 32-bit channels every 1 ms) opens for examination
// at a slow rate and without a drive.
TEST_F(WaveformRecordingTest, ARecordingOpensAtAnyBaudRateAndWhileDisconnected) {
    // At 4800 baud one millisecond carries 4.8 bits, while four 32-bit values need 128, so this
    // recording could not be made at the rate set below.
    WaveformFile f = DefaultWaveformFile(1);
    f.comboSelection = {kPosition, kPosition, kPosition, kPosition};
    ASSERT_TRUE(WriteFileAtomically(dir_.path() / "fast.kvw", EncodeWaveformFile(f)));
    const int baud = theApp().baudRate;
    const int connected = theApp().connected;
    theApp().baudRate = 4800;
    theApp().connected = 0;
    prompts_.Clear();
    prompts_.fileReplies = {PathOf("fast.kvw")};
    page().Open();
    // Put back straight after Open and before the checks, so a failed check cannot leave the
    // changed settings in theApp().
    theApp().baudRate = baud;
    theApp().connected = connected;
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(page().SamplePeriod(), 1);
}

TEST_F(WaveformRecordingTest, SaveAsAsksBeforeReplacingTheFileItWrites) {
    graph().PushPoint(0, 1);
    // The dialog saw "rec.kvw"; the file written is "rec.kvw.kvw", which exists.
    const auto path = dir_.path() / "rec.kvw.kvw";
    // The temporary stream closes at the end of this statement, so the 7 bytes are on disk before
    // SaveAs looks for the file.
    std::ofstream(path, std::ios::binary) << "earlier";
    prompts_.replies = {PromptResult::No};
    prompts_.fileReplies = {PathOf("rec.kvw")};
    page().SaveAs();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    // The question names the file that will be written, with the added extension, and not the name
    // chosen in the dialog.
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("rec.kvw.kvw 已存在。\n要替换它吗?"));
    EXPECT_EQ(prompts_.messages[0].buttons, PromptButtons::YesNo);
    {
        // The inner block closes this stream before the second SaveAs, as an open handle can keep
        // a file from being replaced on some systems.
        std::ifstream kept(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
    }

    prompts_.Clear();
    prompts_.replies = {PromptResult::Yes};
    prompts_.fileReplies = {PathOf("rec.kvw")};
    page().SaveAs();
    // One point gives 137 + 180 + 8 = 325 bytes, which cannot be confused with the 7 bytes of the
    // earlier contents.
    EXPECT_EQ(std::filesystem::file_size(path), 137u + 4 * 45 + 8 * 1);

    // The same for a picture.
    const auto picture = dir_.path() / "pic.bmp.bmp";
    std::ofstream(picture, std::ios::binary) << "earlier";
    prompts_.Clear();
    prompts_.replies = {PromptResult::No};
    prompts_.fileReplies = {PathOf("pic.bmp")};
    page().SaveAs();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("pic.bmp.bmp 已存在。\n要替换它吗?"));
    EXPECT_EQ(std::filesystem::file_size(picture), 7u);
}

TEST_F(WaveformRecordingTest, StoredSelectionBeyondTheListAsksForOne) {
    WaveformFile f = DefaultWaveformFile(1);
    // The entries 99 and -1 account for the two messages. The address checked for the last channel
    // shows that a bad entry does not stop a later one from being applied.
    f.comboSelection = {0, 99, -1, 1};
    ASSERT_TRUE(WriteFileAtomically(dir_.path() / "sel.kvw", EncodeWaveformFile(f)));
    prompts_.fileReplies = {PathOf("sel.kvw")};
    page().Open();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("请选择合适的参数!"));
    EXPECT_EQ(page().Channels().address[3], 4200);
}

TEST_F(WaveformRecordingTest, BitmapAtTheScreenDepthAndOtherFilters) {
    graph().PushPoint(0, 10);
    prompts_.fileReplies = {PathOf("pic.bmp")};
    page().SaveAs();
    const auto path = dir_.path() / "pic.bmp.bmp";
    ASSERT_TRUE(std::filesystem::exists(path)) << prompts_.LastText().toStdString();
    std::ifstream in(path, std::ios::binary);
    const std::string b{std::istreambuf_iterator<char>(in), {}};
    // 54 bytes are the 14-byte file header and the 40-byte info header. The fixed offsets read
    // below need them to be there.
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    const int bits = static_cast<unsigned char>(b[28]);
    EXPECT_EQ(bits, BitmapDepthForScreen(graph().screen()->depth()));
    // Sizes are little-endian, and only the two low bytes are read, which is enough below 65536.
    // The casts keep bytes from 0x80 up from turning negative: 0x20 and 0x03 give 0x320, or 800.
    const int width = static_cast<unsigned char>(b[18]) | static_cast<unsigned char>(b[19]) << 8;
    const int height = static_cast<unsigned char>(b[22]) | static_cast<unsigned char>(b[23]) << 8;
    EXPECT_GT(width, 0);
    // A palette of four bytes a colour exists only up to 8 bits: 4u << 8 is 1024 bytes. An 8-bit
    // picture of 100 by 50 would thus take 54 + 1024 + 5000 = 6078 bytes.
    EXPECT_EQ(b.size(), 54 + (bits <= 8 ? 4u << bits : 0u) + BitmapRowStride(width, bits) * height);
    EXPECT_TRUE(graph().capturedBitmap.isNull()) << "the capture is released";

    // The ending of the chosen name decides between recording and picture; this one is neither, so
    // nothing may be written.
    prompts_.fileReplies = {PathOf("notype.txt")};
    page().SaveAs();
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("请选择保存类型!"));
    EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("保存异常"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "notype.txt"));

    // A graph that cannot paint (hidden) cannot be captured.
    graph().hide();
    prompts_.fileReplies = {PathOf("hidden.bmp")};
    page().SaveAs();
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("保存失败,请重试!"));
    // A failed capture must take back its request, or it would still be pending after the save has
    // ended.
    EXPECT_FALSE(graph().captureRequested);
}

}  // namespace
}  // namespace waveform_test
