#include "simple_qvr.h"

#include <gtest/gtest.h>

#include "Filter/binarize.h"
#include "kezt_image.h"
#include "sqvr_parameters.h"

namespace {

using namespace monoclassic;

monoclassic::KEZT_S_SQVREX Record(const SqvrParamRow& row) { return CurveRecord(row, nullptr); }

// Runs the curve on a page with the given row; returns the count of set bits.
int SetBits(KeztImage& page, const SqvrParamRow& row, std::vector<uint8_t>& bits) {
    bits.assign(size_t((page.info.nWidth + 7) / 8) * page.info.nHeight, 0xAA);
    KEZT_S_IMAGEINFO out = MonoOutput(page.info.nWidth, page.info.nHeight, bits.data());
    const monoclassic::KEZT_S_SQVREX p = Record(row);
    EXPECT_EQ(SimpleQVR(&page.info, &out, &p, nullptr, row.pattern != 0, 0), 0);
    int set = 0;
    for (int y = 0; y < out.nHeight; ++y)
        for (int x = 0; x < out.nWidth; ++x) set += Bit(out, x, y);
    return set;
}

TEST(ThresholdCurve, UniformPagesStayOnTheBaseThreshold) {
    const SqvrParamRow& row30 = SQVR_param_pattern[30];
    ASSERT_EQ(row30.baseThreshold, 152);
    std::vector<uint8_t> bits;
    KeztImage light(40, 30, 8, 200);
    EXPECT_EQ(SetBits(light, row30, bits), 40 * 30);
    KeztImage dark(40, 30, 8, 100);
    EXPECT_EQ(SetBits(dark, row30, bits), 0);
}

TEST(ThresholdCurve, RaisedThresholdIsPulledBackWhenCarried) {
    // Contrast everywhere, weight 4: with 152 carried from left and above,
    // a mid level of 248 gives the raw threshold (4 * 304 + 4 * 2 * 248) / 16 = 200.
    SqvrParamRow row{0, 4, 152, 16, 16, 0, 0, 1, {1, 0, 0, 0}};
    monoclassic::KEZT_S_SQVREX p = Record(row);
    for (auto [carry, stored] : {std::pair<uint32_t, int32_t>{1, 184}, {0, 200}}) {
        p.carry = carry;
        CarriedThresholds carried(3);
        carried.column = {152, 152, 152};
        carried.left = 152;
        EXPECT_EQ(NextThreshold(p, 1, 1, 248, false, carried), 184) << "pulled by the fall step";
        EXPECT_EQ(carried.column[1], stored) << "carry " << carry;
        EXPECT_EQ(carried.left, stored);
    }
    // Below the base the rise step pulls up, at most to the base.
    CarriedThresholds low(2);
    low.column = {100, 100};
    low.left = 100;
    EXPECT_EQ(NextThreshold(p, 1, 1, 0, true, low), 116);
    EXPECT_EQ(NextThreshold(p, 0, 0, 0, true, low), 152) << "the first pixel starts at the base";
}

TEST(ThresholdCurve, RowEndsFollowThePaddingFlag) {
    KeztImage page(10, 2, 8, 200);
    std::vector<uint8_t> bits;
    for (int padding : {1, 0}) {
        keztfilter::nPadding = padding;
        SetBits(page, SQVR_param_pattern[30], bits);
        EXPECT_EQ(bits[0], 0xFF);
        EXPECT_EQ(bits[1], padding ? 0xFF : 0xC0) << "two pixels, six padding bits";
    }
    keztfilter::nPadding = 0;
}

TEST(ThresholdCurve, NeighbourhoodsOfTheExtremes) {
    // 5 x 5 at 100 with two marks around the centre: (1, 2) is in the 3 x 3
    // block but not among the 13 points; (0, 0) is among the 13 points only.
    KeztImage page(5, 5, 8, 100);
    *page.At(1, 2) = 10;
    *page.At(0, 0) = 250;
    int largest, smallest;
    Extremes(page.info, 5, 5, 2, 2, false, &largest, &smallest);
    EXPECT_EQ(largest, 100);
    EXPECT_EQ(smallest, 10);
    Extremes(page.info, 5, 5, 2, 2, true, &largest, &smallest);
    EXPECT_EQ(largest, 250);
    EXPECT_EQ(smallest, 100);
    // At a corner only the positions inside count.
    Extremes(page.info, 5, 5, 0, 0, false, &largest, &smallest);
    EXPECT_EQ(largest, 250);
    EXPECT_EQ(smallest, 100);
}

TEST(ThresholdCurve, GradientContrastOfTheWindow) {
    KeztImage flat(5, 5, 8, 90);
    EXPECT_EQ(GradientContrast(flat.info, 5, 5, 2, 2), 0);
    KeztImage step(5, 5, 8, 0);  // bottom two rows 80
    for (int x = 0; x < 5; ++x) *step.At(x, 3) = *step.At(x, 4) = 80;
    // |0 + 0 - 80 - 80| + |0 - 0 + 80 - 80| + |0 + 0 - 80 - 80| + |0 + 0 - 80 - 80|
    EXPECT_EQ(GradientContrast(step.info, 5, 5, 2, 2), 480);
}

TEST(ThresholdCurve, PlainAndOffsetComparison) {
    // A flat page of 150 under base 152: plain comparison (150 >= 152) clears
    // the bits; the offset rule (150 + 152 - 152 >= 128) sets them.
    KeztImage page(16, 4, 8, 150);
    std::vector<uint8_t> bits;
    SqvrParamRow row = SQVR_param_pattern[30];
    EXPECT_EQ(SetBits(page, row, bits), 0);
    row.comparison = 0;
    EXPECT_EQ(SetBits(page, row, bits), 16 * 4);
}

TEST(ThresholdCurve, RefusesWhatItCannotRead) {
    KeztImage page(8, 8, 8, 100);
    std::vector<uint8_t> bits(8);
    KEZT_S_IMAGEINFO out = MonoOutput(8, 8, bits.data());
    const monoclassic::KEZT_S_SQVREX p = Record(SQVR_param_pattern[30]);
    EXPECT_EQ(SimpleQVR(nullptr, &out, &p, nullptr, false, 0), -2);
    EXPECT_EQ(SimpleQVR(&page.info, &out, nullptr, nullptr, false, 0), -2);
    EXPECT_EQ(SimpleQVR(&page.info, &out, &p, nullptr, false, 1), -2) << "only mode 0";
    KEZT_S_IMAGEINFO tall = MonoOutput(8, 9, bits.data());
    EXPECT_EQ(SimpleQVR(&page.info, &tall, &p, nullptr, false, 0), -2) << "more rows than the page";
    KEZT_S_IMAGEINFO none = MonoOutput(8, 0, bits.data());
    EXPECT_EQ(SimpleQVR(&page.info, &none, &p, nullptr, false, 0), 0);
}

}  // namespace

