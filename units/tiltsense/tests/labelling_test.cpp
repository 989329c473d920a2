// Labellers against OpenCV's 8-connected components, and the interval
// overlap measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "labelling.h"
#include "overlap.h"

namespace tiltsense {
namespace {

using Image = std::vector<unsigned char>;

// Ink is 0 and paper 255. A percentage of 0 gives a blank page, on which the sparse tests then
// paint their own runs. The generator's sequence is fixed by the C++ standard, so a seed names the
// same image on every platform.
Image RandomInk(int w, int h, unsigned seed, int inkPercent) {
    std::mt19937 rng(seed);
    Image img(size_t(w) * h);
    for (auto& v : img) v = (rng() % 100) < unsigned(inkPercent) ? 0 : 255;
    return img;
}

// Same partition as cv::connectedComponents (8-connected) and labels that
// first appear in raster order 1, 2, 3, ...
void ExpectSameComponents(int w, int h, const Image& painted, const std::vector<int>& labels, int n) {
    // OpenCV labels the non-zero pixels, so ink (0) becomes 1 here. The image passed in has to be
    // the one the labeller has already worked on: it erases ink on the border, and OpenCV would
    // still count that ink in an untouched copy.
    cv::Mat mask(h, w, CV_8U);
    for (int i = 0; i < w * h; ++i) mask.data[i] = painted[i] == 0 ? 1 : 0;
    cv::Mat cvLabels;
    // OpenCV's count includes the background as label 0; ours does not.
    int cvCount = cv::connectedComponents(mask, cvLabels, 8, CV_32S) - 1;
    ASSERT_EQ(cvCount, n);
    // Both directions are needed for a one-to-one match. ours2cv catches one of our labels
    // covering two OpenCV components, cv2ours catches one OpenCV component split between two of
    // our labels.
    std::map<int, int> ours2cv, cv2ours;
    int nextExpected = 1;
    for (int i = 0; i < w * h; ++i) {
        int ours = labels[i], theirs = cvLabels.at<int>(i / w, i % w);
        ASSERT_EQ(ours == 0, theirs == 0) << i;
        if (!ours) continue;
        if (!ours2cv.count(ours)) {
            // Only a label not met before gets here, so the counter advances once per component
            // and demands 1, 2, 3, ... in the order of the scan.
            ASSERT_EQ(nextExpected++, ours) << "label out of raster order at " << i;
            ASSERT_FALSE(cv2ours.count(theirs));
            ours2cv[ours] = theirs;
            cv2ours[theirs] = ours;
        }
        ASSERT_EQ(ours2cv[ours], theirs) << i;
    }
}

TEST(LabelingScan8, MatchesOpenCvOnRandomImages) {
    CLbl lbl;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // From 27 x 20 at 24 percent ink up to 104 x 75 at 68 percent, so both scattered specks
        // and large merged shapes occur.
        const int w = 20 + seed * 7, h = 15 + seed * 5;
        Image img = RandomInk(w, h, seed, 20 + seed * 4);
        // Labels start at 1 and there can be no more of them than pixels, hence w * h + 1 sizes.
        // The -1 fill shows which entries the labeller leaves alone.
        std::vector<int> labels(w * h, -1), sizes(w * h + 1, -1);
        int n = lbl.LabelingScan8(w, h, img.data(), labels.data(), sizes.data());
        SCOPED_TRACE(seed);
        ExpectSameComponents(w, h, img, labels, n);
        std::vector<int> counted(n + 1, 0);
        for (int l : labels)
            if (l) ++counted[l];
        for (int l = 1; l <= n; ++l) EXPECT_EQ(counted[l], sizes[l]);
        // Entry 0 stands for the background and keeps its fill: callers must not read a paper
        // count from it.
        EXPECT_EQ(-1, sizes[0]);
    }
}

// Mostly paper, as a text page is: long runs the labeller skips by words,
// ink at every offset in a word, widths that leave odd tails. The bounds
// are checked against a direct scan of the labels.
TEST(LabelingScan8, SparsePagesMatchOpenCvAndDirectBounds) {
    CLbl lbl;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const int w = 61 + seed * 13, h = 40 + seed * 3;
        Image img = RandomInk(w, h, seed + 100, 0);
        std::mt19937 rng(seed);
        // One run of 1 to 12 pixels for every 40 pixels of the page, cut off at the right edge.
        // Runs may overlap or touch, so the number of components is not known beforehand.
        for (int i = 0; i < w * h / 40; ++i) {
            const int x = rng() % w, y = rng() % h, len = 1 + rng() % 12;
            for (int k = 0; k < len && x + k < w; ++k) img[y * w + x + k] = 0;
        }
        std::vector<int> labels(w * h, -1), sizes(w * h + 1, -1);
        const int n = lbl.LabelingScan8(w, h, img.data(), labels.data(), sizes.data());
        SCOPED_TRACE(seed);
        // Guards the fixture itself: with hardly any components the comparisons below would prove
        // little.
        ASSERT_GT(n, 5);
        ExpectSameComponents(w, h, img, labels, n);
        std::vector<int> counted(n + 1, 0);
        for (int l : labels)
            if (l) ++counted[l];
        for (int l = 1; l <= n; ++l) EXPECT_EQ(counted[l], sizes[l]);
        // The starting box is inside out (left = w, top = h, right = bottom = 0), so the first
        // pixel of a component sets every side. Right and bottom are the last ink column and row,
        // not one past them.
        std::vector<rect> bounds(n + 1), direct(n + 1, rect{w, h, 0, 0});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (int l = labels[y * w + x]) {
                    rect& r = direct[l];
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    // Rows are visited downwards, so the latest row is also the largest and no max
                    // is needed.
                    r.bottom = y;
                }
        lbl.GetBound(w, h, labels.data(), n, bounds.data());
        for (int l = 1; l <= n; ++l) {
            EXPECT_EQ(direct[l].left, bounds[l].left) << l;
            EXPECT_EQ(direct[l].top, bounds[l].top) << l;
            EXPECT_EQ(direct[l].right, bounds[l].right) << l;
            EXPECT_EQ(direct[l].bottom, bounds[l].bottom) << l;
        }
    }
}

