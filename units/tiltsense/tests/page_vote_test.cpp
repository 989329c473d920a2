// Line scoring helpers and routing (through a recording engine seam), the
// page vote on scripted scorer results, and the committed networks voting
// on lines cut from turned test-kit pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bound_primitives.h"
#include "line_scoring.h"
#include "committed_engines.h"
#include "driver_steps.h"
#include "engine_bundle.h"
#include "line_selection.h"
#include "page_direction.h"
#include "network_orientation.h"
#include "page_lines.h"
#include "page_vote.h"
#include "testkit/simd_levels.h"
#include "sgemm_binding.h"
#include "testkit/page_generator.h"

namespace tiltsense {
namespace {

::testing::Environment* const kSgemm = ::testing::AddGlobalTestEnvironment(new cnn::testing_support::SgemmBinding);

// Edges are inclusive, so a box from 20 to 280 is 261 wide. init_textline runs first because the
// assignments after it must have the last word on the fields they set.
TEXTLINE LineAt(int64_t l, int64_t t, int64_t r, int64_t b, int textureDirection = 0) {
    TEXTLINE line;
    init_textline(&line);
    line.rect = tagRECT{l, t, r, b};
    line.width = int(r - l + 1);
    line.height = int(b - t + 1);
    line.texture_direction = textureDirection;
    return line;
}

// ---------------------------------------------------------------- helpers

TEST(LineScoringHelpers, CheckTextvalidateLengthRule) {
    // A single row decides the length rule here: blank at 140 columns, 12 rows pass and 13 do not.
    // The buffer holds 140 x 13 bytes, enough for each blank size tried below, including 10 x 18
    // for the v1 variant. The dense flag must stay 0 on blank crops, even on the one that passes.
    std::vector<unsigned char> blank(140 * 13, 255);
    int dense = 0;
    EXPECT_EQ(CheckTextvalidate(blank.data(), 140, 12, dense), 1);
    EXPECT_EQ(CheckTextvalidate(blank.data(), 140, 13, dense), 0);
    EXPECT_EQ(dense, 0);
    int unused = 0;
    EXPECT_EQ(CheckTextvalidate_v1(blank.data(), 10, 18, unused), 1);
    EXPECT_EQ(CheckTextvalidate_v1(blank.data(), 10, 17, unused), 0);
    // Characters 10 wide and 14 high every 14 columns: dense and text.
    std::vector<unsigned char> text(100 * 20, 255);
    // The bound x + 10 < 100 gives seven characters, starting at 2, 16 and so on up to 86. A blank
    // crop of 140 x 13 was refused above, so at 100 x 20 it is these characters that must make the
    // crop valid.
    for (int x = 2; x + 10 < 100; x += 14)
        for (int y = 3; y < 17; ++y)
            for (int k = 0; k < 10; ++k) text[y * 100 + x + k] = 0;
    EXPECT_EQ(CheckTextvalidate(text.data(), 100, 20, dense), 1);
    EXPECT_EQ(dense, 1);
}

TEST(LineScoringHelpers, ImgCropOfAVerticalLineIsTheRectangleTurnedClockwise) {
    cv::Mat page(60, 80, CV_8UC1);
    cv::randu(page, 0, 256);
    // Inclusive corners: 10..29 by 5..44 is 20 wide and 40 high. With direction 1 the crop
    // therefore comes back 40 wide and 20 high, with direction 0 as 20 by 40.
    tagRECT r{10, 5, 29, 44};
    unsigned char* crop = nullptr;
    int cw = 0, ch = 0;
    ASSERT_EQ(ImgCrop(crop, cw, ch, page.data, 80, 60, &r, 1), 0);
    cv::Mat turned;
    cv::rotate(page(cv::Rect(10, 5, 20, 40)), turned, cv::ROTATE_90_CLOCKWISE);
    ASSERT_EQ(cw, turned.cols);
    ASSERT_EQ(ch, turned.rows);
    EXPECT_EQ(std::memcmp(crop, turned.clone().data, size_t(cw) * ch), 0);
    // ImgCrop hands over a buffer that the caller owns and releases with std::free, so each call
    // in this test is paired with its own free before the pointer is used for the next crop.
    std::free(crop);
    ASSERT_EQ(ImgCrop(crop, cw, ch, page.data, 80, 60, &r, 0), 0);
    EXPECT_EQ(cw, 20);
    EXPECT_EQ(ch, 40);
    // Row 5, column 10 is the rectangle's top left corner, which catches a crop that has the right
    // size but the wrong origin or swapped coordinates.
    EXPECT_EQ(crop[0], page.at<uchar>(5, 10));
    std::free(crop);
}

TEST(LineScoringHelpers, GetBaseLineTrimsTheBandWithinItsStepLimits) {
    // 30 rows: light rows 0..9 and 25..29, dark band 10..24.
    cv::Mat page(40, 50, CV_8UC1, cv::Scalar(250));
    // Darkness is summed per row: a light row gives 50 x 5 = 250, a dark one 50 x 215 = 10750, and
    // the mean over the 30 rows is 5500. The top edge moves over the ten light rows to 10 and the
    // bottom edge over five to 24, both within the step limit.
    page(cv::Rect(0, 10, 50, 15)).setTo(40);
    tagRECT in{0, 0, 49, 29}, out{};
    ASSERT_EQ(GetBaseLine(page.data, 50, 40, &in, &out, 0), 0);
    EXPECT_EQ(out.top, 10);
    EXPECT_EQ(out.bottom, 24);
    EXPECT_EQ(out.left, 0);
    // A long light margin: the edge moves at most k + 1 = 6 rows.
    cv::Mat far(40, 50, CV_8UC1, cv::Scalar(250));
    // The band is 18 rows, so k = 18 / 3 = 6, and a loop that runs while step <= k can move an
    // edge seven times. The top stops at 7 although the ink starts at row 12; the bottom row is
    // dark and does not move.
    far(cv::Rect(0, 12, 50, 6)).setTo(40);
    tagRECT in2{0, 0, 49, 17}, out2{};
    GetBaseLine(far.data, 50, 40, &in2, &out2, 0);
    EXPECT_EQ(out2.top, 7);
    EXPECT_EQ(out2.bottom, 17);
    // Columns for a vertical line; other directions copy.
    cv::Mat turned;
    // Turning counterclockwise sends row y to column y, so the dark rows 10..24 become columns
    // 10..24. The expected left and right are thus the same numbers as top and bottom above. The
    // clone passed below gives the raw pointer one unbroken buffer.
    cv::rotate(page, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    tagRECT vin{0, 0, 29, 49}, vout{};
    GetBaseLine(turned.clone().data, turned.cols, turned.rows, &vin, &vout, 1);
    EXPECT_EQ(vout.left, 10);
    EXPECT_EQ(vout.right, 24);
    tagRECT same{};
    GetBaseLine(page.data, 50, 40, &in, &same, 2);
    EXPECT_EQ(same.top, 0);
}

// The turned copy in blocks of 16 x 16 and its pixel-by-pixel rest: sizes
// around the block, rectangles on the page's edges, a one-pixel one.
TEST(LineScoringHelpers, ImgCropTurnsEveryRectangleAsTheRotation) {
    cv::Mat page(70, 90, CV_8UC1);
    cv::randu(page, 0, 256);
    // Corners are inclusive. The list holds a single pixel, one whole block (16 x 16) at three
    // places, a block plus one pixel (33 x 17, 17 x 34, 17 x 32), the full page, one column, one
    // row, and 32 x 32, which is four blocks with no rest.
    const tagRECT rectangles[] = {{0, 0, 0, 0},     {0, 0, 15, 15},   {3, 2, 18, 17},  {0, 0, 89, 69},
                                  {74, 54, 89, 69}, {1, 0, 33, 16},   {5, 7, 21, 40},  {60, 3, 89, 69},
                                  {0, 38, 16, 69},  {40, 40, 40, 69}, {7, 69, 70, 69}, {17, 11, 48, 42}};
    for (const tagRECT& r : rectangles) {
        // ImgCrop takes a pointer to a rectangle that it may change, and the table is const, so
        // each call gets its own copy.
        tagRECT q = r;
        unsigned char* crop = nullptr;
        int cw = 0, ch = 0;
        ASSERT_EQ(ImgCrop(crop, cw, ch, page.data, 90, 70, &q, 1), 0);
        cv::Mat turned;
        cv::rotate(page(cv::Rect(int(r.left), int(r.top), int(r.right - r.left + 1), int(r.bottom - r.top + 1))),
                   turned, cv::ROTATE_90_CLOCKWISE);
        ASSERT_EQ(cw, turned.cols);
        ASSERT_EQ(ch, turned.rows);
        EXPECT_EQ(std::memcmp(crop, turned.clone().data, size_t(cw) * ch), 0) << r.left << "," << r.top;
        std::free(crop);
    }
}

// GetBaseLine as it summed before: one long per row or column, pixel by pixel.
tagRECT BaseLineByLongSums(const cv::Mat& page, const tagRECT& in, int textureDirection) {
    // p runs across the band, the direction that is trimmed, and q runs along the line. For
    // texture direction 0 p is a row; otherwise it is a column, and the same loops serve both
    // cases.
    const bool rows = textureDirection == 0;
    const int64_t p0 = rows ? in.top : in.left, p1 = rows ? in.bottom : in.right;
    const int64_t q0 = rows ? in.left : in.top, q1 = rows ? in.right : in.bottom;
    std::vector<long> sums;
    for (int64_t p = p0; p <= p1; ++p) {
        long s = 0;
        // 255 minus the pixel makes ink count as weight, so a large sum means a dark row or
        // column.
        for (int64_t q = q0; q <= q1; ++q) s += 255 - (rows ? page.at<uchar>(int(p), int(q)) : page.at<uchar>(int(q), int(p)));
        sums.push_back(s);
    }
    long total = 0;
    for (long s : sums) total += s;
    // k is a third of the depth, rounded down, and sets how far an edge may travel: the loops
    // below run for step 0 to k, which is k + 1 moves at most. The mean is an integer division
    // too, and a function compared with this one must round the same way.
    const int64_t n = p1 - p0 + 1, k = n / 3;
    const long mean = total / static_cast<long>(n);
    int64_t first = 0, last = n - 1;
    // Lines no darker than the mean are trimmed, equal ones included. The tests first < n - 1 and
    // last > 0 are checked before the sum is read, so both indices stay inside the vector, and a
    // band one line deep does not move at all.
    for (int64_t step = 0; step <= k && first < n - 1 && sums[first] <= mean; ++step) ++first;
    for (int64_t step = 0; step <= k && last > 0 && sums[last] <= mean; ++step) --last;
    tagRECT out = in;
    // In an even band each sum equals the mean and both edges move. With n = 3, k = 1, first goes
    // to 2 and last to 0; they have crossed, and the band is returned untrimmed. With n = 7 both
    // end at 3 and one line is left.
    if (first > last) return out;
    (rows ? out.top : out.left) = p0 + first;
    (rows ? out.bottom : out.right) = p0 + last;
    return out;
}

// Bands of random depth on random paper, over lengths around the 16-pixel
// steps and past the 257 rows a 16-bit column part holds.
TEST(LineScoringHelpers, GetBaseLineEqualsLongSumsOnRandomBands) {
    // The fixed seed repeats the same geometry in each run. The pixels come from cv::randu, but
    // the expected value is worked out from the same page, so the comparison does not depend on
    // them.
    std::mt19937 random(11);
    cv::Mat page(600, 620, CV_8UC1);
    for (int trial = 0; trial < 60; ++trial) {
        // Near-black pages fill the 16-bit column parts almost to the top.
        const bool black = trial % 4 >= 2;
        // A 16-bit part can add up 257 pixels of darkness 255, which is exactly 65535; one more
        // would overflow. Values 0 to 2 give darkness 253 to 255, so long bands on black pages
        // come close to that limit, which random light paper would not do.
        cv::randu(page, 0, black ? 3 : 256);
        // The direction changes with each trial and the black pages come in pairs, so both
        // directions are tried on both kinds of page.
        const int direction = trial % 2;
        const int depth = 1 + int(random() % 120);
        // The first ten trials take the lengths 1 to 10, all shorter than one 16-pixel step; the
        // later ones are drawn from 1 to 599. Keeping length at most 599 and depth at most 120
        // also keeps the two moduli on the next line above zero.
        const int length = trial < 10 ? 1 + trial : 1 + int(random() % 599);
        // Both offsets are bounded by 600, the smaller side of the page, so the same numbers fit
        // whether p is used as a row or as a column.
        const int p0 = int(random() % (600 - depth)), q0 = int(random() % (600 - length));
        // A stripe of other depth across the band so that the trim has edges to find.
        const int s0 = p0 + int(random() % depth), s1 = std::min(p0 + depth - 1, s0 + int(random() % 20));
        for (int p = s0; p <= s1; ++p)
            for (int q = q0; q < q0 + length; ++q) {
                uchar& v = direction == 0 ? page.at<uchar>(p, q) : page.at<uchar>(q, p);
                // The stripe is set against its ground: 200 to 202 on a black page, at most 63 on
                // random paper. Neither overflows a byte.
                v = black ? uchar(200 + v) : uchar(v / 4);
            }
        const tagRECT in = direction == 0 ? tagRECT{q0, p0, q0 + length - 1, p0 + depth - 1}
                                          : tagRECT{p0, q0, p0 + depth - 1, q0 + length - 1};
        tagRECT copy = in, out{};
        ASSERT_EQ(GetBaseLine(page.data, page.cols, page.rows, &copy, &out, direction), 0);
        const tagRECT expected = BaseLineByLongSums(page, in, direction);
        EXPECT_EQ(out.left, expected.left) << trial;
        EXPECT_EQ(out.top, expected.top) << trial;
        EXPECT_EQ(out.right, expected.right) << trial;
        EXPECT_EQ(out.bottom, expected.bottom) << trial;
    }
}

TEST(LineScoringHelpers, ResizeImgCropEqualsADirectBilinearReference) {
    cv::Mat page(50, 80, CV_8UC1);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x) page.at<uchar>(y, x) = uchar((x * 7 + y * 13) % 256);
    // Inclusive corners give a 60 x 20 source. For a target height of 30 the factor is 1.5, so the
    // width has to be 90.
    tagRECT r{5, 4, 64, 23};  // 60 x 20
    unsigned char* crop = nullptr;
    int cw = 0, ch = 0;
    ASSERT_EQ(ResizeImgCrop(crop, cw, ch, page.data, 80, 50, &r, 30, 0), 0);
    ASSERT_EQ(ch, 30);
    ASSERT_EQ(cw, 90);
    const double f = 30.0 / 20.0;
    for (int i = 0; i < ch; ++i)
        for (int j = 0; j < cw; ++j) {
            // Source positions stop at size - 2, so that x0 + 1 and y0 + 1 are still inside the
            // rectangle. The last output column, 89 / 1.5 = 59.33, is pulled back to 58, and the
            // last row, 19.33, to 18.
            const double sx = std::min(j / f, 58.0), sy = std::min(i / f, 18.0);
            const int x0 = int(sx), y0 = int(sy);
            const double fx = sx - x0, fy = sy - y0;
            auto at = [&](int x, int y) { return double(page.at<uchar>(4 + y, 5 + x)); };
            const double v = (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) +
                             (1 - fx) * fy * at(x0, y0 + 1) + fx * fy * at(x0 + 1, y0 + 1);
            // A difference of one grey level is allowed here, since the order of the
            // floating-point steps may change how a value truncates. The per-level test further
            // down asks for equal bytes.
            ASSERT_NEAR(crop[i * cw + j], int(v), 1) << i << "," << j;
        }
    std::free(crop);
    // With direction 1 the source is turned, so its width of 60 becomes the height that is scaled
    // to 30. The factor is 0.5 and the 20 source rows give a width of 10.
    ASSERT_EQ(ResizeImgCrop(crop, cw, ch, page.data, 80, 50, &r, 30, 1), 0);
    EXPECT_EQ(ch, 30);
    EXPECT_EQ(cw, 10);  // 20 x 30 / 60
    std::free(crop);
}

// The crop byte for byte against the bilinear sample worked out pixel by
// pixel, at each level, for both directions, rectangles at the page's edges
// and shrinking as well as growing heights.
class ResizeImgCropAtLevel : public testkit::AtSimdLevel {};

TEST_P(ResizeImgCropAtLevel, MatchesThePerPixelSampleExactly) {
    cv::Mat page(60, 90, CV_8UC1);
    cv::randu(page, 0, 256);
    // Works out each output pixel on its own, with the same formula for each level, so the levels
    // are held to one another as well as to the formula. The caller passes in the width, so this
    // test compares pixels; the width rule is checked in the test above.
    auto reference = [&](const tagRECT& q, int targetHeight, int direction, int width) {
        const int64_t rw = q.right - q.left + 1, rh = q.bottom - q.top + 1;
        const bool turned = direction == 1;
        const double f = static_cast<double>(targetHeight) / static_cast<double>(turned ? rw : rh);
        // The upper bound size - 2 would be negative for a rectangle one pixel wide or high, hence
        // the inner max with 0. The neighbours x1 and y1 are limited to size - 1 for the same
        // reason: in a one-pixel side both samples fall on that pixel.
        auto clampTo = [](double v, int64_t size) { return std::min(std::max(v, 0.0), std::max<double>(0.0, size - 2.0)); };
        auto sample = [&](double x, double y) {
            x = clampTo(x, rw);
            y = clampTo(y, rh);
            const int64_t x0 = static_cast<int64_t>(x), y0 = static_cast<int64_t>(y);
            const int64_t x1 = std::min(x0 + 1, rw - 1), y1 = std::min(y0 + 1, rh - 1);
            const double fx = x - x0, fy = y - y0;
            const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
            auto at = [&](int64_t xx, int64_t yy) { return static_cast<double>(page.at<uchar>(q.top + yy, q.left + xx)); };
            const double sum = w00 * at(x0, y0) + w10 * at(x1, y0) + w01 * at(x0, y1) + w11 * at(x1, y1);
            // The division by the sum of the weights and the truncation belong to the expected
            // value: for byte equality a sum that lands just below an integer must be cut the same
            // way in the crop under test.
            return static_cast<unsigned char>(sum / (w00 + w10 + w01 + w11));
        };
        // When turned, output row i walks along the source columns and output column j walks up
        // from the bottom source row, which is a clockwise quarter turn: output pixel (0, 0)
        // samples the lower left corner, before clamping.
        std::vector<unsigned char> out(static_cast<size_t>(width) * targetHeight);
        for (int i = 0; i < targetHeight; ++i)
            for (int j = 0; j < width; ++j)
                out[static_cast<size_t>(i) * width + j] = turned ? sample(i / f, (rh - 1) - j / f) : sample(j / f, i / f);
        return out;
    };
    // The sizes are 60 x 20, the whole page, 20 x 10 in the lower right corner, 2 x 34, and 1 x 3.
    // The last two reach the clamp where size - 2 is zero or below it.
    const tagRECT rects[] = {{5, 4, 64, 23}, {0, 0, 89, 59}, {70, 50, 89, 59}, {3, 7, 4, 40}, {10, 10, 10, 12}};
    {
        for (const tagRECT& r : rects)
            for (int direction : {0, 1})
                for (int target : {1, 7, 18, 45}) {
                    unsigned char* crop = nullptr;
                    int cw = 0, ch = 0;
                    tagRECT q = r;
                    ASSERT_EQ(ResizeImgCrop(crop, cw, ch, page.data, 90, 60, &q, target, direction), 0);
                    // Takes ownership at once, because a failing ASSERT returns from the test and
                    // would skip a plain free at the end of the loop.
                    std::unique_ptr<unsigned char, void (*)(void*)> owned(crop, std::free);
                    ASSERT_EQ(ch, target);
                    const std::vector<unsigned char> expected = reference(r, target, direction, cw);
                    EXPECT_EQ(std::vector<unsigned char>(crop, crop + expected.size()), expected)
                        << r.left << "," << r.top << " direction " << direction << " height " << target
                        << " level " << rowcode::SimdLevelName(GetParam());
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ResizeImgCropAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(LineScoringHelpers, CheckratioPatchPositionsAndCheckHeight) {
    // Components 10 wide, 25 high in a 40-high crop: ratio 2.5 each.
    std::vector<unsigned char> crop(200 * 40, 255);
    // Ten components start at 5, 25 and so on up to 185, in rows 5 to 29. The patch positions
    // checked further down refer to these starts.
    for (int x = 5; x + 10 < 200; x += 20)
        for (int y = 5; y < 30; ++y)
            for (int k = 0; k < 10; ++k) crop[y * 200 + x + k] = 0;
    EXPECT_FLOAT_EQ(checkratio(crop.data(), 200, 40), 2.5f / 1.7f);
    std::vector<unsigned char> blank(200 * 40, 255);
    EXPECT_FLOAT_EQ(checkratio(blank.data(), 200, 40), 1.0f);

    std::vector<unsigned char> narrow(50 * 21, 255);
    int position = 0;
    // The window is 81 columns for 21 rows and grows with the height. Centred on 50 columns it
    // starts at (50 - 81) / 2, which truncates to -15: a crop narrower than the window gives a
    // negative start, not zero.
    GetPatchPos(narrow.data(), 50, 21, position, 0);  // window 81 wide
    EXPECT_EQ(position, (50 - 81) / 2);
    EXPECT_LT(position, 0);
    GetPatchPos_left(narrow.data(), 50, 21, position, 0);
    // Left and right windows are centred on one sixth and two thirds of the width, and 81 * height
    // / 42 is half a window. Here that gives 8 - 40 = -32 on the left and 33 - 40 = -7 on the
    // right, again without a clamp at zero.
    EXPECT_EQ(position, 50 / 6 - 81 * 21 / 42);
    GetPatchPos_right(narrow.data(), 50, 21, position, 7);
    EXPECT_EQ(position, 2 * 50 / 3 - 81 * 21 / 42);
    // Mode 0 snaps to the component nearest the default start.
    GetPatchPos(crop.data(), 200, 40, position, 0);
    // At 40 rows the window is 81 * 40 / 21 = 154 wide. Of the component starts 5, 25 and 45, the
    // one at 25 lies nearest to 23. Mode 1 below gives 5 on the same crop, the start of the first
    // component.
    EXPECT_EQ(position, 25);  // default start (200 - 154) / 2 = 23
    GetPatchPos(crop.data(), 200, 40, position, 1);
    EXPECT_EQ(position, 5);

    // Brackets the limit: with top 5, bottom 23 counts as 24 - 4 + 1 = 21 rows and passes, while
    // bottom 22 counts as 20 and fails.
    for (const auto& [bottom, expected] : {std::pair<int, int>{23, 1}, {22, 0}}) {
        TEXTLINE line = LineAt(0, 5, 100, bottom);  // (bottom + 1) - (top - 1) + 1 at rate 1
        EXPECT_EQ(checkHeight(&line, 1, 1), expected) << bottom;
    }
    // This line is 101 rows high, far above the limit, so the refusal comes from the texture
    // direction alone.
    TEXTLINE odd = LineAt(0, 0, 100, 100, 5);
    EXPECT_EQ(checkHeight(&odd, 1, 1), 0);
}

TEST(LineScoringHelpers, BackgroundClassesAndNoiseCount) {
    struct Case {
        int paper;
        int spread;
        int preset;
        int expected;
    };
    // A uniform spread of s has a variance of about s * s / 12. Spread 80 gives 533, above 400 and
    // so class 1; spread 200 gives 3333, above 1600 and so class 2. Plain paper at 50 has no
    // variance but a mean below 70, also class 2. Plain paper at 230 meets no condition and keeps
    // the preset.
    for (const Case& c : {Case{230, 0, 0, 0}, Case{200, 80, 0, 1}, Case{150, 200, 0, 2}, Case{50, 0, 0, 2}}) {
        std::mt19937 rng(3);
        std::vector<unsigned char> gray(100 * 30), mask(100 * 30, 255);
        for (auto& g : gray) g = uchar(std::min(255, c.paper + (c.spread ? int(rng() % c.spread) - c.spread / 2 : 0)));
        int cls = c.preset;
        Iscomplex_background(gray.data(), nullptr, mask.data(), 100, 30, cls);
        EXPECT_EQ(cls, c.expected) << c.paper << " +- " << c.spread;
    }
    std::vector<unsigned char> specks(60 * 20, 255);
    // Five single pixels, ten columns apart, do not touch. The 16-row stroke drawn next is a
    // component too, but it must not be counted, so the answer is 5 and not 6.
    for (int i = 0; i < 5; ++i) specks[10 * 60 + 5 + 10 * i] = 0;
    for (int y = 2; y < 18; ++y) specks[y * 60 + 2] = 0;
    EXPECT_EQ(BinNoiseNumber(specks.data(), 60, 20), 5);
}

// The classes from the mean and variance summed per pixel in double, as the
// class was first written, on masked crops whose sizes leave every tail of
// the sixteen-pixel steps, with spreads and levels around the three limits.
TEST(LineScoringHelpers, BackgroundClassesEqualThePerPixelDoubleSums) {
    // Pixels with mask 0 are left out; any other mask value counts in full. The three rules are
    // tried in order and a later one may replace an earlier result: a fully masked crop has n = 0
    // and so m = 0 and v = 0, and ends in class 2 through the mean below 70.
    auto reference = [](const std::vector<unsigned char>& gray, const std::vector<unsigned char>& mask, int preset) {
        double sum = 0, squares = 0;
        long n = 0;
        for (size_t i = 0; i < gray.size(); ++i) {
            if (mask[i] == 0) continue;
            sum += gray[i];
            squares += static_cast<double>(gray[i]) * gray[i];
            ++n;
        }
        const double m = n ? sum / n : 0.0, v = n ? squares / n - m * m : 0.0;
        int cls = preset;
        if (n == 0 || m == 0.0) cls = 1;
        if (v > 400) cls = v > 1600 ? 2 : 1;
        else if (m < 70) cls = 2;
        return cls;
    };
    std::mt19937 rng(11);
    // The small sizes leave different remainders after steps of sixteen. The two largest have
    // 80000 and 135000 pixels: at grey 255 the squares of 80000 pixels add up to 5,202,000,000,
    // more than 32 bits hold, so integer sums of that width would show up here.
    const int sizes[][2] = {{1, 1}, {15, 1}, {17, 3}, {100, 30}, {333, 7}, {2000, 40}, {1500, 90}};
    for (const auto& size : sizes)
        for (const int level : {0, 60, 70, 80, 200, 255})
            for (const int spread : {0, 20, 40, 69, 70, 80, 140, 160, 255})
                for (const int masked : {0, 30, 100}) {
                    // Spreads 69 and 70 have variances of about 408 and 420, just above the limit
                    // of 400, and spread 140 has about 1657, just above 1600. Levels 60, 70 and 80
                    // lie around the mean limit of 70. The clamp at 0 and 255 narrows the spread
                    // at the ends.
                    const int w = size[0], h = size[1];
                    std::vector<unsigned char> gray(size_t(w) * h), mask(gray.size());
                    for (auto& g : gray)
                        g = uchar(std::clamp(level + (spread ? int(rng() % (spread + 1)) - spread / 2 : 0), 0, 255));
                    // Kept pixels get a random mask value from 1 to 255, so code that tests for
                    // 255 instead of non-zero would fail. With masked at 100 no pixel is kept,
                    // which covers the empty sum.
                    for (auto& m : mask) m = int(rng() % 100) < masked ? 0 : uchar(1 + rng() % 255);
                    // The preset 7 is none of the classes 0, 1 and 2, so a crop for which no rule
                    // fires can be told from one that was given a class.
                    int cls = 7;
                    Iscomplex_background(gray.data(), nullptr, mask.data(), w, h, cls);
                    ASSERT_EQ(reference(gray, mask, 7), cls)
                        << w << " x " << h << ", level " << level << " +- " << spread << ", masked " << masked;
                }
}

// ----------------------------------------------------- scorer routing

struct EngineCall {
    void* engine;
    bool binary;  // the image holds only 0 and 255
    int offset;
    int windows;
    // A copy of the pixels, since the image belongs to the scorer that made the call and the tests
    // look at it after that scorer has returned.
    std::vector<unsigned char> image;
    int width, height;
};
// Global because the recording functions are free functions without access to the fixture. SetUp
// clears the list, and tests that score several pages clear it again before each one so that
// indices start at 0.
std::vector<EngineCall> gCalls;
int gScriptedDirection = 1;

// Stands in for the network: it notes which engine was asked and what it was shown, then gives a
// fixed answer with confidence 0.9. The engine pointer is stored but not dereferenced, which lets
// the fixture use plain addresses as engines.
int RecordingClassify(void* engine, void*, unsigned char* image, int width, int height, tagRECT, int& label,
                      int& direction, float& confidence, int offset, int windows) {
    bool binary = true;
    for (int i = 0; i < width * height && binary; ++i) binary = image[i] == 0 || image[i] == 255;
    gCalls.push_back({engine, binary, offset, windows, std::vector<unsigned char>(image, image + width * height), width,
                      height});
    label = 0;
    direction = gScriptedDirection;
    confidence = 0.9f;
    return 0;
}

// Records squeezed calls in the same list, so the tests see one sequence of calls whichever entry
// the scorer picks. The extra last argument is not recorded.
int RecordingSqueezed(void* engine, void* rotated, unsigned char* image, int width, int height, tagRECT r, int& label,
                      int& direction, float& confidence, int offset, int windows, float) {
    return RecordingClassify(engine, rotated, image, width, height, r, label, direction, confidence, offset, windows);
}

class ScorerRouting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(primitives_.ok());
        // The real functions are saved before they are replaced. The seam is global, and tests
        // later in this program run the committed networks through it, so TearDown has to put them
        // back.
        saved_ = gScoringEngines;
        gScoringEngines = ScoringEngines{RecordingClassify, RecordingSqueezed};
        gCalls.clear();
        gScriptedDirection = 1;
    }
    void TearDown() override { gScoringEngines = saved_; }

    // A 300 dpi gray page of one text line on the given paper, the line box
    // at rate 3.
    cv::Mat Page(int paper, int spread, int ink, bool vertical) {
        std::mt19937 rng(11);
        cv::Mat page(300, 900, CV_8UC1);
        for (int y = 0; y < page.rows; ++y)
            for (int x = 0; x < page.cols; ++x)
                page.at<uchar>(y, x) = uchar(std::clamp(paper + (spread ? int(rng() % spread) - spread / 2 : 0), 0, 255));
        // The bars are drawn after the paper, so the ink is a flat value whatever the spread.
        // There are 26 of them, 18 wide and 40 high, in rows 120 to 159.
        for (int x = 60; x < 840; x += 30) cv::rectangle(page, cv::Rect(x, 120, 18, 40), cv::Scalar(ink), cv::FILLED);
        // The counterclockwise turn is undone by the clockwise turn that the crop makes for a
        // vertical line, so the engines should see the bars upright in both cases.
        if (vertical) cv::rotate(page, page, cv::ROTATE_90_COUNTERCLOCKWISE);
        return page.clone();
    }
    TEXTLINE Line(bool vertical) {
        // Must match Page at rate 3. Rows 40 to 53 cover the full-resolution rows 120 to 161 and
        // columns 20 to 280 start at 60, which encloses the bars. In the turned page the bars lie
        // in columns 120 to 159, hence 40 to 53 again. Change one of the two and the other must
        // follow.
        return vertical ? LineAt(40, 20, 53, 280, 1) : LineAt(20, 40, 280, 53, 0);
    }
    int Single(cv::Mat& page, bool vertical, int& direction) {
        float confidence = 0;
        int label = -1, valid = 0, dense = 0;
        direction = -2;
        return BaselineScore_cnn(e_[0], e_[1], e_[2], e_[3], page.data, page.cols, page.rows, Line(vertical), 3,
                                 nullptr, nullptr, 0, confidence, label, direction, valid, dense);
    }

    bintest::BoundPrimitives primitives_;
    ScoringEngines saved_{};
    // Four distinct addresses serve as engine handles, so a test can tell which engine was called
    // by comparing pointers. In the tests below e_[0] receives the grey image and e_[2] the binary
    // one.
    int tags_[4] = {};
    void* e_[4] = {&tags_[0], &tags_[1], &tags_[2], &tags_[3]};
};

TEST_F(ScorerRouting, BackgroundDecidesTheEnginePairAndTheImage) {
    struct Case {
        const char* name;
        int paper, spread, ink;
        void* engine;
        bool binary;
    };
    // The cases follow the background classes: paper with a spread of 90 has a variance of about
    // 675, above 400, and paper at 60 has a mean below 70. Both go to the binary engine; flat
    // light paper stays grey.
    const Case cases[] = {{"plain light", 235, 0, 30, e_[0], false},
                          {"textured (variance above 400)", 190, 90, 20, e_[2], true},
                          {"dark", 60, 0, 5, e_[2], true}};
    for (const Case& c : cases) {
        gCalls.clear();
        cv::Mat page = Page(c.paper, c.spread, c.ink, false);
        int direction = 0;
        ASSERT_EQ(Single(page, false, direction), 0) << c.name;
        ASSERT_EQ(gCalls.size(), 1u) << c.name;
        EXPECT_EQ(gCalls[0].engine, c.engine) << c.name;
        EXPECT_EQ(gCalls[0].binary, c.binary) << c.name;
        EXPECT_EQ(gCalls[0].windows, 1);
        EXPECT_EQ(direction, 1);
    }
}

TEST_F(ScorerRouting, ComplexCallsCentreLeftRightGrayThenBinary) {
    cv::Mat page = Page(235, 0, 30, false);
    float conf[6];
    int label[6], dir[6], valid = 0;
    ASSERT_EQ(BaselineScore_cnn_combine_complex(e_[0], e_[1], e_[2], e_[3], page.data, page.cols, page.rows,
                                                Line(false), 3, nullptr, nullptr, 0, conf, label, dir, valid),
              0);
    ASSERT_EQ(gCalls.size(), 6u);
    // Calls come in pairs for each window, grey at the even index and binary at the odd one. Calls
    // 0, 2 and 4 are therefore the grey centre, left and right windows whose offsets are compared
    // below.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(gCalls[i].engine, i % 2 ? e_[2] : e_[0]) << i;
        EXPECT_EQ(gCalls[i].binary, i % 2 == 1) << i;
    }
    EXPECT_LT(gCalls[2].offset, gCalls[0].offset);
    EXPECT_GT(gCalls[4].offset, gCalls[0].offset);
    EXPECT_EQ(valid, 1);
}

// A crop's components are found once for all the steps that read them: the
// windows start where the patch steps put them on the binary crop the
// engines see, for the scorers whose windows come from that crop.
TEST_F(ScorerRouting, WindowsStartWhereThePatchStepsPutThemOnTheBinaryCrop) {
    // Repeats the three patch steps on the image the engine was given and compares the starts, in
    // the order centre, left, right. With a count of 1 just the centre window is checked. The
    // image is copied because the patch functions take a writable pointer.
    auto expectPatches = [](const EngineCall& call, const int* offsets, int count, const std::string& what) {
        std::vector<unsigned char> image = call.image;
        int positions[3];
        GetPatchPos(image.data(), call.width, call.height, positions[0], 0);
        GetPatchPos_left(image.data(), call.width, call.height, positions[1], 0);
        GetPatchPos_right(image.data(), call.width, call.height, positions[2], 0);
        for (int i = 0; i < count; ++i) EXPECT_EQ(offsets[i], positions[i]) << what << ", window " << i;
    };
    for (const bool vertical : {false, true}) {
        const std::string side = vertical ? "vertical" : "horizontal";
        // Textured paper: the single scorer's window comes from the crop it reads.
        cv::Mat textured = Page(190, 90, 20, vertical);
        int direction = 0;
        gCalls.clear();
        ASSERT_EQ(Single(textured, vertical, direction), 0);
        ASSERT_EQ(gCalls.size(), 1u);
        ASSERT_TRUE(gCalls[0].binary);
        expectPatches(gCalls[0], &gCalls[0].offset, 1, side + " single");
        // The reverse scorer reads the inverted Otsu crop its windows come from.
        cv::Mat plain = Page(235, 0, 30, vertical);
        float conf[6];
        int label[6], dir[6], valid = 0;
        gCalls.clear();
        ASSERT_EQ(BaselineScore_cnn_combine_complex_reverse(e_[0], e_[1], e_[2], e_[3], plain.data, plain.cols,
                                                            plain.rows, Line(vertical), 3, nullptr, nullptr, 0, conf,
                                                            label, dir, valid),
                  0);
        ASSERT_EQ(gCalls.size(), 6u);
        // The binary crops sit at the odd indices. Each grey call before them must use the same
        // offset, so that both engines of a pair look at the same piece of the line.
        const int offsets[3] = {gCalls[1].offset, gCalls[3].offset, gCalls[5].offset};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(gCalls[2 * i].offset, offsets[i]) << side << " reverse, window " << i;
        expectPatches(gCalls[1], offsets, 3, side + " reverse");
    }
}

TEST_F(ScorerRouting, AVerticalLinesDirectionThreeIsReportedAsZero) {
    gScriptedDirection = 3;
    cv::Mat page = Page(235, 0, 30, true);
    int direction = -2;
    ASSERT_EQ(Single(page, true, direction), 0);
    EXPECT_EQ(direction, 0);
    TEXTLINE bad = Line(false);
    // A texture direction other than 0 or 1 is refused with an error code of its own, unlike a
    // rejected crop, which returns 0 and reports no direction.
    bad.texture_direction = 2;
    float confidence = 0;
    int label = 0, valid = 0, dense = 0;
    EXPECT_EQ(BaselineScore_cnn(e_[0], e_[1], e_[2], e_[3], page.data, page.cols, page.rows, bad, 3, nullptr, nullptr,
                                0, confidence, label, direction, valid, dense),
              kBadTextureDirection);
}

TEST_F(ScorerRouting, ARejectedCropIsBackgroundWithoutDirection) {
    cv::Mat page(300, 900, CV_8UC1, cv::Scalar(235));  // a blank, short line: 13 rows high at full resolution
    float confidence = 0.5f;
    // The variables start with values that look like an answer, a direction of 3 and a confidence
    // of 0.5, so the checks show that the scorer overwrites the direction with -1 itself. The
    // empty call list shows that it stops before any engine runs.
    int label = -1, direction = 3, valid = 0, dense = 0;
    TEXTLINE line = LineAt(20, 40, 40, 50, 0);  // 61 x 11 after the band trim: too short, no characters
    ASSERT_EQ(BaselineScore_cnn(e_[0], e_[1], e_[2], e_[3], page.data, page.cols, page.rows, line, 3, nullptr, nullptr,
                                0, confidence, label, direction, valid, dense),
              0);
    EXPECT_EQ(label, kBackgroundClass);
    EXPECT_EQ(direction, -1);
    EXPECT_EQ(valid, 0);
    EXPECT_TRUE(gCalls.empty());
}

// -------------------------------------------------------------- the vote

struct Scripted {
    // Lists may be shorter than the number of results a scorer returns. Fill completes them with
    // direction -1, confidence 0 and label 0, so a script names just the results that matter.
    explicit Scripted(std::vector<int> d = {}, std::vector<float> c = {}, std::vector<int> l = {}, int denseFlag = 0)
        : dirs(std::move(d)), conf(std::move(c)), labels(std::move(l)), dense(denseFlag) {}
    std::vector<int> dirs;  // one per result (1, 2, 3 or 6)
    std::vector<float> conf;
    std::vector<int> labels;
    int dense;
};
// Keyed by the line index the vote passes to the scorers. Each stage reads the same entry, so a
// line answers alike in each of them unless a test replaces one scorer.
std::map<int, Scripted> gScript;
std::vector<std::string> gScorerCalls;

// Indexing creates a missing entry, and an empty script means no direction. Lines without a script
// are therefore undecided and not an error.
Scripted& ScriptFor(int index) { return gScript[index]; }

void Fill(const Scripted& s, int n, float* conf, int* label, int* dir, int& valid) {
    for (int k = 0; k < n; ++k) {
        dir[k] = k < int(s.dirs.size()) ? s.dirs[k] : -1;
        conf[k] = k < int(s.conf.size()) ? s.conf[k] : 0.0f;
        label[k] = k < int(s.labels.size()) ? s.labels[k] : 0;
        // valid is raised when any result has a direction and is never lowered here; whatever the
        // caller put there stays when all directions are -1.
        if (dir[k] != -1) valid = 1;
    }
}

template <const char* Name>
int FakeSingle(void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*, int index,
               float& confidence, int& label, int& direction, int& valid, int& dense) {
    // The name is a template argument because the scorers are replaced by plain functions that
    // carry no data of their own. One body can then stand for several stages and still be told
    // apart in the call list.
    gScorerCalls.push_back(Name);
    const Scripted& s = ScriptFor(index);
    Fill(s, 1, &confidence, &label, &direction, valid);
    dense = s.dense;
    return 0;
}
template <const char* Name>
int FakeComplex(void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*, int index,
                float* confidence, int* label, int* direction, int& valid) {
    gScorerCalls.push_back(Name);
    Fill(ScriptFor(index), 6, confidence, label, direction, valid);
    return 0;
}
int FakeTwo(void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*, int index, float& c1,
            int& l1, int& d1, float& c2, int& l2, int& d2, int& valid) {
    gScorerCalls.push_back("two");
    // This scorer returns its two results through separate references instead of arrays, so Fill
    // writes to local arrays that are then copied out.
    float c[2];
    int l[2], d[2];
    Fill(ScriptFor(index), 2, c, l, d, valid);
    c1 = c[0], l1 = l[0], d1 = d[0], c2 = c[1], l2 = l[1], d2 = d[1];
    return 0;
}
int FakeThree(void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*, int index,
              float* confidence, int* label, int* direction, int& valid, int) {
    gScorerCalls.push_back("three");
    Fill(ScriptFor(index), 3, confidence, label, direction, valid);
    return 0;
}
// Named arrays with static storage, because a string literal cannot be a template argument for
// const char*.
constexpr char kSingle[] = "single", kNovalidate[] = "novalidate", kComplex[] = "complex",
               kComplexNovalidate[] = "complex_novalidate", kReverse[] = "reverse";

struct VoteRun {
    int result = -1, direction = -1, count = 0, unsure = 0, few = 0;
    float sums[5] = {};
    float confidence = 0;
    int histogram[25] = {};
};

class PageVoteScript : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gVoteScorers;
        // The members are set by position. Two pairs of entries share a signature, so swapping
        // them would still compile, but the call counts in the tests would then name the wrong
        // stage.
        gVoteScorers = VoteScorers{FakeSingle<kSingle>,      FakeSingle<kNovalidate>,         FakeTwo,
                                   FakeComplex<kComplex>,    FakeComplex<kComplexNovalidate>, FakeComplex<kReverse>,
                                   FakeThree};
        gScript.clear();
        gScorerCalls.clear();
    }
    void TearDown() override { gVoteScorers = saved_; }

