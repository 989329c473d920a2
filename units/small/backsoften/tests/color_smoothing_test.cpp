/*
 * Runs the smoothing end to end on painted pages and compares the output pixel by pixel. The plain
 * mode goes through BGSmoothing, whose new buffer is held in Output; the separation mode goes
 * through CheckedColorSmoothing with a prefilled buffer, so that pixels it leaves alone can be
 * recognised. The curve and the flags are also tested directly. The last test sets the result
 * against ReferenceSmoothing, a direct pass built from the pixel tests.
 */
#include "color_smoothing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pixel_tests.h"
#include "rgb_image.h"

namespace {

using namespace backsoften;

// The entry's output, released when the test ends.
struct Output {
    // Uses the C allocator, so the entry's buffer has to come from it too. The null pointer of
    // outcomes without a buffer is accepted by free.
    ~Output() { std::free(info.data); }
    I3ipImageInfo info{};
};

bool PixelIs(const I3ipImageInfo& img, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = img.data + size_t(y) * img.bytesPerLine + 3 * size_t(x);
    return p[0] == r && p[1] == g && p[2] == b;
}

TEST(BGSmoothing, UniformPageIsCopiedOrWhitened) {
    // Mode 2 shows that a non-zero mode does not whiten by itself. The cluster colour equals the
    // page colour here, so modes 0 and 2 look like a copy.
    struct Case {
        int mode;
        uint8_t expected[3];
    } cases[] = {{0, {200, 180, 160}}, {1, {255, 255, 255}}, {2, {200, 180, 160}}};
    RgbImage page(600, 600, 300, 200, 180, 160);
    const std::vector<uint8_t> before = page.bytes;
    for (const Case& c : cases) {
        Output out;
        ASSERT_EQ(BGSmoothing(&page.info, c.mode, 0, &out.info), 0) << c.mode;
        ASSERT_NE(out.info.data, nullptr);
        EXPECT_NE(out.info.data, page.info.data) << "a new buffer";
        EXPECT_EQ(out.info.width, 600u);
        EXPECT_EQ(out.info.dataSize, page.info.dataSize);
        size_t wrong = 0;
        for (uint32_t y = 0; y < 600; ++y)
            for (uint32_t x = 0; x < 600; ++x)
                wrong += !PixelIs(out.info, x, y, c.expected[0], c.expected[1], c.expected[2]);
        EXPECT_EQ(wrong, 0u) << "mode " << c.mode;
        EXPECT_EQ(page.bytes, before) << "the input is not changed";
    }
}

TEST(BGSmoothing, DarkPixelAndItsNeighboursKeepTheirValues) {
    RgbImage page(600, 600, 300, 200, 180, 160);
    // Sampled columns are multiples of 8 and sampled rows 599, 591 and so on, so this pixel misses
    // the grid and the cluster stays exactly at the page colour.
    page.Set(301, 300, 20, 20, 20);  // not a sampled row or column
    Output out;
    ASSERT_EQ(BGSmoothing(&page.info, 1, 0, &out.info), 0);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 600; ++x) {
            // The dark pixel lies outside the box, and its eight neighbours fail
            // CheckNeighborColor because of it, which leaves 3 x 3 pixels unchanged.
            const bool near = x >= 300 && x <= 302 && y >= 299 && y <= 301;
            const uint8_t* in = page.At(x, y);
            wrong += near ? !PixelIs(out.info, x, y, in[0], in[1], in[2]) : !PixelIs(out.info, x, y, 255, 255, 255);
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(PixelIs(out.info, 301, 300, 20, 20, 20));
}

TEST(BGSmoothing, OutcomesOfTheEntry) {
    {
        SCOPED_TRACE("too small a sample: success without a buffer");
        RgbImage page(2, 2, 300, 200, 180, 160);
        Output out;
        // CheckedColorSmoothing reports 3 for such a page; the entry turns that into 0, and the
        // null data pointer is the sign that nothing was smoothed.
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, &out.info), 0);
        EXPECT_EQ(out.info.data, nullptr);
        EXPECT_EQ(out.info.width, 2u) << "the input's header";
    }
    {
        SCOPED_TRACE("8-bit input: the allocated buffer is released");
        RgbImage page(600, 600, 300, 200, 180, 160);
        page.info.bitsPerPixel = 8;
        Output out;
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, &out.info), 36);
        EXPECT_EQ(out.info.data, nullptr);
        EXPECT_EQ(out.info.bitsPerPixel, 8);
    }
    {
        SCOPED_TRACE("null pixels");
        RgbImage page(4, 4, 300, 1, 2, 3);
        page.info.data = nullptr;
        Output out;
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, &out.info), 36);
        EXPECT_EQ(out.info.data, nullptr);
    }
    {
        SCOPED_TRACE("rows that do not hold the page");
        RgbImage page(600, 600, 300, 200, 180, 160);
        // One byte less than 600 x 1800 fails the size check while the row length is still right.
        page.info.dataSize -= 1;
        Output out;
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, &out.info), 36);
        page.info.dataSize += 1;
        // With the full size back, 600 rows of 1799 bytes would fit, so the row check alone
        // rejects the page.
        page.info.bytesPerLine = 3 * 600 - 1;
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, &out.info), 36);
        EXPECT_EQ(out.info.data, nullptr);
    }
    {
        SCOPED_TRACE("null records");
        RgbImage page(4, 4, 300, 1, 2, 3);
        Output out;
        // 77 marks the record, to show that a null input leaves even the header alone.
        out.info.width = 77;
        EXPECT_EQ(BGSmoothing(nullptr, 0, 0, &out.info), 36);
        EXPECT_EQ(BGSmoothing(&page.info, 0, 0, nullptr), 36);
        EXPECT_EQ(out.info.width, 77u) << "nothing written";
    }
}