// Runs longer than a word of 64 pixels and runs ending on a word's edge, on
// widths around whole words.
TEST(LabelingScan8, LongRunsAcrossWordsMatchOpenCv) {
    CLbl lbl;
    for (const int w : {63, 64, 65, 128, 129, 200}) {
        const int h = 12;
        Image img(size_t(w) * h, 255);
        std::mt19937 rng(w);
        for (int i = 0; i < 3 * h; ++i) {
            // Up to 150 pixels: on the widest page such a run can cover a whole 64-pixel word and
            // end inside the next.
            const int y = rng() % h, x = rng() % w, len = 1 + rng() % 150;
            for (int k = 0; k < len && x + k < w; ++k) img[y * w + x + k] = 0;
        }
        // At width 63 this is column 62 and at 64 column 63, both the page's last column, which
        // the labeller erases. From width 65 on, column 63 lies inside the page and its ink stays,
        // except in the top and bottom rows.
        for (int y = 0; y < h; ++y) img[y * w + std::min(w - 1, 63)] = 0;  // the last pixel of the first word
        Image painted = img;
        std::vector<int> labels(w * h, -1), sizes(w * h + 1, -1);
        const int n = lbl.LabelingScan8(w, h, painted.data(), labels.data(), sizes.data());
        SCOPED_TRACE(w);
        ExpectSameComponents(w, h, painted, labels, n);
    }
}

