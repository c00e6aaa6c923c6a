/*
 * Turns one request frame into the drive's reply: the function code picks a reader, a writer or a
 * block fetch, and each returns a RequestOutcome with the reply bytes and the time the work takes.
 * Requests are validated in full before any register is written, and a refusal becomes a five-byte
 * exception reply. DriveState holds the register rules and values, while FaultSwitches can force a
 * refusal or alter a written word. Replies leave here with their CRC in place.
 */
#include "sim/request_handler.h"

#include "sim/register_map.h"
#include "sim/rtu_crc.h"

namespace sim {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Time = std::chrono::steady_clock::time_point;

int Word(const Bytes& frame, std::size_t at) {
    return (frame[at] << 8) | frame[at + 1];
}

void PutWord(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

RequestOutcome Reply(Bytes bytes) {
    AppendCrc(bytes);
    return {true, std::move(bytes), std::chrono::milliseconds{0}};
}

RequestOutcome Exception(int station, int function, int code) {
    return {true, ExceptionReply(station, function, code), std::chrono::milliseconds{0}};
}

// Tests run from the request's shape to its content: count, end of the address space, each
// register, then the fault switches. The first that fails decides the exception code, so an
// oversized count at an unknown address gets 11, not 2.
RequestOutcome ReadHolding(const Bytes& f, int station, DriveState& state,
                           const FaultSwitches& faults, Time now) {
    const int address = Word(f, 2);
    const int count = Word(f, 4);
    if (count < 1 || count > reg::kMaxReadRegisters) {
        return Exception(station, 0x03, 11);
    }
    // The last register must not pass 65535: address 65535 with count 2 adds up to 65537 and is
    // refused.
    if (address + count > 0x10000) {
        return Exception(station, 0x03, 2);
    }
    for (int a = address; a < address + count; ++a) {
        if (const int code = state.CheckRead(a); code != 0) {
            return Exception(station, 0x03, code);
        }
    }
    if (const int code = faults.ExceptionFor(address, count); code != 0) {
        return Exception(station, 0x03, code);
    }
    Bytes out{static_cast<std::uint8_t>(station), 0x03, static_cast<std::uint8_t>(2 * count)};
    for (int a = address; a < address + count; ++a) {
        PutWord(out, state.Read(a, now));
    }
    return Reply(std::move(out));
}

RequestOutcome ReadBits(const Bytes& f, int station, const DriveState& state, Time now) {
    const int function = f[1];
    const int address = Word(f, 2);
    const int count = Word(f, 4);
    if (count < 1 || count > reg::kMaxBits) {
        return Exception(station, function, 11);
    }
    if (address + count > 0x10000) {
        return Exception(station, function, 2);
    }
    Bytes out{static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function),
              static_cast<std::uint8_t>((count + 7) / 8)};
    // Rounded up to whole bytes and zeroed, so unused high bits of the last byte go out as 0: 10
    // bits take 2 bytes and leave 6 spare.
    out.resize(3 + static_cast<std::size_t>((count + 7) / 8), 0);
    for (int i = 0; i < count; ++i) {
        const bool on =
            function == 0x01 ? state.Coil(address + i, now) : state.DiscreteInput(address + i, now);
        if (on) {
            // Bits fill each byte from the lowest up; i = 9 sets bit 1 of the second data byte.
            out[3 + static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1U << (i % 8));
        }
    }
    return Reply(std::move(out));
}

// Checks every word of a write before any is applied, so a refused block
// changes nothing.
int CheckBlock(const DriveState& state, int address, const std::vector<std::uint16_t>& values) {
    // Starts from the setup in force and overlays the words this block brings, so CheckWrite sees
    // the sampling setup as it would be after the whole write. A write to 4097 alone is thus
    // judged with the other seven words as they stand.
    std::uint16_t setup[8];
    for (int i = 0; i < 8; ++i) {
        setup[i] = state.SampleSetup()[i];
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int a = address + static_cast<int>(i);
        if (a >= reg::kSampleSetup && a < reg::kSampleSetupEnd) {
            setup[a - reg::kSampleSetup] = values[i];
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const int code = state.CheckWrite(address + static_cast<int>(i), values[i], setup);
            code != 0) {
            return code;
        }
    }
    return 0;
}

// Returns the summed time of the single writes. Call it only after CheckBlock has passed the
// block, because nothing here refuses a word.
std::chrono::milliseconds ApplyBlock(DriveState& state, int address,
                                     const std::vector<std::uint16_t>& values, Time now) {
    std::chrono::milliseconds work{0};
    // The start word takes effect last, once the rest of the setup is in place.
    int startIndex = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int a = address + static_cast<int>(i);
        if (a == reg::kSampleSetup) {
            startIndex = static_cast<int>(i);
            continue;
        }
        work += state.Write(a, values[i], now);
    }
    if (startIndex >= 0) {
        work += state.Write(reg::kSampleSetup, values[static_cast<std::size_t>(startIndex)], now);
    }
    return work;
}