TEST(BGSmoothing, PaddedRowsAreProcessedAsTheirPixels) {
    RgbImage page(600, 600, 300, 200, 180, 160, 5, 0x99);
    Output out;
    ASSERT_EQ(BGSmoothing(&page.info, 1, 0, &out.info), 0);
    size_t wrong = 0, padding = 0;
    for (uint32_t y = 0; y < 600; ++y) {
        for (uint32_t x = 0; x < 600; ++x) wrong += !PixelIs(out.info, x, y, 255, 255, 255);
        // 1800 is 3 x 600, the offset of the first padding byte. The input holds 0x99 there, so a
        // copy of whole rows would show.
        for (uint32_t i = 0; i < 5; ++i) padding += out.info.data[y * page.info.bytesPerLine + 1800 + i] != 0;
    }
    EXPECT_EQ(wrong, 0u) << "neighbours read from the true rows";
    EXPECT_EQ(padding, 0u) << "padding bytes stay zero";
}

TEST(SeparationCurve, LimitsAtTheKnownLuminances) {
    const SeparationCurve c = MakeSeparationCurve(250, 30, 0);
    EXPECT_EQ(c.Ytop, 230);
    EXPECT_EQ(c.S0, 31);
    EXPECT_EQ(c.S128, 95);
    EXPECT_EQ(c.Stop, 5);
    // The values fit two straight lines: from 31 at 0 to 95 at 128, then down to 5 at 230. At 64
    // that gives 63, at 200 it gives 95 - 90 x 72 / 102 = 31.47, cut to 31. Above Ytop the limit
    // is 0, and no spread is below that.
    for (auto [j, limit] : {std::pair{0, 31}, {64, 63}, {128, 95}, {200, 31}, {230, 5}, {231, 0}, {255, 0}})
        EXPECT_EQ(c.limit[j], limit) << j;
    for (int sensitivity : {50, 80}) {
        const SeparationCurve high = MakeSeparationCurve(250, 30, sensitivity);
        EXPECT_EQ(high.Ytop, 255) << sensitivity;
        EXPECT_EQ(high.S0, 37);
        EXPECT_EQ(high.S128, 120);
        EXPECT_EQ(high.Stop, 0);
    }
    const SeparationCurve dark = MakeSeparationCurve(20, 100, 0);  // Y0 60 -> Ytop 60
    EXPECT_EQ(dark.Ytop, 60);
    EXPECT_EQ(dark.Stop, 12);
    EXPECT_EQ(dark.S0, 38);    // (0.15) * 255
    EXPECT_EQ(dark.S128, 102);  // (0.4) * 255
    EXPECT_EQ(dark.limit[61], 0);
    EXPECT_EQ(MakeSeparationCurve(0, 100, -80).Ytop, 48) << "Binsens below -50 acts as -50";
}

