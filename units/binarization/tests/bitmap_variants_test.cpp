// The unit's own bitmap forms: row padding, clipping results, pixel access
// without 32 bits, and the labelling that returns a label image.
#include "bitmap_variants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace binarization::bmp;

// Pins down where the unit's bitmap functions differ from the common abmp ones and where they must
// agree. The table test covers row length, clipping and pixel access on tiny bitmaps. The
// labelling tests run lbl_main3 on random pages against abmp::lbl_main2 as the reference, and then
// on a hand-made record with two components. Both labellings fill an LBL_DATA whose labels count
// from 1, and the tests release it with abmp::lbl_free2 before the record is used again.
TEST(BitmapVariants, Table) {
    struct Alloc {
        // The unit rounds rows up to 4 bytes: 33 pixels of 1 bit need 5 bytes and get 8, 5 pixels
        // of 24 bits need 15 and get 16. The common form leaves those two at 5 and 15, while at
        // depths 4 and 16 both give the same length.
        int width, depth, unitBpl, commonBpl;
    } allocs[] = {{33, 1, 8, 5}, {5, 8, 8, 5}, {5, 24, 16, 15}, {5, 4, 4, 4}, {3, 16, 8, 8}};
    for (const Alloc& a : allocs) {
        ABITMAP unit{}, common{};
        // Both calls are qualified because the two functions share their name and the record type.
        // The caller owns the returned buffer and releases it with std::free.
        uint8_t* p = binarization::bmp::abmp_alloc(&unit, a.width, 3, a.depth, 0);
        uint8_t* q = abmp::abmp_alloc(&common, a.width, 3, a.depth, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(unit.bpl, a.unitBpl) << a.depth << "/" << a.width;
        EXPECT_EQ(common.bpl, a.commonBpl) << a.depth << "/" << a.width;
        EXPECT_EQ(unit.size, 3 * a.unitBpl);
        std::free(p);
        std::free(q);
    }
    ABITMAP untouched{};
    // A depth of 32 is refused: no buffer comes back and the record's pixel pointer stays null.
    EXPECT_EQ(binarization::bmp::abmp_alloc(&untouched, 5, 5, 32, 0), nullptr);
    EXPECT_EQ(untouched.pixels, nullptr);

    CABitmap ten;
    ASSERT_EQ(ten.alloc(10, 10, 8, 0), 0);
    ARECT r{-5, -5, 20, 20};
    // The ARECT form returns non-zero when something is left and 0 for a miss.
    EXPECT_EQ(ten.clip(r), 10);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{0, 0, 10, 10}));
    ARECT outside{12, 0, 3, 3}, copy{};
    EXPECT_EQ(ten.clip(copy, outside), 0);
    EXPECT_EQ((std::vector<int>{copy.x, copy.y, copy.width, copy.height}), (std::vector<int>{0, 0, 0, 0}));
    ARECT2 corners{12, 0, 20, 5};
    // The ARECT2 form answers the other way round: non-zero for a miss, here 12 for a left edge at
    // 12 on a page 10 wide, and 0 for an overlap. The two results cannot be tested alike.
    EXPECT_EQ(ten.clip(corners), 12);
    EXPECT_EQ((std::vector<int>{corners.x1, corners.y1, corners.x2, corners.y2}), (std::vector<int>{0, 0, 0, 0}));
    ARECT2 inside{-3, 2, 40, 7}, cut{};
    EXPECT_EQ(ten.clip(cut, inside), 0);
    // Corners are inclusive, so 40 is cut to 9, the last column, where the ARECT form above gives
    // a width of 10.
    EXPECT_EQ((std::vector<int>{cut.x1, cut.y1, cut.x2, cut.y2}), (std::vector<int>{0, 2, 9, 7}));

    CABitmap wide;
    std::vector<uint8_t> pixels(16, 0xAB);
    wide.set(2, 2, 32, 8, pixels.data());
    unsigned long value = 77;
    // At 32 bits the call returns 0 yet leaves value alone, so the return code does not prove that
    // a pixel was read; 77 makes that visible.
    EXPECT_EQ(wide.pget(1, 1, value), 0);
    EXPECT_EQ(value, 77u);
    wide.pset(0, 0, 0);
    EXPECT_EQ(pixels[0], 0xAB);
    CABitmap bytes;
    ASSERT_EQ(bytes.alloc(4, 4, 8, 0), 0);
    bytes.pset(2, 3, 200);
    EXPECT_EQ(bytes.pget(2, 3, value), 0);
    EXPECT_EQ(value, 200u);
    EXPECT_EQ(bytes.pget(4, 0, value), -1);
}

