// Recordings of the waveform page: "另存为" writes the page and its graph as a
// *.kvw file or the graph's picture as a bitmap; "打开" reads a *.kvw back.
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <ctime>

#include "base/os_time.h"
#include "base/text_util.h"
#include "drive/waveform/bitmap_export.h"
#include "drive/waveform/waveform_file.h"
#include "graph/graph_color.h"
#include "graph/push_graph.h"
#include "ui/waveform/bitmap_picture.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_color_button.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Indexed by line id, 0 to 3, so an id read from a recording has to be range-checked before it is
// used here.
constexpr int kShowChannelCommands[4] = {graph_cmd::kShowChannel1, graph_cmd::kShowChannel2,
                                         graph_cmd::kShowChannel3, graph_cmd::kShowChannel4};

// Restores the pointer however the command ends.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack: the constructor pushes one and the destructor pops
    // one. A copy would pop a cursor it never pushed, hence the deleted copy operations.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Builds the suggested name from the local time, for example WaveData-03_07-14_05_09. It carries
// no suffix because SaveAs adds the one of the chosen type, and underscores stand between the time
// parts because Windows forbids colons in file names.
QString DefaultRecordingName() {
    const std::tm local = LocalCalendarTime(std::time(nullptr));
    char date[16] = "";
    char time[16] = "";
    std::strftime(date, sizeof date, "%m_%d", &local);
    std::strftime(time, sizeof time, "%H_%M_%S", &local);
    return QStringLiteral("WaveData-%1-%2")
        .arg(QString::fromLatin1(date), QString::fromLatin1(time));
}

// The dialog saw the name before its type's suffix was added: an existing
// file of the completed name is only replaced when the user says so.
bool MayReplace(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return true;
    }
    // Any answer other than Yes counts as a refusal, and the caller then writes nothing.
    return ThePrompter().Message(
               QFileInfo(path).fileName() + QStringLiteral(" 已存在。\n要替换它吗?"),
               QStringLiteral("另存为"), PromptIcon::Warning,
               PromptButtons::YesNo) == PromptResult::Yes;
}

}  // namespace

// Takes the values from the page's fields, not from the edits, so text still being typed is not
// part of the recording. ApplyRecording is the counterpart: a value added here needs its line
// there too.
WaveformFile WaveformPage::CollectRecording() const {
    WaveformFile f;
    for (int k = 0; k < 4; ++k) {
        f.unitsPerDivision[k] = unitsPerDivision_[k];
        f.shiftAmount[k] = shiftAmount_[k];
        // Only red, green and blue go into the packed value, so alpha is not kept. The cast to
        // signed fits the record's field; ApplyRecording casts back to unsigned before splitting
        // the colour.
        f.channelColor[k] = static_cast<std::int32_t>(MakeColorRef(
            channelColor_[k].red(), channelColor_[k].green(), channelColor_[k].blue()));
        // A combo with nothing selected gives -1, which is stored as it is and selects nothing
        // again on loading.
        f.comboSelection[k] = combos_[k]->currentIndex();
    }
    f.samplePeriod = samplePeriod_;
    f.xPointsPerDivision = xPointsPerDivision_;
    f.scrollStep = scrollStep_;
    f.xStep = graph_->xStep;
    f.windowPoints = graph_->windowPoints;
    f.homeXMin = graph_->homeXMin;
    f.homeXMax = graph_->homeXMax;
    f.viewXMin = graph_->viewXMin;
    f.viewXMax = graph_->viewXMax;
    f.xRulersShown = graph_->xRulersShown;
    f.xRuler1 = graph_->xRuler1;
    f.xRuler2 = graph_->xRuler2;
    f.channelRuler = graph_->channelRuler;
    f.yRuler1 = graph_->yRuler1;
    f.yRuler2 = graph_->yRuler2;
    for (const auto& line : graph_->lines) {
        WaveformLineRecord r;
        r.lineId = line->lineId;
        r.color = static_cast<std::int32_t>(line->color);
        r.homeMax = line->homeMax;
        r.homeMin = line->homeMin;
        r.viewMax = line->viewMax;
        r.viewMin = line->viewMin;
        r.visible = line->visible;
        r.points.reserve(line->points.size());
        for (std::size_t i = 0; i < line->points.size(); ++i) {
            r.points.push_back(line->points[i]);
        }
        f.lines.push_back(std::move(r));
    }
    return f;
}

