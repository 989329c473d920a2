// The colour judgement on hand-made pages: each reduced pixel is painted as
// one reduction block, so the test speaks in reduced pixels.
#include "hue_sense.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace huesense;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};
// Spread 160 and largest channel 200: a dot at each sensitivity.
constexpr Rgb kRed{200, 40, 40};

// A white 24-bit page of reducedWidth x reducedHeight blocks at dpi.
struct HandPage {
    // Sizes are given in reduced pixels and multiplied by the factor, so that the reduction leaves
    // no partial block: 100 at 300 dpi becomes 600 source pixels.
    HandPage(int reducedWidth, int reducedHeight, int dpi, uint32_t padding = 0)
        : factor(ReductionFactor(dpi)) {
        info.size = 40;
        info.bitsPerPixel = 24;
        info.resolution = static_cast<uint16_t>(dpi);
        info.width = reducedWidth * factor;
        info.height = reducedHeight * factor;
        info.bytesPerLine = info.width * 3 + padding;
        info.dataSize = info.bytesPerLine * info.height;
        // Fills the row padding with white too; a test that needs other padding bytes overwrites
        // them.
        pixels.assign(info.dataSize, 0xFF);
        info.data = pixels.data();
    }
    // Paints the whole block in one colour, so its mean is exactly c and no rounding enters the
    // thresholds under test.
    void Paint(int x, int y, Rgb c) {
        for (int dy = 0; dy < factor; ++dy)
            for (int dx = 0; dx < factor; ++dx) {
                uint8_t* p = &pixels[(y * factor + dy) * size_t(info.bytesPerLine) + (x * factor + dx) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    }
    // Position and size are in reduced pixels and must lie inside the page, as nothing is clipped.
    // A 5 x 2 block makes 10 dots.
    void Block(int x, int y, int w, int h, Rgb c) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) Paint(x + i, y + j, c);
    }
    // The unit's answer; the pixels must come back unchanged.
    int Judge(int* code) {
        // The copy includes the row padding, so a write there is noticed too. The reset of *code
        // below is needed because HueSense refuses a non-zero code on entry.
        const std::vector<uint8_t> before = pixels;
        *code = 0;
        const int rc = HueSense(&info, code);
        EXPECT_EQ(pixels, before) << "the caller's pixels changed";
        return rc;
    }
    // Source pixels per reduced pixel along each axis.
    int factor;
    // The record's data pointer leads into this vector, so a test that reassigns it must set
    // info.data again.
    std::vector<uint8_t> pixels;
    I3ipImageInfo info{};
};

// The resolutions sit on or next to limits of the factor table, such as 99 and 100, or 299 and
// 300.
TEST(HueSenseReduce, FactorFollowsTheXResolution) {
    struct Case {
        int dpi, factor;
    } cases[] = {{50, 1}, {99, 1}, {100, 2}, {150, 3}, {200, 4}, {299, 4}, {300, 6}, {400, 8}, {600, 12}, {1200, 12}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(60) * 25 * 3, 0x80);
        // The y resolution is twice the x resolution, so a factor taken from it would show: 50 dpi
        // across needs factor 1, while 100 dpi down would give 2. Neither 60 nor 25 divides evenly
        // by each factor, so truncated sizes are covered as well.
        _HX5IMG src{px.data(), 24, 0, 60, 25, 180, 180 * 25, c.dpi, 2 * c.dpi, 0, 0, 59, 24};
        _HX5IMG reduced{};
        ASSERT_EQ(ResizeImage(&src, &reduced), 0) << c.dpi;
        EXPECT_EQ(reduced.nWidth, 60 / c.factor) << c.dpi;
        EXPECT_EQ(reduced.nHeight, 25 / c.factor) << c.dpi;
        EXPECT_EQ(reduced.nBytesPerLine, 3 * reduced.nWidth);
        EXPECT_EQ(reduced.nXResolution, c.dpi / c.factor);
        EXPECT_EQ(reduced.nYResolution, 2 * c.dpi / c.factor) << "the y resolution is divided, not consulted";
        EXPECT_EQ(reduced.nRoiRight, reduced.nWidth - 1);
        // The reduction hands over its buffer, so each round frees its own.
        std::free(reduced.pData);
    }
}

