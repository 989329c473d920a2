// Edge repair through scanimage: a sheet with a torn corner, fed on the
// black backing or laid on the flatbed under a black lid, with page auto,
// comes back cut to the sheet with the missing corner painted in the paper's
// colour. The feeder's page is cut by the deskew-and-crop engine, which
// repairs the edges as it cuts; the flatbed's by the classic cropper, after
// which the engine repairs the page in place.
#include "scanimage_runner.h"

#include "testkit/edge_repair.h"
#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kTornEdgeDpi = 200;
constexpr double kTornMm = 30;

// Where the sheet is scanned: the model and its source, and whether the
// source offers --bgcolor (the flatbed never does).
struct Road {
    const char* model;
    int product;
    const char* source;
    bool offersBgcolor;
};
constexpr Road kFeeder{"qx-3706wu", 0x1000, "Adf-front", true};
constexpr Road kFlatbed{"qx-3006wu", 0x1004, "Flatbed", false};

void ScanTornSheet(const fs::path& dir, const Road& road, bool repair) {
    Scanimage scanimage(dir);
    const testkit::Page page = testkit::GeneratePage(testkit::TornCornerSheet(kTornEdgeDpi, 4, kTornMm));
    ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), page));
    scanimage.Scenario(Scanner(road.product, 5, road.model, "transfer = auto\nbackground = 0\n") +
                       SheetOfFiles("sheet.png", "", kTornEdgeDpi));
    const std::string device = std::string("dravo:") + road.model + ":001:005";
    std::vector<std::string> args = {"-d", device, "--source", road.source, "--mode", "Color",
                                     "--resolution", std::to_string(kTornEdgeDpi), "--page-auto=yes",
                                     std::string("--edge-repair=") + (repair ? "yes" : "no")};
    if (!repair && road.offersBgcolor) args.insert(args.end(), {"--bgcolor", "Black"});  // inactive with edge repair
    args.insert(args.end(), {"--tone-adjustment", "Custom", "--shadow", "0", "--highlight", "255", "--gamma", "1",
                             "--batch=page%d.pnm"});
    const Result r = scanimage.Run(args);
    ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const cv::Mat scanned = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
    ASSERT_EQ(scanned.type(), CV_8UC3);
    const double pxPerMm = kTornEdgeDpi / 25.4;
    EXPECT_NEAR(scanned.cols, page.truth.document_size.width, pxPerMm);
    EXPECT_NEAR(scanned.rows, page.truth.document_size.height, pxPerMm);
    const double legs = kTornMm * pxPerMm;
    int pixels = 0;
    const double share = testkit::TopRightCornerPaintedShare(scanned, legs, testkit::kTornCornerPaperBgr, 20, &pixels);
    ASSERT_GT(pixels, 1000);
    if (repair) {
        EXPECT_GE(share, 0.95);
        EXPECT_EQ(testkit::DarkRimPixels(scanned, 3, int(legs)), 0) << "the ground along the edges is painted too";
    } else {
        EXPECT_LT(share, 0.05) << "without edge repair the backing shows in the torn corner";
    }
}

TEST_F(ScanimageE2E, TornCornerIsPaintedWithEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, kFeeder, true); }));
}

TEST_F(ScanimageE2E, TornCornerShowsTheBackingWithoutEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, kFeeder, false); }));
}

TEST_F(ScanimageE2E, TornCornerOnTheFlatbedIsPaintedWithEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, kFlatbed, true); }));
}

TEST_F(ScanimageE2E, TornCornerOnTheFlatbedShowsTheLidWithoutEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, kFlatbed, false); }));
}

}  // namespace
}  // namespace e2e