// Runs the separation mode into an output prefilled with 0x55.
std::vector<uint8_t> Separate(RgbImage& page, int* result) {
    // 0x55 is 85, a value absent from the pages passed in here, so an untouched pixel can be told
    // from a copied one.
    std::vector<uint8_t> target(page.bytes.size(), 0x55);
    I3ipImageInfo out = page.info;
    out.data = target.data();
    *result = CheckedColorSmoothing(&page.info, 0, false, true, 0, &out);
    return target;
}

TEST(SeparationMode, NarrowImagesAreCopiedWhole) {
    // In four columns each pixel is within two of a side border: 0 and 1 on the left, 2 and 3 on
    // the right.
    RgbImage page(4, 400, 300, 200, 40, 40);  // saturated: no flag anywhere
    int result = -1;
    const std::vector<uint8_t> out = Separate(page, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out, page.bytes);
}

TEST(SeparationMode, OnlyPixelsNearGreyOnesAreCopied) {
    // Saturated red paper with one grey pixel: its 5 x 5 window and the border
    // band are copied, the rest keeps the output buffer.
    RgbImage page(300, 300, 300, 200, 40, 40);
    // The pixel is off the sampling grid, so the red paper stays the one cluster and the flag
    // comes from the spread test, with spread 0 against the curve.
    page.Set(150, 150, 80, 80, 80);  // dark enough to lie under the curve
    int result = -1;
    const std::vector<uint8_t> out = Separate(page, &result);
    ASSERT_EQ(result, 0);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 300; ++x) {
            const size_t at = size_t(y) * page.info.bytesPerLine + 3 * x;
            // A border band two pixels wide, plus the window of the flagged pixel: 150 - 2 = 148
            // to 150 + 2 = 152.
            const bool copied = x < 2 || y < 2 || x >= 298 || y >= 298 ||
                                (x >= 148 && x <= 152 && y >= 148 && y <= 152);
            const bool isCopy = std::memcmp(&out[at], &page.bytes[at], 3) == 0;
            const bool kept = out[at] == 0x55 && out[at + 1] == 0x55 && out[at + 2] == 0x55;
            wrong += copied ? !isCopy : !kept;
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(SeparationMode, FlagsComeFromClustersOnlyWhenThereAreTwo) {
    RgbImage page(3, 1, 300, 128, 128, 128);  // grey: spread 0, flagged by the spread test
    page.Set(1, 0, 200, 40, 40);              // saturated: not flagged by the spread test
    const SeparationCurve curve = MakeSeparationCurve(250, 30, 0);
    // The last member is FLG. Grey carries 0 and red 1, the reverse of what the spread test says,
    // so the two sources cannot be confused.
    _CLUSTERINFORGB grey{{120, 130, 128}, {120, 130, 128}, {120, 130, 128}, 1, 128, 0, 120, 0, 0};
    _CLUSTERINFORGB red{{190, 210, 200}, {30, 50, 40}, {30, 50, 40}, 1, 90, 160, 80, 160, 1};
    auto flags = [&](const ColourClusters& clusters) {
        // (3 + 4) x (1 + 4) bytes; behind the border of two the three pixels start at 2 * 7 + 2.
        std::vector<uint8_t> mask(7 * 5, 0);
        MarkSeparationFlags(page.info, clusters, curve, mask.data());
        return std::vector<int>{mask[2 * 7 + 2], mask[2 * 7 + 3], mask[2 * 7 + 4]};
    };
    EXPECT_EQ(flags({grey}), (std::vector<int>{1, 0, 1})) << "one cluster: the spread test";
    EXPECT_EQ(flags({grey, red}), (std::vector<int>{0, 1, 0})) << "two: the FLG of the holding cluster";
}

TEST(SeparationMode, ChecksOfTheCheckedEntry) {
    RgbImage page(2, 2, 300, 1, 2, 3);
    I3ipImageInfo out = page.info;
    EXPECT_EQ(CheckedColorSmoothing(nullptr, 0, false, true, 0, &out), 1);
    EXPECT_EQ(CheckedColorSmoothing(&page.info, 0, false, true, 0, nullptr), 1);
    out.data = nullptr;
    EXPECT_EQ(CheckedColorSmoothing(&page.info, 0, false, true, 0, &out), 1);
    // Puts a non-null pointer back, so the depth alone causes the next result. It aliases the
    // input, which these calls allow by returning before they write pixels.
    out.data = page.info.data;
    page.info.bitsPerPixel = 8;
    EXPECT_EQ(CheckedColorSmoothing(&page.info, 0, false, true, 0, &out), 1);
    page.info.bitsPerPixel = 24;
    EXPECT_EQ(CheckedColorSmoothing(&page.info, 0, false, true, 0, &out), 3) << "one sample, no cluster";
}

}  // namespace