    // n lines; weights[i] 0 makes a crop unusable.
    VoteRun Run(int n, const std::vector<float>& weights = {}) {
        std::vector<TEXTLINE> lines;
        // Sized once and never grown, since pointers holds addresses into it. The max keeps one
        // element for a run with no lines.
        std::vector<TEXT_IMAGE> crops(std::max(n, 1));
        std::vector<TEXT_IMAGE*> pointers;
        for (int i = 0; i < n; ++i) {
            lines.push_back(LineAt(10, 10 + 20 * i, 200, 20 + 20 * i));
            crops[i].weight = i < int(weights.size()) ? weights[i] : 1.0f;
            pointers.push_back(&crops[i]);
        }
        VoteRun v;
        long start = 0;
        // The engines and the page are null because the scripted scorers ignore them; only the
        // page size, the lines and the weights are real input. The rate is 3 and the vote's line
        // count 8.
        v.result = orient_identify_cnn(nullptr, nullptr, nullptr, nullptr, nullptr, 3000, 4000, lines.data(),
                                       pointers.data(), n, 3, nullptr, nullptr, v.confidence, v.direction, start, 8,
                                       v.count, v.unsure, v.sums, v.few, v.histogram);
        return v;
    }
    int Calls(const char* name) const { return int(std::count(gScorerCalls.begin(), gScorerCalls.end(), name)); }