TEST(HueSenseReduce, BlockMeansAreTruncatedAndPartialBlocksIgnored) {
    // 100 dpi: blocks of 2 x 2. Five columns and three rows: the last column
    // and row belong to no whole block.
    std::vector<uint8_t> px(5 * 3 * 3, 0);
    // Writes the first channel only; 15 is the row length of five 3-byte pixels.
    auto set = [&](int x, int y, uint8_t v) { px[y * 15 + x * 3] = v; };
    set(0, 0, 1), set(1, 0, 2), set(0, 1, 3), set(1, 1, 4);  // 10 / 4 -> 2
    set(4, 0, 250), set(0, 2, 250);                          // outside whole blocks
    _HX5IMG src{px.data(), 24, 0, 5, 3, 15, 45, 100, 100, 0, 0, 4, 2};
    _HX5IMG reduced{};
    ASSERT_EQ(ResizeImage(&src, &reduced), 0);
    ASSERT_EQ(reduced.nWidth, 2);
    ASSERT_EQ(reduced.nHeight, 1);
    EXPECT_EQ(reduced.pData[0], 2);
    // First channel of the second reduced pixel, the mean of columns 2 and 3. It stays 0 only if
    // the 250 in column 4 is left out.
    EXPECT_EQ(reduced.pData[3], 0);
    std::free(reduced.pData);
}

// The cases walk along each limit of the judgement. Ten dots stop at the count check; the eleventh
// makes a box 5 wide and 3 high, which meets the minimum cluster of 3. Two full rows are 200 dots
// and count as colour even in the margin; with one pixel white again, 199 dots go on to the
// cluster search, which finds nothing because rows 0 and 1 lie in the band.
TEST(HueSense, JudgementOfHandMadePages) {
    // 300 dpi pages of 100 x 100 reduced pixels (50 dpi): the millimetre step
    // is 2, the margin band 8 reduced pixels wide, 2 % of the page 200 dots.
    struct Case {
        const char* name;
        void (*paint)(HandPage&);
        // Expected judgement: 2 for colour, 4 for black and white.
        int code;
    } cases[] = {
        {"white paper", [](HandPage&) {}, 4},
        {"exactly 10 dots", [](HandPage& p) { p.Block(40, 40, 5, 2, kRed); }, 4},
        {"11 dots in a cluster", [](HandPage& p) { p.Block(40, 40, 5, 2, kRed), p.Paint(40, 42, kRed); }, 2},
        {"2 % of the page in the margin band", [](HandPage& p) { p.Block(0, 0, 100, 2, kRed); }, 2},
        {"just under 2 % in the margin band", [](HandPage& p) { p.Block(0, 0, 100, 2, kRed), p.Paint(0, 0, kWhite); }, 4},
        {"50 isolated dots",
         [](HandPage& p) {
             // Every second column and row is used, so no two dots touch and each forms a cluster
             // of 1 x 1. Fifty dots are enough to pass the count check but too few for the 2 %
             // rule.
             for (int i = 0; i < 50; ++i) p.Paint(20 + (i % 10) * 2, 20 + (i / 10) * 2, kRed);
         },
         4},
        {"4 x 4 block in the margin band", [](HandPage& p) { p.Block(2, 40, 4, 4, kRed); }, 4},
        {"4 x 4 block inside the page", [](HandPage& p) { p.Block(50, 50, 4, 4, kRed); }, 2},
        {"3 x 3 block: the minimum cluster", [](HandPage& p) { p.Block(50, 50, 3, 3, kRed), p.Block(70, 70, 1, 2, kRed); }, 2},
        {"12 x 1 line: too thin", [](HandPage& p) { p.Block(30, 50, 12, 1, kRed); }, 4},
        {"saturated but dark (largest 60)", [](HandPage& p) { p.Block(20, 20, 30, 30, Rgb{60, 0, 0}); }, 4},
        {"saturated, largest 61", [](HandPage& p) { p.Block(20, 20, 30, 30, Rgb{61, 0, 0}); }, 2},
        {"spread 29: not a dot", [](HandPage& p) { p.Block(20, 20, 30, 30, Rgb{129, 100, 100}); }, 4},
        {"spread 30: a dot", [](HandPage& p) { p.Block(20, 20, 30, 30, Rgb{130, 100, 100}); }, 2},
    };
    // The 3 x 3 case needs its extra 1 x 2 block only to reach 11 dots; that block is itself too
    // small to count. The last four cases paint 900 reduced pixels, far above 200, so the answer
    // depends only on whether the colour qualifies as a dot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandPage page(100, 100, 300);
        c.paint(page);
        int code = -1;
        EXPECT_EQ(page.Judge(&code), 0);
        EXPECT_EQ(code, c.code);
    }
}