void WaveformPage::SaveAs() {
    // Receives the position of the chosen type in the filter string below: 0 for kvw, 1 for bmp.
    // Any other value, such as 2 for all files or the initial -1, ends in the message asking for a
    // type, so reordering the filters means changing the branches as well.
    int filter = -1;
    const QString chosen = ThePrompter().SaveFileWithType(
        QString(), DefaultRecordingName(),
        QStringLiteral("Wave File1 (*.kvw);;Wave File2 (*.bmp);;All Files (*.*)"), &filter);
    if (chosen.isEmpty()) {
        return;
    }
    WaitCursor wait;
    if (filter == 0) {
        const QString path = chosen + QStringLiteral(".kvw");
        if (MayReplace(path)) {
            // Failures to create the file end the command silently, as before.
            WriteWaveformFile(ToFsPath(path), CollectRecording());
        }
    } else if (filter == 1) {
        const QString path = chosen + QStringLiteral(".bmp");
        if (MayReplace(path)) {
            SaveBitmap(path);
        }
    } else {
        ThePrompter().Message(QStringLiteral("请选择保存类型!"), QStringLiteral("保存异常"),
                              PromptIcon::Warning);
    }
}

void WaveformPage::SaveBitmap(const QString& path) {
    // The flag asks the graph to keep a picture of its next paint. repaint() paints before it
    // returns, whereas update() would only queue the paint and the check below would come too
    // early.
    graph_->captureRequested = true;
    graph_->repaint();
    // A flag still set means no picture was taken; Qt skips repaint() for a hidden widget, for
    // instance. It is cleared so that a later, ordinary paint does not make a capture nobody waits
    // for.
    if (graph_->captureRequested) {
        graph_->captureRequested = false;
        ThePrompter().Message(QStringLiteral("保存失败,请重试!"), QStringLiteral("失败"),
                              PromptIcon::Error);
        return;
    }
    const QScreen* screen =
        graph_->screen() != nullptr ? graph_->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the picture is written as for a 32-bit one.
    const int depth = screen != nullptr ? screen->depth() : 32;
    WriteBitmapFile(ToFsPath(path),
                    PictureAtDepth(graph_->capturedBitmap, BitmapDepthForScreen(depth)));
    // Releases the picture's memory once the file has been written.
    graph_->capturedBitmap = QImage();
}

void WaveformPage::Open() {
    const QString chosen = ThePrompter().OpenFile(
        QString(), QString(), QStringLiteral("Wave File1 (*.kvw);;All Files (*.*)"));
    if (chosen.isEmpty()) {
        return;
    }
    WaitCursor wait;
    graph_->ClearPoints();
    // The comparison ignores case, and is needed because the dialog also offers all files.
    if (chosen.right(3).toUpper() != QStringLiteral("KVW")) {
        ThePrompter().Message(QStringLiteral("请选择.kvw文件打开!"), QStringLiteral("打开异常!"),
                              PromptIcon::Error);
        graph_->update();
        return;
    }
    WaveformFile file;
    std::u16string error;
    const auto result =
        ReadWaveformFile(ToFsPath(chosen), static_cast<int>(graph_->lines.size()), file, error);
    if (result == WaveformReadResult::CannotOpen) {
        ThePrompter().Message(QStringLiteral("打开失败！"));
        graph_->update();
        return;
    }
    // A file that reads well must still fit this page. The first reason found stays in error, and
    // a non-empty error refuses the file below just as damage does.
    if (result == WaveformReadResult::Ok) {
        for (const auto& r : file.lines) {
            // ApplyRecording uses the result of FindLine without a null test and relies on this
            // check.
            if (graph_->FindLine(r.lineId) == nullptr) {
                error = FormatU16("文件中的曲线编号%d在图中不存在", r.lineId);
                break;
            }
        }
        if (error.empty()) {
            if (auto refusal = RecordingRefusal(file)) {
                error = std::move(*refusal);
            }
        }
    }
    if (result == WaveformReadResult::Damaged || !error.empty()) {
        // Checked before anything is applied, so the page stays as it was.
        ThePrompter().Message(
            QStringLiteral("波形文件无法读取：") + QString::fromStdU16String(error),
            QStringLiteral("打开异常!"), PromptIcon::Error);
        graph_->update();
        return;
    }
    // ApplyRecording appends to the lines, so they must be empty at this point.
    graph_->ClearPoints();
    ApplyRecording(file);
    // Nothing of the recording shown before stays on the file's data.
    scope_->NewRecording(QFileInfo(chosen).lastModified());
    graph_->update();
}

