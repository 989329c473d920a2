// The rectangle record {left, top, right, bottom}: four 64-bit signed
// integers (32 bytes). Users treat the bounds as inclusive pixel positions.
#pragma once

#include <stdint.h>

struct tagRECT {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};
