#pragma once
// The JOG group's drive traffic: its three settings written and read back, and
// single words such as the run command, each tried a few times.

#include <array>

#include "drive/app/failure_cause.h"
#include "drive/waveform/jog_rules.h"
#include "link/modbus_link.h"

class CKelvaraApp;

// Attempts of one JOG word, made back to back.
inline constexpr int kJogWriteAttempts = 4;

// One register, up to four attempts; `code` is the exception code of the
// last failed attempt.
bool WriteJogWord(LinkPort* port, int address, int value, int& code);

struct JogWriteOutcome {
    int failedAddress = -1;  // the setting the drive did not take; -1: all three went
    FailureCause cause;      // of its last attempt
};

// Speed, acceleration and deceleration in that order, stopping at the first
// the drive does not take; after all three, parameter group 0 is read again.
// One journal entry per register written, carrying what that read found there
// (only group 0's registers are read, so a setting elsewhere has none).
JogWriteOutcome WriteJogSettings(CKelvaraApp& app, LinkPort* port,
                                 const std::array<int, 3>& addresses, const JogValues& values);
