/*
 * Turns the four channels' addresses and types into the numbers and texts the waveform page needs,
 * without keeping any state. Before sampling, the setup is weighed against the baud rate by a
 * fixed limit per rate and by an estimate of what repeated fetches can carry, and is packed into
 * the register block that starts the drive. Afterwards the fetched words are split with the same
 * setup, so DecodeSampleWords must be given the channels that BuildSampleSetup sent. Word widths
 * come from WordsPerSample throughout, which keeps volume, setup mask and decoding in step.
 */
#include "drive/waveform/waveform_rules.h"

#include <algorithm>

#include "base/text_util.h"

// The match is exact, including case and spaces: "int16s" yields nothing.
std::optional<int> ChannelTypeFromText(const std::u16string& text) {
    if (text == u"INT16S") {
        return kTypeInt16;
    }
    if (text == u"UINT16S") {
        return kTypeUint16;
    }
    if (text == u"INT32S") {
        return kTypeInt32;
    }
    if (text == u"UINT32S") {
        return kTypeUint32;
    }
    return std::nullopt;
}

bool IsChannelType(int type) {
    return type == kTypeInt16 || type == kTypeUint16 || type == kTypeInt32 || type == kTypeUint32;
}

int WordsPerSample(int type) {
    return type == kTypeInt32 || type == kTypeUint32 ? 2 : 1;
}

// Channels at address 0 add nothing. One 32-bit and two 16-bit channels make 4 words, so 8 bytes;
// four 32-bit channels give the maximum of 16.
int BytesPerInstant(const ChannelSetup& channels) {
    int words = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        if (channels.address[k] != 0) {
            words += WordsPerSample(channels.type[k]);
        }
    }
    return 2 * words;
}

namespace {

struct RateRule {
    int baud;
    // Bytes per millisecond in thousandths, so the limit is exact decimal arithmetic.
    int milliBytesPerMs;
    // The same limit as milliBytesPerMs, spelled for the message; the two have to be changed
    // together.
    const char* kText;
};

constexpr RateRule kRateRules[] = {
    {115200, 10400, "10.4"}, {57600, 5200, "5.2"}, {38400, 3490, "3.49"},
    {19200, 1740, "1.74"},   {9600, 870, "0.87"},  {4800, 436, "0.436"},
};

}  // namespace

std::optional<std::u16string> DataRateRefusal(int baudRate, int periodMs,
                                              const ChannelSetup& channels) {
    for (const RateRule& rule : kRateRules) {
        if (rule.baud != baudRate) {
            continue;
        }
        // Rounding down loses nothing, because the volume is a whole number of bytes. At 115200
        // and 1 ms the limit is 10400 / 1000 = 10, so five words pass and six are refused; at 9600
        // and 1 ms it is 0, which refuses any active channel.
        const long long limit = static_cast<long long>(periodMs) * rule.milliBytesPerMs / 1000;
        if (BytesPerInstant(channels) <= limit) {
            return std::nullopt;
        }
        return FormatU16(
            "波特率%dbps状态下，1ms读取数据应小于%s字节，否则读取数据量过大，会导致通信失帧! "
            "请减小通道数或者将32位数据变为16位数据或者增加采样时间!",
            rule.baud, rule.kText);
    }
    return std::nullopt;
}

std::optional<std::u16string> FetchShortfallWarning(int baudRate, int periodMs,
                                                    const ChannelSetup& channels,
                                                    int adapterHoldMs) {
    const bool ruled = std::any_of(std::begin(kRateRules), std::end(kRateRules),
                                   [baudRate](const RateRule& r) { return r.baud == baudRate; });
    // This also protects the divisions below: a baud rate found in the table is not 0, and the
    // period is above 0.
    if (!ruled || periodMs <= 0 || BytesPerInstant(channels) == 0) {
        return std::nullopt;
    }
    // One fetch: a 4-byte request and a full block reply at 10 bits a byte,
    // the inter-frame gap (at least 1.75 ms), a drive's 0.5 ms turnaround and
    // the adapter's hold of the reply's last packet.
    const double blockBytes = 2.0 * kSampleBufferWords;
    // Ten of these bytes cost line time without carrying samples, which is why only blockBytes
    // counts in carriedPerMs.
    const double lineMs = (4.0 + blockBytes + 6.0) * 10.0 * 1000.0 / baudRate;
    // The fixed minimum applies above 24000 baud, where 42000 / baudRate drops below 1.75; at
    // 19200 the gap is 2.1875 ms.
    const double gapMs = std::max(42.0 * 1000.0 / baudRate, 1.75);
    const double fetchMs = lineMs + gapMs + 0.5 + adapterHoldMs;
    const double carriedPerMs = blockBytes / fetchMs;
    const double collectedPerMs = static_cast<double>(BytesPerInstant(channels)) / periodMs;
    if (collectedPerMs <= carriedPerMs) {
        return std::nullopt;
    }
    // Tenths written out by hand: the window's locale must not turn the point
    // into a comma.
    const int carried = static_cast<int>(carriedPerMs * 10.0);
    // Collected is rounded to the nearest tenth while carried is cut off, so the text never shows
    // a collected figure below the carried one. 8 bytes every 3 ms is 2.67, shown as 2.7.
    const int collected = static_cast<int>(collectedPerMs * 10.0 + 0.5);
    return FormatU16(
        "注意: 波特率%dbps下, 若USB串口适配器的延迟计时器为%d ms, 每1ms只能读取约%d.%d字节, "
        "而当前设置每1ms产生%d.%d字节, 驱动器的采样缓存会逐渐溢出并丢失数据。"
        "建议将适配器的延迟计时器设为1 ms, 或减小通道数/增加采样时间。",
        baudRate, adapterHoldMs, carried / 10, carried % 10, collected / 10, collected % 10);
}