namespace {

// The whole curve equals its steps taken one by one (the inner pixels take
// a faster path than the border ones).
TEST(ThresholdCurve, CurveEqualsItsSteps) {
    KeztImage page(37, 23, 8, 0);
    uint32_t seed = 7;
    for (uint8_t& v : page.pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    for (int variant = 0; variant < 4; ++variant) {
        SqvrParamRow row = SQVR_param_pattern[30];
        row.pattern = variant & 1;
        row.contrastMeasure = variant >> 1;
        row.contrastLimit = 40;
        std::vector<uint8_t> bits;
        SetBits(page, row, bits);
        const monoclassic::KEZT_S_SQVREX p = Record(row);
        CarriedThresholds carried(37);
        int wrong = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                int largest, smallest;
                Extremes(page.info, 37, 23, x, y, row.pattern != 0, &largest, &smallest);
                const bool low = row.contrastMeasure == 0 ? largest - smallest < 40
                                                          : GradientContrast(page.info, 37, 23, x, y) / 8 < 40;
                const int32_t t = NextThreshold(p, x, y, (largest + smallest) / 2, low, carried);
                const int bit = (bits[size_t(y) * 5 + x / 8] >> (7 - x % 8)) & 1;
                wrong += bit != (*page.At(x, y) >= t ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0) << "pattern " << row.pattern << ", measure " << row.contrastMeasure;
    }
}

}  // namespace
