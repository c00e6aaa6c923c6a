#pragma once
// The serial ports the system knows, from Qt's port information (the only
// place the program uses Qt's serial port module).

#include <vector>

#include "drive/app/port_details.h"

std::vector<SerialPortFacts> SystemSerialPorts();
