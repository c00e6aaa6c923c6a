#pragma once
// Connecting and disconnecting with the communication page's selections,
// apart from the widgets: the page and kelvaractl-like tests share it.

#include <functional>
#include <string>

#include "link/modbus_link.h"

class CKelvaraApp;

namespace commpage {

// Baud-rate list index to bit/s: 0..5 -> 4800..115200; any other index
// (no selection included) -> 115200.
int BaudRateForIndex(int index);

// The device a "COMn" port name stands for; empty when there is none.
using PortResolver = std::function<std::string(int comPort)>;

struct ConnectOutcome {
    bool connected = false;
    LinkOpenError error = LinkOpenError::None;
    std::string device;  // the device that was tried
};

// Stores the three selections in the application state (also when the
// attempt fails), sets comPort, baudRate and station, and opens the link.
// On success modbusCtx is the new context; connected stays 0 until the caller
// has asked the drive (ProbeDrive) and says the link is up. On failure no
// context remains.
ConnectOutcome Connect(CKelvaraApp& app, int portIndex, int baudIndex, int stationIndex,
                       const PortResolver& resolve);

// Closes and frees the context (if any); connected becomes 0.
void Disconnect(CKelvaraApp& app);

// The failure message: the fixed first line and, when the cause is known, a
// second line that says what to do about it.
std::u16string ConnectFailureText(const ConnectOutcome& outcome);

// Reads register 0 over the link just opened (up to three attempts): opening
// a port proves nothing about the drive behind it. Sets commError to match.
bool ProbeDrive(CKelvaraApp& app);

// What the user is told when that read got no answer: the station and baud
// rate tried and what to check.
std::u16string NoReplyText(const CKelvaraApp& app);

}  // namespace commpage
