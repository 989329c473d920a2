// The committed text detector: window scores on text lines drawn by the
// test kit (a face the generator never trained on) and on areas without
// text, and the scores the generator's twin recorded for its stored strips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imagecodec/image_file.h"
#include "page_lines.h"
#include "testkit/page_generator.h"
#include "testkit/simd_levels.h"
#include "text_detector.h"
#include "text_detector_reference.h"

namespace tiltsense {
namespace {

// Runs the committed text detector over strips 18 rows high or read from stored files, and judges
// the window scores. Some tests bound the share of windows above 0.5 on drawn text, plain paper,
// noise and photo content; others demand exact agreement with a reference scan or with recorded
// scores. Page strips pass from line boxes through CutStrip to TextDetection. The detector handle
// is released through TDRelease by this deleter, and the caller owns the window array that each
// scan returns.
struct DetectorDeleter {
    void operator()(STRONGCLASSIFIER* d) const { TDRelease(d); }
};
using Detector = std::unique_ptr<STRONGCLASSIFIER, DetectorDeleter>;

Detector CommittedDetector() { return Detector(TDInit(TILTSENSE_DIC_DIR "/engine2")); }

// Cuts an inclusive box from a gray page and scales it to height 18 by
// point-sampled bilinear interpolation, as the unit cuts detector strips.
cv::Mat CutStrip(const cv::Mat& page, cv::Rect box) {
    const int target = 18;
    // A box 36 high and 400 wide gets the factor 0.5 and becomes 200 columns. The lower limit of 1
    // keeps a very narrow box from giving an empty strip.
    const double f = double(target) / box.height;
    const int width = std::max(1, int(f * box.width));
    cv::Mat out(target, width, CV_8U);
    for (int i = 0; i < target; ++i)
        for (int j = 0; j < width; ++j) {
            // Stopping at the last row and column but one keeps the neighbours y0 + 1 and x0 + 1
            // inside the page. On a page of 100 rows, 99 becomes 98 with no fraction, so row 99 is
            // read with weight zero. The page needs at least two rows and two columns.
            double sy = std::min(box.y + i / f, page.rows - 2.0), sx = std::min(box.x + j / f, page.cols - 2.0);
            int y0 = int(sy), x0 = int(sx);
            double fy = sy - y0, fx = sx - x0;
            double v = page.at<uchar>(y0, x0) * (1 - fy) * (1 - fx) + page.at<uchar>(y0, x0 + 1) * (1 - fy) * fx +
                       page.at<uchar>(y0 + 1, x0) * fy * (1 - fx) + page.at<uchar>(y0 + 1, x0 + 1) * fy * fx;
            // The fraction is dropped before the cast, which would otherwise round: 199.9 gives
            // 199, not 200.
            out.at<uchar>(i, j) = cv::saturate_cast<uchar>(std::floor(v));
        }
    return out;
}

// Line boxes widened by a quarter of their height above and below, as the
// unit widens them before cutting detector strips.
std::vector<cv::Rect> LineBoxes(const cv::Mat& gray) {
    std::vector<cv::Rect> boxes;
    for (const cv::Rect& b : testing_support::InkLineBoxes(gray)) {
        const int q = b.height / 4;
        // Top and bottom are inclusive rows held inside the page. A box at y = 2 with height 20
        // has q = 5, so it runs from row 0 to row 26 and its new height is 27.
        const int top = std::max(b.y - q, 0), bottom = std::min(b.y + b.height - 1 + q, gray.rows - 1);
        boxes.emplace_back(b.x, top, b.width, bottom - top + 1);
    }
    return boxes;
}

// Sums over many strips, so long strips weigh more than short ones. With no windows the rate is
// 0.0 instead of a division by zero.
struct Share {
    int windows = 0, above = 0;
    double Rate() const { return windows ? double(above) / windows : 0.0; }
};

// Adds to the share instead of resetting it. Only the data pointer, width and height are passed
// on, so the strip's rows must follow each other without gaps, as they do in a newly made matrix.
void Score(const STRONGCLASSIFIER* d, const cv::Mat& strip, Share& share) {
    int count = 0;
    float contrast = 0;
    std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d, strip.data, strip.cols, strip.rows, count, contrast));
    for (int i = 0; i < count; ++i) {
        ++share.windows;
        if (r[i].score > 0.5f) ++share.above;
    }
}

