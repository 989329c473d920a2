// Blank-page skip on pages that hold only a little print, through scanimage
// with automatic size, on a family model and on a generic one. The
// judgement leaves a 16 mm band along the edges of a large page unread: a
// footer 15 mm above the bottom edge is not seen and its page is dropped,
// while a signature line with its label well inside the page is kept. The
// crop keeps the footer: with skip off it is on the page served.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_io.h"
#include "testkit/page_generator.h"
#include "testkit/sparse_pages.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The stack, one simplex sheet each: the footer page, the signature page,
// white paper and grey paper.
std::string WriteStack(const fs::path& dir) {
    const struct {
        const char* file;
        testkit::PageSpec spec;
    } sheets[] = {{"footer.png", testkit::FooterPage()}, {"signature.png", testkit::SignaturePage()},
                  {"white.png", testkit::PaperOnly(210, 297, 200)}, {"grey.png", testkit::GreyPaper()}};
    std::string scenario;
    for (const auto& s : sheets) {
        EXPECT_TRUE(testkit::WritePng((dir / s.file).string(), testkit::GeneratePage(s.spec)));
        scenario += SheetOfFiles(s.file, "", s.spec.dpi);
    }
    return scenario;
}

// Height above the page's bottom edge, in mm, of the lowest dark pixel
// away from the side edges (where the backing may show); -1 without ink.
double LowestInkMm(const cv::Mat& page, int dpi) {
    cv::Mat gray;
    cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    const int side = dpi / 5;  // 5 mm
    const cv::Mat inner = gray.colRange(side, gray.cols - side);
    for (int y = inner.rows - 1 - dpi / 25; y >= 0; --y)
        if (cv::countNonZero(inner.row(y) < 128) > 0) return (inner.rows - 1 - y) * 25.4 / dpi;
    return -1;
}

struct ModelRun {
    const char* model;
    int dpi;
};

void PrintTo(const ModelRun& r, std::ostream* os) { *os << r.model << " at " << r.dpi << " dpi"; }

class BlankSkipContent : public ScanimageE2E, public ::testing::WithParamInterface<ModelRun> {};

TEST_P(BlankSkipContent, AFooterInTheEdgeBandIsDroppedASignatureIsKept) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        const ModelRun run = GetParam();
        const bool generic = std::string(run.model) == "qx-3706wu";
        for (const bool skip : {true, false}) {
            SCOPED_TRACE(skip ? "blank-page skip" : "no skip");
            Scanimage scanimage(dir_ / (skip ? "skip" : "keep"));
            const std::string scanner = generic ? Scanner(0x1000, 5, run.model)
                                                : FamilyScanner(FamilyModelNamed(run.model), run.model);
            scanimage.Scenario(scanner + WriteStack(scanimage.dir()));
            const Result r = scanimage.Run({"-d", std::string("dravo:") + run.model + ":001:005", "--source",
                                            "Adf-front", "--mode", "Color", "--resolution", std::to_string(run.dpi),
                                            "--page-auto=yes", std::string("--blank-page-skip=") + (skip ? "yes" : "no"),
                                            "--batch=page%d.pnm"});
            const std::string pages = skip ? "1 page" : "4 pages";
            ASSERT_NE(r.err.find("Batch terminated, " + pages + " scanned"), std::string::npos) << r.err;
            const cv::Mat first = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
            ASSERT_FALSE(first.empty());
            if (skip) {
                // The signature page, its line 45 mm up.
                EXPECT_NEAR(first.rows * 25.4 / run.dpi, 297, 3);
                EXPECT_NEAR(LowestInkMm(first, run.dpi), 45, 2);
            } else {
                // The footer page, its footer still on it.
                EXPECT_NEAR(first.rows * 25.4 / run.dpi, 279.4, 3);
                EXPECT_NEAR(LowestInkMm(first, run.dpi), 15, 2);
            }
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(Models, BlankSkipContent, ::testing::Values(ModelRun{"qx-8724", 300}, ModelRun{"qx-3706wu", 200}),
                         [](const ::testing::TestParamInfo<ModelRun>& info) {
                             return std::string(info.param.model) == "qx-8724" ? "FamilyAt300" : "GenericAt200";
                         });

}  // namespace
}  // namespace e2e
