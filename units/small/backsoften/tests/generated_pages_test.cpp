// Background smoothing of a synthetic page: text on tinted paper with sensor
// noise. The noiseless page tells which pixels are paper and which are the
// edges of the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "color_analysis.h"
#include "color_smoothing.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

using namespace backsoften;

constexpr testkit::Rgb kPaper{235, 225, 195};
// Share of the paper pixels away from text that must take the cluster colour.
constexpr double kPaperShare = 0.95;
// Share of the text-edge pixels that must keep their values.
constexpr double kEdgeShare = 0.99;

struct Fixture {
    Fixture() {
        testkit::PageSpec spec;
        spec.dpi = 300;
        spec.width_mm = 148;  // A5: the unit's arithmetic does not depend on the size
        spec.height_mm = 210;
        spec.content = testkit::Content::Text;
        spec.document_color = kPaper;
        spec.background_color = {20, 20, 20};
        const testkit::Page clean = testkit::GeneratePage(spec);
        spec.noise_sigma = 3.0;
        noisy = testkit::GeneratePage(spec);
        bytes = testkit::PageBytes(noisy);
        info.size = 40;
        info.bitsPerPixel = 24;
        info.resolution = 300;
        info.width = noisy.image.cols;
        info.height = noisy.image.rows;
        info.bytesPerLine = noisy.image.cols * 3;
        info.dataSize = static_cast<uint32_t>(bytes.size());
        info.data = bytes.data();

        // Paper: the noiseless page shows the paper colour; away from text:
        // no other pixel within 3. Text edges: not paper, next to paper.
        cv::Mat paper;
        cv::inRange(clean.image, cv::Scalar(kPaper.r, kPaper.g, kPaper.b), cv::Scalar(kPaper.r, kPaper.g, kPaper.b),
                    paper);
        cv::Mat other = ~paper, near;
        cv::dilate(other, near, cv::getStructuringElement(cv::MORPH_RECT, {7, 7}));
        awayFromText = paper & ~near;
        cv::Mat paperGrown;
        cv::dilate(paper, paperGrown, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
        // Text edges only: inside the sheet (away from the backing) and darker than the paper.
        cv::Mat inked;
        cv::inRange(clean.image, cv::Scalar(0, 0, 0), cv::Scalar(200, 200, 200), inked);
        cv::Mat sheet = cv::Mat::zeros(clean.image.size(), CV_8U);
        const cv::Point2d* c = clean.truth.corners;
        cv::rectangle(sheet, cv::Point(int(c[0].x) + 10, int(c[0].y) + 10), cv::Point(int(c[2].x) - 10, int(c[2].y) - 10),
                      255, cv::FILLED);
        textEdges = inked & paperGrown & sheet;
    }
    testkit::Page noisy;
    std::vector<uint8_t> bytes;
    I3ipImageInfo info{};
    cv::Mat awayFromText, textEdges;
};

const uint8_t* Pixel(const I3ipImageInfo& img, int x, int y) {
    return img.data + size_t(y) * img.bytesPerLine + 3 * size_t(x);
}

// Share of the mask's pixels for which `test` holds.
template <typename Test>
double Share(const cv::Mat& mask, Test test, int* total) {
    int count = 0, hits = 0;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (mask.at<uint8_t>(y, x)) {
                ++count;
                hits += test(x, y);
            }
    *total = count;
    return count ? double(hits) / count : 0.0;
}

TEST(BGSmoothingOnPages, TintedPaperBecomesFlatTextEdgesStay) {
    Fixture f;
    ColourClusters clusters;
    int main = -1;
    ASSERT_EQ(ColorAnalysis(&f.info, 0, false, clusters, &main), 0);
    const _CLUSTERINFORGB paper = clusters[main];
    EXPECT_NEAR(paper.r.rpr, kPaper.r, 1);
    EXPECT_NEAR(paper.g.rpr, kPaper.g, 1);
    EXPECT_NEAR(paper.b.rpr, kPaper.b, 1);

    for (int mode : {0, 1}) {
        I3ipImageInfo out{};
        ASSERT_EQ(BGSmoothing(&f.info, mode, 0, &out), 0);
        ASSERT_NE(out.data, nullptr);
        const uint8_t want[3] = {uint8_t(mode ? 255 : paper.r.rpr), uint8_t(mode ? 255 : paper.g.rpr),
                                 uint8_t(mode ? 255 : paper.b.rpr)};
        int paperPixels = 0, edgePixels = 0;
        const double flat = Share(
            f.awayFromText,
            [&](int x, int y) {
                const uint8_t* p = Pixel(out, x, y);
                return p[0] == want[0] && p[1] == want[1] && p[2] == want[2];
            },
            &paperPixels);
        const double kept = Share(
            f.textEdges, [&](int x, int y) { return std::memcmp(Pixel(out, x, y), Pixel(f.info, x, y), 3) == 0; },
            &edgePixels);
        RecordProperty("mode" + std::to_string(mode) + "_paper_share", std::to_string(flat));
        RecordProperty("mode" + std::to_string(mode) + "_edge_share", std::to_string(kept));
        std::printf("mode %d: %.4f of %d paper pixels flat, %.4f of %d text-edge pixels kept\n", mode, flat,
                    paperPixels, kept, edgePixels);
        EXPECT_GT(paperPixels, 1000000);
        EXPECT_GT(edgePixels, 10000);
        EXPECT_GE(flat, kPaperShare) << "mode " << mode;
        EXPECT_GE(kept, kEdgeShare) << "mode " << mode;
        std::free(out.data);
    }
}

}  // namespace