// The labelling that finds the bounds as it goes gives the labels, sizes and
// bounds of the labelling followed by GetBound, on dense and sparse images;
// without the labels, the same sizes and bounds.
TEST(LabelingScan8, BoundsWhileLabellingEqualGetBound) {
    CLbl lbl;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        const int w = 3 + seed * 11, h = 3 + seed * 4;
        // Odd seeds start from 45 percent ink, even ones from a blank page, so the runs below give
        // a dense and a sparse image in turn.
        Image img = RandomInk(w, h, seed + 300, seed % 2 ? 45 : 0);
        std::mt19937 rng(seed);
        for (int i = 0; i < w * h / 30; ++i) {
            const int x = rng() % w, y = rng() % h, len = 1 + rng() % 20;
            for (int k = 0; k < len && x + k < w; ++k) img[y * w + x + k] = 0;
        }
        // Taken before the first call, because labelling changes its image; a later copy would
        // come with the border already erased.
        Image copy = img, third = img;
        std::vector<int> labels(w * h, -1), sizes(w * h + 1, -1);
        const int n = lbl.LabelingScan8(w, h, img.data(), labels.data(), sizes.data());
        std::vector<rect> bounds(n + 1, rect{-1, -1, -1, -1});
        lbl.GetBound(w, h, labels.data(), n, bounds.data());
        // Each variant gets its own fill (-1, -2, -3), so an entry that two of them both fail to
        // write cannot pass as equal.
        std::vector<int> labels2(w * h, -2), sizes2(w * h + 1, -2);
        std::vector<rect> bounds2(n + 1, rect{-2, -2, -2, -2});
        ASSERT_EQ(n, lbl.LabelingScan8(w, h, copy.data(), labels2.data(), sizes2.data(), bounds2.data())) << seed;
        std::vector<int> sizes3(w * h + 1, -3);
        std::vector<rect> bounds3(n + 1, rect{-3, -3, -3, -3});
        ASSERT_EQ(n, lbl.ComponentSizesAndBounds(w, h, third.data(), sizes3.data(), bounds3.data())) << seed;
        ASSERT_GT(n, 0);
        // All three variants must leave the same image behind, border erasure included, as callers
        // go on working with it.
        EXPECT_EQ(img, copy);
        EXPECT_EQ(img, third);
        EXPECT_EQ(labels, labels2) << seed;
        for (int l = 1; l <= n; ++l)
            for (const auto& [s2, b2] : {std::make_pair(sizes2[l], bounds2[l]), std::make_pair(sizes3[l], bounds3[l])}) {
                EXPECT_EQ(sizes[l], s2) << seed << " " << l;
                EXPECT_EQ(bounds[l].left, b2.left) << seed << " " << l;
                EXPECT_EQ(bounds[l].top, b2.top) << seed << " " << l;
                EXPECT_EQ(bounds[l].right, b2.right) << seed << " " << l;
                EXPECT_EQ(bounds[l].bottom, b2.bottom) << seed << " " << l;
            }
        EXPECT_EQ(-2, bounds2[0].left);  // entry 0 is never written
        EXPECT_EQ(-3, bounds3[0].left);
    }
}

// The labelling keeps its working arrays from one call to the next: a large
// dense image, a small sparse one and the large one again, in turn, each
// give what they give on arrays allocated afresh.
TEST(LabelingScan8, KeptArraysGiveEachImageItsOwnAnswer) {
    struct Answer {
        int n;
        std::vector<int> labels, sizes;
        std::vector<rect> bounds;
    };
    const int sides[2][2] = {{301, 207}, {45, 33}};
    Image images[2] = {RandomInk(301, 207, 7, 45), RandomInk(45, 33, 8, 10)};
    auto label = [&](int i) {
        const int w = sides[i][0], h = sides[i][1];
        Image painted = images[i];
        // The number of components is unknown before the call, so sizes and bounds get room for
        // one per pixel and are cut to n + 1 afterwards. Without the cut, unused entries would be
        // compared as well.
        Answer a{0, std::vector<int>(w * h, -1), std::vector<int>(w * h + 1, -1), std::vector<rect>(w * h + 1)};
        CLbl lbl;
        a.n = lbl.LabelingScan8(w, h, painted.data(), a.labels.data(), a.sizes.data(), a.bounds.data());
        a.sizes.resize(a.n + 1);
        a.bounds.resize(a.n + 1);
        return a;
    };
    Answer fresh[2];
    for (int i = 0; i < 2; ++i) {
        // Released before each image, not just once, so that the second reference answer does not
        // come from arrays the first image has used.
        ReleaseKeptLabellingArrays();
        fresh[i] = label(i);
        ASSERT_GT(fresh[i].n, 10) << i;
    }
    // The reference loop ended with the small image, so this order first makes the arrays grow,
    // then reuses large ones with old contents for a small image, and then does both again.
    for (int i : {0, 1, 0, 1}) {
        const Answer again = label(i);
        SCOPED_TRACE(i);
        ASSERT_EQ(again.n, fresh[i].n);
        EXPECT_EQ(again.labels, fresh[i].labels);
        EXPECT_EQ(again.sizes, fresh[i].sizes);
        for (int l = 1; l <= again.n; ++l) {
            EXPECT_EQ(again.bounds[l].left, fresh[i].bounds[l].left) << l;
            EXPECT_EQ(again.bounds[l].top, fresh[i].bounds[l].top) << l;
            EXPECT_EQ(again.bounds[l].right, fresh[i].bounds[l].right) << l;
            EXPECT_EQ(again.bounds[l].bottom, fresh[i].bounds[l].bottom) << l;
        }
    }
}

