// Grey = (77 R + 150 G + 29 B) >> 8 of 24-bit rows into packed grey rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tiltsense {
namespace unit {

// rgb rows are rgbStride bytes apart; gray rows are width bytes apart.
// `second`, when not null, gets the same grey bytes (the detection's working
// copy, written while the row is at hand).
void ToGrayPlain(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
                 unsigned char* second = nullptr);
// The same bytes, 16 pixels a step; call only where the processor has AVX2.
void ToGrayAvx2(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
                unsigned char* second = nullptr);
// ToGrayAvx2 at the avx2 level and above (rowcode/row_code.h), else ToGrayPlain.
void ToGray(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
            unsigned char* second = nullptr);

}  // namespace unit
}  // namespace tiltsense