// Expects a file that has passed the checks in Open. Page fields come first, then the controls
// that show them, then the graph's own view, rulers and lines.
void WaveformPage::ApplyRecording(const WaveformFile& f) {
    for (int k = 0; k < 4; ++k) {
        unitsPerDivision_[k] = f.unitsPerDivision[k];
        shiftAmount_[k] = f.shiftAmount[k];
        channelColor_[k] = QColor(ColorRed(static_cast<std::uint32_t>(f.channelColor[k])),
                                  ColorGreen(static_cast<std::uint32_t>(f.channelColor[k])),
                                  ColorBlue(static_cast<std::uint32_t>(f.channelColor[k])));
    }
    samplePeriod_ = f.samplePeriod;
    xPointsPerDivision_ = f.xPointsPerDivision;
    scrollStep_ = f.scrollStep;
    for (int k = 0; k < 4; ++k) {
        const int entry = f.comboSelection[k];
        // An entry outside the current list selects nothing: with 30 entries, 29 is kept and 30
        // becomes -1. A changed index also rebuilds the units hint from unitsPerDivision_, which
        // is why the loop above runs first.
        combos_[k]->setCurrentIndex(entry >= 0 && entry < combos_[k]->count() ? entry : -1);
        // Called directly because Qt reports only a changed index, and the file may name the entry
        // already selected.
        OnChannelSelected(k);
    }
    for (int k = 0; k < 4; ++k) {
        colorButtons_[k]->SetColor(channelColor_[k]);
    }
    // Without this the edits would keep their old text, and the next ReadEdits would carry it back
    // over the loaded fields.
    ShowFields();

    graph_->xStep = f.xStep;
    graph_->windowPoints = f.windowPoints;
    graph_->homeXMin = f.homeXMin;
    graph_->homeXMax = f.homeXMax;
    graph_->viewXMin = f.viewXMin;
    graph_->viewXMax = f.viewXMax;
    graph_->xRulersShown = f.xRulersShown;
    graph_->xRuler1 = f.xRuler1;
    graph_->xRuler2 = f.xRuler2;
    graph_->channelRuler = f.channelRuler;
    graph_->yRuler1 = f.yRuler1;
    graph_->yRuler2 = f.yRuler2;
    for (const auto& r : f.lines) {
        PushGraphLine* line = graph_->FindLine(r.lineId);
        line->color = static_cast<std::uint32_t>(r.color);
        line->homeMax = r.homeMax;
        line->homeMin = r.homeMin;
        line->viewMax = r.viewMax;
        line->viewMin = r.viewMin;
        line->visible = r.visible;
        for (double v : r.points) {
            line->points.push_back(v);
        }
        // The graph may hold lines with other ids, which have no entry in the command table; id 4
        // would already read past its end.
        if (r.lineId >= 0 && r.lineId < 4) {
            graph_->SetMenuCheck(kShowChannelCommands[r.lineId], r.visible);
        }
    }
    graph_->SetMenuCheck(graph_cmd::kXRulers, f.xRulersShown);
    for (int k = 1; k <= 4; ++k) {
        // channelRuler counts from 1: a value of 2 ticks the second command and unticks the other
        // three, and 0 unticks all four. The four commands must stay consecutive for this sum to
        // work.
        graph_->SetMenuCheck(graph_cmd::kChannelRuler1 + k - 1, f.channelRuler == k);
    }
}
