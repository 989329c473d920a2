// The copy mark: placement by resolution, orientation, corner mode, offsets
// and margins; the merge; and the generated templates.
#include "bin_params.h"
#include "copy_mark.h"
#include "copy_mark_templates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace binarization;

// Checks where the copy mark lands, how it is merged into a page and whether its stored bitmaps
// agree. The placement tests fill a zeroed word array through Area, and GetCopyMarkArea reads its
// settings from that array and writes size, template and corners back into it. The merge tests
// start from a parameter array instead and compare whole pages, once as bytes and once packed. The
// last test takes the upright template as the reference for the turned, packed and resized ones.
std::vector<int> Area(int dpi) {
    std::vector<int> area(kCopyMarkAreaWords, 0);
    area[kMarkDpi] = dpi;
    return area;
}

TEST(CopyMark, SizeFollowsTheResolution) {
    struct Case {
        // The steps lie just above 150 and 300 dpi, so both sides of each are tried. Height and
        // width double from one scale to the next: 38 x 80, 76 x 160, 152 x 320.
        int dpi, height, width, scale;
    } cases[] = {{150, 38, 80, 0}, {151, 76, 160, 1}, {300, 76, 160, 1}, {301, 152, 320, 2}};
    for (const Case& c : cases) {
        std::vector<int> area = Area(c.dpi);
        ASSERT_EQ(GetCopyMarkArea(area.data(), 2000, 2000, 1, 0), 0) << c.dpi;
        EXPECT_EQ(area[kMarkHeight], c.height) << c.dpi;
        EXPECT_EQ(area[kMarkWidth], c.width) << c.dpi;
        EXPECT_EQ(area[kMarkScale], c.scale) << c.dpi;
    }
    std::vector<int> narrow = Area(200);
    // The page is exactly as wide as the 160 pixel mark, which leaves nothing for the offset, so
    // placement fails.
    EXPECT_EQ(GetCopyMarkArea(narrow.data(), 1000, 160, 1, 0), -1);
    std::vector<int> none = Area(200);
    EXPECT_EQ(GetCopyMarkArea(none.data(), 1000, 1000, 1, kCopyMarkNone), -1);
    std::vector<int> turned = Area(200);
    ASSERT_EQ(GetCopyMarkArea(turned.data(), 1000, 1000, 2, 0), 0);
    // A quarter turn swaps the sides, 76 x 160 becoming 160 x 76.
    EXPECT_EQ(turned[kMarkHeight], 160);
    EXPECT_EQ(turned[kMarkWidth], 76);
    EXPECT_EQ(turned[kMarkTemplate], 3);
}

TEST(CopyMark, CornerTable) {
    // A 1000 x 800 page at 200 dpi: offsets of 5 mm are 39 pixels.
    const int h = 1000, w = 800, off = 39;
    enum { TL, TR, BL, BR };
    struct Case {
        int orientation, templateIndex;
        // Modes 0 to 3 walk clockwise round the page from a start corner set by the orientation,
        // and mode 4 repeats mode 0. Orientation 0 behaves as 4.
        int corners[5];  // modes 0 ... 4
    } cases[] = {
        {1, 0, {BR, BL, TL, TR, BR}},
        {2, 3, {TR, BR, BL, TL, TR}},
        {3, 2, {TL, TR, BR, BL, TL}},
        {4, 1, {BL, TL, TR, BR, BL}},
        {0, 1, {BL, TL, TR, BR, BL}},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 5; ++mode) {
            SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " mode " << mode);
            std::vector<int> area = Area(200);
            ASSERT_EQ(GetCopyMarkArea(area.data(), h, w, c.orientation, mode), 0);
            EXPECT_EQ(area[kMarkTemplate], c.templateIndex);
            const int mh = area[kMarkHeight], mw = area[kMarkWidth];
            const int corner = c.corners[mode];
            // Orientation 1 in mode 0 is bottom right: left is 800 - 39 - 160 = 601 and top is
            // 1000 - 39 - 76 = 885.
            const int left = (corner == TL || corner == BL) ? off : w - off - mw;
            const int top = (corner == TL || corner == TR) ? off : h - off - mh;
            // Four x, y pairs in the order top left, top right, bottom left, bottom right. The
            // ends are inclusive, hence the - 1: the case above ends at 760, 960.
            const std::vector<int> expected = {left,          top, left + mw - 1, top,
                                               left,          top + mh - 1,  left + mw - 1, top + mh - 1};
            EXPECT_EQ(std::vector<int>(area.begin() + kMarkTopLeftX, area.begin() + kMarkTopLeftX + 8), expected);
        }
    }
}

TEST(CopyMark, MarginsPushTheMarkInside) {
    // 200 dpi, a bottom margin of 20 mm (2000 hundredths: 157 pixels) lifts a
    // mark placed 39 pixels above the bottom edge.
    std::vector<int> area = Area(200);
    area[kMarkMarginSwitch] = 1;
    area[kMarkMarginBottom] = 2000;
    ASSERT_EQ(GetCopyMarkArea(area.data(), 1000, 800, 1, 0), 0);
    // The call replaces the margin's hundredths of a millimetre with pixels, so an array that has
    // been used cannot be passed again as fresh input. 2000 * 200 / 254 is 1574, and (1574 + 5) /
    // 10 is 157.
    EXPECT_EQ(area[kMarkMarginBottom], (2000 * 200 / 254 + 5) / 10);
    // The last word is the mark's bottom row: 1000 - 1 - 157 = 842, where the offset alone would
    // give 960.
    EXPECT_EQ(area[kMarkTopLeftX + 7], 1000 - 1 - area[kMarkMarginBottom]);
    // Margins that leave no room: -1.
    std::vector<int> tight = Area(200);
    tight[kMarkMarginSwitch] = 1;
    // Each 60 mm margin is 472 pixels, which leaves 1000 - 944 = 56 rows for a mark 76 high.
    tight[kMarkMarginTop] = 6000;
    tight[kMarkMarginBottom] = 6000;
    EXPECT_EQ(GetCopyMarkArea(tight.data(), 1000, 800, 1, 0), -1);
    // A far negative margin switches them off.
    std::vector<int> off = Area(200);
    off[kMarkMarginSwitch] = 1;
    off[kMarkMarginLeft] = -20;
    ASSERT_EQ(GetCopyMarkArea(off.data(), 1000, 800, 1, 0), 0);
    EXPECT_EQ(off[kMarkMarginSwitch], 0);
}

