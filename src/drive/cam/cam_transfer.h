#pragma once
// Writing and reading the cam block with every refusal and message, shared by
// the cam page and kelvaractl so both send exactly the same words.

#include <string>

#include "drive/app/kelvara_app.h"
#include "drive/cam/cam_block.h"
#include "math/cubic_spline.h"

// What to tell the user: the text, the box's caption and whether it carries
// the error icon (the two success messages do not).
struct CamMessage {
    std::u16string text;
    std::u16string caption;
    bool error = true;
};

// The block's place from the configuration's first cam record.
int CamStartAddress(const CReadCfgFile& cfg);
int CamBlockLength(const CReadCfgFile& cfg);

struct CamWriteInput {
    bool curveDrawn = false;
    int start = 0;
    double masterPulses = 0.0;
    double slavePulses = 0.0;
};

// Writes master pulses, slave pulses and the spline at 0, 10, ..., 360 degrees.
// True when the whole block reached the drive; `message` is always set.
// `sent` (may be null) receives the values as they were rounded for the drive.
bool WriteCam(CKelvaraApp& app, const CamWriteInput& input, const CCubicSplineInterpolation& spline,
              CamMessage& message, CamBlockContent* sent = nullptr);

// Reads the block; on success `content` holds it. `message` is always set.
bool ReadCam(CKelvaraApp& app, int start, CamBlockContent& content, CamMessage& message);