// Refusals come in a fixed order: the drive's own rules, then the faults set for the address, then
// the write faults. All of them return before ApplyBlock, so a refused write leaves the register
// as it was.
RequestOutcome WriteOne(const Bytes& f, int station, DriveState& state, const FaultSwitches& faults,
                        Time now) {
    const int address = Word(f, 2);
    const std::vector<std::uint16_t> values{static_cast<std::uint16_t>(Word(f, 4))};
    if (const int code = CheckBlock(state, address, values); code != 0) {
        return Exception(station, 0x06, code);
    }
    if (const int code = faults.ExceptionFor(address, 1); code != 0) {
        return Exception(station, 0x06, code);
    }
    if (const int code = faults.WriteExceptionFor(address); code != 0) {
        return Exception(station, 0x06, code);
    }
    RequestOutcome outcome;
    // The reply below echoes the request whatever the register took.
    outcome.work = ApplyBlock(state, address, {faults.Clamped(address, values[0])}, now);
    // Whether storing failed is asked only after the write has run, so exception 8 answers a write
    // that was already applied.
    if (address == reg::kStorePermanently && state.storeFailed()) {
        outcome.bytes = ExceptionReply(station, 0x06, 8);
    } else {
        outcome.bytes.assign(f.begin(), f.begin() + 6);
        outcome.bytes[0] = static_cast<std::uint8_t>(station);
        AppendCrc(outcome.bytes);
    }
    outcome.reply = true;
    return outcome;
}

RequestOutcome WriteMany(const Bytes& f, int station, DriveState& state,
                         const FaultSwitches& faults, Time now) {
    const int address = Word(f, 2);
    const int count = Word(f, 4);
    const int byteCount = f[6];
    if (count < 1 || count > reg::kMaxWriteRegisters) {
        return Exception(station, 0x10, 11);
    }
    if (byteCount != 2 * count) {
        return Exception(station, 0x10, 5);
    }
    if (address + count > 0x10000) {
        return Exception(station, 0x10, 4);
    }
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>(Word(f, 7 + 2 * static_cast<std::size_t>(i))));
    }
    if (const int code = CheckBlock(state, address, values); code != 0) {
        return Exception(station, 0x10, code);
    }
    if (const int code = faults.ExceptionFor(address, count); code != 0) {
        return Exception(station, 0x10, code);
    }
    // Comes after CheckBlock, so limits are judged on the words the master sent, while the state
    // takes the words returned by Clamped.
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = faults.Clamped(address + static_cast<int>(i), values[i]);
    }
    RequestOutcome outcome;
    outcome.work = ApplyBlock(state, address, values, now);
    const bool stored =
        address <= reg::kStorePermanently && reg::kStorePermanently < address + count;
    if (stored && state.storeFailed()) {
        outcome.bytes = ExceptionReply(station, 0x10, 8);
    } else {
        outcome.bytes = {static_cast<std::uint8_t>(station), 0x10};
        PutWord(outcome.bytes, address);
        PutWord(outcome.bytes, count);
        AppendCrc(outcome.bytes);
    }
    outcome.reply = true;
    return outcome;
}

// Unlike ReadHolding, the byte count takes two bytes: a fetch of 540 words is 1080 bytes, more
// than one byte can express. With no words the reply still goes out, with a count of 0.
RequestOutcome BlockReply(int station, int function, const std::vector<std::uint16_t>& words) {
    Bytes out{static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function)};
    PutWord(out, static_cast<int>(words.size() * 2));
    for (std::uint16_t w : words) {
        PutWord(out, w);
    }
    return Reply(std::move(out));
}

}  // namespace

// The high bit of the function code marks a refusal, so a failed 0x03 comes back as 0x83. The CRC
// is already in the result and must not be added again.
std::vector<std::uint8_t> ExceptionReply(int station, int function, int code) {
    Bytes out{static_cast<std::uint8_t>(station),
              static_cast<std::uint8_t>((function | 0x80) & 0xFF), static_cast<std::uint8_t>(code)};
    AppendCrc(out);
    return out;
}

RequestOutcome HandleBadCrc(const std::vector<std::uint8_t>& frame, int station) {
    if (frame.size() < 2 || frame[0] != station) {
        return {};
    }
    return Exception(station, frame[1], 3);
}

RequestOutcome HandleRequest(const std::vector<std::uint8_t>& frame, int station, DriveState& state,
                             const FaultSwitches& faults, std::uint32_t spectrumSeed, Time now) {
    if (frame.size() < 4) {
        return {};
    }
    const int target = frame[0];
    const int function = frame[1];
    const bool broadcast = target == 0;
    if (!broadcast && target != station) {
        return {};
    }
    // Only writes make sense to every station at once.
    if (broadcast && function != 0x06 && function != 0x10) {
        return {};
    }
    // Sampling catches up to now before the request acts, so a write in this frame does not alter
    // samples that were already due, and a 0x55 can return them.
    state.AdvanceSampling(now);
    RequestOutcome outcome;
    const int forced = faults.ExceptionFor(function);
    // A forced exception bypasses the switch altogether: no register is written, and a 0x55 leaves
    // the collected samples in the buffer.
    if (forced != 0) {
        outcome = Exception(station, function, forced);
    } else {
        switch (function) {
            case 0x01:
            case 0x02:
                outcome = ReadBits(frame, station, state, now);
                break;
            case 0x03:
                outcome = ReadHolding(frame, station, state, faults, now);
                break;
            case 0x06:
                outcome = WriteOne(frame, station, state, faults, now);
                break;
            case 0x10:
                outcome = WriteMany(frame, station, state, faults, now);
                break;
            case 0x55:
                // Fetch removes the words it returns, so repeating the request yields the next
                // samples, not the same ones.
                outcome = BlockReply(station, 0x55, state.sampler().Fetch());
                break;
            case 0x66:
                outcome = BlockReply(
                    station, 0x66,
                    SpectrumWords(MeasureSpectrum(state.Notch(0), state.Notch(1), spectrumSeed)));
                break;
            default:
                outcome = Exception(station, function, 1);
                break;
        }
    }
    // A broadcast is carried out but never answered.
    if (broadcast) {
        // Only the answer is dropped; work keeps the time the write took, so the caller can still
        // account for it.
        outcome.reply = false;
        outcome.bytes.clear();
    }
    return outcome;
}

}  // namespace sim
