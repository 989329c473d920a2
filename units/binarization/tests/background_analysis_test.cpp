// Background analysis: the sampling, the edge histograms' judgement and what
// it does to a page whose paper is textured.
#include "background_analysis.h"
#include "bin_params.h"
#include "device_param.h"
#include "gray2bin.h"
#include "pipeline.h"
#include "test_support.h"
#include "work_buffer.h"
#include "testkit/image_io.h"
#include "testkit/simd_levels.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace binarization;

// The two heights sit on either side of the switch: at 199 sampling starts at (0, 0), at 200 it
// starts at (50, 50). With a step of 10, the first and last of the 2 x 2 samples are then 0 and 40
// on the smaller page, 200 and 240 on the larger.
TEST(BackgroundSampling, SmallPagesFromTheCornerLargeOnesInsideTheBorder) {
    for (int side : {199, 200}) {
        const int w = 300;
        std::vector<unsigned char> page(static_cast<std::size_t>(side) * w);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < w; ++x) page[y * w + x] = static_cast<unsigned char>((x + 3 * y) % 251);
        short sub[4] = {};
        // The sub-image size is given as rows and columns, followed by the distance between
        // samples.
        GetSubImg(page.data(), side, w, sub, 2, 2, 10);
        const int origin = side < 200 ? 0 : 50;
        EXPECT_EQ(sub[0], (origin + 3 * origin) % 251) << side;
        EXPECT_EQ(sub[3], (origin + 10 + 3 * (origin + 10)) % 251) << side;
    }
}

TEST(BackgroundSampling, WholeSmallImagesOnWidthsAroundTheSixteenPixelStep) {
    for (int w : {1, 15, 16, 17, 33, 47}) {
        const int h = 3;
        std::vector<unsigned char> page(static_cast<std::size_t>(w) * h);
        // The values fall by 11 and wrap modulo 256, so many exceed 127. A byte widened with its
        // sign would show up as a negative sample.
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>(255 - i * 11);
        // One extra element holds -7, so a row code that writes past the last sample is caught by
        // the check after the loop.
        std::vector<short> sub(page.size() + 1, -7);
        GetSubImg(page.data(), h, w, sub.data(), h, w, 1);
        for (std::size_t i = 0; i < page.size(); ++i) ASSERT_EQ(sub[i], page[i]) << w << " at " << i;
        EXPECT_EQ(sub[page.size()], -7) << w;
    }
}

// The edge points as first written, pixel by pixel, to hold both row codes to.
void ReferenceEdgePoints(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength,
                         int height, int width, int threshold) {
    const std::size_t w = static_cast<std::size_t>(width);
    // The outer two rows and columns are left alone, so an image with fewer than five rows or
    // columns gets no output at all.
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            const std::size_t c = y * w + x;
            const int l = lap[c];
            int sum = 0, count = 0;
            // Adds up just the gray steps strictly above the threshold. A threshold of -1
            // therefore lets even a step of 0 count, which gives a flagged pixel of strength 0.
            auto step = [&](std::size_t a, std::size_t b) {
                const int s = std::abs(gray[a] - gray[b]);
                if (s > threshold) {
                    sum += s;
                    ++count;
                }
            };
            if (l < 0) {
                // On the negative side of an edge, each of the eight neighbours with a positive
                // Laplacian contributes its gray step from the centre.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const std::size_t nb = (y + dy) * w + (x + dx);
                        if ((dy || dx) && lap[nb] > 0) step(c, nb);
                    }
            } else if (l == 0) {
                // On an exact zero the crossing is sought between opposite neighbours instead:
                // above and below, left and right, and the two diagonals. The gray step is taken
                // across the centre, whose own value plays no part. A pixel with a positive
                // Laplacian reaches neither branch and gets 0 in both outputs.
                static const int kPairs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
                for (const auto& pr : kPairs) {
                    const std::size_t one = (y + pr[0]) * w + (x + pr[1]);
                    const std::size_t other = (y - pr[0]) * w + (x - pr[1]);
                    if ((lap[one] > 0 && lap[other] < 0) || (lap[one] < 0 && lap[other] > 0)) step(one, other);
                }
            }
            edgeFlag[c] = count > 0 ? 1 : 0;
            // The strength is the truncated mean of the counted steps, held to a byte: steps 30
            // and 45 at threshold 28 give 75 / 2 = 37.
            strength[c] = count > 0 ? static_cast<unsigned char>(std::min(255, sum / count)) : 0;
        }
    }
}

