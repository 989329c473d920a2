// The unit's image-form conversions.
#include "conversions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace binarization;

// Checks the conversions between two-level, gray and colour images on inputs of a few pixels, with
// the expected bytes written out. Height comes before width in the calls. Output buffers mostly
// start with a filler value, so a byte that was not written shows up in the comparison.
TEST(Conversions, PacksRowsMostSignificantBitFirst) {
    // Two rows of nine pixels: 2 bytes a row, the unused bits 0.
    const std::vector<unsigned char> src = {1, 0, 1, 1, 0, 0, 0, 1, 1,  //
                                            0, 0, 0, 0, 0, 0, 0, 0, 7};
    std::vector<unsigned char> dst(4, 0xEE);
    bin2pac(src.data(), dst.data(), 2, 9);
    // The first eight flags, 10110001, make 0xB1, and the ninth opens a new byte as 0x80. The 7 in
    // the second row comes out as one set bit.
    EXPECT_EQ(dst, (std::vector<unsigned char>{0xB1, 0x80, 0x00, 0x80}));
}

TEST(Conversions, GrayFromRgbByKind) {
    const std::vector<unsigned char> rgb = {10, 200, 30, 255, 255, 255};
    struct Case {
        // Weights are scaled by 102400. Kind 0 overwrites them with green alone, kind 2 with its
        // own three, and kind 1 uses the caller's. For kind 2 the first pixel is 12671340 /
        // 102400, cut to 123.
        int kind;
        std::vector<int> weights;  // in
        std::vector<int> used;     // after the call
        std::vector<unsigned char> gray;
    } cases[] = {
        {0, {1, 2, 3}, {0, 102400, 0}, {200, 255}},
        // The weights of kind 2 sum to 102398: white comes out 254.
        {2, {0, 0, 0}, {30608, 60068, 11722}, {(30608 * 10 + 60068 * 200 + 11722 * 30) / 102400, 254}},
        {1, {102400, 0, 0}, {102400, 0, 0}, {10, 255}},
    };
    for (Case& c : cases) {
        std::vector<unsigned char> gray(2, 0);
        rgb2y(rgb.data(), gray.data(), 1, 2, c.kind, c.weights.data());
        EXPECT_EQ(c.weights, c.used) << c.kind;
        EXPECT_EQ(gray, c.gray) << c.kind;
    }
}

TEST(Conversions, TwoLevelToByteAndColour) {
    const std::vector<unsigned char> flags = {0, 1, 1, 0};
    std::vector<unsigned char> bytes(4, 9), rgb(12, 9), planes(12, 9);
    bin2byte(flags.data(), bytes.data(), 2, 2);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 255, 255, 0}));
    bin2rgb(flags.data(), rgb.data(), 2, 2);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
    const std::vector<unsigned char> r = {1, 2}, g = {3, 4}, b = {5, 6};
    plane2rgb(r.data(), g.data(), b.data(), planes.data(), 1, 2);
    // Two pixels fill 6 of the 12 bytes; the rest is still filler.
    EXPECT_EQ(std::vector<unsigned char>(planes.begin(), planes.begin() + 6),
              (std::vector<unsigned char>{1, 3, 5, 2, 4, 6}));
    y2rgb(r.data(), planes.data(), 1, 2);
    EXPECT_EQ(std::vector<unsigned char>(planes.begin(), planes.begin() + 6),
              (std::vector<unsigned char>{1, 1, 1, 2, 2, 2}));
}

}  // namespace
