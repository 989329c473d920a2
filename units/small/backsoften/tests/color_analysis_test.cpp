/*
 * Checks the clustering on painted pages and the pixel tests on hand-built clusters. Flat colours
 * make the expected ranges exact, and page sizes are chosen so that the number of samples can be
 * counted by hand. The pixel tests need no analysis: Cluster builds their boxes, and small images
 * or masks place values just inside and just outside the tested window.
 */
#include "color_analysis.h"

#include <gtest/gtest.h>

#include "pixel_tests.h"
#include "rgb_image.h"

namespace {

using namespace backsoften;

TEST(ColorAnalysis, UniformPageIsOneMainCluster) {
    RgbImage page(600, 600, 300, 200, 180, 160);
    ColourClusters clusters;
    int main = -1;
    ASSERT_EQ(ColorAnalysis(&page.info, 0, false, clusters, &main), 0);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(main, 0);
    const _CLUSTERINFORGB& c = clusters[0];
    for (auto [range, value] : {std::pair{c.r, 200}, {c.g, 180}, {c.b, 160}}) {
        EXPECT_EQ(range.min, value);
        EXPECT_EQ(range.max, value);
        EXPECT_EQ(range.rpr, value);
    }
    // At 300 dpi the step is 8: 600 / 8 = 75 columns by 75 rows make 5625 samples.
    EXPECT_EQ(c.elements, 5625);
    EXPECT_EQ(c.Yrpr, 183);
    EXPECT_EQ(c.Ymin, 183);
    // The spread is the largest minus the smallest channel, 200 - 160.
    EXPECT_EQ(c.Srpr, 40);
    EXPECT_EQ(c.Smin, 40);
    EXPECT_EQ(c.FLG, -1);
    EXPECT_FALSE(IsDarkCluster(c));
    // The separation flavour finds the same cluster.
    ColourClusters separation;
    ASSERT_EQ(ColorAnalysis(&page.info, 0, true, separation, &main), 0);
    ASSERT_EQ(separation.size(), 1u);
    EXPECT_EQ(separation[0].elements, 5625);
}

TEST(ColorAnalysis, SamplingGridIsAnchoredAtTheLastRow) {
    EXPECT_EQ(SamplingStep(300), 8);
    EXPECT_EQ(SamplingStep(200), 5);
    EXPECT_EQ(SamplingStep(600), 16);
    EXPECT_EQ(SamplingStep(37), 1) << "below 38 dpi the step stays 1";
    // 20 x 18 at 300 dpi: the rows 17, 9 and 1 and the columns 0, 8 and 16 are sampled.
    RgbImage page(20, 18, 300, 100, 100, 100);
    // The other rows stay at 100: a grid that began at row 0 would read rows 0, 8 and 16 and
    // report 100 instead of 200. Three rows by three columns give the 9 samples.
    for (uint32_t y : {1u, 9u, 17u})
        for (uint32_t x = 0; x < 20; ++x) page.Set(x, y, 200, 100, 50);
    ColourClusters clusters;
    int main = -1;
    ASSERT_EQ(ColorAnalysis(&page.info, 0, false, clusters, &main), 0);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].elements, 9);
    EXPECT_EQ(clusters[0].r.rpr, 200);
}

// Left third blue-ish (60, 90, 200) of a 300 x 600 page.
void PaintLeftThird(RgbImage& page) {
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 100; ++x) page.Set(x, y, 60, 90, 200);
}

TEST(ColorAnalysis, TwoColoursMakeTwoClustersTheLargerMain) {
    RgbImage page(300, 600, 300, 240, 235, 220);
    PaintLeftThird(page);
    ColourClusters clusters;
    int main = -1;
    ASSERT_EQ(ColorAnalysis(&page.info, 0, false, clusters, &main), 0);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[main].r.rpr, 240);
    EXPECT_EQ(clusters[1 - main].b.rpr, 200);
    // Of 38 sampled columns 13 fall into the painted third (0 to 96), so the counts stand at 25 to
    // 13 per sampled row.
    EXPECT_GT(clusters[main].elements, clusters[1 - main].elements);
}

TEST(ColorAnalysis, NegativeLevelNarrowsAllButALightMainCluster) {
    RgbImage page(300, 600, 300, 240, 235, 220);
    PaintLeftThird(page);
    ColourClusters clusters;
    int main = -1;
    ASSERT_EQ(ColorAnalysis(&page.info, -1, false, clusters, &main), 0);
    ASSERT_EQ(clusters.size(), 2u);
    // ModifyClusterInfo leaves min below an rpr of 240 at whatever level, so min = rpr proves that
    // it was not applied here.
    EXPECT_EQ(clusters[main].r.min, 240) << "the light main cluster keeps its box";
    const _CLUSTERINFORGB& other = clusters[1 - main];
    // min = max = rpr narrowed by 5 on each side would cross rpr: rpr -/+ 1.
    EXPECT_EQ(other.b.min, 199);
    EXPECT_EQ(other.b.max, 201);
}

TEST(ColorAnalysis, TooSmallSampleHasNoCluster) {
    // With a step of 8 this page yields a single sample.
    RgbImage page(2, 2, 300, 200, 180, 160);
    ColourClusters clusters;
    int main = -1;
    EXPECT_EQ(ColorAnalysis(&page.info, 0, false, clusters, &main), kNoColourCluster);
    EXPECT_TRUE(clusters.empty());
}

