#pragma once
// The serial ports "COM1".."COM10" the user picks, and the devices they stand
// for on this system. Elsewhere than Windows each port has an entry in a table:
// /dev/ttyUSB0../dev/ttyUSB9 by default, changed by a ports.ini file next to the
// executable (lines like "COM3=/dev/ttyS0") and by command-line options.

#include <filesystem>
#include <string>

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 10;

// 1..10 for "COM1".."COM10" (case-insensitive), 0 for anything else.
int PortNumberFromName(const std::string& name);

// The device for a port number, or an empty string outside 1..10.
std::string PortDevice(int port);
// The device for "COMn", or an empty string when the name is not a port.
std::string PortDeviceForName(const std::string& name);

// Points one port at a device (the demo mode points COM1 at the simulated drive).
bool SetPortDevice(int port, const std::string& device);
// Applies "COMn=PATH"; false when the text is not such an assignment.
bool ApplyPortAssignment(const std::string& assignment);

// Reads assignments from a file, ignoring lines that are not assignments.
// Returns false only when the file exists but cannot be read.
bool LoadPortsFile(const std::filesystem::path& file);

// Back to the built-in defaults.
void ResetPortDevices();
