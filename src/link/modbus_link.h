#pragma once
// The one Modbus RTU link to the drive and the register operations every page
// uses. All requests flush the line first (a late reply must never be taken as
// the answer to the next request) and keep the inter-frame gap after a reply.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "link/byte_line.h"
#include "link/late_reply_guard.h"
#include "link/reply_receiver.h"

// Baud rate given to the most recently created context; sets the inter-frame
// gap. Set where a line is opened (the link's thread, a scan) and read by every
// transaction, hence atomic.
extern std::atomic<int> lastBaudRate;

// The open line to one station and how long to wait for its replies.
struct LinkPort {
    std::unique_ptr<ByteLine> line;
    int station = 1;
    // A zero byte time-out means none: the response time-out then governs
    // the whole reply.
    rtu::ReplyTimeouts timeouts;
    // Set by the link's owner when it shuts down: from then on every request
    // fails before it is sent, so a long sequence ends quickly.
    const std::atomic<bool>* cancel = nullptr;
    // Replies the drive may still owe on this line.
    rtu::LateGuard late;
};

// Opens the line (8N1) for a device path and the station; on success the
// response time-out is 100 ms and the byte time-out 500 ms. Returns nullptr on
// failure and says why in `error`.
LinkPort* OpenLink(const std::string& device, int baud, int station, LinkOpenError* error);
void CloseLink(LinkPort*& ctx);  // close, free, set to nullptr
void SetLinkTimeouts(LinkPort* ctx, int responseMs, int byteMs);
// True when the line's device is gone (hung up, unplugged): no request on it
// can succeed again until the link is opened anew.
bool LinkLost(LinkPort* ctx);
int LinkStation(const LinkPort* ctx);
void SetLinkStation(LinkPort* ctx, int station);

// Standard requests (return count on success, -1 on failure), with flush and gap.
int ReadRegisters(LinkPort* ctx, int addr, int n, uint16_t* dest);
int WriteRegister(LinkPort* ctx, int addr, uint16_t value);
int WriteRegisters(LinkPort* ctx, int addr, int n, const uint16_t* values);
int ReadCoils(LinkPort* ctx, int addr, int n, uint8_t* dest);
int ReadDiscreteInputs(LinkPort* ctx, int addr, int n, uint8_t* dest);

// Operations that also hand back the drive's exception code (third reply byte).
int ReadRegistersEx(LinkPort* ctx, int addr, int n, uint16_t* dest, int& code);
int WriteRegisterEx(LinkPort* ctx, int addr, int value, int& code);
std::u16string ExceptionCodeText(int code);

// Drive-specific requests.
int ReadSampleBlock(LinkPort* ctx, uint16_t* dest, int capacity);
int ReadSpectrumBlock(LinkPort* ctx, uint16_t* dest, int capacity);
int WriteSampleSetup(LinkPort* ctx, const uint16_t words[8], int& code);
