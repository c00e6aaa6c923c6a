/*
 * Moves the cam block between the program and the drive and turns each outcome into a CamMessage.
 * Both directions first pass MayTransfer, which tests the link and the block's place before a
 * register is touched. Writing then goes from the input and the spline to CamBlockValues and on to
 * CamBlockWords, while reading decodes the words it received. app.commError changes only after a
 * register request was made; an earlier refusal leaves it as it was.
 */
#include "drive/cam/cam_transfer.h"

#include "base/rounding.h"
#include "base/text_util.h"

namespace {

// Show Screen texts of the cam transfers.
constexpr int kNoLinkText = 68;
constexpr int kReadDoneText = 59;
constexpr int kReadFailedText = 60;
constexpr int kWriteFailedText = 61;
constexpr int kWriteDoneText = 62;

constexpr int kStartColumn = 0;
constexpr int kLengthColumn = 2;

// Sets the error flag; the two success messages are built without this helper because they need it
// false.
CamMessage Error(std::u16string text, std::u16string caption = u"Error") {
    return {std::move(text), std::move(caption), true};
}

// Checks the link and the block's place; false (with the message) to stop.
bool MayTransfer(const CKelvaraApp& app, int start, CamMessage& message) {
    if (app.connected == 0) {
        message = Error(app.cfg.GetShowScreenText(kNoLinkText), u"通讯异常");
        return false;
    }
    const int length = CamBlockLength(app.cfg);
    // The length comes from the configuration, the start from the caller, so a block can be
    // refused for either.
    const CamPlace place = CheckCamPlace(start, length);
    if (place != CamPlace::Fits) {
        message = Error(CamPlaceText(place, length));
        return false;
    }
    return true;
}

// Indexes 0 and 1 are the pulse counts and the curve points begin at 2: with steps of 10 degrees,
// index 5 gives 10 * (5 - 2) = 30 degrees.
std::u16string UnfitValueText(int index) {
    if (index == 0) {
        return u"主轴脉波数超出32位整数范围!";
    }
    if (index == 1) {
        return u"从轴脉波数超出32位整数范围!";
    }
    return FormatU16("%d度处的凸轮位置超出32位整数范围!", kCamBlockAngleStep * (index - 2));
}

}  // namespace

int CamStartAddress(const CReadCfgFile& cfg) {
    return CfgToInt(cfg.GetEcamField(kStartColumn));
}

int CamBlockLength(const CReadCfgFile& cfg) {
    return CfgToInt(cfg.GetEcamField(kLengthColumn));
}

bool WriteCam(CKelvaraApp& app, const CamWriteInput& input, const CCubicSplineInterpolation& spline,
              CamMessage& message, CamBlockContent* sent) {
    // Tested here ahead of the curve, so that a missing link is reported first when both are
    // missing.
    if (app.connected == 0) {
        message = Error(app.cfg.GetShowScreenText(kNoLinkText), u"通讯异常");
        return false;
    }
    if (!input.curveDrawn) {
        message = Error(u"请先画出曲线", u"通讯异常");
        return false;
    }
    if (!MayTransfer(app, input.start, message)) {
        return false;
    }
    const CamBlockValues values = MakeCamBlockValues(input.masterPulses, input.slavePulses, spline);
    // Rounding would otherwise clip such a value and the drive would get a
    // different cam than the one on screen.
    const int unfit = FirstUnfitCamValue(values);
    if (unfit >= 0) {
        message = Error(UnfitValueText(unfit));
        return false;
    }
    const CamBlockWords words = EncodeCamBlock(values);
    // Filled before the write, so the caller has the rounded values even when the drive then
    // refuses them.
    if (sent != nullptr) {
        *sent = DecodeCamBlock(words);
    }
    std::u16string failure;
    if (!app.WriteRegisterBlock(input.start, words, failure)) {
        app.commError = 1;
        message = Error(app.cfg.GetShowScreenText(kWriteFailedText) + failure, u"Fail");
        return false;
    }
    app.commError = 0;
    message = {app.cfg.GetShowScreenText(kWriteDoneText), u"Success", false};
    return true;
}

bool ReadCam(CKelvaraApp& app, int start, CamBlockContent& content, CamMessage& message) {
    if (!MayTransfer(app, start, message)) {
        return false;
    }
    CamBlockWords words{};
    std::u16string failure;
    if (!app.ReadRegisterBlock(words, start, failure)) {
        app.commError = 1;
        message = Error(app.cfg.GetShowScreenText(kReadFailedText) + failure, u"Fail");
        return false;
    }
    app.commError = 0;
    // Assigned only after a successful read; a failure leaves the caller's earlier content
    // untouched.
    content = DecodeCamBlock(words);
    message = {app.cfg.GetShowScreenText(kReadDoneText), u"Success", false};
    return true;
}
