// Family windows through scanimage: an overscan page and an automatic-size
// page of a family of each overscan margin are what the backend announced,
// and hold the whole sheet fed.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kDpi = 150;

struct WindowModel {
    FamilyModel model;
    std::vector<std::string> overscan;  // the options that ask for overscan
    int overscanPixels;  // page width of an A4 overscan page at kDpi
};

// A4 is 9922 units of 1/1200 inch wide; the default JPEG transfer widens a
// window to whole 8-pixel blocks before the family's width limit applies,
// and the family's page pipeline cuts an overscan page back to the frame.
const WindowModel kWindowModels[] = {
    // margin 1504: 11426 units, 1428 pixels (1432 in blocks)
    {FamilyModelNamed("qx-8134"), {"--bgcolor", "Black", "--cropping", "Overscan"}, 1428},
    // margin 624: 10546 units, 1319 pixels in blocks, cut to the width limit 10448
    {FamilyModelNamed("qx-8494"), {"--cropping", "Overscan"}, 1306},
    // margin 2272: 12194 units, 1524 pixels (1528 in blocks)
    {FamilyModelNamed("qx-2244"), {"--cropping", "Overscan"}, 1524},
};

void PrintTo(const WindowModel& m, std::ostream* os) { *os << m.model.model; }

struct AnnouncedSize {
    int width = 0, height = 0;
};
AnnouncedSize FirstAnnouncedSize(const std::string& err) {
    const std::regex size(R"(scanning image of size (\d+)x(\d+) pixels)");
    std::smatch m;
    if (!std::regex_search(err, m, size)) return {};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// The page is exactly what was announced, at least the sheet's size, and
// shows the sheet centred across from the top.
void CheckHoldsTheSheet(const fs::path& file, const std::string& err, const cv::Mat& sheet) {
    const Pnm pnm = ParsePnm(ReadAll(file));
    const AnnouncedSize told = FirstAnnouncedSize(err);
    EXPECT_EQ(pnm.kind, "P6");
    EXPECT_EQ(pnm.width, told.width);
    EXPECT_EQ(pnm.height, told.height);
    ASSERT_TRUE(pnm.Whole()) << pnm.width << " x " << pnm.height << ", " << pnm.pixels.size() << " bytes";
    ASSERT_GE(pnm.width, sheet.cols - 2);
    ASSERT_GE(pnm.height, sheet.rows - 2);
    const cv::Mat image = testkit::ReadImage(file.string());
    ASSERT_FALSE(image.empty());
    const int left = (image.cols - sheet.cols) / 2;
    const cv::Rect onPage = cv::Rect(left, 0, sheet.cols, sheet.rows) & cv::Rect(0, 0, image.cols, image.rows);
    const cv::Mat fed = sheet(onPage - cv::Point(left, 0));
    EXPECT_GT(testkit::Correlation(image(onPage), fed), 0.9);
}

class FamilyWindows : public ScanimageE2E, public ::testing::WithParamInterface<WindowModel> {
protected:
    // One A4 sheet on the black backing; returns the side fed.
    cv::Mat Feed(Scanimage& scanimage) {
        const std::vector<cv::Mat> sides = WriteDistinctSides(scanimage.dir(), 2, 210, 297, kDpi);
        scanimage.Scenario(FamilyScanner(GetParam().model, GetParam().model.model) + "background = 0\n" +
                           SheetOfFiles("side1.png", "side2.png", kDpi));
        return sides[0];
    }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = {"-d", Device(GetParam().model), "-v", "--source", "Adf-front", "--mode",
                                         "Color", "--resolution", std::to_string(kDpi), "--paper-size", "A4"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("--batch=page%d.pnm");
        return args;
    }
};

TEST_P(FamilyWindows, AnOverscanPageHoldsTheSheetAndTheFamilyMargin) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const cv::Mat sheet = Feed(scanimage);
        std::vector<std::string> overscan = {"--page-auto=no"};
        overscan.insert(overscan.end(), GetParam().overscan.begin(), GetParam().overscan.end());
        const Result r = scanimage.Run(Args(overscan));
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        CheckHoldsTheSheet(scanimage.dir() / "page1.pnm", r.err, sheet);
        EXPECT_EQ(FirstAnnouncedSize(r.err).width, GetParam().overscanPixels);
    }));
}

// The automatic-size page on the black backing, cut by deskew-and-crop. The
// white-backing models (Brandor3, PellaxL) have no black backing: their
// automatic-size page is measured on their own backing in
// family_pipeline_scanimage_test.cpp (WhiteBackingModels).
class BlackBackingWindows : public FamilyWindows {};

TEST_P(BlackBackingWindows, AnAutomaticSizePageHoldsTheSheet) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const cv::Mat sheet = Feed(scanimage);
        const Result r = scanimage.Run(Args({"--page-auto=yes"}));
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        CheckHoldsTheSheet(scanimage.dir() / "page1.pnm", r.err, sheet);
        // The device scans the family's whole page-auto width and a little
        // backing before and after the sheet; the page is cut to the sheet.
        EXPECT_NEAR(FirstAnnouncedSize(r.err).width, sheet.cols, 2);
        EXPECT_NEAR(FirstAnnouncedSize(r.err).height, sheet.rows, 2);
    }));
}

INSTANTIATE_TEST_SUITE_P(OneFamilyPerMargin, FamilyWindows, ::testing::ValuesIn(kWindowModels),
                         [](const auto& info) { return std::string(info.param.model.family); });
INSTANTIATE_TEST_SUITE_P(Gorvane, BlackBackingWindows, ::testing::Values(kWindowModels[0]),
                         [](const auto& info) { return std::string(info.param.model.family); });

}  // namespace
}  // namespace e2e
