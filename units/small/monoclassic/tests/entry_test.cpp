/*
 * Runs MonoClassic from a colour page to its result: one dropout channel as grey in mode 1, or a
 * 1-bit image in mode 0. Request builds the dropout record with the binarization record it points
 * to, and Owned frees what the call allocates. The cases check row sizes, refusals and which of
 * them leave pixels behind, then the quality of a generated text page. ParameterRowIndex and the
 * table rows behind the threshold curve are checked on their own first.
 */
#include "mono_classic.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kezt_image.h"
#include "sqvr_parameters.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

using namespace monoclassic;

// The dropout record points into the same object, so a Request must outlive the call, and a copy
// would still point at the binarization of the original. The defaults are method 3, the threshold
// curve, and dropout kind 1.
struct Request {
    explicit Request(uint32_t mode, uint32_t method = 3, uint16_t kind = 1) {
        binarization.dwControl = method;
        binarization.nThreshold = 128;
        dropout.cbSize = 36;
        dropout.wKind = kind;
        dropout.nOutputMode = mode;
        dropout.pBinarization = reinterpret_cast<KEZT_S_BINARIZATIONEX*>(&binarization);
    }
    KEZT_S_KVOR_BINARIZATION binarization{};
    KEZT_S_DROPOUTCOLOREX dropout{};
};

TEST(ParameterChoice, LevelBandAndGroup) {
    EXPECT_EQ(ParameterGroup(), 5);
    // With group 5 the index is level + 30 + band: 30 for level 0 at 300 dpi, 33 at 400 dpi where
    // the band adds 3, and 32 for level 2.
    EXPECT_EQ(ParameterRowIndex(0, 300), 30);
    EXPECT_EQ(ParameterRowIndex(0, 400), 33);
    EXPECT_EQ(ParameterRowIndex(7, 300), 32) << "level 7 acts as 2";
    EXPECT_EQ(ParameterRowIndex(-1, 300), 30) << "level -1 acts as 0";
    // For level 0 the two resolution bands hold the same values, so the resolution changes the
    // index but not the result.
    EXPECT_EQ(std::memcmp(&SQVR_param_pattern[30], &SQVR_param_pattern[33], sizeof(SqvrParamRow)), 0);
    EXPECT_EQ(SQVR_param_pattern[32].contrastLimit, 8);
    // Row 25 is level 1 of group 4, 1 + 6 * 4. Comparison 0 selects the offset rule instead of the
    // plain comparison of pixel and threshold.
    EXPECT_EQ(SQVR_param_pattern[25].comparison, 0);
    EXPECT_EQ(SQVR_param_pattern[25].carry[0], 0);
}

TEST(MonoClassicEntry, OutcomesOfTheEntry) {
    {
        SCOPED_TRACE("mode 1, green: grey rows of exactly the width");
        KeztImage page(7, 3, 24, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) page.SetRgb(x, y, 10, 150, 90);
        Request r(1, 3, 3);
        Owned o;
        ASSERT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, nullptr), 0);
        EXPECT_EQ(o.out.nDepth, 8u);
        EXPECT_EQ(o.out.nWidth, 7);
        EXPECT_EQ(o.out.nHeight, 3);
        EXPECT_EQ(o.out.nBytesPerLine, 7);
        // Byte 20 is the last pixel, 7 * 3 - 1, which holds only if the grey rows have no padding.
        // Its value is the middle channel of (10, 150, 90).
        EXPECT_EQ(o.out.pImageData[20], 150);
    }
    // Rows take (width + 7) / 8 bytes, 1 for width 2 and 2 for width 9, and are not rounded up to
    // four bytes.
    for (auto [width, bytes] : {std::pair<int, int>{2, 1}, {9, 2}}) {
        SCOPED_TRACE("mode 0, width " + std::to_string(width));
        KeztImage page(width, 4, 24, 230);
        Request r(0);
        Owned o;
        ASSERT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, nullptr), 0);
        EXPECT_EQ(o.out.nBytesPerLine, bytes);
        EXPECT_EQ(o.out.nImageSize, 4 * bytes);
        EXPECT_EQ(o.out.nDepth, 1u);
        EXPECT_EQ(o.out.pImageData[0] >> 7, 1) << "light paper is a set bit";
    }
    KeztImage page(8, 2, 24, 230);
    {
        SCOPED_TRACE("refused before any conversion");
        Request r(0);
        Owned o;
        page.info.reserved[0] = 1;
        EXPECT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, nullptr), -2);
        EXPECT_EQ(Pixels(o.out), nullptr);
        // Cleared again so that each refusal below has a single cause.
        page.info.reserved[0] = 0;
        Request two(2);
        EXPECT_EQ(MonoClassic(&page.info, &two.dropout, &o.out, nullptr), -2);
        // The last argument must be null; a pointer to a zero is refused too.
        int reserved = 0;
        EXPECT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, &reserved), -2);
        r.dropout.pBinarization = nullptr;
        EXPECT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, nullptr), -2);
        EXPECT_EQ(Pixels(o.out), nullptr);
        Request grey(1);
        EXPECT_EQ(MonoClassic(&page.info, &grey.dropout, nullptr, nullptr), -2) << "no output record";
    }
    // These methods fail only in the binarization step, after its output was allocated, so the
    // caller has pixels to free despite the -2.
    for (uint32_t method : {1u, 4u}) {
        SCOPED_TRACE("method " + std::to_string(method));
        Request r(0, method);
        Owned o;
        EXPECT_EQ(MonoClassic(&page.info, &r.dropout, &o.out, nullptr), -2);
        EXPECT_NE(Pixels(o.out), nullptr) << "left in the record for the caller (freed here)";
    }
}

