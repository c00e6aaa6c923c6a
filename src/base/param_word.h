#pragma once
// How a parameter register's 16-bit word reads as a number. A row whose
// limits reach above 32767 (and do not go below 0) holds an unsigned word,
// 0..65535, since a signed reading could never show its upper values; every
// other row holds a signed one, -32768..32767. Every place that turns a
// parameter word into a number, or a number into the word, goes through here:
// the program, kelvaractl and the simulated drive must agree.

#include <cstdint>

inline constexpr bool IsUnsignedParameterWord(int minimum, int maximum) {
    return maximum > 32767 && minimum >= 0;
}

inline constexpr int ParameterWordValue(std::uint16_t word, int minimum, int maximum) {
    return IsUnsignedParameterWord(minimum, maximum)
               ? static_cast<int>(word)
               : static_cast<int>(static_cast<std::int16_t>(word));
}

// The word that carries `value`: its low 16 bits, whichever reading the row uses.
inline constexpr std::uint16_t ParameterValueWord(long long value) {
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
}
