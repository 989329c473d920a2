// Gray-to-mono conversion for recognition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Muki/gray2mono.h"
#include "Muki/muki_alloc.h"
#include "muki_test_support.h"

namespace {

using mukitest::HxPage;

// Covers the page-wide threshold on its own first, then the full conversion. On paper of a single
// level the threshold comes out as 55, far below 255, so no pixel turns black.
TEST(Gray2Mono, AllWhiteGivesThreshold55AndNoBlack) {
    std::vector<uint8_t> gray(200 * 100, 255);
    std::vector<uint8_t> out(25 * 100, 0);
    EXPECT_EQ(muki::img_gray2mono_imgall_ootu(gray.data(), 200, 200, 100, 12, out.data(), 25), 55);
    EXPECT_EQ(mukitest::CountBlack(out.data(), 200, 100, 25), 0);

    HxPage page = mukitest::Filled(200, 100, 8, 300, 255);
    const int32_t params[2] = {0, 0};
    _HX5IMG mono{};
    ASSERT_EQ(muki::Hx5_gray2mono(&page.img, params, &mono, nullptr), 0);
    EXPECT_EQ(mono.nBitsPerPixel, 1u);
    // Output rows are packed to whole bytes only: 200 pixels take 25 bytes, not the 28 that
    // padding to 32 bits would give. The image size follows as 25 * 100 = 2500.
    EXPECT_EQ(mono.nBytesPerLine, 25);
    EXPECT_EQ(mono.nImageSize, 2500);
    EXPECT_EQ(mono.nRoiRight, 199);
    EXPECT_EQ(mono.nXResolution, 300);
    EXPECT_EQ(mukitest::CountBlack(mono.pData, 200, 100, 25), 0);
    muki::Hx5_gray2mono_free(&page.img, params, &mono, nullptr);
    EXPECT_EQ(mono.pData, nullptr);
}

TEST(Gray2Mono, OtsuOnTwoLevels) {
    int32_t histogram[256] = {};
    histogram[40] = 30;
    histogram[200] = 70;
    // The mean is (1200 + 14000) / 100 = 152. The first call gets the two levels 200 and 40 as its
    // bounds and returns the lower one; with both bounds at 40 there is nothing to split, and the
    // result is 0.
    const float mean = (40.0f * 30 + 200.0f * 70) / 100.0f;
    EXPECT_EQ(muki::getThreshold_OKORB(histogram, 256, 100, 200, 40, mean), 40);
    EXPECT_EQ(muki::getThreshold_OKORB(histogram, 256, 100, 40, 40, mean), 0);
}

// At 300 dpi (p = 12): t2 = 10; class 3 for L of 11-12, class 1 for 13-300,
// class 0 above 300 unless thinner than 96; strokes above 15:1 skipped.
TEST(Gray2Mono, ComponentClassesAt300Dpi) {
    // The cases sit on both sides of each limit. 300 by 20 is exactly 15:1 and stays a character,
    // while 301 by 20 is just above it and becomes a stroke although it is thinner than 96, so the
    // stroke rule goes before that exemption.
    struct Case {
        int longer, shorter, kind;
    } const cases[] = {
        {10, 10, muki::kNotSelected},  {11, 11, muki::kSmallComponent}, {12, 3, muki::kSmallComponent},
        {13, 13, muki::kCharacter},    {300, 100, muki::kCharacter},    {301, 96, muki::kDarkArea},
        {301, 95, muki::kCharacter},   {400, 20, muki::kStroke},        {300, 20, muki::kCharacter},
        {301, 20, muki::kStroke},
    };
    for (Case const& c : cases) EXPECT_EQ(muki::ComponentClass(c.longer, c.shorter, 12), c.kind) << c.longer << "x" << c.shorter;
}

TEST(Gray2Mono, OneBitInputIsRefused) {
    HxPage page = mukitest::Filled(64, 64, 1, 300, 0);
    const int32_t params[2] = {0, 0};
    _HX5IMG mono{};
    // A marker value: if it is still there after the call, the refusal came before anything was
    // written to the output header.
    mono.nWidth = 123;
    EXPECT_EQ(muki::Hx5_gray2mono(&page.img, params, &mono, nullptr), -3);
    EXPECT_EQ(mono.nWidth, 123);
    EXPECT_EQ(mono.pData, nullptr);
}

TEST(Gray2Mono, EmptyRectangleIsRefused) {
    HxPage page = mukitest::Filled(64, 64, 8, 300, 255);
    page.img.nRoiLeft = 10;
    // The right edge is inclusive, so 10 to 9 is a rectangle of width 0. It gets -1, a different
    // code from the -3 for an unsupported depth.
    page.img.nRoiRight = 9;
    const int32_t params[2] = {0, 0};
    _HX5IMG mono{};
    EXPECT_EQ(muki::Hx5_gray2mono(&page.img, params, &mono, nullptr), -1);
}

// A heavy character with a grey halo on a page whose global threshold is
// high: the halo, black under the global threshold, turns white under the
// character's own.
TEST(Gray2Mono, CharacterGetsItsOwnThreshold) {
    HxPage page = mukitest::Filled(200, 200, 8, 300, 250);
    // The grey band of level 200 pulls the global threshold above 150, which makes the halo black
    // in the global result. The band itself is black in both results.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 60; ++x) page.bytes[y * 200 + x] = 200;
    for (int y = 100; y < 130; ++y)
        for (int x = 120; x < 136; ++x) page.bytes[y * 200 + x] = (x < 122 || x > 133) ? 150 : 20;
    // The first parameter selects the mode: -1 leaves every pixel to the global threshold, 0 lets
    // components have their own.
    const int32_t global[2] = {-1, 0};
    const int32_t local[2] = {0, 0};
    _HX5IMG a{}, b{};
    ASSERT_EQ(muki::Hx5_gray2mono(&page.img, global, &a, nullptr), 0);
    ASSERT_EQ(muki::Hx5_gray2mono(&page.img, local, &b, nullptr), 0);
    // Counting starts at row 100, 25 bytes per row, and covers the 30 rows of the character. The
    // global result has 1800 + 480 = 2280 black pixels, the local one 1800 + 360 = 2160; the
    // difference of 120 is the halo.
    EXPECT_EQ(mukitest::CountBlack(a.pData + 100 * 25, 200, 30, 25), 60 * 30 + 16 * 30);
    EXPECT_EQ(mukitest::CountBlack(b.pData + 100 * 25, 200, 30, 25), 60 * 30 + 12 * 30);
    free(a.pData);
    free(b.pData);
}

TEST(Gray2Mono, AllocationFailuresLeakNothing) {
    testkit::PageSpec spec = mukitest::PaperSpec(40, 30, 300, 8);
    spec.text_lines = 3;
    HxPage page = mukitest::FromTestkit(testkit::GeneratePage(spec));
    const int32_t params[2] = {0, 0};
    // A first run with no failure counts the allocations of one conversion. The loop then repeats
    // the conversion once per allocation, failing the n-th, so each error path is taken in turn.
    muki::FailAllocation(0);
    _HX5IMG mono{};
    ASSERT_EQ(muki::Hx5_gray2mono(&page.img, params, &mono, nullptr), 0);
    muki::Hx5_gray2mono_free(&page.img, params, &mono, nullptr);
    const long allocations = muki::AllocationsSinceReset();
    // A lower bound on the count keeps the loop from passing without having tested anything.
    ASSERT_GE(allocations, 4);
    for (long n = 1; n <= allocations; ++n) {
        muki::FailAllocation(n);
        _HX5IMG out{};
        EXPECT_EQ(muki::Hx5_gray2mono(&page.img, params, &out, nullptr), -1) << n;
        EXPECT_EQ(out.pData, nullptr);
    }
    // The failure setting is global to the process, so it is switched off here; otherwise it would
    // carry over into later tests.
    muki::FailAllocation(0);
}

// Faint (ink 170 on paper 240) and heavy (ink 20) text come out with about
// the black of the same page drawn at depth 1 with the default ink.
TEST(Gray2Mono, FaintAndHeavyTextMatchTheBitPage) {
    testkit::PageSpec bits = mukitest::PaperSpec(105, 148, 300, 1);
    bits.text_lines = 14;
    const HxPage reference = mukitest::FromTestkit(testkit::GeneratePage(bits));
    const int64_t want = mukitest::CountBlack(reference.img.pData, reference.img.nWidth, reference.img.nHeight,
                                              reference.img.nBytesPerLine);
    // The count is the divisor of the ratio below, and a nearly empty reference page would make
    // that ratio meaningless.
    ASSERT_GT(want, 10000);
    struct Ink {
        const char* name;
        int ink;
        uint8_t paper;
    } const inks[] = {{"faint", 170, 240}, {"heavy", 20, 255}};
    for (Ink const& k : inks) {
        // Starting from the reference spec keeps the layout the same, so only depth, ink and paper
        // can change the amount of black.
        testkit::PageSpec spec = bits;
        spec.depth = 8;
        spec.ink_level = k.ink;
        spec.document_color = {k.paper, k.paper, k.paper};
        HxPage page = mukitest::FromTestkit(testkit::GeneratePage(spec));
        const int32_t params[2] = {0, 0};
        _HX5IMG mono{};
        ASSERT_EQ(muki::Hx5_gray2mono(&page.img, params, &mono, nullptr), 0);
        const int64_t got = mukitest::CountBlack(mono.pData, mono.nWidth, mono.nHeight, mono.nBytesPerLine);
        const double ratio = static_cast<double>(got) / static_cast<double>(want);
        // Stores the ratio in the test report even when the check passes, so a drift inside the 15
        // percent tolerance can be seen.
        RecordProperty(k.name, std::to_string(ratio));
        EXPECT_NEAR(ratio, 1.0, 0.15) << k.name << ": " << got << " black against " << want;
        free(mono.pData);
    }
}

}  // namespace