TEST(MonoClassicEntry, TextPageBecomesBlackTextOnWhitePaper) {
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.width_mm = 100;
    spec.height_mm = 60;
    spec.text_lines = 5;
    spec.background_color = {255, 255, 255};  // the text's truth is the only ink
    const testkit::Page page = testkit::GeneratePage(spec);
    std::vector<uint8_t> bytes = testkit::PageBytes(page);
    KEZT_S_IMAGEINFO in{};
    in.cbSize = 56;
    in.pImageData = bytes.data();
    in.nPixelType = 2;
    in.nDepth = 24;
    in.nColorSeq = 1;
    in.nWidth = page.image.cols;
    in.nHeight = page.image.rows;
    in.nBytesPerLine = page.image.cols * 3;
    in.nImageSize = in.nBytesPerLine * in.nHeight;
    in.nXResolution = in.nYResolution = 300;
    Request r(0, 3);
    Owned o;
    ASSERT_EQ(MonoClassic(&in, &r.dropout, &o.out, nullptr), 0);

    // Ink: the generator's text is (30, 30, 30) at its core; paper: white
    // pixels with no ink within 2 pixels.
    long ink = 0, inkBlack = 0, paper = 0, paperWhite = 0;
    // The margin of two pixels keeps the 5 x 5 neighbourhood below inside the page.
    for (int y = 2; y < in.nHeight - 2; ++y)
        for (int x = 2; x < in.nWidth - 2; ++x) {
            const uint8_t* px = &bytes[size_t(y) * in.nBytesPerLine + 3 * x];
            // One channel is enough because text and paper are both grey. Softer edge pixels,
            // above 40 but below 255, count neither as ink nor as paper: the neighbourhood test
            // includes the pixel itself.
            if (px[0] <= 40) {
                ++ink;
                inkBlack += Bit(o.out, x, y) == 0;
                continue;
            }
            bool clear = true;
            for (int dy = -2; dy <= 2 && clear; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (bytes[size_t(y + dy) * in.nBytesPerLine + 3 * (x + dx)] != 255) clear = false;
            if (!clear) continue;
            ++paper;
            paperWhite += Bit(o.out, x, y) == 1;
        }
    // Without these minimums an almost empty page could pass, and the ratios below could divide by
    // zero.
    ASSERT_GT(ink, 1000);
    ASSERT_GT(paper, 100000);
    std::printf("ink %ld (%.4f black), paper %ld (%.4f white)\n", ink, double(inkBlack) / ink, paper,
                double(paperWhite) / paper);
    // One ink pixel in a hundred may be lost, but no clear paper pixel may turn black.
    EXPECT_GE(double(inkBlack) / ink, 0.99);
    EXPECT_EQ(paperWhite, paper);
}

}  // namespace
