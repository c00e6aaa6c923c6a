#pragma once
// The one Modbus RTU link to the drive and the register operations every page
// uses. All requests flush the line first (a late reply must never be taken as
// the answer to the next request) and keep the inter-frame gap after a reply.

#include <modbus/modbus.h>

#include <cstdint>
#include <string>

// Baud rate given to the most recently created context; sets the inter-frame gap.
extern int lastBaudRate;

// Result of opening the link, so the GUI can explain a refused port.
enum class LinkOpenError { None, CreateFailed, PermissionDenied, Busy, NotFound, Other };

// Creates the RTU context (8N1) for a device path, sets the station and
// connects; on success sets the 100 ms response and 500 ms byte time-outs.
// Returns nullptr on failure and says why in `error`.
modbus_t* OpenLink(const std::string& device, int baud, int station, LinkOpenError* error);
void CloseLink(modbus_t*& ctx);  // close, free, set to nullptr
void SetLinkTimeouts(modbus_t* ctx, int responseMs, int byteMs);
// True when the line's device is gone (hung up, unplugged): no request on it
// can succeed again until the link is opened anew.
bool LinkLost(modbus_t* ctx);

// Standard requests (return count on success, -1 on failure), with flush and gap.
int ReadRegisters(modbus_t* ctx, int addr, int n, uint16_t* dest);
int WriteRegister(modbus_t* ctx, int addr, uint16_t value);
int WriteRegisters(modbus_t* ctx, int addr, int n, const uint16_t* values);
int ReadCoils(modbus_t* ctx, int addr, int n, uint8_t* dest);
int ReadDiscreteInputs(modbus_t* ctx, int addr, int n, uint8_t* dest);

// Operations that also hand back the drive's exception code (third reply byte).
int ReadRegistersEx(modbus_t* ctx, int addr, int n, uint16_t* dest, int& code);
int WriteRegisterEx(modbus_t* ctx, int addr, int value, int& code);
std::u16string ExceptionCodeText(int code);

// Drive-specific requests.
int ReadSampleBlock(modbus_t* ctx, uint16_t* dest, int capacity);
int ReadSpectrumBlock(modbus_t* ctx, uint16_t* dest, int capacity);
int WriteSampleSetup(modbus_t* ctx, const uint16_t words[8], int& code);
