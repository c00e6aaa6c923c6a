#pragma once
// strtof in the "C" locale, whatever locale the program runs in: a typed
// "1.5" is one and a half for every user.

// As strtof: leading blanks, sign, decimal or hex digits, exponent, inf, nan;
// `end` receives where parsing stopped (== text when nothing was a number).
float StrToFloatC(const char* text, char** end);