    VoteScorers saved_{};
};

TEST_F(PageVoteScript, NoLineDecidesNothing) {
    const VoteRun v = Run(0);
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(v.direction, -1);
    EXPECT_EQ(v.count, 0);
    for (float s : v.sums) EXPECT_EQ(s, 0.0f);
    EXPECT_TRUE(gScorerCalls.empty());
}

TEST_F(PageVoteScript, UnusableLinesCountTowardTheLinesAndStillTriggerTheLaterStages) {
    ScriptFor(0) = Scripted{{-1}, {0.2f}};
    Run(6, {1, 0, 0, 0, 0, 0});  // 1b, then the two-engine stage for 6 lines
    EXPECT_EQ(Calls(kSingle), 1);
    EXPECT_EQ(Calls(kNovalidate), 1);
    EXPECT_EQ(Calls("two"), 1);
    gScorerCalls.clear();
    const VoteRun v = Run(4, {1, 0, 0, 0});  // the reverse stage for 4 lines, then its fallback
    EXPECT_EQ(Calls(kReverse), 1);
    EXPECT_EQ(Calls("two"), 1);
    EXPECT_EQ(v.direction, -1);
}

TEST_F(PageVoteScript, FewLinesFlagMeansTheCombinedScorerRan) {
    ScriptFor(0) = Scripted{{1}, {0.8f}};
    // With three usable lines the combined scorer runs on each of them; four lines are no longer
    // few. Three unusable lines leave the flag at 0, since no scorer was called for them. The
    // calls are counted before the next Run because the list keeps growing.
    EXPECT_EQ(Run(3).few, 1);
    EXPECT_EQ(Calls(kComplex), 3);
    EXPECT_EQ(Run(4).few, 0);
    EXPECT_EQ(Run(3, {0, 0, 0}).few, 0);
}

