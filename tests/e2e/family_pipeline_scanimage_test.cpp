// The families' own page pipeline through scanimage: every model of the ten
// classes that run it delivers colour (raw and JPEG), gray and lineart pages
// that show the sheet, drops a blank side, merges front and back into one
// page and turns a page by half a turn exactly.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"
#include "testkit/page_generator.h"
#include "testkit/white_backing.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kPipelineDpi = 100;
constexpr double kWidthMm = 105, kHeightMm = 148;  // A6

const char* const kWhiteBackingModels[] = {"qx-244L", "qx-8494", "qx-2414", "qx-2244"};
const char* const kPipelineModels[] = {"qx-8134", "qx-8724", "qx-2754", "qx-2564", "qx-2244F",
                                       "qx-824UI", "qx-8344", "qx-8494", "qx-2414", "qx-2244"};

std::vector<Announced> Announcements(const std::string& err) {
    const std::regex size(R"(scanning image of size (\d+)x(\d+) pixels at (\d+) bits/pixel)");
    std::vector<Announced> all;
    for (std::sregex_iterator it(err.begin(), err.end(), size), end; it != end; ++it)
        all.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    return all;
}

cv::Mat Gray(const cv::Mat& image) {
    cv::Mat gray = image;
    if (image.channels() == 3) cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

// How well the page shows the sheet side, laid centred across from the top.
double Likeness(const cv::Mat& page, const cv::Mat& sheet) {
    const cv::Mat pageGray = Gray(page);
    const int left = (pageGray.cols - sheet.cols) / 2;
    const cv::Rect onPage = cv::Rect(left, 0, sheet.cols, sheet.rows) & cv::Rect(cv::Point(0, 0), pageGray.size());
    return testkit::Correlation(pageGray(onPage), Gray(sheet(onPage - cv::Point(left, 0))));
}

class FamilyPipelines : public ScanimageE2E, public ::testing::WithParamInterface<const char*> {
protected:
    const FamilyModel& Model() const { return FamilyModelNamed(GetParam()); }
    bool WhiteBackingModel() const {
        for (const char* model : kWhiteBackingModels)
            if (std::string(GetParam()) == model) return true;
        return false;
    }

    // One sheet of the two distinct sides (the back left blank when asked).
    std::vector<cv::Mat> Feed(Scanimage& scanimage, bool blankBack = false) {
        std::vector<cv::Mat> sides = WriteDistinctSides(scanimage.dir(), 2, kWidthMm, kHeightMm, kPipelineDpi);
        scanimage.Scenario(FamilyScanner(Model(), Model().model) + "background = 0\n" +
                           SheetOfFiles("side1.png", blankBack ? "" : "side2.png", kPipelineDpi));
        return sides;
    }
    std::vector<std::string> Args(const std::string& mode, const std::string& source,
                                  std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"-d", Device(Model()), "-v", "--source", source, "--mode", mode,
                                         "--resolution", std::to_string(kPipelineDpi), "--paper-size", "A6"};
        // The white-backing models scan with automatic size by default; on
        // the black backing fed here the page is asked at its fixed size
        // (their automatic size is measured in WhiteBackingModels).
        if (WhiteBackingModel()) args.push_back("--page-auto=no");
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--batch=page%d.pnm");
        return args;
    }
    // The page file as announced, whole, of the given kind.
    static cv::Mat Page(Scanimage& scanimage, int n, const Announced& told, const std::string& kind) {
        const fs::path file = scanimage.dir() / ("page" + std::to_string(n) + ".pnm");
        const Pnm pnm = ParsePnm(ReadAll(file));
        EXPECT_EQ(pnm.kind, kind) << file;
        EXPECT_EQ(pnm.width, told.width) << file;
        EXPECT_EQ(pnm.height, told.height) << file;
        EXPECT_TRUE(pnm.Whole()) << file << ": " << pnm.width << " x " << pnm.height;
        return testkit::ReadImage(file.string());
    }
};

