// Blank-page test of black-and-white pages: the share of set bits.
#pragma once

#include <stdint.h>

namespace hx5judge {

// Set bits of one 32-bit word.
int GetNumOfBits(uint32_t word);

// Set bits in the first byteCount / 4 whole 32-bit words; the one to three
// trailing bytes are not counted.
uint64_t GetBitCount(uint64_t byteCount, const uint8_t* pixels);

// Per mille of set bits (rounded up from .445) and of clear bits; 0 for null
// pixels, else 1.
int GetRatio(const uint8_t* pixels, int bytesPerLine, int height, uint16_t* setPerMille,
             uint16_t* clearPerMille);

// 1 blank, 0 not blank, -2 bad arguments. Only depth 1 is judged; depths 8
// and 24 give 0. Each level allows twice its value in per mille.
int CheckBlanckPage(const uint8_t* pixels, uint32_t pixelType, uint32_t depth, int bytesPerLine, int height,
                    uint16_t whiteLevel, uint16_t blackLevel);

}  // namespace hx5judge