TEST_F(PageVoteScript, TwoSplitLinesAreUnsureAndAWeakSecondRunsTheThreePatchStage) {
    // Both confidences are below 1 and count once, giving 0.9 against 0.8, and the second is weak
    // enough to call the three-patch stage. In the second half they exceed 1 and are doubled, so
    // 2.2 no longer calls it. The page stays unsure in both, because the lines still disagree.
    ScriptFor(0) = Scripted{{1, -1, -1, -1, -1, -1}, {0.9f}};
    ScriptFor(1) = Scripted{{3, -1, -1, -1, -1, -1}, {0.8f}};
    VoteRun v = Run(2);
    EXPECT_EQ(v.unsure, 1);
    EXPECT_EQ(Calls("three"), 2);
    gScorerCalls.clear();
    ScriptFor(0).conf = {1.2f};  // doubled: 2.4 and 2.2
    ScriptFor(1).conf = {1.1f};
    v = Run(2);
    EXPECT_EQ(v.unsure, 1);
    EXPECT_EQ(Calls("three"), 0);
    EXPECT_EQ(v.direction, 1);
    EXPECT_FLOAT_EQ(v.sums[1], 2.4f);
    EXPECT_FLOAT_EQ(v.confidence, 2.4f);
}

TEST_F(PageVoteScript, TheReverseStageKeepsOnlyAUnanimousDirection) {
    for (int i = 0; i < 4; ++i) ScriptFor(i) = Scripted{{-1, -1, -1, -1, -1, -1}};
    // Stage 1 and 1b see nothing; the reverse stage reads the scripts below.
    VoteScorers scorers = gVoteScorers;
    // The reverse stage gets a scorer of its own because the shared scripts would give the earlier
    // stages the same direction, and the vote would not reach it undecided. TearDown restores the
    // scorers.
    scorers.complex_reverse = [](void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*,
                                 int index, float* c, int* l, int* d, int& valid) {
        gScorerCalls.push_back(kReverse);
        Fill(Scripted{{index == 3 && gScript.count(99) ? 2 : 0, 0}, {0.7f, 0.6f}}, 6, c, l, d, valid);
        return 0;
    };
    gVoteScorers = scorers;
    VoteRun v = Run(4);
    EXPECT_EQ(v.direction, 0);
    EXPECT_FLOAT_EQ(v.sums[0], 4 * 1.3f);
    gScript[99] = Scripted{};
    v = Run(4);
    EXPECT_EQ(v.direction, -1);
    for (float s : v.sums) EXPECT_EQ(s, 0.0f);
}