TEST_P(FamilyPipelines, ColourDuplexRawAndJpegShowBothSides) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        for (const std::string transfer : {"no", "yes"}) {
            SCOPED_TRACE(transfer);
            Scanimage scanimage(dir_);
            const std::vector<cv::Mat> sides = Feed(scanimage);
            const Result r = scanimage.Run(Args("Color", "Adf-duplex", {"--jpeg=" + transfer}));
            ASSERT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
            const std::vector<Announced> told = Announcements(r.err);
            ASSERT_EQ(told.size(), 2u);
            for (int n = 1; n <= 2; ++n) {
                const cv::Mat page = Page(scanimage, n, told[n - 1], "P6");
                ASSERT_FALSE(page.empty());
                EXPECT_GE(page.cols, sides[n - 1].cols - 2);
                EXPECT_GE(page.rows, sides[n - 1].rows - 2);
                EXPECT_GT(Likeness(page, sides[n - 1]), 0.85) << "page " << n;
            }
        }
    }));
}

TEST_P(FamilyPipelines, GrayAndThresholdLineartShowTheSheet) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        struct Form {
            const char* mode;
            std::vector<std::string> extra;
            const char* kind;
            int bits;
            double likeness;
        };
        const Form forms[] = {{"Gray", {}, "P5", 8, 0.9}, {"Lineart", {"--bw-mode", "Threshold"}, "P4", 1, 0.6}};
        for (const Form& f : forms) {
            SCOPED_TRACE(f.mode);
            Scanimage scanimage(dir_);
            const std::vector<cv::Mat> sides = Feed(scanimage);
            const Result r = scanimage.Run(Args(f.mode, "Adf-front", f.extra));
            ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
            const std::vector<Announced> told = Announcements(r.err);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].bits, f.bits);
            const cv::Mat page = Page(scanimage, 1, told[0], f.kind);
            ASSERT_FALSE(page.empty());
            EXPECT_GT(Likeness(page, sides[0]), f.likeness);
        }
    }));
}

TEST_P(FamilyPipelines, BlankPageSkipDropsTheBlankBack) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const std::vector<cv::Mat> sides = Feed(scanimage, /*blankBack=*/true);
        const Result r = scanimage.Run(Args("Color", "Adf-duplex", {"--blank-page-skip=yes"}));
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        const std::vector<Announced> told = Announcements(r.err);
        ASSERT_EQ(told.size(), 1u);
        const cv::Mat page = Page(scanimage, 1, told[0], "P6");
        EXPECT_GT(Likeness(page, sides[0]), 0.85) << "the written front is kept";
    }));
}

TEST_P(FamilyPipelines, FrontBackMergingGivesOnePageWithBothSides) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const std::vector<cv::Mat> sides = Feed(scanimage);
        const Result r = scanimage.Run(Args("Color", "Adf-duplex", {"--front-back-merging=yes"}));
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        const std::vector<Announced> told = Announcements(r.err);
        ASSERT_EQ(told.size(), 1u);
        const cv::Mat page = Page(scanimage, 1, told[0], "P6");
        ASSERT_FALSE(page.empty());
        // The sides lie next to each other or one above the other, as the
        // back-side location says: each half of the page shows one side.
        const bool across = page.cols >= 2 * (sides[0].cols - 2);
        ASSERT_TRUE(across || page.rows >= 2 * (sides[0].rows - 2)) << page.cols << " x " << page.rows;
        const cv::Rect first = across ? cv::Rect(0, 0, page.cols / 2, page.rows) : cv::Rect(0, 0, page.cols, page.rows / 2);
        const cv::Rect second = across ? cv::Rect(page.cols / 2, 0, page.cols - page.cols / 2, page.rows)
                                       : cv::Rect(0, page.rows / 2, page.cols, page.rows - page.rows / 2);
        const double inOrder = std::min(Likeness(page(first), sides[0]), Likeness(page(second), sides[1]));
        const double swapped = std::min(Likeness(page(first), sides[1]), Likeness(page(second), sides[0]));
        EXPECT_GT(std::max(inOrder, swapped), 0.85);
    }));
}

// Automatic rotation is measured on turned sheets in scanimage_rotation_test.cpp.
TEST_P(FamilyPipelines, HalfTurnIsThePlainPageTurned) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        std::vector<cv::Mat> pages;
        for (const char* rotation : {"0", "180"}) {
            Scanimage scanimage(dir_ / rotation);
            Feed(scanimage);
            const Result r = scanimage.Run(Args("Color", "Adf-front", {"--jpeg=no", "--rotation", rotation}));
            ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << rotation << r.err;
            const std::vector<Announced> told = Announcements(r.err);
            ASSERT_EQ(told.size(), 1u);
            pages.push_back(Page(scanimage, 1, told[0], "P6"));
            ASSERT_FALSE(pages.back().empty());
        }
        cv::Mat turned;
        cv::rotate(pages[0], turned, cv::ROTATE_180);
        ASSERT_EQ(turned.size(), pages[1].size());
        EXPECT_EQ(cv::norm(turned, pages[1], cv::NORM_INF), 0) << "pixel for pixel";
    }));
}