TEST(CommittedDetector, LoadsWithinItsLimits) {
    Detector d = CommittedDetector();
    ASSERT_TRUE(d);
    EXPECT_LE(d->winHeight, kMaxWindowHeight);
    Detector b(TDInit(TILTSENSE_DIC_DIR "/engine2_2"));
    EXPECT_TRUE(b);
    // The accept score is checked on the last entry only, the reject score and the feature count
    // on each one.
    for (int s = 0; s < d->count; ++s) {
        EXPECT_LE(d->weak[s].featureCount, 2);
        EXPECT_EQ(1.0f, d->weak[d->count - 1].acceptScore);
        EXPECT_EQ(0.0f, d->weak[s].rejectScore);
    }
}

// Each strip is scored as cut and again turned by 180 degrees, because the detector has to find
// text whichever way up the line is.
TEST(CommittedDetector, TestKitTextLinesScoreAsText) {
    Detector d = CommittedDetector();
    ASSERT_TRUE(d);
    Share upright, turned;
    for (int dpi : {200, 300}) {
        for (int lines : {12, 24}) {
            testkit::Page page = testing_support::UprightTextPage(dpi, lines, static_cast<uint64_t>(dpi + lines));
            for (const cv::Rect& box : LineBoxes(page.image)) {
                cv::Mat strip = CutStrip(page.image, box), flipped;
                cv::rotate(strip, flipped, cv::ROTATE_180);
                Score(d.get(), strip, upright);
                Score(d.get(), flipped, turned);
            }
        }
    }
    std::cout << "[ figures ] test-kit text windows above 0.5: upright " << upright.Rate() << " of "
              << upright.windows << ", turned 180 " << turned.Rate() << " of " << turned.windows << "\n";
    // Keeps the rates from resting on a handful of windows.
    ASSERT_GT(upright.windows, 500);
    EXPECT_GE(upright.Rate(), 0.90);
    EXPECT_GE(turned.Rate(), 0.90);
}

TEST(CommittedDetector, AreasWithoutTextScoreAsBackground) {
    Detector d = CommittedDetector();
    ASSERT_TRUE(d);
    // A fixed seed gives the same noise in each run with the same standard library.
    std::mt19937 rng(62);
    std::normal_distribution<double> noise(0.0, 1.0);
    Share blank, noisy, photo;
    // Widths run from 100 to 1075. The paper is nearly even, while the spread of the grain rises
    // from 10 to 49 around a mean of 140. Both are already 18 rows high, so they need no cutting.
    for (int i = 0; i < 40; ++i) {
        const int width = 100 + 25 * i;
        cv::Mat paper(18, width, CV_8U), grain(18, width, CV_8U);
        for (int k = 0; k < paper.rows * paper.cols; ++k) {
            paper.data[k] = cv::saturate_cast<uchar>(235 + 4 * noise(rng));
            grain.data[k] = cv::saturate_cast<uchar>(140 + (10 + i) * noise(rng));
        }
        Score(d.get(), paper, blank);
        Score(d.get(), grain, noisy);
    }
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.content = testkit::Content::Photo;
    spec.noise_sigma = 4.0;
    testkit::Page page = testkit::GeneratePage(spec);
    // Bands across the photo area (the middle of the sheet) at several line heights.
    const int top = page.image.rows * 3 / 10, bottom = page.image.rows * 7 / 10;
    // Bands start four heights apart, so a band of 20 rows is followed by a gap of 60. They cover
    // the middle three fifths of the width.
    for (int h = 20; h <= 90; h += 10)
        for (int y = top; y + h < bottom; y += 4 * h)
            Score(d.get(), CutStrip(page.image, cv::Rect(page.image.cols / 5, y, page.image.cols * 3 / 5, h)),
                  photo);
    std::cout << "[ figures ] windows above 0.5: blank " << blank.Rate() << " of " << blank.windows << ", noise "
              << noisy.Rate() << " of " << noisy.windows << ", photo " << photo.Rate() << " of " << photo.windows
              << "\n";
    EXPECT_LE(blank.Rate(), 0.05);
    EXPECT_LE(noisy.Rate(), 0.05);
    EXPECT_LE(photo.Rate(), 0.05);
}

