#include "to_gray.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/simd_levels.h"

namespace {

class ToGray : public testkit::AtSimdLevel {};

// Each level's build against the weighted sum written out here, on widths
// around the 8- and 16-pixel steps, colour rows whose stride is odd or longer than the
// row, and bytes covering every level in each channel; nothing past the grey
// page is written; the second page, when asked for, holds the same bytes.
TEST_P(ToGray, GivesTheWeightedSumOnAwkwardWidths) {
    const uint32_t widths[] = {1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 33, 48, 101};
    const uint32_t height = 3;
    const char* const name = rowcode::SimdLevelName(GetParam());
    {
        for (uint32_t width : widths)
            for (size_t extra : {size_t(0), size_t(1), size_t(5)}) {
                const size_t stride = 3 * size_t(width) + extra;
                std::vector<unsigned char> rgb(stride * height + 1);
                for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 97 + (i >> 8) * 13);
                const unsigned char* rows = rgb.data() + 1;  // not aligned
                std::vector<unsigned char> gray(size_t(width) * height + 7, 0xA5);
                tiltsense::unit::ToGray(rows, stride, width, height, gray.data(), nullptr);
                std::vector<unsigned char> first(size_t(width) * height + 7, 0xA5), second = first;
                tiltsense::unit::ToGray(rows, stride, width, height, first.data(), second.data());
                ASSERT_EQ(gray, first) << name << " width " << width;
                ASSERT_EQ(gray, second) << name << " width " << width;
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        const unsigned char* p = rows + y * stride + 3 * size_t(x);
                        const int expected = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
                        ASSERT_EQ(gray[size_t(y) * width + x], expected)
                            << name << " width " << width << " stride " << stride << " at " << x << "," << y;
                    }
                for (size_t i = size_t(width) * height; i < gray.size(); ++i)
                    ASSERT_EQ(gray[i], 0xA5) << name << " wrote past the page, width " << width;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ToGray, testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

}  // namespace