INSTANTIATE_TEST_SUITE_P(TenClasses, FamilyPipelines, ::testing::ValuesIn(kPipelineModels),
                         [](const auto& info) {
                             std::string name = FamilyModelNamed(info.param).family;
                             return name;
                         });

// The Nurvio and TolvekME3 pipelines: colour, gray and lineart front pages
// show the sheet (the saturation step leaves gray and uniform areas alone).
class OwnPipelineFronts : public FamilyPipelines {};

TEST_P(OwnPipelineFronts, ColourGrayAndLineartShowTheSheet) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        struct Form {
            const char* mode;
            std::vector<std::string> extra;
            const char* kind;
            double likeness;
        };
        const Form forms[] = {{"Color", {}, "P6", 0.85}, {"Gray", {}, "P5", 0.85},
                              {"Lineart", {"--bw-mode", "Threshold"}, "P4", 0.6}};
        for (const Form& f : forms) {
            SCOPED_TRACE(f.mode);
            Scanimage scanimage(dir_ / f.mode);
            const std::vector<cv::Mat> sides = Feed(scanimage);
            const Result r = scanimage.Run(Args(f.mode, "Adf-front", f.extra));
            ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
            const std::vector<Announced> told = Announcements(r.err);
            ASSERT_EQ(told.size(), 1u);
            const cv::Mat page = Page(scanimage, 1, told[0], f.kind);
            ASSERT_FALSE(page.empty());
            EXPECT_GT(Likeness(page, sides[0]), f.likeness);
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(NurvioAndTolvekME3, OwnPipelineFronts, ::testing::Values("qx-244L", "qx-8844N"),
                         [](const auto& info) { return std::string(FamilyModelNamed(info.param).family); });

class NurvioPipeline : public FamilyPipelines {};

TEST_P(NurvioPipeline, DuplexColourShowsBothSides) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const std::vector<cv::Mat> sides = Feed(scanimage);
        const Result r = scanimage.Run(Args("Color", "Adf-duplex"));
        ASSERT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
        const std::vector<Announced> told = Announcements(r.err);
        ASSERT_EQ(told.size(), 2u);
        for (int n = 1; n <= 2; ++n) EXPECT_GT(Likeness(Page(scanimage, n, told[n - 1], "P6"), sides[n - 1]), 0.85);
    }));
}

// In its scan mode the scanner reads the sheet turned: the pipeline turns the
// automatic-size page back once cropped, so it equals the one scanned without
// the mode.
TEST_P(NurvioPipeline, TheScanModePageComesOutUpright) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        std::vector<cv::Mat> pages;
        for (const char* key : {"", "scan_mode = 1\n"}) {
            Scanimage scanimage(dir_ / (*key ? "mode" : "plain"));
            // An automatic-size page on the scanner's white backing: a grey
            // paper (218) that reads darker than the backing, as real paper does.
            WriteDistinctSides(scanimage.dir(), 6, kWidthMm, kHeightMm, kPipelineDpi);
            scanimage.Scenario(FamilyScanner(Model(), Model().model) + key + SheetOfFiles("side6.png", "", kPipelineDpi));
            const Result r = scanimage.Run({"-d", Device(Model()), "-v", "--source", "Adf-front", "--mode", "Color",
                                            "--resolution", std::to_string(kPipelineDpi), "--page-auto=yes", "--jpeg=no",
                                            "--batch=page%d.pnm"});
            ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
            const std::vector<Announced> told = Announcements(r.err);
            ASSERT_EQ(told.size(), 1u);
            pages.push_back(Page(scanimage, 1, told[0], "P6"));
            const bool switched = ReadAll(scanimage.dir() / "trace.txt").find("F1 0F 02") != std::string::npos;
            EXPECT_EQ(switched, *key != 0) << "F1 0F 02 in the trace";
        }
        ASSERT_EQ(pages[0].size(), pages[1].size());
        // The white crop places each cut within 1 mm (4 px here), and the two
        // reads cast the lamp's shadow on opposite edges of the sheet: the
        // pages agree once laid on each other within that distance.
        constexpr int kShift = 4;
        const cv::Rect inner(kShift, kShift, pages[0].cols - 2 * kShift, pages[0].rows - 2 * kShift);
        double best = 255;
        for (int dy = -kShift; dy <= kShift; ++dy)
            for (int dx = -kShift; dx <= kShift; ++dx) {
                cv::Mat difference;
                cv::absdiff(pages[0](inner), pages[1](inner + cv::Point(dx, dy)), difference);
                best = std::min(best, cv::mean(difference)[0]);
            }
        EXPECT_LE(best, 2.0);
    }));
}

