#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "exact_row.h"
#include "testkit/simd_levels.h"

namespace {

class ExactRow : public testkit::AtSimdLevel {};

struct KernelShape {
    int kw, kh;
};

// Each level's build of the row against a 64-bit sum written out here, on
// widths around the vector sizes, rows that start at odd offsets of a buffer
// with an odd stride, kernels with zero taps, small pixels (sums in range)
// and full-range ones (sums that saturate both ways), kernels with more taps
// than the AVX2 copy pairs in registers and with a tap beyond 16 bits;
// nothing past the row's end is written.
TEST_P(ExactRow, GivesTheSaturatedSumOnAwkwardWidths)
{
    const size_t widths[] = {1, 7, 15, 16, 17, 31, 33, 64, 101};
    const KernelShape shapes[] = {{1, 1}, {3, 3}, {5, 2}, {2, 5}, {5, 5}, {9, 15}};
    std::mt19937 rng(116);
    std::uniform_int_distribution<int> tap(-40, 40);
    const exact_row::RowFunction row = exact_row::ForThisProcessor();
    const char* const name = rowcode::SimdLevelName(GetParam());
    {
        for (size_t width : widths)
            for (const KernelShape& shape : shapes)
                for (int magnitude : {50, 32767, -50}) {
                    // -50: small pixels under a kernel with one tap past 16 bits.
                    const bool wideTap = magnitude < 0;
                    magnitude = std::abs(magnitude);
                    std::uniform_int_distribution<int> pixel(-magnitude - 1, magnitude);
                    const size_t stride = (width + size_t(shape.kw) + 2) | 1; // odd
                    std::vector<int16_t> source(stride * size_t(shape.kh) + 1);
                    for (int16_t& v : source)
                        v = int16_t(pixel(rng));
                    std::vector<const int16_t*> rows(size_t(shape.kh));
                    for (int b = 0; b < shape.kh; ++b)
                        rows[size_t(b)] = source.data() + 1 + size_t(b) * stride; // odd start
                    std::vector<int32_t> kernel(size_t(shape.kw * shape.kh));
                    for (int32_t& k : kernel)
                        k = tap(rng);
                    kernel[0] = 0; // a tap that is skipped
                    if (wideTap)
                        kernel.back() = 40000;
                    std::vector<int32_t> sums(width, 12345);
                    std::vector<int16_t> out(width + 9, int16_t(0x5A5A));
                    row(rows.data(), kernel.data(), shape.kw, shape.kh, width, sums.data(), out.data());
                    std::vector<int16_t> reference(out.size(), int16_t(0x5A5A));
                    exact_row::Plain(rows.data(), kernel.data(), shape.kw, shape.kh, width, sums.data(),
                                     reference.data());
                    ASSERT_EQ(out, reference) << name << " against the plain loop, width " << width;
                    for (size_t x = 0; x < width; ++x) {
                        int64_t sum = 0;
                        for (int b = 0; b < shape.kh; ++b)
                            for (int a = 0; a < shape.kw; ++a)
                                sum += int64_t(kernel[size_t(b * shape.kw + a)]) * rows[size_t(b)][x + size_t(a)];
                        const int16_t expected = int16_t(std::clamp<int64_t>(sum, INT16_MIN, INT16_MAX));
                        ASSERT_EQ(out[x], expected) << name << " width " << width << " kernel " << shape.kw << "x"
                                                    << shape.kh << " x " << x;
                    }
                    for (size_t x = width; x < out.size(); ++x)
                        ASSERT_EQ(out[x], int16_t(0x5A5A)) << name << " wrote past the row, width " << width;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ExactRow, testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

} // namespace