// The scan as first written gives the same bits on the committed model, at
// each level's map code, on text line strips of a page.
class CommittedDetectorAtLevel : public testkit::AtSimdLevel {};

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different. A
// change to the scan that merely reorders float sums can therefore fail here.
TEST_P(CommittedDetectorAtLevel, ScoresEqualTheFirstWrittenScanBitForBit) {
    Detector d = CommittedDetector();
    ASSERT_TRUE(d);
    cv::Mat page = testing_support::UprightTextPage(300, 24, 5).image;
    std::vector<cv::Rect> boxes = LineBoxes(page);
    ASSERT_GE(boxes.size(), 5u);
    int windows = 0;
    {
        for (const cv::Rect& box : boxes) {
            cv::Mat strip = CutStrip(page, box);
            // TextDetection has to overwrite these values; a count left at -1 could not match the
            // size of the wanted list.
            int count = -1;
            float contrast = -1, wantContrast = -1;
            std::unique_ptr<DETECTWINDOW[]> got(TextDetection(d.get(), strip.data, strip.cols, strip.rows, count, contrast));
            std::vector<DETECTWINDOW> want =
                reference::TextDetection(d.get(), strip.data, strip.cols, strip.rows, wantContrast);
            // Must end the test on a mismatch, since the loop below uses one index for both
            // arrays.
            ASSERT_EQ(static_cast<int>(want.size()), count);
            EXPECT_EQ(0, std::memcmp(&wantContrast, &contrast, sizeof contrast));
            for (int i = 0; i < count; ++i, ++windows)
                EXPECT_EQ(0, std::memcmp(&want[i], &got[i], sizeof want[i])) << "window " << i;
        }
    }
    EXPECT_GE(windows, 50);
}

INSTANTIATE_TEST_SUITE_P(Levels, CommittedDetectorAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Each list line holds the file name, width, height, window count and contrast, then one score per
// window. Empty lines and lines starting with '#' are skipped.
TEST(CommittedDetector, StoredStripsScoreAsTheTwinRecorded) {
    Detector d = CommittedDetector();
    ASSERT_TRUE(d);
    std::ifstream list(TILTSENSE_TEST_DATA "/detector/twin_scores.txt");
    ASSERT_TRUE(list);
    std::string line;
    int strips = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name;
        int width, height, windows;
        float contrast;
        in >> name >> width >> height >> windows >> contrast;
        cv::Mat strip = imagecodec::ReadImageFile(TILTSENSE_TEST_DATA "/detector/" + name, imagecodec::FileLayout::AsStored);
        ASSERT_EQ(CV_8U, strip.type()) << name;
        ASSERT_EQ(width, strip.cols);
        ASSERT_EQ(height, strip.rows);
        int count = -1;
        float measured = -1;
        std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d.get(), strip.data, width, height, count, measured));
        ASSERT_EQ(windows, count) << name;
        // The match is exact, so the list must give its numbers with enough digits to read back as
        // the same float; nine significant digits are enough.
        EXPECT_EQ(contrast, measured) << name;
        for (int i = 0; i < count; ++i) {
            float score;
            in >> score;
            EXPECT_EQ(score, r[i].score) << name << " window " << i;
        }
        ++strips;
    }
    // Makes an empty or cut-off list fail instead of passing with nothing compared.
    EXPECT_GE(strips, 10);
}

}  // namespace
}  // namespace tiltsense