// lbl_main3 labels as lbl_main2 does, and its label image puts every set
// pixel inside its label's box.
TEST(BitmapVariants, LabelImageAgreesWithTheCommonLabelling) {
    // A fixed seed gives the same 20 pages on each run, so a failing round can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const int w = 20 + static_cast<int>(rng() % 90), h = 10 + static_cast<int>(rng() % 60);
        const int bpl = (w + 7) / 8;
        std::vector<uint8_t> bits(static_cast<std::size_t>(bpl) * h, 0);
        const unsigned density = 2 + rng() % 5;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng() % 10 < density) bits[y * bpl + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        CABitmap image;
        image.set(w, h, 1, bpl, bits.data());
        // Odd rounds ask for an area that reaches past the bottom edge, so both labellings have to
        // cut it to the page in the same way.
        const ARECT2 area = round % 2 ? ARECT2{3, 2, w - 5, h + 10} : image.whole();

        LBL_DATA three{}, two{};
        CABitmap labels;
        ASSERT_EQ(lbl_main3(image, three, labels, area), 0);
        ASSERT_EQ(abmp::lbl_main2(image, two, area), 0);
        ASSERT_EQ(three.count, two.count);
        EXPECT_EQ(three.largest, two.largest);
        EXPECT_EQ((std::vector<int>{three.x1, three.y1, three.x2, three.y2}),
                  (std::vector<int>{two.x1, two.y1, two.x2, two.y2}));
        for (int64_t i = 1; i <= three.count; ++i) {
            const KRECT& a = three.labels[i];
            const KRECT& b = two.labels[i];
            ASSERT_EQ((std::vector<int>{a.x1, a.y1, a.x2, a.y2}), (std::vector<int>{b.x1, b.y1, b.x2, b.y2})) << i;
        }
        for (int y = three.y1; y <= three.y2; ++y) {
            for (int x = three.x1; x <= three.x2; ++x) {
                unsigned long label = 0;
                // The label image starts at the labelled area's corner, not the page's: with x1 =
                // 3, page column 3 is label column 0.
                labels.pget(x - three.x1, y - three.y1, label);
                const bool set = (bits[y * bpl + x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(label != 0, set) << x << "," << y;
                if (!set) continue;
                // Checked before the label is used as an index into three.labels.
                ASSERT_LE(label, static_cast<unsigned long>(three.count));
                const KRECT& box = three.labels[label];
                EXPECT_TRUE(x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2) << x << "," << y;
            }
        }
        abmp::lbl_free2(&three);
        abmp::lbl_free2(&two);
    }
}

TEST(BitmapVariants, PlainLabellingForm) {
    std::vector<uint8_t> bits = {0xC0, 0x00, 0x00, 0x03};  // 16 x 2: two components
    ABITMAP record{bits.data(), 4, 1, 16, 2, 2};
    LBL_DATA data{};
    ASSERT_EQ(lbl_main3(&record, nullptr, nullptr, &data), 0);
    EXPECT_EQ(data.count, 2);
    // The last byte, 0x03, sets the two lowest bits of row 1's second byte, which are columns 14
    // and 15.
    EXPECT_EQ(data.labels[2].x1, 14);
    abmp::lbl_free2(&data);
    // Columns 0 to 7 only, which leaves out the component at column 14.
    ARECT left{0, 0, 8, 2};
    ASSERT_EQ(lbl_main3(&record, &left, nullptr, &data), 0);
    EXPECT_EQ(data.count, 1);
    abmp::lbl_free2(&data);
}

}  // namespace