// The top border row touches both branches of the U, and the bottom one touches the lone pixel in
// row 5. Their ink has to go before components are formed, or the sizes and boxes would take it
// in.
TEST(LabelingScan8, BorderErasedDiagonalsJoinUShapeIsOne) {
    const int w = 9, h = 7;
    // '#' ink: a U whose branches meet at the bottom, a diagonal pair, and
    // ink on the border that must vanish.
    const char* rows[h] = {"#########",
                           "#.#.#....",
                           "..#.#..#.",
                           "..###.#.#",
                           ".........",
                           "......#..",
                           "#######.."};
    Image img(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img[y * w + x] = rows[y][x] == '#' ? 0 : 255;
    std::vector<int> labels(w * h), sizes(w * h + 1);
    CLbl lbl;
    int n = lbl.LabelingScan8(w, h, img.data(), labels.data(), sizes.data());
    ASSERT_EQ(3, n);
    // The branches are first met in row 1 as two separate pieces, at columns 2 and 4, and join
    // only in row 3. The joined shape must keep 1 and the diagonal pair must get 2, not 3, so
    // merged labels may leave no gap.
    EXPECT_EQ(1, labels[1 * w + 2]);  // U: first seen at its left branch
    EXPECT_EQ(1, labels[1 * w + 4]);
    // Two pixels in row 1, two in row 2 and three in row 3.
    EXPECT_EQ(7, sizes[1]);
    EXPECT_EQ(2, labels[2 * w + 7]);  // diagonal pair
    EXPECT_EQ(2, sizes[2]);
    EXPECT_EQ(3, labels[5 * w + 6]);
    // The caller's image itself is changed: the top row, all ink before the call, is now paper.
    for (int x = 0; x < w; ++x) EXPECT_EQ(255, img[x]);
    std::vector<rect> r(n + 1);
    lbl.GetBound(w, h, labels.data(), n, r.data());
    EXPECT_EQ(2, r[1].left);
    EXPECT_EQ(1, r[1].top);
    EXPECT_EQ(4, r[1].right);
    EXPECT_EQ(3, r[1].bottom);
    EXPECT_EQ(6, r[2].left);  // the diagonal pair; its border pixel is gone
    EXPECT_EQ(2, r[2].top);
    EXPECT_EQ(7, r[2].right);
    EXPECT_EQ(3, r[2].bottom);
}

// The list-based labeller takes three steps that depend on each other: CachePixels2 collects the
// foreground pixels, LabelObjects2 labels those, and BoundObjects2 needs the same list together
// with the labels and count.
TEST(LabelObjects2, EqualsWholeImageLabellingOnCrops) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        const int w = 30 + seed * 9, h = 12 + seed * 2;
        for (unsigned char fg : {0, 255}) {
            Image img = RandomInk(w, h, seed * 3 + fg, 35);
            if (fg == 255)
                for (auto& v : img) v = static_cast<unsigned char>(255 - v);
            // LabelingScan8 takes only 0 as ink, so for a foreground of 255 its copy is inverted
            // back. Both labellers then see the same shapes.
            Image forWhole = img;
            if (fg == 255)
                for (auto& v : forWhole) v = static_cast<unsigned char>(255 - v);
            // The labels start at 0, unlike in the tests above, because the whole image is
            // compared below and pixels outside the list must read as background.
            std::vector<int> list(w * h), listLabels(w * h, 0), listSizes(w * h + 1);
            int count = CachePixels2(w, h, img.data(), fg, list.data());
            int n = LabelObjects2(count, list.data(), w, img.data(), listLabels.data(), listSizes.data());

            std::vector<int> labels(w * h), sizes(w * h + 1);
            CLbl lbl;
            int n8 = lbl.LabelingScan8(w, h, forWhole.data(), labels.data(), sizes.data());
            SCOPED_TRACE(testing::Message() << "seed " << seed << " fg " << int(fg));
            ASSERT_EQ(n8, n);
            // Equality over the whole image also covers the border: LabelingScan8 erases ink
            // there, so the list must leave border pixels out.
            EXPECT_EQ(labels, listLabels);
            for (int l = 1; l <= n; ++l) ASSERT_EQ(sizes[l], listSizes[l]);
            std::vector<rect> r8(n + 1), rl(n + 1);
            lbl.GetBound(w, h, labels.data(), n, r8.data());
            BoundObjects2(count, list.data(), w, listLabels.data(), n, rl.data());
            for (int l = 1; l <= n; ++l) {
                EXPECT_EQ(r8[l].left, rl[l].left);
                EXPECT_EQ(r8[l].top, rl[l].top);
                EXPECT_EQ(r8[l].right, rl[l].right);
                EXPECT_EQ(r8[l].bottom, rl[l].bottom);
            }
        }
    }
}