// The 16-bit Laplacian of byte samples equals the filter primitive's in
// sizes around the eight- and sixteen-lane steps, on random and on 0 / 255
// samples (sums far from zero), at each level; frames stay untouched, and
// kernels whose sums could leave 16 bits are refused.
class ByteLaplacianAtLevel : public testkit::AtSimdLevelOf<bintest::WithPrimitives> {};

// Compares whole arrays rather than inner pixels, so the frame is tested along with the results.
// The refusals at the end use one 100-sample buffer for both shapes, 10 x 10 and 4 x 25.
TEST_P(ByteLaplacianAtLevel, EqualsTheFilterPrimitive) {
    std::mt19937 rng(7);
    for (int w : {5, 9, 10, 12, 13, 19, 20, 21, 23, 36, 37, 70}) {
        for (int h : {5, 6, 11}) {
            for (int kind = 0; kind < 2; ++kind) {
                const std::size_t n = static_cast<std::size_t>(w) * h;
                std::vector<short> gray(n);
                // Kind 0 spreads over all byte values; kind 1 has just the two extremes, which
                // drives the weighted sums furthest from zero.
                for (short& g : gray) g = static_cast<short>(kind == 0 ? rng() % 256 : (rng() % 2) * 255);
                // Both outputs start from the same -7, so a frame pixel written by one side alone
                // makes the arrays differ.
                std::vector<short> want(n, -7), got(n, -7);
                ASSERT_EQ(FilterGaussLaplacianIpp(gray.data(), want.data(), kBuiltInKernel, h, w), 0);
                ASSERT_TRUE(LaplacianOfByteSamples(gray.data(), got.data(), kBuiltInKernel, h, w));
                ASSERT_EQ(want, got) << w << "x" << h << " kind " << kind;
            }
        }
    }
    std::vector<short> gray(100, 255), lap(100, -7);
    int heavy[25];
    // Each bad kernel is the built-in one with a single weight changed, so the refusal can be
    // traced to that weight: the centre here, a corner in the next.
    std::copy(kBuiltInKernel, kBuiltInKernel + 25, heavy);
    heavy[12] = -120;
    int lopsided[25];
    std::copy(kBuiltInKernel, kBuiltInKernel + 25, lopsided);
    lopsided[0] = 5;
    EXPECT_FALSE(LaplacianOfByteSamples(gray.data(), lap.data(), heavy, 10, 10));
    EXPECT_FALSE(LaplacianOfByteSamples(gray.data(), lap.data(), lopsided, 10, 10));
    // The kernel is accepted elsewhere in this test; here the image is the reason for refusal, as
    // four rows cannot hold a 5 x 5 window.
    EXPECT_FALSE(LaplacianOfByteSamples(gray.data(), lap.data(), kBuiltInKernel, 4, 25));
    // A refusal must come before any output is written, so that the caller can fall back to
    // another filter on the same buffer.
    EXPECT_EQ(lap, std::vector<short>(100, -7));
}