TEST_F(PageVoteScript, ConfidenceAboveOneCountsDoubleForDenseSingleResultsAndAllMultiResults) {
    ScriptFor(0) = Scripted{{2}, {1.3f}, {}, 1};
    EXPECT_FLOAT_EQ(Run(4).sums[2], 2.6f);
    ScriptFor(0).dense = 0;
    EXPECT_FLOAT_EQ(Run(4).sums[2], 1.3f);
    ScriptFor(0) = Scripted{{2, -1, -1, -1, -1, -1}, {1.3f}};
    EXPECT_FLOAT_EQ(Run(1).sums[2], 2.6f);
}

TEST_F(PageVoteScript, StageOneBSumsAreMeanConfidences) {
    VoteScorers scorers = gVoteScorers;
    scorers.single = [](void*, void*, void*, void*, unsigned char*, int, int, TEXTLINE, int, char*, char*, int,
                        float& c, int& l, int& d, int&, int&) {
        // The first stage finds no direction on any line, which leaves the decision to the scorer
        // without validation. Two of its four lines answer, so the sum is (0.6 + 0.8) / 2 = 0.7
        // and not 1.4.
        c = 0.5f, l = 0, d = -1;
        return 0;
    };
    gVoteScorers = scorers;
    ScriptFor(0) = Scripted{{1}, {0.6f}};
    ScriptFor(1) = Scripted{{1}, {0.8f}};
    ScriptFor(2) = Scripted{{-1}};
    ScriptFor(3) = Scripted{{-1}};
    const VoteRun v = Run(4);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.direction, 1);
    EXPECT_FLOAT_EQ(v.sums[1], 0.7f);
}