TEST(CopyMark, MergingTwiceRestoresThePage) {
    const int h = 600, w = 500;
    std::vector<unsigned char> page(h * w);
    // Runs of 7 zeros and 14 ones put both pixel values under the mark, so the merge has to be
    // reversible on either.
    for (int i = 0; i < h * w; ++i) page[i] = (i / 7) % 3 ? 1 : 0;
    // One resolution for each of the three mark sizes.
    for (int dpi : {150, 200, 400}) {
        int params[kParamCount] = {};
        params[kParamResolution] = dpi;
        params[kParamOrientation] = 1;
        std::vector<unsigned char> merged(page);
        ASSERT_EQ(MergeCopyMark(merged.data(), h, w, params), 0) << dpi;
        EXPECT_FALSE(merged == page) << dpi;
        ASSERT_EQ(MergeCopyMark(merged.data(), h, w, params), 0);
        EXPECT_TRUE(merged == page) << dpi;
    }
    int none[kParamCount] = {};
    none[kParamResolution] = 200;
    none[kParamCopyMarkCorner] = kCopyMarkNone;
    std::vector<unsigned char> kept(page);
    // Without a mark the merge reports -1 and must leave the page as it was.
    EXPECT_EQ(MergeCopyMark(kept.data(), h, w, none), -1);
    EXPECT_TRUE(kept == page);
}

TEST(CopyMark, PackedMergeMatchesTheByteMerge) {
    const int h = 400, w = 330, bpl = (w + 7) / 8;
    int params[kParamCount] = {};
    params[kParamResolution] = 200;
    params[kParamOrientation] = 1;
    params[kParamCopyMarkOffsetX] = 37;  // a left edge inside a byte
    std::vector<unsigned char> bytes(h * w, 1);
    ASSERT_EQ(MergeCopyMark(bytes.data(), h, w, params), 0);
    std::vector<unsigned char> packed(h * bpl, 0xFF);
    ASSERT_EQ(MergeCopyMarkPost(packed.data(), h, w, bpl, params), 0);
    // Only the 330 real columns are compared; the 6 padding bits at the end of each 42 byte row
    // are not.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ((packed[y * bpl + x / 8] >> (7 - x % 8)) & 1, bytes[y * w + x]) << x << "," << y;
}

TEST(CopyMark, GeneratedTemplatesAgree) {
    const int H = kCopyMarkHeight, W = kCopyMarkWidth;
    auto upright = [&](int r, int c) { return cIMG_COPY[r * W + c]; };
    // The four byte templates lie one after another, kCopyMarkPixels apart. The stride is H for
    // the two quarter turns, whose rows are only as long as the upright mark is high, and W for
    // the half turn.
    auto turn = [&](int index, int r, int c, int stride) { return cIMG_COPY[index * kCopyMarkPixels + r * stride + c]; };
    int marked = 0;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const int v = upright(r, c);
            marked += v;
            ASSERT_TRUE(v == 0 || v == 1);
            // Clockwise, row r becomes column H - 1 - r: the upright top left dot (0, 0) moves to
            // the top right, (0, 75).
            ASSERT_EQ(turn(1, c, H - 1 - r, H), v) << "clockwise " << r << "," << c;
            ASSERT_EQ(turn(2, H - 1 - r, W - 1 - c, W), v) << "half turn " << r << "," << c;
            ASSERT_EQ(turn(3, W - 1 - c, r, H), v) << "counter-clockwise " << r << "," << c;
            ASSERT_EQ((ucIMG_COPY_1X[r * 20 + c / 8] >> (7 - c % 8)) & 1, v) << r << "," << c;
            // In the double size each dot becomes a block of 2 x 2 equal bits.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int rr = 2 * r + dy, cc = 2 * c + dx;
                    ASSERT_EQ((ucIMG_COPY_2X[rr * 40 + cc / 8] >> (7 - cc % 8)) & 1, v);
                }
            // The half size keeps the dots with even row and column and drops the others; nothing
            // is averaged.
            if (r % 2 == 0 && c % 2 == 0) {
                const int rr = r / 2, cc = c / 2;
                ASSERT_EQ((ucIMG_COPY_h[rr * 10 + cc / 8] >> (7 - cc % 8)) & 1, v);
            }
        }
    }
    // A framed word: the frame alone is about 2 x (2 x 160 + 2 x 76) pixels.
    EXPECT_GT(marked, 1200);
    EXPECT_LT(marked, H * W / 2);
    EXPECT_EQ(upright(H / 2, 0), 1);  // the frame's left side
    EXPECT_EQ(upright(H / 2, 5), 0);  // inside it
}

}  // namespace