// Runs the comparison for the plain code and for AVX2. Both are held to the same reference, so
// they must also agree with each other.
INSTANTIATE_TEST_SUITE_P(Levels, ByteLaplacianAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Random filtered images (signs with many zeros, gray steps of any short
// size, so that means above 255 and sums near the top occur, and a flat
// background of zeros with scattered values, whose steps mostly skip) in
// sizes around the eight- and sixteen-pixel steps, at each level; the frame
// keeps what was there.
class EdgePointsAtLevel : public testkit::AtSimdLevel {};

// The production function and the pixel loop get the same input and equally prefilled outputs, and
// must then match byte for byte. A fixed seed makes a failure repeatable.
TEST_P(EdgePointsAtLevel, EqualThePixelLoop) {
    std::mt19937 rng(41);
    {
        for (int w : {1, 4, 5, 11, 12, 13, 19, 20, 21, 26, 37, 45, 70}) {
            for (int h : {1, 4, 5, 9, 24}) {
                // Kind 0 has Laplacians of -1, 0 and 1, so the branch for zeros runs often. Kind 1
                // has values up to 1000 either way, kind 2 adds gray values over the whole short
                // range, and kind 3 leaves about one Laplacian in forty free to be non-zero.
                for (int kind = 0; kind < 4; ++kind) {
                    const std::size_t n = static_cast<std::size_t>(w) * h;
                    std::vector<short> gray(n), lap(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        // In kind 2 a single step can reach 65535 and eight of them 524280, so
                        // sums kept in 16 bits would go wrong. Means above 255 also exercise the
                        // cap on the strength.
                        gray[i] = static_cast<short>(kind == 2 ? static_cast<int>(rng() % 65536) - 32768
                                                               : static_cast<int>(rng() % 256));
                        const int value = static_cast<int>(rng() % 2001) - 1000;
                        lap[i] = static_cast<short>(kind == 0   ? static_cast<int>(rng() % 3) - 1
                                                    : kind == 3 ? (rng() % 40 == 0 ? value : 0)
                                                                : value);
                    }
                    // At -1 equal gray values still count as a step, and at 0 they no longer do.
                    // Byte samples differ by at most 255, so at 300 edges can arise in kind 2
                    // alone.
                    for (int threshold : {-1, 0, 28, 300}) {
                        // 7 and 9 are the marks for untouched pixels. A flag is written as 0 or 1,
                        // so a stray write to the frame of the flag array cannot go unnoticed.
                        std::vector<unsigned char> flag(n, 7), strength(n, 9), wantFlag(n, 7), wantStrength(n, 9);
                        CreateEdge2IppAdvanced(gray.data(), lap.data(), flag.data(), strength.data(), h, w, threshold);
                        ReferenceEdgePoints(gray.data(), lap.data(), wantFlag.data(), wantStrength.data(), h, w,
                                            threshold);
                        ASSERT_EQ(wantFlag, flag) << w << "x" << h << " kind " << kind << " threshold " << threshold;
                        ASSERT_EQ(wantStrength, strength)
                            << w << "x" << h << " kind " << kind << " threshold " << threshold;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EdgePointsAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// The edge histograms as first written: every neighbour looked up with its
// bounds checked.
void ReferenceHistograms(const unsigned char* edgeFlag, const unsigned char* strength, int height, int width,
                         int* isoHist, int* textHist, int bins) {
    // With 64 bins each covers four strengths: 0 to 3 fall in bin 0, and 252 to 255 in bin 63.
    const int binWidth = 256 / bins;
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t c = y * w + x;
            if (!edgeFlag[c]) continue;
            const int bin = strength[c] / binWidth;
            // Every edge point is counted here first, isolated or not; the final loop takes the
            // isolated ones out again.
            ++textHist[bin];
            bool alone = true;
            // Both loops also test alone, so the search ends at the first neighbour that is an
            // edge point.
            for (int dy = -1; dy <= 1 && alone; ++dy)
                for (int dx = -1; dx <= 1 && alone; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    // Positions beyond the image count as no edge, so a flagged pixel in a 1 x 1
                    // image is isolated.
                    if ((dy || dx) && yy >= 0 && yy < height && xx >= 0 && xx < width && edgeFlag[yy * w + xx])
                        alone = false;
                }
            if (alone) ++isoHist[bin];
        }
    }
    // What remains in textHist are the edge points with at least one flagged neighbour. This holds
    // because both histograms come in zeroed.
    for (int i = 0; i < bins; ++i) textHist[i] -= isoHist[i];
}

// The sizes include images of one or two rows or columns, where most or all pixels lack some
// neighbours. At 2 percent many edge points stand alone, at 50 percent hardly any do, so both
// histograms receive entries.
TEST(EdgeHistograms, EqualTheNeighbourLookUpsOnSparseAndDenseFlags) {
    std::mt19937 rng(8);
    for (int w : {1, 2, 3, 7, 8, 9, 17, 18, 40, 67}) {
        for (int h : {1, 2, 3, 6, 13}) {
            for (int percent : {2, 10, 50}) {
                const std::size_t n = static_cast<std::size_t>(w) * h;
                std::vector<unsigned char> flag(n), strength(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // Flags are 1 or 2, since any non-zero value has to count as an edge point.
                    // Code that compared with 1 or added the flags up would fail here.
                    flag[i] = static_cast<int>(rng() % 100) < percent ? static_cast<unsigned char>(1 + rng() % 2) : 0;
                    // Pixels without a flag get a strength too, so counting one of them by mistake
                    // changes a bin.
                    strength[i] = static_cast<unsigned char>(rng() % 256);
                }
                int iso[64] = {}, text[64] = {}, wantIso[64] = {}, wantText[64] = {};
                GetHistAdvanced(flag.data(), strength.data(), h, w, iso, text, 64);
                ReferenceHistograms(flag.data(), strength.data(), h, w, wantIso, wantText, 64);
                for (int b = 0; b < 64; ++b) {
                    ASSERT_EQ(wantIso[b], iso[b]) << w << "x" << h << " " << percent << "% bin " << b;
                    ASSERT_EQ(wantText[b], text[b]) << w << "x" << h << " " << percent << "% bin " << b;
                }
            }
        }
    }
}

// The tests read j after rc has proved to be 0; on a failure rc is all they look at.
struct Judged {
    int rc;
    BackgroundJudgement j;
};

// Builds a 64-bin histogram with one Gaussian peak, truncated to whole counts. At a whole-number
// centre the peak bin equals the height exactly, which lets a test place a maximum just under a
// limit. Bell(15, 1.5, 100) has 100 in bin 15 and 13 in bin 18, two sigmas away.
std::vector<int> Bell(double centre, double sigma, double height) {
    std::vector<int> h(64, 0);
    for (int i = 0; i < 64; ++i) h[i] = static_cast<int>(height * std::exp(-0.5 * std::pow((i - centre) / sigma, 2)));
    return h;
}

// Adds histograms bin by bin so that cases can be composed of several peaks. b must have at least
// as many bins as a. It has to be visible in this namespace, as argument-dependent look-up on
// std::vector<int> would not find it.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

// Takes the histograms by value, so whatever the call does to them, the caller's cases stay as
// built. Besides passing the judgement on, it checks the result array for every case.
Judged Judge(std::vector<int> iso, std::vector<int> text, int subH, int subW) {
    int params[kParamCount] = {};
    params[kParamBgAnalysis] = 10;
    int result[kResultCount] = {};
    // -99 lies outside the 0 to 25 that a judgement may store, so it shows whether the word was
    // written. Success must replace it with the value in out.j, and failure must leave it.
    result[2] = -99;
    Judged out{};
    out.rc = JudgeBackground(iso.data(), text.data(), subH, subW, params, 0, result, &out.j);
    if (out.rc == 0) {
        EXPECT_EQ(result[2], out.j.textSens);
        EXPECT_GE(result[2], 0);
        EXPECT_LE(result[2], 25);
    } else {
        EXPECT_EQ(result[2], -99);
    }
    return out;
}

// Each case is built to end in one particular rule, and the expected code, adjustment and
// sensitivity are compared together. The name is added to each message because all cases share the
// same assertions.
TEST(BackgroundJudgement, RulesOnHandBuiltHistogramPairs) {
    struct Case {
        const char* name;
        std::vector<int> iso, text;
        int subH, subW;
        int code, adjust, textSens;
    };
    std::vector<int> tail(64, 0);
    // Bins 26 to 62 hold 5 each, a level plateau that starts just above the iso peak at 20 and
    // stays far below the text peak of 1000.
    for (int i = 26; i < 63; ++i) tail[i] = 5;
    // The 10 x 10 size is merely a number passed on, since these histograms hold far more points
    // than 100 samples. The last case needs a large size: 350 x 350 makes 122500 samples, against
    // which its edge points are few.
    const Case cases[] = {
        // Two iso peaks with nothing beyond: counted as one.
        {"rule 1", Bell(15, 1.5, 100) + Bell(30, 1.5, 300), Bell(45, 3, 1000), 10, 10, 1, 0, 25},
        // A long populated iso tail under the text peak.
        {"rule 2", Bell(20, 2, 260) + tail, Bell(21, 3, 1000), 10, 10, 2, 0, 0},
        // Few isolated points exactly where the text edges are.
        {"rule 16", Bell(12, 3, 100), Bell(12, 3, 1000), 10, 10, 16, 50, 0},
        // Few edge points on the whole sub-image.
        {"rule 64", Bell(12, 3, 250), Bell(12, 3, 1000), 350, 350, 64, 50, 0},
    };
    for (const Case& c : cases) {
        const Judged r = Judge(c.iso, c.text, c.subH, c.subW);
        // An ASSERT, because the fields compared next mean nothing when the judgement failed.
        ASSERT_EQ(r.rc, 0) << c.name;
        EXPECT_EQ(r.j.code, c.code) << c.name;
        EXPECT_EQ(r.j.adjust, c.adjust) << c.name;
        EXPECT_EQ(r.j.textSens, c.textSens) << c.name;
        std::printf("[ measure ] %s: JudgeCode %d Adjust %d TextSens %d\n", c.name, r.j.code, r.j.adjust,
                    r.j.textSens);
    }
}

// Each call puts one histogram's peak just below its limit, 4 and 29, and keeps the other well
// above. That way each limit is shown to cause the failure by itself.
TEST(BackgroundJudgement, TooFewEdgePointsFail) {
    EXPECT_EQ(Judge(Bell(20, 3, 4), Bell(20, 3, 1000), 10, 10).rc, -1);   // iso maximum below 5
    EXPECT_EQ(Judge(Bell(20, 3, 100), Bell(20, 3, 29), 10, 10).rc, -1);   // text maximum below 30
}

// Works on shapes filled in by hand rather than measured from histograms, so each input of the
// formula is known. The three calls share result, and the tests of bit 0 in word 3 depend on their
// order.
TEST(BackgroundCorrection, ValueIsClampedToZeroAndTwentyFive) {
    int params[kParamCount] = {};
    params[kParamBgAnalysis] = 10;
    BackgroundShape iso, txt;
    iso.max = 100;
    iso.maxBin = 10;
    iso.xx1 = 12;
    iso.xx2 = 40;
    iso.xx1Fg = iso.xx2Fg = 1;
    txt.max = 1000;
    txt.maxBin = 30;
    txt.xx1 = 33;
    txt.xx2 = 50;
    int result[kResultCount] = {};
    // Starts at -1 so that the expected 0 has to be written by the call.
    int out = -1;
    // Two iso peaks: the value stays -10 and is written as 0.
    CreateAdvancedCorValue(iso, 2, txt, 1, &out, params, 0, result);
    EXPECT_EQ(out, 0);
    // One: ((2 x 40 + 12) / 3 + 2 x (30 - 12) / 3 - 5) x 2 = 72, written as 25.
    CreateAdvancedCorValue(iso, 1, txt, 1, &out, params, 0, result);
    EXPECT_EQ(out, 25);
    EXPECT_EQ(result[3] & 1, 0);  // the iso edges are not close
    // The two iso edges were 28 bins apart, at 12 and 40; now they are one bin apart, at 12 and
    // 13.
    iso.xx2 = 13;  // close iso edges with a high value set bit 0 of word 3
    txt.xx2 = 40;
    CreateAdvancedCorValue(iso, 1, txt, 1, &out, params, 0, result);
    EXPECT_EQ(result[3] & 1, 1);
}

class BackgroundPages : public bintest::WithPrimitives {};

// Checks the failure twice: directly as the -1 of advancedprocess, and through TBinary2, where the
// conversion must still succeed without a correction.
TEST_F(BackgroundPages, BlankPageHasTooFewEdgesAndGetsNoCorrection) {
    const testkit::Page page = bintest::GrayPage(testkit::Content::Blank, 150, 230, 2.0);
    int params[kParamCount] = {}, result[kResultCount] = {};
    EXPECT_EQ(advancedprocess(page.image.data, page.image.rows, page.image.cols, 320, params, result, 0), -1);
    int mode = 0, table[kKernelCount] = {};
    GetDeviceParam(&mode, params, table);
    std::vector<unsigned char> in(page.image.data, page.image.data + page.image.total());
    // Output rows are packed to one bit a pixel and rounded up to whole bytes, so 9 columns take 2
    // bytes.
    std::vector<unsigned char> out(static_cast<std::size_t>(page.image.rows) * ((page.image.cols + 7) / 8));
    // 17 stands for a value left over from an earlier page. The conversion has to overwrite it
    // with 0, not just leave it when the analysis gives up.
    result[kResBgAdjust] = 17;
    ASSERT_EQ(TBinary2(in.data(), out.data(), page.image.rows, page.image.cols, 0, params, 7, result, table), 0);
    EXPECT_EQ(result[kResBgAdjust], 0);
}

// Paper flecked with small gray specks (3-pixel dots of level 140 to 160,
// one for every 100 pixels), as recycled paper is.
cv::Mat Flecked(const cv::Mat& clean, unsigned seed) {
    cv::Mat page = clean.clone();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> where(0, static_cast<int>(page.total()) - 1);
    std::uniform_int_distribution<int> level(140, 160);
    for (int i = 0; i < static_cast<int>(page.total() / 100); ++i) {
        // One random number gives both coordinates: on a page 100 columns wide, 250 is column 50
        // of row 2.
        const int p = where(random);
        cv::circle(page, {p % page.cols, p / page.cols}, 1, cv::Scalar(level(random)), cv::FILLED);
    }
    // Puts the ink back over the flecks, so that a dot falling on a letter cannot lighten it. The
    // text stays as dark as on the clean page, and the flecks alter paper alone.
    clean.copyTo(page, clean < 128);
    return page;
}

struct PageResult {
    cv::Mat twoLevel;  // 0 / 1, 1 white
    int result[kResultCount] = {};
};

PageResult Convert(const cv::Mat& gray, int mode) {
    int params[kParamCount] = {}, table[kKernelCount] = {}, defaultMode = 0;
    GetDeviceParam(&defaultMode, params, table);
    PageResult r;
    // Copies total() bytes in one run, which needs a page without gaps between its rows. Working
    // on a copy also keeps the caller's page unchanged for the next conversion.
    std::vector<unsigned char> in(gray.data, gray.data + gray.total());
    std::vector<unsigned char> packed(static_cast<std::size_t>(gray.rows) * ((gray.cols + 7) / 8));
    EXPECT_EQ(TBinary2(in.data(), packed.data(), gray.rows, gray.cols, 0, params, mode, r.result, table), 0);
    const std::vector<uint8_t> bytes = bintest::Unpack(packed.data(), gray.rows, gray.cols);
    // The Mat is a mere view of bytes, which ends with this function, so clone() has to give the
    // result its own pixels.
    r.twoLevel = cv::Mat(gray.rows, gray.cols, CV_8UC1, const_cast<uint8_t*>(bytes.data())).clone();
    return r;
}

// The orientation unit's form writes the 0 / 1 bytes directly.
PageResult ConvertForOrientation(const cv::Mat& gray, int mode) {
    int params[kParamCount] = {}, table[kKernelCount] = {}, defaultMode = 0;
    GetDeviceParam(&defaultMode, params, table);
    PageResult r;
    std::vector<unsigned char> in(gray.data, gray.data + gray.total());
    // A newly created Mat has no gaps between rows, so the conversion can write its one byte a
    // pixel straight into it, without the unpacking that Convert needs.
    r.twoLevel = cv::Mat(gray.rows, gray.cols, CV_8UC1);
    EXPECT_EQ(TBinaryOrientation(in.data(), r.twoLevel.data, gray.rows, gray.cols, 0, params, mode, r.result, table),
              0);
    return r;
}

// Black components lying wholly in the text-free area.
int SpecksAwayFromText(const cv::Mat& twoLevel, const cv::Mat& textFree) {
    // The labelling takes non-zero pixels as foreground, so black is first turned into a 255 mask.
    cv::Mat black = twoLevel == 0, labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(black, labels, stats, centroids, 8);
    int specks = 0;
    // Label 0 is the background and is skipped.
    for (int i = 1; i < n; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        // The entire bounding box has to be text-free, so a component that touches the
        // surroundings of a letter at one corner is not counted as a speck.
        if (cv::countNonZero(textFree(box)) == box.area()) ++specks;
    }
    return specks;
}

// Agreement on the pixels near the text that the flecks left untouched,
// away from ink edges.
double TextAgreement(const cv::Mat& truth, const cv::Mat& result, const cv::Mat& untouched) {
    cv::Mat eroded, dilated, nearEdge;
    cv::erode(truth, eroded, cv::Mat());
    cv::dilate(truth, dilated, cv::Mat());
    // Erosion and dilation with the default 3 x 3 element differ within one pixel of an ink edge;
    // the second dilation widens that band by another pixel. Small shifts of a letter's outline
    // therefore do not count as errors.
    cv::dilate(eroded != dilated, nearEdge, cv::Mat());
    const cv::Mat away = nearEdge == 0;
    cv::Mat textArea;
    // Erosion takes the minimum, so the result is 0 wherever ink lies within 7 pixels, and those
    // pixels form the area near the text.
    cv::erode(truth, textArea, cv::getStructuringElement(cv::MORPH_RECT, {15, 15}));
    const cv::Mat counted = away & (textArea == 0) & untouched;  // pixels near the text
    // Both images must hold 0 and 1 for this comparison. The page needs text as well, since
    // without any counted pixel the division has no meaning.
    return static_cast<double>(cv::countNonZero((truth == result) & counted)) / cv::countNonZero(counted);
}

// Converts the same flecked page with modes 3 and 7 and compares the specks left on empty paper.
// The second condition guards against a cheap win: losing specks by losing text would lower the
// agreement.
TEST_F(BackgroundPages, TexturedPaperKeepsFewerSpecksWithTheBackgroundAnalysis) {
    const testkit::Page clean = bintest::GrayPage(testkit::Content::Text, 300, 230, 0.0);
    const cv::Mat page = Flecked(clean.image, 3);  // the seed of the measured figures
    cv::Mat truth;
    // Gives 1 for levels above 127 and 0 for ink, the same coding as the converted pages, so the
    // two can be compared directly.
    cv::threshold(clean.image, truth, 127, 1, cv::THRESH_BINARY);
    cv::Mat textFree;
    // A pixel stays 1 when no ink lies within 15 pixels of it, which keeps letters and their
    // surroundings out of the speck count.
    cv::erode(truth, textFree, cv::getStructuringElement(cv::MORPH_RECT, {31, 31}));  // 1 far from ink

    const PageResult plain = Convert(page, 3);
    const PageResult analysed = Convert(page, 7);
    const int plainSpecks = SpecksAwayFromText(plain.twoLevel, textFree);
    const int analysedSpecks = SpecksAwayFromText(analysed.twoLevel, textFree);
    // The mask drops each pixel a fleck has altered, as the clean page says nothing about what the
    // conversion should make of those.
    const double agreement = TextAgreement(truth, analysed.twoLevel, page == clean.image);
    std::printf("[ measure ] textured paper: %d black specks away from text with mode 3, %d with mode 7 "
                "(TextSens %d); text agreement %.4f %%\n",
                plainSpecks, analysedSpecks, analysed.result[kResBgAdjust], 100.0 * agreement);
    // The crop serves the saved pictures alone; the counts above come from the full page. It has
    // to lie inside the page, because OpenCV rejects a region that does not.
    const cv::Rect crop(200, 300, 1000, 700);
    testkit::WritePng((bintest::PictureFolder() / "flecked-paper.png").string(), page(crop));
    for (const auto& [r, name] : {std::pair{&plain, "flecked-mode3.png"}, std::pair{&analysed, "flecked-mode7.png"}}) {
        // Scales 0 and 1 to 0 and 255, as the picture would otherwise look black all over.
        cv::Mat picture = r->twoLevel(crop) * 255;
        testkit::WritePng((bintest::PictureFolder() / name).string(), picture);
    }
    EXPECT_LT(analysedSpecks, plainSpecks);
    EXPECT_GE(agreement, 0.99);
}

// The orientation unit asks for the background analysis with mode 7 too.
TEST_F(BackgroundPages, OrientationFormRunsTheBackgroundAnalysisWithMode7) {
    const testkit::Page clean = bintest::GrayPage(testkit::Content::Text, 300, 230, 0.0);
    // The same seed and page settings as in the previous test, so both forms are tried on
    // identical flecks.
    const cv::Mat page = Flecked(clean.image, 3);
    cv::Mat truth, textFree;
    cv::threshold(clean.image, truth, 127, 1, cv::THRESH_BINARY);
    cv::erode(truth, textFree, cv::getStructuringElement(cv::MORPH_RECT, {31, 31}));
    const PageResult plain = ConvertForOrientation(page, 3);
    const PageResult analysed = ConvertForOrientation(page, 7);
    const int plainSpecks = SpecksAwayFromText(plain.twoLevel, textFree);
    const int analysedSpecks = SpecksAwayFromText(analysed.twoLevel, textFree);
    std::printf("[ measure ] orientation form, flecked paper: %d specks with mode 3, %d with mode 7 (TextSens %d)\n",
                plainSpecks, analysedSpecks, analysed.result[kResBgAdjust]);
    // Mode 3 must report no correction and mode 7 a positive one. This shows that the analysis
    // ran, and that the drop in specks is not due to some other difference between the modes.
    EXPECT_EQ(plain.result[kResBgAdjust], 0);
    EXPECT_GT(analysed.result[kResBgAdjust], 0);
    EXPECT_LT(analysedSpecks, plainSpecks);
}

// The edge histograms clear only the frame their stages leave unwritten:
// every cell within the margin of an edge becomes 0, every other keeps its
// value, and images no wider or higher than two margins are cleared whole.
TEST(ZeroFrame, ClearsTheMarginOnly) {
    struct Shape {
        int h, w;
    };
    // With a margin of 2, shapes of at most four rows or columns are cleared whole. 5 x 5 is the
    // smallest that keeps anything, its centre pixel, and 6 x 9 keeps 2 x 5 pixels.
    for (Shape shape : {Shape{1, 1}, Shape{3, 7}, Shape{4, 4}, Shape{5, 5}, Shape{6, 9}, Shape{9, 4}, Shape{12, 20}}) {
        std::vector<short> image(static_cast<std::size_t>(shape.h) * shape.w, 77);
        ZeroFrame(image.data(), shape.h, shape.w, 2);
        const bool whole = shape.h <= 4 || shape.w <= 4;
        for (int y = 0; y < shape.h; ++y) {
            for (int x = 0; x < shape.w; ++x) {
                // States the rule pixel by pixel, independent of the row and column fills it is
                // checking.
                const bool frame = whole || y < 2 || y >= shape.h - 2 || x < 2 || x >= shape.w - 2;
                ASSERT_EQ(image[static_cast<std::size_t>(y) * shape.w + x], frame ? 0 : 77)
                    << shape.h << "x" << shape.w << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
