// Integer arithmetic, so every build gives the same pixels; the AVX2 build
// runs at the avx2 level and above.
#include "exact_row.h"

#include <algorithm>

#include "rowcode/row_code.h"

namespace exact_row {

#define CVBRIDGE_EXACT_ROW_BODY                                                                  \
    std::fill(sums, sums + width, 0);                                                           \
    for (int b = 0; b < kh; ++b)                                                                \
        for (int a = 0; a < kw; ++a) {                                                          \
            const int32_t k = kernel[b * kw + a];                                               \
            if (k == 0)                                                                         \
                continue;                                                                       \
            const int16_t* s = rows[b] + a;                                                     \
            for (size_t x = 0; x < width; ++x)                                                  \
                sums[x] += k * s[x];                                                            \
        }                                                                                       \
    for (size_t x = 0; x < width; ++x)                                                          \
        out[x] = static_cast<int16_t>(std::min(std::max(sums[x], INT16_MIN + 0), INT16_MAX + 0));

void Plain(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums,
           int16_t* out)
{
    CVBRIDGE_EXACT_ROW_BODY
}

__attribute__((target("avx2"), optimize("O3"))) void Avx2(const int16_t* const* rows, const int32_t* kernel, int kw,
                                                            int kh, size_t width, int32_t* sums, int16_t* out)
{
    CVBRIDGE_EXACT_ROW_BODY
}
#undef CVBRIDGE_EXACT_ROW_BODY

RowFunction ForThisProcessor()
{
    return rowcode::Uses(rowcode::SimdLevel::kAvx2) ? Avx2 : Plain;
}

}  // namespace exact_row