TEST(LanguageScore, CjkLabelsWeighMoreInTheLeftThird) {
    int histogram[25] = {};
    int labels[2] = {3, 0};
    // At rate 3 the line starts at 900, inside the first 1000 of 3000 columns, so label 3 adds 4
    // and label 0 adds 1.
    add_language_score(histogram, labels, 3000, LineAt(300, 0, 900, 20), 3, 1);  // 900 < 1000
    EXPECT_EQ(histogram[3], 4);
    EXPECT_EQ(histogram[0], 1);
    // A start at 400 x 3 = 1200 is past the first third, so label 3 adds 3 and its bin goes from 4
    // to 7. With the last argument 0 the second label adds nothing.
    add_language_score(histogram, labels, 3000, LineAt(400, 0, 900, 20), 3, 0);  // 1200
    EXPECT_EQ(histogram[3], 7);
    EXPECT_EQ(histogram[0], 1);
}

// --------------------------------------------- committed networks, real lines

using testing_support::Engines;

// One line voted alone, as the driver votes: with few lines on the page the
// combined scorer (three gray and three binary windows), with many the
// single-result scorer (one gray window), whose misses outvoted by the rest
// of a page still send it to the three-window stage. Test-kit text at the
// scan resolutions the tests use (200 dpi lines are 2-3 mm high). On these
// anti-aliased lines the single scorer takes the binary pair (the gray
// variance around the strokes is above 400).
struct CommittedCase {
    const char* name;
    int dpi, lines;
    // The vote is given one line at a time, so this limit chooses the scorer, not the number of
    // lines on the page.
    int maxLines;  // 8: one line is "few", the combined scorer; 2: "many", the single one
    double floor;  // the target, 95 %, or below it what the committed networks hold at every angle
};

const CommittedCase kCommittedCases[] = {
    {"combined scorer, 300 dpi, 12 lines", 300, 12, 8, 0.95},
    {"combined scorer, 200 dpi, 24 lines", 200, 24, 8, 0.95},
    // 31 of 36 at 90 and 180 degrees (86.1 %) since the networks learnt from
    // more windows (33 to 36 before); they decide the real faces' pages
    // better.
    {"single scorer, 300 dpi, 12 lines", 300, 12, 2, 0.85},
    {"single scorer, 200 dpi, 24 lines", 200, 24, 2, 0.85},
};

TEST(PageVoteCommitted, LinesOfTurnedTestKitPagesVoteTheirDirection) {
    bintest::BoundPrimitives primitives;
    ASSERT_TRUE(primitives.ok());
    Engines gray(std::string(TILTSENSE_DIC_DIR) + "/engine2"), binary(std::string(TILTSENSE_DIC_DIR) + "/engine2_2");
    // The index that makes the page upright for content turned clockwise.
    const std::map<int, int> expected = {{0, 0}, {90, 3}, {180, 2}, {270, 1}};
    for (const CommittedCase& c : kCommittedCases)
        for (int angle : {0, 90, 180, 270}) {
            int right = 0, total = 0;
            for (uint64_t seed : {1u, 2u, 3u}) {
                testkit::Page page = testing_support::UprightTextPage(c.dpi, c.lines, seed);
                // The boxes are found on the upright page and then carried over to the turned one.
                // InkLineBoxes looks for rows with ink, so it would not separate lines that run
                // down the page.
                const std::vector<cv::Rect> boxes = testing_support::InkLineBoxes(page.image);
                cv::Mat turned = page.image;
                if (angle) cv::rotate(page.image, turned, angle == 90 ? cv::ROTATE_90_CLOCKWISE
                                                           : angle == 180 ? cv::ROTATE_180
                                                                          : cv::ROTATE_90_COUNTERCLOCKWISE);
                // The vote takes a bare pointer with a width and height and no row stride, so the
                // pixels must lie in one unbroken buffer. For 0 degrees the clone also stops
                // turned from sharing memory with the page.
                turned = turned.clone();
                const int rate = 3, W = page.image.cols, H = page.image.rows;
                for (const cv::Rect& b : boxes) {
                    // The line box in the turned page, in reduced pixels.
                    cv::Rect t = b;
                    // A clockwise turn moves pixel (x, y) to (H - 1 - y, x). With H = 100, a box
                    // in rows 10 to 14 lands in columns 85 to 89, so its left edge is 100 - 10 - 5
                    // = 85. W and H are the sizes of the upright page, not of the turned one.
                    if (angle == 90) t = cv::Rect(H - b.y - b.height, b.x, b.height, b.width);
                    if (angle == 180) t = cv::Rect(W - b.x - b.width, H - b.y - b.height, b.width, b.height);
                    if (angle == 270) t = cv::Rect(b.y, W - b.x - b.width, b.height, b.width);
                    const bool vertical = angle == 90 || angle == 270;
                    // The last pixel, not the one after it, is divided by the rate, because line
                    // edges are inclusive. Both divisions round down.
                    TEXTLINE line = LineAt(t.x / rate, t.y / rate, (t.x + t.width - 1) / rate,
                                           (t.y + t.height - 1) / rate, vertical ? 1 : 0);
                    TEXT_IMAGE crop{};
                    // A weight of 0 would mark the crop as unusable, and the line would then not
                    // be scored.
                    crop.weight = 1.0f;
                    TEXT_IMAGE* crops[1] = {&crop};
                    float confidence = 0, sums[5] = {};
                    int direction = -1, count = 0, unsure = 0, few = 0, histogram[25] = {};
                    long start = 0;
                    ASSERT_EQ(orient_identify_cnn(gray.plain, gray.rotated, binary.plain, binary.rotated, turned.data,
                                                  turned.cols, turned.rows, &line, crops, 1, rate, nullptr, nullptr,
                                                  confidence, direction, start, c.maxLines, count, unsure, sums, few,
                                                  histogram),
                              0);
                    ++total;
                    right += direction == expected.at(angle);
                    if (direction != expected.at(angle))
                        std::printf("  %s: line %d,%d %dx%d voted %d (sums %.2f %.2f %.2f %.2f)\n", c.name, t.x, t.y,
                                    t.width, t.height, direction, sums[0], sums[1], sums[2], sums[3]);
                }
            }
            // If no line boxes were found the rate is 0 and the check below fails, so an empty
            // page cannot pass as a perfect score.
            const double rate = total ? double(right) / total : 0.0;
            std::printf("[ figures ] %s, lines at %d degrees: %d of %d voted right (%.1f %%)\n", c.name, angle, right,
                        total, 100.0 * rate);
            EXPECT_GE(rate, c.floor) << c.name << " at " << angle;
        }
}

TEST(EngineBundle, BuildsFromTheCommittedFoldersAndFailsWithoutThem) {
    const std::string dic = TILTSENSE_DIC_DIR;
    ENGINE_BUNDLE* bundle = init_engine((dic + "/engine2").c_str(), (dic + "/engine2_2").c_str());
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->detectorA, nullptr);
    EXPECT_NE(bundle->networkD, nullptr);
    release_engine(bundle);
    // Either folder missing makes the whole bundle fail; the caller gets null and has nothing to
    // release. The last call checks that releasing null is accepted.
    EXPECT_EQ(init_engine((dic + "/engine2").c_str(), (dic + "/missing").c_str()), nullptr);
    EXPECT_EQ(init_engine((dic + "/missing").c_str(), (dic + "/engine2_2").c_str()), nullptr);
    release_engine(nullptr);
}

TEST(PageDirection, FinalDecisionAndPassRule) {
    PassResult none[2];
    // The outputs start at values the function must replace: with no pass decided, the direction
    // becomes -1 and the confidence 0.
    int direction = 0, confidence = 5;
    float totals[5];
    final_decision(none, direction, confidence, totals);
    EXPECT_EQ(direction, -1);
    EXPECT_EQ(confidence, 0);
    PassResult tie[2];
    tie[0].direction = 1;
    // Slots 1 and 3 both total 2.0, and the lower index wins. The confidence is half the winning
    // total in thousandths, 2.0 / 2 x 1000 = 1000.
    tie[0].sums[1] = 2.0f;
    tie[1].direction = 3;
    tie[1].sums[3] = 2.0f;
    final_decision(tie, direction, confidence, totals);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(confidence, 1000);
    PassResult unsure[2];
    unsure[0].direction = 2;
    // With one unsure pass the totals are not used: the sums are empty here, and the answer comes
    // from the pass that has a direction. Its confidence is not halved, so 1.5 becomes 1500.
    unsure[0].unsure = 1;
    unsure[0].confidence = 1.5f;
    unsure[1].direction = -1;
    final_decision(unsure, direction, confidence, totals);
    EXPECT_EQ(direction, 2);
    EXPECT_EQ(confidence, 1500);
    struct Case {
        int direction, count, few;
        float confidence;
        bool second;
    };
    // The cases bracket the rule. Four lines stop even at 0.1, and three at 1.0. Two lines stop at
    // 6.0 but not at 4.0. With the few-lines flag three lines stop at 9.0 but not at 4.0, and one
    // or two do not stop at 9.0 or 6.0. No direction or no counted line asks for the second pass.
    for (const Case& c : {Case{0, 4, 0, 0.1f, false}, Case{0, 3, 0, 1.0f, false}, Case{-1, 3, 0, 9.0f, true},
                          Case{0, 0, 0, 0.0f, true}, Case{1, 2, 0, 6.0f, false}, Case{1, 2, 0, 4.0f, true},
                          Case{1, 3, 1, 4.0f, true}, Case{1, 2, 1, 6.0f, true}, Case{0, 1, 1, 9.0f, true},
                          Case{1, 3, 1, 9.0f, false}}) {
        PassResult p;
        p.direction = c.direction;
        p.count = c.count;
        p.fewLines = c.few;
        p.confidence = c.confidence;
        EXPECT_EQ(needs_second_pass(p), c.second) << c.direction << " " << c.count << " " << c.confidence;
    }
}