// With two rows every pixel is on the border, so a page full of ink still lists nothing. An empty
// list needs no label or size array, hence the null pointers.
TEST(CachePixels2, ImagesOfTwoRowsListNothing) {
    Image img(10 * 2, 0);
    std::vector<int> list(20);
    EXPECT_EQ(0, CachePixels2(10, 2, img.data(), 0, list.data()));
    EXPECT_EQ(0, LabelObjects2(0, list.data(), 10, img.data(), nullptr, nullptr));
}

TEST(Overlap, Table) {
    struct Case {
        int a0, a1, b0, b1;
        int overlaps;
        float rate;
        int lengthA, lengthB, intersection;
    } cases[] = {
        {0, 9, 5, 14, 1, 1.0f / 3.0f, 10, 10, 5},
        {5, 14, 0, 9, 1, 1.0f / 3.0f, 10, 10, 5},
        {0, 4, 4, 8, 1, 1.0f / 9.0f, 5, 5, 1},
        {0, 4, 5, 8, 0, 0.0f, -1, -1, -1},
        {0, 9, 2, 3, 1, 0.2f, 10, 2, 2},
        {3, 3, 3, 3, 1, 1.0f, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << ".." << c.a1 << " " << c.b0 << ".." << c.b1);
        EXPECT_EQ(c.overlaps, is_overlap(c.a0, c.a1, c.b0, c.b1));
        EXPECT_NEAR(c.rate, overlap_rate(c.a0, c.a1, c.b0, c.b1), 1e-6);
        // Set to -1 so that the disjoint case can show its outputs are left untouched, not set to
        // 0.
        int la = -1, lb = -1, in = -1;
        EXPECT_NEAR(c.rate, overlap_rate1(c.a0, c.a1, c.b0, c.b1, la, lb, in), 1e-6);
        EXPECT_EQ(c.lengthA, la);
        EXPECT_EQ(c.lengthB, lb);
        EXPECT_EQ(c.intersection, in);
    }
}

}  // namespace
}  // namespace tiltsense