TEST(HueSense, WidePagesHaveTheWideMargin) {
    // 200 reduced pixels at 50 dpi are 100 millimetre steps; 320 are 160: the
    // band grows from 4 to 16 steps (8 to 32 pixels).
    for (auto [width, code] : {std::pair<int, int>{200, 2}, {320, 4}}) {
        HandPage page(width, 320, 300);
        // Columns 20 to 23 lie beyond a band of 8 but within one of 32, while rows 160 to 163
        // clear the vertical band on both pages. The 16 dots pass the count check and stay far
        // below 2 %, so the margin decides.
        page.Block(20, 160, 4, 4, kRed);
        int result = -1;
        EXPECT_EQ(page.Judge(&result), 0);
        EXPECT_EQ(result, code) << width;
    }
}

TEST(HueSense, RowPaddingIsNotPartOfThePage) {
    HandPage page(100, 100, 300, 8);
    // Rows are 1800 bytes of pixels plus 8 of padding. A reader that ignored the padding would
    // drift by 8 bytes a row, and pixels mixing 0x40 with white would look coloured.
    for (uint32_t y = 0; y < page.info.height; ++y)
        std::memset(&page.pixels[y * page.info.bytesPerLine + page.info.width * 3], 0x40, 8);
    int code = -1;
    EXPECT_EQ(page.Judge(&code), 0);
    EXPECT_EQ(code, 4);
}

TEST(HueSense, PagesWithoutReducedPixelsAreBlackAndWhite) {
    // Only the resolution of this page is kept; its size and pixels are replaced below. Five
    // pixels at factor 6 reduce to 5 / 6 = 0, so even a pure red page yields no dots.
    HandPage page(0, 0, 300);
    page.info.width = 5;
    page.info.height = 5;
    page.info.bytesPerLine = 15;
    page.pixels.assign(75, 0);
    for (size_t i = 0; i < page.pixels.size(); i += 3) page.pixels[i] = 255;  // pure red
    // The assign may have moved the vector's storage, so the pointer is taken again.
    page.info.data = page.pixels.data();
    int code = -1;
    EXPECT_EQ(page.Judge(&code), 0);
    EXPECT_EQ(code, 4);
}

TEST(HueSense, RefusedRequestsLeaveColourAndReadNothing) {
    // One byte of pixels for a large page: a read would reach past it.
    uint8_t pixel = 0;
    I3ipImageInfo info{};
    info.bitsPerPixel = 8;
    info.resolution = 300;
    info.width = info.height = info.bytesPerLine = 4000;
    info.data = &pixel;
    // The pixel depth is the only thing wrong with this first request.
    int code = 0;
    EXPECT_EQ(HueSense(&info, &code), 52);
    EXPECT_EQ(code, 2);
    info.bitsPerPixel = 24;
    // Valid depth and data now, so the non-zero code alone causes the refusal.
    code = 1;
    EXPECT_EQ(HueSense(&info, &code), 1);
    EXPECT_EQ(code, 2);
    // The refusal above left 2 in code, which would itself be refused before the data pointer is
    // looked at.
    code = 0;
    info.data = nullptr;
    EXPECT_EQ(HueSense(&info, &code), 51);
    EXPECT_EQ(code, 2);
    // Null arguments are checked first: code still holds 2 here, yet the result is 36 and not 1.
    EXPECT_EQ(HueSense(nullptr, &code), 36);
    EXPECT_EQ(HueSense(&info, nullptr), 36);
}

