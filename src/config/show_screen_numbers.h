#pragma once
// The Show Screen texts the program fetches by number. Their wording belongs to
// Define.cfg; the numbers and roles are fixed by the pages that use them.

#include <array>

inline constexpr std::array kUsedShowScreenTexts{
    0,   1,   2,   3,               // window title, tab titles
    4,   8,   9,                    // cam tab; connect / disconnect button
    11,  12,  13,  14,              // state grid headers; value not available
    15,                             // about box
    58,                             // parameter file with a wrong length word
    59,  60,  61,  62,              // cam read ok / failed, write failed / ok
    64,  65,  66,                   // status bar: connected, comm error, not connected
    68,                             // no link open
    75,  76,  77,  78,              // parameter grid headers
    83,  84,  85,  86, 87, 88, 89,  // remark box labels
    95,  97,  99,                   // import: no file, failed, done
    101, 103,                       // factory reset failed, done
    106, 108,                       // permanent storage failed, done
    129, 130, 131,                  // alarm code, first and second alarm text
};