INSTANTIATE_TEST_SUITE_P(Nurvio, NurvioPipeline, ::testing::Values("qx-244L"),
                         [](const auto& info) { return std::string(FamilyModelNamed(info.param).family); });

// The models that read the sheet on their white backing (Nurvio, Brandor3 and
// the Brandor3 pipeline's Brandor4 and PellaxL): an automatic-size page comes
// from the scanner with the backing around the sheet, and the white crop
// cuts it to the sheet within 1 mm.
class WhiteBackingModels : public FamilyPipelines {};

// How a model's scanner reads the backing around the sheet: the lamp's thin
// shadow along the leading edge (the simulator's default), and for PellaxL a
// dark rim of 3 mm all round. PellaxL's model key takes the twelfth series
// of the white crop's detector, which takes a sheet's edge 1.3 to 4.9 mm
// past where the page first leaves the backing's level: on the thin shadow
// alone its cut goes 1.3 to 2 mm into the top and the bottom.
std::string BackingOf(const char* model) {
    return std::string(model) == "qx-2244" ? "backing_shadow = 3 200 outline\n" : "";
}

TEST_P(WhiteBackingModels, AnAutomaticSizePageIsCutToTheSheet) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        constexpr int dpi = 150;
        const testkit::WhiteBackingLook look;
        testkit::PageSpec spec;  // the sheet alone: the scanner lays it on its backing
        spec.width_mm = 148;
        spec.height_mm = 210;
        spec.canvas_width_mm = spec.width_mm;
        spec.canvas_height_mm = spec.height_mm;
        spec.dpi = dpi;
        spec.content = testkit::Content::Text;
        spec.document_color = {look.paper, look.paper, look.paper};
        const testkit::Page sheet = testkit::GeneratePage(spec);
        const double pxPerMm = dpi / 25.4;
        Scanimage scanimage(dir_);
        ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), sheet));
        scanimage.Scenario(FamilyScanner(Model(), Model().model) + BackingOf(Model().model) +
                           SheetOfFiles("sheet.png", "", dpi));
        const Result r = scanimage.Run({"-d", Device(Model()), "-v", "--source", "Adf-front", "--mode", "Gray",
                                        "--resolution", std::to_string(dpi), "--page-auto=yes", "--batch=page%d.pnm"});
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        const std::string trace = ReadAll(scanimage.dir() / "trace.txt");
        EXPECT_NE(trace.find("3C 06 04 80 00"), std::string::npos) << "the scanner leaves the backing on";
        const std::vector<Announced> told = Announcements(r.err);
        ASSERT_EQ(told.size(), 1u);
        const cv::Mat page = Page(scanimage, 1, told[0], "P5");
        ASSERT_FALSE(page.empty());
        const cv::Size truth = sheet.truth.document_size;
        std::printf("%s: page %d x %d px, sheet %d x %d px (%+.2f / %+.2f mm)\n", Model().model, page.cols, page.rows,
                    truth.width, truth.height, (page.cols - truth.width) / pxPerMm, (page.rows - truth.height) / pxPerMm);
        EXPECT_NEAR(page.cols, truth.width, pxPerMm) << "within 1 mm";
        EXPECT_NEAR(page.rows, truth.height, pxPerMm) << "within 1 mm";
    }));
}

INSTANTIATE_TEST_SUITE_P(NurvioAndBrandor3, WhiteBackingModels,
                         ::testing::ValuesIn(kWhiteBackingModels),
                         [](const auto& info) { return std::string(FamilyModelNamed(info.param).family); });

}  // namespace
}  // namespace e2e
