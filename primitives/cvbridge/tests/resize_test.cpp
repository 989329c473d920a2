/*
 * Checks where OPCV_ippiResizeSqrPixel_8u_C1R puts its result and what values it writes. The tests
 * share a linear source image whose half-size version is known in closed form, so expected pixels
 * come from a formula and not from another resizer. A positive shift moves the block inside the
 * destination region, while a negative one skips the start of the resized image. Pixels outside
 * the written block must keep the canary, and refused calls must leave the destination as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cvbridge/cvbridge_exports.h"
#include "padded_image.h"

namespace {

constexpr int kSrcW = 40;
constexpr int kSrcH = 40;

// A plane src = 4x + 2y: bilinear halving samples it at 2x + 0.5, so the
// half-size image is exactly 8x + 4y + 3.
std::vector<uint8_t> Plane()
{
    // The largest value is 4 x 39 + 2 x 39 = 234, so nothing wraps in a byte and the plane stays
    // linear. A larger image or steeper slope would break the formula in Half.
    std::vector<uint8_t> src(kSrcW * kSrcH);
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x)
            src[y * kSrcW + x] = static_cast<uint8_t>(4 * x + 2 * y);
    return src;
}

// Sampling at (2x + 0.5, 2y + 0.5) gives 8x + 2 + 4y + 1. The result is whole, so rounding plays
// no part in the comparisons.
int Half(int x, int y)
{
    return 8 * x + 4 * y + 3;
}

// What a shift should turn into once rounded: along one axis, a positive shift fills the place
// field and a negative one the skip field, and the other stays 0.
struct Placement {
    double xShift;
    double yShift;
    int placeX;   // first destination column written, relative to dstRoi.x
    int placeY;
    int skipX;    // first column of the half-size image written
    int skipY;
};

}  // namespace

TEST(ResizeSqrPixel, FractionalShiftsRoundHalfAwayFromZero)
{
    const IppiRect dstRoi{2, 1, 24, 22};
    // 2.5 becomes 3 and -2.5 skips 3, so halves go away from zero on both sides; 1.49 becomes 1
    // and 0.4 becomes 0.
    const Placement cases[] = {
        {0.0, 0.0, 0, 0, 0, 0},   {2.5, 0.0, 3, 0, 0, 0},  {-2.5, 0.0, 0, 0, 3, 0}, {0.4, -0.4, 0, 0, 0, 0},
        {0.0, 1.5, 0, 2, 0, 0},   {0.0, -1.5, 0, 0, 0, 2}, {1.49, -0.5, 1, 0, 0, 1}, {-3.7, 2.2, 0, 2, 4, 0},
    };
    const auto src = Plane();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.xShift << "," << c.yShift);
        PaddedImage<uint8_t> dst(32, 28, 1, 2);
        ASSERT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), IppiSize{kSrcW, kSrcH}, kSrcW,
                                                 IppiRect{0, 0, kSrcW, kSrcH}, dst.roi(), dst.step(), dstRoi, 0.5,
                                                 0.5, c.xShift, c.yShift, 1, nullptr),
                  0);
        // The block: the region less the positive shift, clipped to what is
        // left of the 20 x 20 half-size image after the skipped part.
        const int width = std::min(dstRoi.width - c.placeX, 20 - c.skipX);
        // In these cases the image is what limits the block: even with place 2 the region leaves
        // 22 - 2 = 20 rows. With a shift of -2.5 the width is 20 - 3 = 17. The cut by the region
        // is tested separately below.
        const int height = std::min(dstRoi.height - c.placeY, 20 - c.skipY);
        const int x0 = dstRoi.x + c.placeX;
        const int y0 = dstRoi.y + c.placeY;
        // The loops run over the margin of 2 as well, since the buffer spans -2 to 29 in y and -2
        // to 33 in x.
        for (int y = -2; y < 30; ++y)
            for (int x = -2; x < 34; ++x) {
                const bool inBlock = x >= x0 && x < x0 + width && y >= y0 && y < y0 + height;
                if (inBlock)
                    ASSERT_EQ(dst.Get(x, y), Half(x - x0 + c.skipX, y - y0 + c.skipY)) << x << "," << y;
                else
                    ASSERT_EQ(dst.Get(x, y), kCanary) << x << "," << y;
            }
    }
}

TEST(ResizeSqrPixel, BlockIsCutToTheShrunkenRegion)
{
    // xShift 2.5 with a region of 10: at most 10 - 3 = 7 columns are written.
    const auto src = Plane();
    PaddedImage<uint8_t> dst(16, 16, 1, 1);
    ASSERT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), IppiSize{kSrcW, kSrcH}, kSrcW, IppiRect{0, 0, kSrcW, kSrcH},
                                             dst.roi(), dst.step(), IppiRect{1, 0, 10, 5}, 0.5, 0.5, 2.5, 0.0, 1,
                                             nullptr),
              0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Writing starts at column 1 + 3 = 4 and stops at the region's end, 1 + 10 = 11; the
            // region also cuts the 20 rows down to 5.
            const bool inBlock = x >= 4 && x < 11 && y < 5;
            EXPECT_EQ(dst.Get(x, y), inBlock ? Half(x - 4, y) : kCanary) << x << "," << y;
        }
}

TEST(ResizeSqrPixel, InterpolationArgumentIsIgnored)
{
    const auto src = Plane();
    std::vector<uint8_t> reference;
    // Uneven factors and fractional shifts put the samples between pixels, where different
    // interpolation methods would give different bytes.
    for (int interpolation : {0, 1, 2, 4, 8, 16, 999}) {
        PaddedImage<uint8_t> dst(30, 30, 1, 0);
        ASSERT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), IppiSize{kSrcW, kSrcH}, kSrcW,
                                                 IppiRect{3, 5, 31, 27}, dst.roi(), dst.step(),
                                                 IppiRect{0, 0, 30, 30}, 0.7, 1.1, 0.3, -0.2, interpolation, nullptr),
                  0);
        // The first run supplies the reference, and the later ones must repeat it byte for byte.
        if (reference.empty())
            reference = dst.bytes();
        EXPECT_EQ(dst.bytes(), reference) << interpolation;
    }
}

TEST(ResizeSqrPixel, SourceRegionOffsetIsHonoured)
{
    // Halving the region at (10, 6) samples the plane from there on.
    const auto src = Plane();
    PaddedImage<uint8_t> dst(8, 8, 1, 1);
    ASSERT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), IppiSize{kSrcW, kSrcH}, kSrcW, IppiRect{10, 6, 16, 16},
                                             dst.roi(), dst.step(), IppiRect{0, 0, 8, 8}, 0.5, 0.5, 0.0, 0.0, 1,
                                             nullptr),
              0);
    // Starting at (10, 6) adds 4 x 10 = 40 and 2 x 6 = 12 to the plane, hence the constants.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst.Get(x, y), Half(x, y) + 40 + 12) << x << "," << y;
    ExpectOnlyRoiWritten(dst);
}

TEST(ResizeSqrPixel, BadArguments)
{
    const auto src = Plane();
    const IppiSize size{kSrcW, kSrcH};
    const IppiRect whole{0, 0, kSrcW, kSrcH};
    std::vector<uint8_t> dst(20 * 20, 0xEE);
    // Each case spoils one thing in a call that halves 40 x 40 into a 20 x 20 destination. A shift
    // of 20 leaves no column of the region, and -20 skips the whole resized image.
    const struct {
        const char* what;
        IppiSize size;
        int srcStep;
        IppiRect srcRoi;
        int dstStep;
        IppiRect dstRoi;
        double factor;
        double xShift;
        bool nullDst;
    } cases[] = {
        {"source region wider than the image", IppiSize{39, 40}, kSrcW, whole, 20, {0, 0, 20, 20}, 0.5, 0, false},
        {"source region higher than the image", IppiSize{40, 39}, kSrcW, whole, 20, {0, 0, 20, 20}, 0.5, 0, false},
        {"source region past the image", size, kSrcW, {1, 0, 40, 40}, 20, {0, 0, 20, 20}, 0.5, 0, false},
        {"source step short", size, 39, whole, 20, {0, 0, 20, 20}, 0.5, 0, false},
        {"destination step short", size, kSrcW, whole, 19, {0, 0, 20, 20}, 0.5, 0, false},
        {"destination region negative", size, kSrcW, whole, 20, {-1, 0, 20, 20}, 0.5, 0, false},
        {"shift beyond the region", size, kSrcW, whole, 20, {0, 0, 20, 20}, 0.5, 20, false},
        {"skip beyond the image", size, kSrcW, whole, 20, {0, 0, 20, 20}, 0.5, -20, false},
        {"zero factor", size, kSrcW, whole, 20, {0, 0, 20, 20}, 0.0, 0, false},
        {"null destination", size, kSrcW, whole, 20, {0, 0, 20, 20}, 0.5, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), c.size, c.srcStep, c.srcRoi,
                                                 c.nullDst ? nullptr : dst.data(), c.dstStep, c.dstRoi, c.factor,
                                                 c.factor, c.xShift, 0.0, 1, nullptr),
                  -5)
            << c.what;
        // Checked after each call, so the arguments must be rejected before the first pixel is
        // written.
        EXPECT_EQ(dst, std::vector<uint8_t>(20 * 20, 0xEE)) << c.what;
    }
    EXPECT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(nullptr, size, kSrcW, whole, dst.data(), 20, IppiRect{0, 0, 20, 20},
                                             0.5, 0.5, 0, 0, 1, nullptr),
              -5);
}

// 1 x 0.2 leaves no whole pixel. The arguments are valid in themselves, so the code is -4 and not
// the -5 of a bad argument.
TEST(ResizeSqrPixel, EmptyResultIsOutOfMemory)
{
    const auto src = Plane();
    std::vector<uint8_t> dst(4, 0xEE);
    EXPECT_EQ(OPCV_ippiResizeSqrPixel_8u_C1R(src.data(), IppiSize{kSrcW, kSrcH}, kSrcW, IppiRect{0, 0, 1, 1},
                                             dst.data(), 2, IppiRect{0, 0, 2, 2}, 0.2, 0.2, 0, 0, 1, nullptr),
              -4);
    EXPECT_EQ(dst, std::vector<uint8_t>(4, 0xEE));
}
