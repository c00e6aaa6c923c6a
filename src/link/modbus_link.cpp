/*
 * Creates, adjusts and frees the LinkPort that requests work through. OpenLink returns one only
 * once the serial line is open, and the caller then owns it until CloseLink. The other functions
 * accept a null port, so callers need not test for one first.
 */
#include "link/modbus_link.h"

std::atomic<int> lastBaudRate{0};

LinkPort* OpenLink(const std::string& device, int baud, int station, LinkOpenError* error) {
    SetOpenError(error, LinkOpenError::None);
    lastBaudRate = baud;
    if (station < 0 || station > 247) {
        SetOpenError(error, LinkOpenError::CreateFailed);
        return nullptr;
    }
    auto line = OpenSerialLine(device, baud, error);
    if (line == nullptr) {
        return nullptr;
    }
    auto* ctx = new LinkPort;
    ctx->line = std::move(line);
    ctx->station = station;
    ctx->timeouts.response = std::chrono::milliseconds(100);
    ctx->timeouts.byte = std::chrono::milliseconds(500);
    rtu::TakeOverLateState(ctx->late, device);
    return ctx;
}

// Deleting the port also destroys its line through the unique_ptr. Since ctx becomes null, closing
// again does nothing.
void CloseLink(LinkPort*& ctx) {
    delete ctx;
    ctx = nullptr;
}

// Both times change or neither does: one negative value leaves the pair as it was.
void SetLinkTimeouts(LinkPort* ctx, int responseMs, int byteMs) {
    if (ctx == nullptr || responseMs < 0 || byteMs < 0) {
        return;
    }
    ctx->timeouts.response = std::chrono::milliseconds(responseMs);
    ctx->timeouts.byte = std::chrono::milliseconds(byteMs);
}

bool LinkLost(LinkPort* ctx) {
    return ctx == nullptr || ctx->line == nullptr || ctx->line->Lost();
}

int LinkStation(const LinkPort* ctx) {
    return ctx != nullptr ? ctx->station : 0;
}

void SetLinkStation(LinkPort* ctx, int station) {
    if (ctx != nullptr && station >= 0 && station <= 247) {
        ctx->station = station;
    }
}
