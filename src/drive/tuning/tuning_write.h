#pragma once
// A tuning setting written from its page: one or two registers in one request,
// read back at once, since the pages show what the drive holds after a write.

#include <array>
#include <cstdint>

#include "link/modbus_link.h"

class CKelvaraApp;

struct TuningWrite {
    bool written = false;
    bool read = false;  // whether `back` holds the words read back
    std::array<std::uint16_t, 2> back{};
};

// `count` is 1 (function 06) or 2 (function 16, as the shaping frequencies
// are). The read-back is made after a refused write too: the page then shows
// what the drive kept. One journal entry per register, carrying its word read
// back.
TuningWrite WriteTuningWords(CKelvaraApp& app, LinkPort* port, int address,
                             const std::uint16_t* words, int count);
