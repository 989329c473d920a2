// The character dictionary of the up/down judgement: 5 x 5 density patterns
// of the digits, the lower-case and the capital letters, made by
// tools/gen_ninsiki_dic.cpp from Debian-packaged fonts.
#pragma once

#include <cstdint>

namespace muki {

constexpr int kDictionaryRows = 62;

struct NINSIKI_DIC {
    char const* label;   // one full-width character, UTF-8
    int32_t kind;        // 1: the outline tells up from down
    int32_t length;      // sum of the squares of the pattern values
    uint8_t pattern[25];  // row by row, values 0..21
    uint8_t zero[7];
};

extern const NINSIKI_DIC ninsiki_dic[kDictionaryRows];

}  // namespace muki
