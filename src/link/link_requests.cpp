// Standard Modbus requests, all through the program's own transaction layer so
// every request flushes, keeps the gap and can report the drive's code.
#include <vector>

#include "base/register_map.h"
#include "link/link_requests_ex.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"

namespace {

using rtu::Reply;

// The last address must fit 16 bits too: 0xFFFF with n = 1 passes, with n = 2 it fails. The sum
// comes last, when both operands are known to be small, so it cannot overflow.
bool ValidAddressRange(int addr, int n, int maxCount) {
    return addr >= 0 && addr <= 0xFFFF && n >= 1 && n <= maxCount && addr + n - 1 <= 0xFFFF;
}

// Station, function and address, the start shared by all requests here. The callers append the
// count or value; no CRC is added at this level.
std::vector<std::uint8_t> Header(LinkPort* ctx, std::uint8_t function, int addr) {
    std::vector<std::uint8_t> frame;
    frame.push_back(static_cast<std::uint8_t>(LinkStation(ctx)));
    frame.push_back(function);
    rtu::PutWord(frame, addr);
    return frame;
}

// A null `code` means the caller does not want the exception code. dest is written only after the
// reply has passed the checks in the lambda, so a rejected reply leaves it untouched.
int ReadRegistersImpl(LinkPort* ctx, int addr, int n, std::uint16_t* dest, int* code) {
    if (ctx == nullptr || dest == nullptr ||
        !ValidAddressRange(addr, n, regmap::kMaxReadRegisters)) {
        return -1;  // refused before anything is sent; the code stays as it was
    }
    auto request = Header(ctx, 0x03, addr);
    rtu::PutWord(request, n);
    return rtu::Exchange(ctx, std::move(request), code, [&](const Reply& r) {
        // Station, function, byte count and two CRC bytes make 5 bytes around the data. For n = 3
        // the byte count must be 6 and the whole reply 11 bytes long.
        const std::size_t bytes = 2 * static_cast<std::size_t>(n);
        if (r.bytes[1] != 0x03 || static_cast<std::size_t>(r.bytes[2]) != bytes ||
            r.length != 5 + bytes) {
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            dest[i] =
                static_cast<std::uint16_t>(rtu::WordAt(r, 3 + 2 * static_cast<std::size_t>(i)));
        }
        return n;
    });
}

// Only the low 16 bits of value are sent, so a signed parameter of -1 goes out as 0xFFFF. The echo
// is compared under the same mask; without it a negative value would never match.
int WriteRegisterImpl(LinkPort* ctx, int addr, int value, int* code) {
    if (ctx == nullptr || addr < 0 || addr > 0xFFFF) {
        return -1;
    }
    auto request = Header(ctx, 0x06, addr);
    rtu::PutWord(request, value & 0xFFFF);
    return rtu::Exchange(ctx, std::move(request), code, [&](const Reply& r) {
        // The drive echoes the request: another address or value means the
        // write did not happen as asked (or the reply belongs to another one).
        if (r.bytes[1] != 0x06 || r.length != 8 || rtu::WordAt(r, 2) != addr ||
            rtu::WordAt(r, 4) != (value & 0xFFFF)) {
            return -1;
        }
        return 1;
    });
}

// Serves both bit reads, which differ only in the function code. Each bit ends up in its own byte
// of dest as 0 or 1, so dest needs room for n bytes.
int ReadBitsImpl(LinkPort* ctx, std::uint8_t function, int addr, int n, std::uint8_t* dest,
                 int* code) {
    if (ctx == nullptr || dest == nullptr || !ValidAddressRange(addr, n, regmap::kMaxReadBits)) {
        return -1;
    }
    auto request = Header(ctx, function, addr);
    rtu::PutWord(request, n);
    return rtu::Exchange(ctx, std::move(request), code, [&](const Reply& r) {
        // Bits come packed eight to a byte, rounded up: n = 10 takes 2 data bytes and a 7-byte
        // reply.
        const std::size_t bytes = (static_cast<std::size_t>(n) + 7) / 8;
        if (r.bytes[1] != function || static_cast<std::size_t>(r.bytes[2]) != bytes ||
            r.length != 5 + bytes) {
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            // The lowest bit of a byte comes first: i = 9 is bit 1 of the second data byte,
            // r.bytes[4].
            dest[i] = static_cast<std::uint8_t>((r.bytes[3 + i / 8] >> (i % 8)) & 1);
        }
        return n;
    });
}

}  // namespace

// The reply repeats only the address and the count, not the values, so a return of n confirms how
// many registers were written and where, but not their contents.
int WriteRegistersEx(LinkPort* ctx, int addr, int n, const std::uint16_t* values, int& code) {
    if (ctx == nullptr || values == nullptr ||
        !ValidAddressRange(addr, n, regmap::kMaxWriteRegisters)) {
        return -1;
    }
    auto request = Header(ctx, 0x10, addr);
    rtu::PutWord(request, n);
    // The byte count has a single byte on the wire, so kMaxWriteRegisters must not exceed 127, or
    // this cast would cut it.
    request.push_back(static_cast<std::uint8_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        rtu::PutWord(request, values[i]);
    }
    return rtu::Exchange(ctx, std::move(request), &code, [&](const Reply& r) {
        if (r.bytes[1] != 0x10 || r.length != 8 || rtu::WordAt(r, 2) != addr ||
            rtu::WordAt(r, 4) != n) {
            return -1;
        }
        return n;
    });
}

int ReadCoilsEx(LinkPort* ctx, int addr, int n, std::uint8_t* dest, int& code) {
    return ReadBitsImpl(ctx, 0x01, addr, n, dest, &code);
}

int ReadDiscreteInputsEx(LinkPort* ctx, int addr, int n, std::uint8_t* dest, int& code) {
    return ReadBitsImpl(ctx, 0x02, addr, n, dest, &code);
}

int ReadRegisters(LinkPort* ctx, int addr, int n, std::uint16_t* dest) {
    return ReadRegistersImpl(ctx, addr, n, dest, nullptr);
}

int WriteRegister(LinkPort* ctx, int addr, std::uint16_t value) {
    return WriteRegisterImpl(ctx, addr, value, nullptr);
}

// WriteRegistersEx needs somewhere to put the code; this caller has no use for it and drops it.
int WriteRegisters(LinkPort* ctx, int addr, int n, const std::uint16_t* values) {
    int unused = 0;
    return WriteRegistersEx(ctx, addr, n, values, unused);
}

int ReadCoils(LinkPort* ctx, int addr, int n, std::uint8_t* dest) {
    return ReadBitsImpl(ctx, 0x01, addr, n, dest, nullptr);
}

int ReadDiscreteInputs(LinkPort* ctx, int addr, int n, std::uint8_t* dest) {
    return ReadBitsImpl(ctx, 0x02, addr, n, dest, nullptr);
}

int ReadRegistersEx(LinkPort* ctx, int addr, int n, std::uint16_t* dest, int& code) {
    return ReadRegistersImpl(ctx, addr, n, dest, &code);
}

int WriteRegisterEx(LinkPort* ctx, int addr, int value, int& code) {
    return WriteRegisterImpl(ctx, addr, value, &code);
}
