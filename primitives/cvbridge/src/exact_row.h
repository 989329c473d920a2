// One output row of an exact 16-bit convolution with a small integer kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace exact_row {

// sums[x] = sum kernel[b * kw + a] * rows[b][x + a] over the kernel, then
// out[x] = sums[x] saturated to 16 bits. rows[b] holds width + kw - 1 pixels.
using RowFunction = void (*)(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width,
                             int32_t* sums, int16_t* out);

void Plain(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums,
           int16_t* out);
// The same integers with SSE2 (every x86-64 has it) for 5 x 5 kernels of
// 16-bit taps; Plain for any other.
void Sse2(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums,
          int16_t* out);
// The same integers built for AVX2; call only where the processor has it.
void Avx2(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums,
          int16_t* out);

// Avx2 at the avx2 level and above (rowcode/row_code.h), else Sse2.
RowFunction ForThisProcessor();

}  // namespace exact_row