TEST(HueSenseJudge, OptionsOfTheDepthJudge) {
    HandPage page(100, 100, 300);
    page.Block(20, 20, 30, 30, Rgb{120, 100, 100});  // spread 20
    // The region fields can stay 0 because the judge works from width and height alone.
    _HX5IMG image{page.info.data, 24, 0, int32_t(page.info.width), int32_t(page.info.height),
                  int32_t(page.info.bytesPerLine), int32_t(page.info.dataSize), 300, 300, 0, 0, 0, 0};
    _HX5DOptC options{};
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), 1) << "threshold 30";
    options.sensitivity = 7;
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), 24) << "threshold 10";
    // Sensitivity 7 stays set, so the change from 24 to 1 comes from the mode alone.
    options.mode = 16;
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), 1) << "dot search off";
    options.mode = 0;
    // Row 8 + 7 = 15 would be one past the end of the table.
    options.sensitivity = 8;
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), kHx5BadArgument);
    options.sensitivity = 0;
    EXPECT_EQ(Hx5GetBestDepthEx2(nullptr, options, nullptr, _HX5DOptG{}), 1);
    image.nBitsPerPixel = 8;
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), kHx5Unsupported);
    options.flags = 1;  // a description asked for: failures become out of memory
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), kHx5OutOfMemory);
    // -8 + 7 = -1 cancels the request although the flag is still set, so the real failure code
    // comes through.
    options.backgroundSensitivity = -8;
    EXPECT_EQ(Hx5GetBestDepthEx2(&image, options, nullptr, _HX5DOptG{}), kHx5Unsupported);
}

TEST(HueSenseJudge, DescriptorOfTheReducedImage) {
    // At 600 dpi the factor is 12, so the source is 360 x 240 pixels.
    HandPage page(30, 20, 600);
    _HX5IMG image{page.info.data, 24, 0, int32_t(page.info.width), int32_t(page.info.height),
                  int32_t(page.info.bytesPerLine), int32_t(page.info.dataSize), 600, 600, 0, 0, 0, 0};
    _HX5IMG descriptor{};
    int depth = 0;
    // The fourth argument, 0, is the smallest value that asks for the description.
    ASSERT_EQ(JudgeMonoOrColor(&image, 3, 30, 0, 0, false, &descriptor, &depth), 0);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(descriptor.pData, nullptr);
    EXPECT_EQ(descriptor.nBitsPerPixel, 8u);
    EXPECT_EQ(descriptor.nWidth, 30);
    EXPECT_EQ(descriptor.nHeight, 20);
    EXPECT_EQ(descriptor.nBytesPerLine, 30);
    // 30 x 20 at one byte per pixel, not the three bytes of the reduced image.
    EXPECT_EQ(descriptor.nImageSize, 600);
    EXPECT_EQ(descriptor.nXResolution, 50);
    EXPECT_EQ(descriptor.nRoiRight, 29);
    EXPECT_EQ(descriptor.nRoiBottom, 19);
}

TEST(HueSenseCodes, DepthJudgeCodesBecomeUnitResults) {
    EXPECT_EQ(ConvertRcToI3ipEC(kHx5Unsupported), 52);
    EXPECT_EQ(ConvertRcToI3ipEC(kHx5OutOfMemory), 34);
    EXPECT_EQ(ConvertRcToI3ipEC(kHx5BadArgument), 36);
    EXPECT_EQ(ConvertRcToI3ipEC(-5), 0);
}

TEST(HueSenseCodes, LowResolutionKeepsAMillimetreStepOfOnePixel) {
    // 20 dpi: no division by zero; the band is 4 pixels.
    HandPage page(40, 40, 20);
    // The factor is 1 at this resolution. Columns 1 to 3 are in the band and only column 4 is
    // beyond it, too narrow for a cluster of 3.
    page.Block(1, 20, 4, 4, kRed);
    int code = -1;
    EXPECT_EQ(page.Judge(&code), 0);
    EXPECT_EQ(code, 4);
    HandPage inner(40, 40, 20);
    // Columns and rows 18 to 21 are clear of the band on all sides, so the same block now counts.
    inner.Block(18, 18, 4, 4, kRed);
    EXPECT_EQ(inner.Judge(&code), 0);
    EXPECT_EQ(code, 2);
}

TEST(HueSenseCodes, NoInnerAreaIsBlackAndWhite) {
    // 16 x 100 reduced pixels at 50 dpi: the band of 8 on each side leaves no column.
    HandPage page(16, 100, 300);
    // 16 dots lie between the lower limit of 11 and the 2 % limit of 1600 / 50 = 32, so the
    // judgement gets as far as the inner area and finds its width to be 0.
    page.Block(6, 40, 4, 4, kRed);
    int code = -1;
    EXPECT_EQ(page.Judge(&code), 0);
    EXPECT_EQ(code, 4);
}

}  // namespace