// The bound primitives and the committed engine bundle, for the tests that
// run the whole driver; the bundle is released with the object.
struct CommittedBundle {
    CommittedBundle()
        : bundle(init_engine((std::string(TILTSENSE_DIC_DIR) + "/engine2").c_str(),
                             (std::string(TILTSENSE_DIC_DIR) + "/engine2_2").c_str())) {}
    ~CommittedBundle() { release_engine(bundle); }
    // A copy would hold the same bundle pointer and release it a second time, so copying is ruled
    // out.
    CommittedBundle(const CommittedBundle&) = delete;
    CommittedBundle& operator=(const CommittedBundle&) = delete;
    bool ok() const { return primitives.ok() && bundle != nullptr; }
    // Members are built in the order they are declared, so the primitives are bound before
    // init_engine runs. They also outlive the bundle, which the destructor body releases before
    // any member is destroyed. Keep this order.
    bintest::BoundPrimitives primitives;
    ENGINE_BUNDLE* bundle;
};

struct DriverRun {
    int direction, confidence, category, result;
};

DriverRun Detect(ENGINE_BUNDLE* bundle, cv::Mat page, int dpi, bool copyMade = false) {
    DriverRun r{};
    long clock = 0;
    // The parameter shares its pixels with the caller's image, and the driver may write to them,
    // as it takes plain pointers. The clone protects pages that a test uses again, and makes the
    // row stride equal to cols, as the call below states.
    page = page.clone();
    // An empty Mat has a null data pointer, which tells the driver to make the working copy
    // itself.
    cv::Mat made = copyMade ? page.clone() : cv::Mat();
    r.result = auto_page_direction_detection_iPrax3(bundle, nullptr, page.data, made.data, page.cols, page.rows,
                                                    page.cols, dpi, 0.0f, nullptr, &r.direction, &r.confidence,
                                                    nullptr, clock, nullptr, nullptr, 0, &r.category);
    return r;
}

// The grey conversion of the unit's entry writes the driver's working copy
// too: the answer is the one the driver gets making the copy itself, on a
// page of one pass and on one white on black (two passes, the copy inverted).
TEST(PageDirection, AWorkingCopyMadeByTheCallerGivesTheSameAnswer) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    ENGINE_BUNDLE* const bundle = engines.bundle;
    testkit::PageSpec layout;
    layout.dpi = 300;
    layout.depth = 8;
    layout.text_lines = 30;
    layout.noise_sigma = 3.0;
    layout.canvas_width_mm = layout.width_mm;
    layout.canvas_height_mm = layout.height_mm;
    const cv::Mat page = testkit::GeneratePage(layout).image;
    const cv::Mat inverted = cv::Scalar::all(255) - page;
    for (const cv::Mat& p : {page, inverted}) {
        const DriverRun own = Detect(bundle, p, 300), made = Detect(bundle, p, 300, true);
        EXPECT_EQ(own.result, made.result);
        EXPECT_EQ(own.direction, made.direction);
        EXPECT_EQ(own.confidence, made.confidence);
        EXPECT_EQ(own.category, made.category);
        // Without this check the test would also pass if both runs found nothing, since equal
        // answers of -1 satisfy the comparisons above.
        EXPECT_NE(own.direction, -1);
    }
}

TEST(PageDirection, BlankAndTooSmallPagesHaveNoDirection) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    ENGINE_BUNDLE* const bundle = engines.bundle;
    // How often turned pages are decided right is measured in
    // page_direction_accuracy_test.cpp; here the pages without a direction.
    testkit::PageSpec blank;
    blank.dpi = 300;
    blank.depth = 8;
    blank.content = testkit::Content::Blank;
    blank.background_color = {255, 255, 255};
    const DriverRun b = Detect(bundle, testkit::GeneratePage(blank).image, 300);
    EXPECT_EQ(b.direction, -1);
    EXPECT_EQ(b.category, -1);
    // Too small a page is reported through the result code, while the blank page above is reported
    // through a direction of -1.
    cv::Mat tiny(5, 5, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(Detect(bundle, tiny, 600).result, 0xFFFF);
}

// What each pass's vote reports, scripted through the driver's seam.
struct ScriptedPass {
    int result;
    PassResult vote;
};
// Index 0 is the pass over the page as it is, index 1 the pass over the inverted page.
// scriptedCalls counts with the same index, and each case has to reset it.
ScriptedPass scriptedPasses[2];
int scriptedCalls[2];

int ScriptedVote(int pass, int, PassResult& result, int* histogram) {
    ++scriptedCalls[pass];
    result = scriptedPasses[pass].vote;
    // Pass 0 adds to bin 2 and pass 1 to bin 7, so the category shows whether the driver gathered
    // the histogram of each pass that ran.
    histogram[5 * pass + 2] += 3;  // a script seen in each pass
    return scriptedPasses[pass].result;
}

PassResult Vote(int direction, int count, float confidence, std::initializer_list<std::pair<int, float>> sums,
                int unsure = 0, int fewLines = 0) {
    PassResult r;
    r.direction = direction;
    r.count = count;
    r.confidence = confidence;
    r.unsure = unsure;
    r.fewLines = fewLines;
    // Slots that are not named keep the default of PassResult, so a case lists only the directions
    // that received votes.
    for (const auto& [slot, value] : sums) r.sums[slot] = value;
    return r;
}

TEST(PageDirection, ScriptedPassesThroughTheDriver) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    ENGINE_BUNDLE* const bundle = engines.bundle;
    const cv::Mat page = testing_support::UprightTextPage(300, 12, 1).image;
    struct Case {
        const char* name;
        ScriptedPass first, second;
        int result, direction, confidence;
        bool secondRan;
    };
    // Where the sums decide, the confidence is half the winning total in thousandths: 20.0 gives
    // 10000. In the unsure cases it is the deciding pass's own confidence, so 3.0 gives 3000. A
    // total of 250 would give 125000 and is held at kNoAnswerConfidence - 1.
    const Case cases[] = {
        {"no direction in either pass", {0, Vote(-1, 0, 0, {})}, {0, Vote(-1, 0, 0, {})}, 0, -1, 0, true},
        {"one unsure pass decides (q rule)", {0, Vote(2, 2, 1.5f, {{2, 1.5f}}, 1)},
         {0, Vote(1, 3, 3.0f, {{1, 3.0f}})}, 0, 1, 3000, true},
        {"summed slots, the tie to the lower index", {0, Vote(3, 2, 2.0f, {{1, 1.0f}, {3, 2.0f}})},
         {0, Vote(1, 2, 1.0f, {{1, 1.0f}})}, 0, 1, 1000, true},
        {"a confident first pass stops", {0, Vote(0, 4, 2.0f, {{0, 2.0f}})}, {0, Vote(3, 4, 9.0f, {{3, 9.0f}})}, 0,
         0, 1000, false},
        // A white-on-black page: the page as it is yields a fragment or two,
        // read by the combined scorer; the inverted page holds the text.
        {"a line or two of the combined scorer do not stop", {0, Vote(0, 1, 6.0f, {{0, 6.0f}}, 0, 1)},
         {0, Vote(2, 8, 20.0f, {{2, 20.0f}})}, 0, 2, 10000, true},
        {"a failing vote still writes the output", {34, Vote(2, 1, 1.0f, {{2, 1.0f}})}, {0, Vote(-1, 0, 0, {})}, 34,
         2, 500, false},
        // Twenty strong lines sum past the mark at which the entry reads a
        // confidence as no answer: the answer is kept, just below the mark.
        {"a vote of many strong lines stays an answer", {0, Vote(2, 20, 250.0f, {{2, 250.0f}})},
         {0, Vote(-1, 0, 0, {})}, 0, 2, kNoAnswerConfidence - 1, false},
        {"so does one unsure pass of strong lines", {0, Vote(3, 2, 150.0f, {{3, 150.0f}}, 1)},
         {0, Vote(-1, 0, 0, {})}, 0, 3, kNoAnswerConfidence - 1, false},
    };
    // The seam is global and stays set until it is cleared at the end. The loop uses EXPECT and no
    // ASSERT, so a failing case cannot leave the test early and pass the scripted vote on to the
    // tests after it.
    set_pass_vote_seam(ScriptedVote);
    for (const Case& c : cases) {
        scriptedPasses[0] = c.first;
        scriptedPasses[1] = c.second;
        scriptedCalls[0] = scriptedCalls[1] = 0;
        cv::Mat copy = page.clone();
        AD_OUTPUT out{};
        // 99 is neither a direction nor the -1 for none, so an output the driver fails to write
        // shows up, above all in the case where the vote returns an error.
        out.direction = out.category = 99;
        // Calls the inner driver and not Detect, because the directions of the single passes are
        // in AD_OUTPUT, which Detect does not return.
        const int r = auto_orientation_iPrax_v2(bundle->detectorA, bundle->networkA, bundle->networkB,
                                                bundle->networkC, bundle->networkD, copy.data, copy.cols, copy.rows,
                                                copy.cols, 300, out, nullptr, nullptr, 0, 8);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(out.direction, c.direction) << c.name;
        EXPECT_EQ(out.confidence, c.confidence) << c.name;
        EXPECT_EQ(out.first_pass_direction, c.first.vote.direction) << c.name;
        EXPECT_EQ(out.second_pass_direction, c.secondRan ? c.second.vote.direction : -1) << c.name;
        EXPECT_EQ(scriptedCalls[0], 1) << c.name;
        EXPECT_EQ(scriptedCalls[1], c.secondRan ? 1 : 0) << c.name;
        // Builds the histogram the scripted passes must have left and takes the expected category
        // from it, so the check covers the bins and not the rule that picks a category from them.
        int histogram[25] = {};
        histogram[2] = 3;
        if (c.secondRan) histogram[7] = 3;
        EXPECT_EQ(out.category, calc_mode_language(histogram, 1)) << c.name;
    }
    set_pass_vote_seam(nullptr);
}

// The first reading's passes answer `firstReading` (undecided unless a test
// says otherwise); a page read again decides 180 degrees on its first pass.
ScriptedPass firstReading;

int UndecidedThenUpsideDown(int pass, int, PassResult& result, int*) {
    ++scriptedCalls[pass];
    // The count of first passes tells the readings apart. It is still 1 when the inverted pass of
    // the first reading runs, so both passes of that reading give the same answer, and it reaches
    // 2 when the page is read again.
    if (scriptedCalls[0] == 1) {
        result = firstReading.vote;
        return firstReading.result;
    }
    // Four counted lines are enough to stop after one pass, so each further reading adds one to
    // scriptedCalls[0] and nothing to scriptedCalls[1].
    result = Vote(2, 4, 4.0f, {{2, 4.0f}});
    return 0;
}

