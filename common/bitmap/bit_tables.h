// Constant byte tables of the 1-bit code.
#ifndef DRAVO_BITMAP_BIT_TABLES_H
#define DRAVO_BITMAP_BIT_TABLES_H

#include <array>
#include <cstdint>

namespace abmp {

// Entry k keeps pixels k to 7 of a byte; the complement of entry k + 1 keeps pixels 0 to k.
extern const uint8_t l_mask0[9];
// Entry k keeps pixels 0 to k.
extern const uint8_t r_mask0[8];

// Reduction of one byte: pixel pairs (4-bit result) or quadruples (2-bit
// result), counted from the most significant bit.
extern const std::array<uint8_t, 256> or_table2;
extern const std::array<uint8_t, 256> and_table2;
extern const std::array<uint8_t, 256> or_table4;
extern const std::array<uint8_t, 256> and_table4;

// Byte of a 1-bit row with only pixels first..last (0 to 7, inclusive) kept.
inline uint8_t keepPixels(uint8_t byte, int first, int last)
{
    return static_cast<uint8_t>(byte & l_mask0[first] & r_mask0[last]);
}

}  // namespace abmp

#endif