namespace {

// The smoothing pass as the pixel tests spell it: per pixel, the first
// cluster in list order whose box holds it, whose box holds its neighbours
// and whose channel order it keeps.
std::vector<uint8_t> ReferenceSmoothing(const I3ipImageInfo& in, const ColourClusters& clusters, int main, bool mode) {
    // Zero bytes in the padding match the entry's zero-filled buffer, which allows one memcmp over
    // the whole data.
    std::vector<uint8_t> out(in.dataSize, 0);
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint8_t* p = in.data + size_t(y) * in.bytesPerLine + 3 * x;
            uint8_t* o = out.data() + size_t(y) * in.bytesPerLine + 3 * x;
            std::memcpy(o, p, 3);
            for (size_t k = 0; k < clusters.size(); ++k) {
                const _CLUSTERINFORGB& c = clusters[k];
                if (!InBox(p, c) || !CheckNeighborColor(p, int(x), int(y), int(in.width), int(in.height),
                                                        int(in.bytesPerLine), c) || !IsSimilarColor(p, c))
                    continue;
                const bool white = mode && int(k) == main;
                o[0] = white ? 255 : uint8_t(c.r.rpr);
                o[1] = white ? 255 : uint8_t(c.g.rpr);
                o[2] = white ? 255 : uint8_t(c.b.rpr);
                break;
            }
        }
    return out;
}

TEST(BGSmoothing, ManyClustersSmoothAsThePixelTestsSay) {
    // 80 flat patches of 40 x 40 pixels (4 blues x 5 greens x 4 reds) with a
    // little deterministic noise: more clusters than one 64-bit set holds.
    RgbImage page(400, 320, 300, 0, 0, 0, 2);
    uint32_t seed = 12345;
    for (int i = 0; i < 80; ++i) {
        const int blue = 40 + 60 * (i % 4), green = 30 + 50 * (i / 4 % 5), red = 50 + 60 * (i / 20);
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Noise from -2 to 2. The patch values run from 30 to 230, so the sums stay inside
                // a byte.
                const int n = int(seed >> 16) % 5 - 2;
                page.Set(40 * (i % 10) + x, 40 * (i / 10) + y, uint8_t(red + n), uint8_t(green - n), uint8_t(blue + n));
            }
    }
    ColourClusters clusters;
    int main = -1;
    // Uses the same level as the entry's calls below, so that the reference works on the clusters
    // the smoothing finds itself.
    ASSERT_EQ(ColorAnalysis(&page.info, 0, false, clusters, &main), 0);
    ASSERT_GT(clusters.size(), 64u);
    for (int mode : {0, 1}) {
        Output out;
        ASSERT_EQ(BGSmoothing(&page.info, mode, 0, &out.info), 0);
        const std::vector<uint8_t> want = ReferenceSmoothing(page.info, clusters, main, mode == 1);
        size_t changed = 0;
        for (uint32_t y = 0; y < 320; ++y)
            for (uint32_t x = 0; x < 400; ++x)
                changed += std::memcmp(page.At(x, y), &want[size_t(y) * page.info.bytesPerLine + 3 * x], 3) != 0;
        // Guards against an empty comparison: without smoothing the reference would equal the
        // page. More than 72000 of the 128000 pixels must differ.
        EXPECT_GT(changed, 80u * 30 * 30) << "most patch interiors are smoothed";
        EXPECT_EQ(std::memcmp(out.info.data, want.data(), want.size()), 0) << "mode " << mode;
    }
}

}  // namespace