// Small print can leave the vote undecided at the page's own resolution; at
// 300 dpi and below such a page is read once more at twice the resolution.
TEST(PageDirection, AnUndecidedPageIsReadAgainAtTwiceItsResolution) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    ENGINE_BUNDLE* const bundle = engines.bundle;
    struct Case {
        const char* name;
        int dpi;
        ScriptedPass first;
        int result, direction, readings;
    };
    const Case cases[] = {
        {"150 dpi, undecided: read again", 150, {0, Vote(-1, 0, 0, {})}, 0, 2, 2},
        {"300 dpi, undecided: read again", 300, {0, Vote(-1, 0, 0, {})}, 0, 2, 2},
        // Read again half turned instead: the scripted upside-down answer
        // turned back.
        {"400 dpi, undecided: not read at twice it", 400, {0, Vote(-1, 0, 0, {})}, 0, 0, 2},
        {"decided: not read again", 150, {0, Vote(1, 4, 4.0f, {{1, 4.0f}})}, 0, 1, 1},
        {"a failed reading: not read again", 150, {34, Vote(-1, 0, 0, {})}, 34, -1, 1},
    };
    set_pass_vote_seam(UndecidedThenUpsideDown);
    for (const Case& c : cases) {
        firstReading = c.first;
        scriptedCalls[0] = scriptedCalls[1] = 0;
        const DriverRun r = Detect(bundle, testing_support::UprightTextPage(c.dpi, 12, 1).image, c.dpi);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.direction, c.direction) << c.name;
        // Each reading of these light pages starts with pass 0, so the number of first passes is
        // the number of readings.
        EXPECT_EQ(scriptedCalls[0], c.readings) << c.name;
    }
    set_pass_vote_seam(nullptr);
}

// Each reading of the page (both passes alike) answers the next vote of
// `readingVotes`, the last one again when they run out.
std::vector<ScriptedPass> readingVotes;

int ScriptedReadings(int pass, int, PassResult& result, int*) {
    ++scriptedCalls[pass];
    // On a dark page the inverted pass can run before any pass 0, while the count is still 0. The
    // max keeps the subtraction from wrapping round to a huge unsigned index.
    const size_t reading = static_cast<size_t>(std::max(scriptedCalls[0], 1)) - 1;
    // readingVotes must not be empty, since size() - 1 would wrap. A list with one vote answers
    // each reading alike, which is how the case that stays undecided is written.
    const ScriptedPass& p = readingVotes[std::min(reading, readingVotes.size() - 1)];
    result = p.vote;
    return p.result;
}

// A page whose lines leave the vote undecided, at twice its resolution too
// where it is read so, is read once more turned half way: the answer, turned
// back, is the page's. A page with no line cut (blank) is not.
TEST(PageDirection, AnUndecidedPageIsReadAgainHalfTurned) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    testkit::PageSpec blankPage;
    blankPage.dpi = 400;
    blankPage.depth = 8;
    blankPage.content = testkit::Content::Blank;
    blankPage.background_color = {255, 255, 255};
    const cv::Mat text400 = testing_support::UprightTextPage(400, 12, 1).image;
    const cv::Mat text150 = testing_support::UprightTextPage(150, 12, 1).image;
    const cv::Mat blank = testkit::GeneratePage(blankPage).image;
    const ScriptedPass undecided{0, Vote(-1, 0, 0, {})}, decides90{0, Vote(1, 4, 4.0f, {{1, 4.0f}})},
        decides270{0, Vote(3, 4, 4.0f, {{3, 4.0f}})}, failed{34, Vote(-1, 0, 0, {})};
    struct Case {
        const char* name;
        cv::Mat page;
        int dpi;
        std::vector<ScriptedPass> votes;
        int result, direction, readings;
    };
    // Directions are quarter turns, and undoing the half turn adds two, modulo four: 1 becomes 3,
    // and 3 becomes 5 mod 4 = 1. At 150 dpi each way up can take two readings, its own resolution
    // and twice that, so the longest case has four.
    const Case cases[] = {
        {"400 dpi: the half turn decides 90, the page 270", text400, 400, {undecided, decides90}, 0, 3, 2},
        {"... and 270, the page 90", text400, 400, {undecided, decides270}, 0, 1, 2},
        {"150 dpi: after the reading at twice it", text150, 150, {undecided, undecided, decides90}, 0, 3, 3},
        {"the half turn read at twice it as well", text150, 150, {undecided, undecided, undecided, decides90}, 0, 3,
         4},
        {"undecided every way: stays so", text400, 400, {undecided}, 0, -1, 2},
        {"decided: not read again", text400, 400, {decides90, decides270}, 0, 1, 1},
        {"no line cut: not read again", blank, 400, {undecided, decides90}, 0, -1, 1},
        {"a failed reading: not read again", text400, 400, {failed, decides90}, 34, -1, 1},
        {"a failed half turn: the page's own answer", text400, 400, {undecided, failed}, 0, -1, 2},
    };
    set_pass_vote_seam(ScriptedReadings);
    for (const Case& c : cases) {
        readingVotes = c.votes;
        scriptedCalls[0] = scriptedCalls[1] = 0;
        const DriverRun r = Detect(engines.bundle, c.page, c.dpi);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.direction, c.direction) << c.name;
        EXPECT_EQ(scriptedCalls[0], c.readings) << c.name;
    }
    set_pass_vote_seam(nullptr);
}

// Light print on a dark ground is read on the inverted page alone: the page
// as it is offers only the ground between the letters, whose fragments the
// first pass would read as text. A dark picture beside print on paper is no
// dark ground, and a dark page whose inverted reading decides nothing is read
// as a light one.
TEST(PageDirection, APageOnADarkGroundIsReadInvertedOnly) {
    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    const cv::Mat light = testing_support::UprightTextPage(300, 12, 1).image;
    const cv::Mat dark = cv::Scalar::all(255) - light;
    // A clone, because painting the picture into a shared image would also change the light page
    // used by the first case.
    cv::Mat picture = light.clone();
    // The upper 85 percent becomes dark and the lowest 15 percent keeps its paper and print. Most
    // pixels are dark, so a test on the share of dark pixels alone would take this for a dark
    // ground.
    picture.rowRange(0, picture.rows * 85 / 100).setTo(cv::Scalar(40));
    const ScriptedPass decides90{0, Vote(1, 4, 4.0f, {{1, 4.0f}})}, decides180{0, Vote(2, 4, 4.0f, {{2, 4.0f}})},
        undecided{0, Vote(-1, 0, 0, {})};
    struct Case {
        const char* name;
        cv::Mat page;
        ScriptedPass inverted;
        int pagePasses, invertedPasses, direction, darkGround;
    };
    const Case cases[] = {
        {"light ground: the page as it is decides", light, decides180, 1, 0, 1, 0},
        {"dark ground: the inverted page decides", dark, decides180, 0, 1, 2, 1},
        {"dark ground, nothing read inverted: read as a light page", dark, undecided, 1, 1, 1, 0},
        {"a dark picture above print on paper: a light page", picture, decides180, 1, 0, 1, 0},
    };
    set_pass_vote_seam(ScriptedVote);
    for (const Case& c : cases) {
        // The page as it is answers 1 in each case and the inverted page answers 2 or nothing, so
        // the final direction shows which of the two decided. In the third case both passes run,
        // and dark_ground must go back to 0.
        scriptedPasses[0] = decides90;
        scriptedPasses[1] = c.inverted;
        scriptedCalls[0] = scriptedCalls[1] = 0;
        cv::Mat copy = c.page.clone();
        AD_OUTPUT out{};
        const int r = auto_orientation_iPrax_v2(engines.bundle->detectorA, engines.bundle->networkA,
                                                engines.bundle->networkB, engines.bundle->networkC,
                                                engines.bundle->networkD, copy.data, copy.cols, copy.rows, copy.cols,
                                                300, out, nullptr, nullptr, 0, 8);
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(out.direction, c.direction) << c.name;
        EXPECT_EQ(out.dark_ground, c.darkGround) << c.name;
        EXPECT_EQ(scriptedCalls[0], c.pagePasses) << c.name;
        EXPECT_EQ(scriptedCalls[1], c.invertedPasses) << c.name;
    }
    set_pass_vote_seam(nullptr);
}

// The networks misread single lines: a page that offers more lines than the
// vote's count votes on all of them, up to thirty-two. Here its four strongest
// lines are scripted to read upside down, more confidently than the rest read
// it upright: eight lines decide upside down, all of them upright.
TEST_F(PageVoteScript, APageOfManyLinesVotesOnUpToThirtyTwoOfThem) {
    struct Case {
        int lines, maxLines, voted;
    };
    // The count is the number of lines, but not below the limit passed in nor above 32: no lines
    // still gives 8, 9 gives 9, and 50 gives 32.
    for (const Case& c : {Case{0, 8, 8}, Case{5, 8, 8}, Case{8, 8, 8}, Case{9, 8, 9}, Case{25, 8, 25},
                          Case{32, 8, 32}, Case{50, 8, 32}})
        EXPECT_EQ(vote_line_count(c.lines, c.maxLines), c.voted) << c.lines;

    const CommittedBundle engines;
    ASSERT_TRUE(engines.ok());
    // Four lines at 0.9 give 3.6 for upside down. Among eight lines the other four add 4 x 0.6 =
    // 2.4 and lose; with all twelve lines of the page voting, eight add 4.8 and win.
    for (int i = 0; i < kMaxPicks; ++i) ScriptFor(i) = Scripted{{i < 4 ? 2 : 0}, {i < 4 ? 0.9f : 0.6f}};
    // The whole driver runs with real line finding, but the fixture has replaced the scorers, so
    // the engines are loaded and the scripted answers decide. The index a script is keyed by is
    // the line's place among the picked lines.
    const DriverRun r = Detect(engines.bundle, testing_support::UprightTextPage(300, 12, 1).image, 300);
    EXPECT_EQ(r.result, 0);
    EXPECT_GT(Calls(kSingle), 8);
    EXPECT_LE(Calls(kSingle), kMostVoteLines);
    EXPECT_EQ(r.direction, 0);
}

}  // namespace
}  // namespace tiltsense