std::array<std::uint16_t, 8> BuildSampleSetup(int periodMs, const ChannelSetup& channels) {
    std::array<std::uint16_t, 8> words{};
    words[0] = 1;
    words[1] = static_cast<std::uint16_t>(periodMs);
    std::uint16_t wideMask = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        words[2 + k] = static_cast<std::uint16_t>(channels.address[k]);
        // Bit k marks channel k as 32-bit, so wide channels 0 and 2 give 0b0101 = 5. Unknown types
        // count as one word and leave their bit clear.
        if (WordsPerSample(channels.type[k]) == 2) {
            wideMask = static_cast<std::uint16_t>(wideMask | (1u << k));
        }
    }
    words[6] = wideMask;
    words[7] = 0;
    return words;
}

// 64 bits hold both the full unsigned and the signed 32-bit range: 0xFFFFFFFE is 4294967294 as
// kTypeUint32 and -2 as kTypeInt32. The 16-bit types look at the low half only, so a sign-extended
// raw value gives the same result as a plain one.
std::optional<std::int64_t> SampleValue(int type, std::uint32_t raw) {
    switch (type) {
        case kTypeUint16:
            return static_cast<std::int64_t>(raw & 0xFFFFu);
        case kTypeInt16:
            return static_cast<std::int64_t>(static_cast<std::int16_t>(raw & 0xFFFFu));
        case kTypeUint32:
            return static_cast<std::int64_t>(raw);
        case kTypeInt32:
            return static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
        default:
            return std::nullopt;
    }
}

void DecodeSampleWords(const std::uint16_t* words, int n, const ChannelSetup& channels,
                       std::vector<DecodedSample>& out) {
    int i = 0;
    while (i < n) {
        // Each pass of the outer loop takes one frame. With a 32-bit channel 0 and a 16-bit
        // channel 1, the words 1, 2, 5 become 0x00010002 = 65538 and 5.
        const int passStart = i;
        for (int k = 0; k < kChannelCount; ++k) {
            if (channels.address[k] == 0) {
                continue;
            }
            const int type = channels.type[k];
            std::uint32_t raw = 0;
            if (WordsPerSample(type) == 1) {
                if (i >= n) {
                    continue;
                }
                raw = type == kTypeInt16 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(
                                               static_cast<std::int16_t>(words[i])))
                                         : words[i];
                i += 1;
            } else {
                if (i >= n - 1) {
                    continue;
                }
                raw = (static_cast<std::uint32_t>(words[i]) << 16) | words[i + 1];
                i += 2;
            }
            // Types outside the table still consume their words so the frame stays
            // aligned; their values are not handed on.
            if (const auto value = SampleValue(type, raw)) {
                out.push_back({k, raw, *value});
            }
        }
        // A pass that consumed nothing would repeat forever. It happens when all channels are off,
        // or when a single word is left and only 32-bit channels are on.
        if (i == passStart) {
            break;
        }
    }
}

// Lowers both ends by `amount`; if the top would fall below 0 it stops there and the width is
// kept. From -100..50, an amount of 20 gives -120..30, while 80 gives -150..0.
std::pair<double, double> ShiftRangeUp(double homeMin, double homeMax, double amount) {
    if (homeMax - amount < 0) {
        return {homeMin - homeMax, 0.0};
    }
    return {homeMin - amount, homeMax - amount};
}

// The mirror case: both ends rise and the bottom stops at 0. From -50..100, an amount of 80 gives
// 0..150.
std::pair<double, double> ShiftRangeDown(double homeMin, double homeMax, double amount) {
    if (homeMin + amount > 0) {
        return {0.0, homeMax - homeMin};
    }
    return {homeMin + amount, homeMax + amount};
}
