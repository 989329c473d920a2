// Constant tables of the table method of kezt_GammaCalculate.
//
// RDTRNTBL: 256 big-endian u16, an 8-bit value to a 16-bit transformed value.
// DRTRNTBL: 1024 bytes, a transformed value shifted right by 6 back to 8 bits.
// TANTBL:   256 big-endian u16 contrast slopes in 1/256 (256 = slope 1.0).
#pragma once

#include <stdint.h>

namespace kezttone {

extern const uint8_t RDTRNTBL[512];
extern const uint8_t DRTRNTBL[1024];
extern const uint8_t TANTBL[512];

inline uint16_t ReadBE16(const uint8_t* table, int index) {
  return static_cast<uint16_t>((table[2 * index] << 8) | table[2 * index + 1]);
}

}  // namespace kezttone
