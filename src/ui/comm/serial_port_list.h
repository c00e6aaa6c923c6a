#pragma once
// The serial ports the system knows: Qt's port information on Linux, the
// system's own device list on Windows (no Qt serial port module there).

#include <vector>

#include "drive/app/port_details.h"

std::vector<SerialPortFacts> SystemSerialPorts();