TEST(Luminance, TruncatedInThePrescribedOrder) {
    // The weighted sum for 8 ends just under 8 and is cut to 7; rounding would give 8 and fail
    // here.
    EXPECT_EQ(Luminance(8, 8, 8), 7);
    EXPECT_EQ(Luminance(100, 100, 100), 100);
    EXPECT_EQ(Luminance(200, 180, 160), 183);
    EXPECT_EQ(Luminance(255, 255, 255), 255);
}

// Builds a box from its ranges alone, with the remaining fields zero. The ends are not clamped to
// 0..255: a value of 5 with the default half width gives -5..15.
_CLUSTERINFORGB Cluster(int r, int g, int b, int halfWidth = 10) {
    _CLUSTERINFORGB c{};
    c.r = {r - halfWidth, r + halfWidth, r};
    c.g = {g - halfWidth, g + halfWidth, g};
    c.b = {b - halfWidth, b + halfWidth, b};
    return c;
}

// Against 200, 150, 145 the pixel 120, 130, 100 fails because the red and green rpr lie 50 apart
// and 120 is below 130; green and blue are 5 apart and not tested.
TEST(PixelTests, IsSimilarColorTestsOnlyPairsNineApart) {
    struct Case {
        _CLUSTERINFORGB cluster;
        uint8_t pixel[3];
        bool similar;
    } cases[] = {
        {Cluster(200, 150, 145), {180, 130, 140}, true},   // only red against green
        {Cluster(200, 150, 145), {120, 130, 100}, false},
        {Cluster(150, 150, 100), {10, 200, 100}, true},    // only green against blue
        {Cluster(150, 150, 100), {200, 90, 100}, false},
        {Cluster(100, 200, 150), {0, 255, 255}, true},     // green, blue, red: blue may equal green
        {Cluster(100, 200, 150), {0, 150, 151}, false},
        {Cluster(128, 128, 128), {0, 255, 9}, true},       // grey: nothing tested
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSimilarColor(c.pixel, c.cluster), c.similar)
            << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]);
}

TEST(PixelTests, DarkClusterHasEveryMaxBelow96) {
    // 85 + 10 = 95 is the largest max that still passes.
    EXPECT_TRUE(IsDarkCluster(Cluster(80, 80, 85)));
    EXPECT_FALSE(IsDarkCluster(Cluster(80, 86, 80)));  // green max 96
}

TEST(PixelTests, CheckNeighborColorTestsOnlyNeighboursInsideTheImage) {
    const _CLUSTERINFORGB box = Cluster(100, 100, 100);
    // 3 x 3 image with padding: everything outside the box except the named pixels.
    auto image = [](std::initializer_list<std::pair<int, int>> inBox) {
        RgbImage img(3, 3, 300, 0, 0, 0, 5, 100);  // padding bytes would lie in the box
        for (auto [x, y] : inBox) img.Set(x, y, 100, 100, 100);
        return img;
    };
    auto check = [&](RgbImage& img, int x, int y) {
        // The row length comes from the record because the rows carry five padding bytes.
        return CheckNeighborColor(img.At(x, y), x, y, 3, 3, int(img.info.bytesPerLine), box);
    };
    RgbImage corner = image({{1, 0}, {0, 1}, {1, 1}});
    EXPECT_TRUE(check(corner, 0, 0)) << "three neighbours, the pixel itself not tested";
    RgbImage cornerMissing = image({{1, 0}, {0, 1}});
    EXPECT_FALSE(check(cornerMissing, 0, 0));
    RgbImage edge = image({{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}});
    EXPECT_TRUE(check(edge, 1, 0)) << "five neighbours";
    // (2, 2) is the last neighbour visited, so returning true too early would show here.
    RgbImage centre = image({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}});
    EXPECT_FALSE(check(centre, 1, 1)) << "(2, 2) is outside";
    RgbImage single(1, 1, 300, 0, 0, 0);
    EXPECT_TRUE(CheckNeighborColor(single.At(0, 0), 0, 0, 1, 1, 3, box)) << "no neighbour";
}

TEST(PixelTests, CheckFlags5x5ReturnsTheFirstFlagOfTheWindow) {
    // A 9 x 9 mask around (4, 4) leaves two rings outside the window, which spans rows and columns
    // 2 to 6, so a flag just outside it can be set too.
    uint8_t mask[9 * 9] = {};
    const uint8_t* centre = mask + 4 * 9 + 4;
    EXPECT_EQ(CheckFlags5x5(centre, 9), 0);
    mask[6 * 9 + 6] = 5;  // (+2, +2)
    EXPECT_EQ(CheckFlags5x5(centre, 9), 5);
    mask[2 * 9 + 3] = 7;  // (-1, -2): met first
    EXPECT_EQ(CheckFlags5x5(centre, 9), 7);
    mask[2 * 9 + 3] = 0;
    mask[7 * 9 + 4] = 9;  // (0, +3): outside
    mask[6 * 9 + 6] = 0;
    EXPECT_EQ(CheckFlags5x5(centre, 9), 0);
}

}  // namespace
