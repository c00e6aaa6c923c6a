// Recordings come from disk and may be cut short or damaged: decoding must
// refuse them without reading outside the buffer, and a decoded file must
// survive a save and reopen unchanged.
#include <cstdint>
#include <cstring>
#include <string>

#include "drive/waveform/waveform_file.h"
#include "drive/waveform/waveform_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WaveformFile file;
    std::u16string error;
    if (DecodeWaveformFile(data, size, 4, file, error)) {
        const auto saved = EncodeWaveformFile(file);
        WaveformFile reopened;
        if (saved.size() > size ||
            !DecodeWaveformFile(saved.data(), saved.size(), 4, reopened, error) ||
            EncodeWaveformFile(reopened) != saved) {
            __builtin_trap();
        }
    }
    // The same bytes as a sample reply over channels chosen by the first byte.
    if (size >= 1) {
        ChannelSetup channels;
        for (int k = 0; k < kChannelCount; ++k) {
            channels.address[k] = (data[0] >> (2 * k)) & 1;
            channels.type[k] = (data[0] >> (2 * k + 1)) & 1 ? kTypeInt32 : kTypeUint16;
        }
        std::uint16_t words[kSampleBufferWords];
        const int n = static_cast<int>(std::min<std::size_t>((size - 1) / 2, kSampleBufferWords));
        std::memcpy(words, data + 1, static_cast<std::size_t>(n) * 2);
        std::vector<DecodedSample> out;
        DecodeSampleWords(words, n, channels, out);
        if (out.size() > static_cast<std::size_t>(n)) {
            __builtin_trap();
        }
    }
    return 0;
}
