// Automatic-size pages through scanimage: a sheet laid crooked comes back
// upright and cut to the paper's edges by the classic cropper. On the generic
// controller automatic size reaches the classic cropper on the flatbed (the
// feeder's roads take the white-background or the black-backing crops).
#include "scanimage_runner.h"

#include "dravo_usb_ids.h"
#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

constexpr int kCropDpi = 300;

TEST_F(ScanimageE2E, CrookedFlatbedSheetComesBackUprightAndCutToThePaper) {
    Scanimage scanimage(dir_);
    // An A5 gray sheet turned 3 degrees on a 10 mm dark margin.
    testkit::PageSpec layout;
    layout.width_mm = 148;
    layout.height_mm = 210;
    layout.canvas_width_mm = 148 * 0.99863 + 210 * 0.05234 + 20;
    layout.canvas_height_mm = 148 * 0.05234 + 210 * 0.99863 + 20;
    layout.dpi = kCropDpi;
    layout.depth = 8;
    layout.content = testkit::Content::Text;
    layout.skew_deg = 3;
    layout.document_color = {230, 230, 230};
    layout.background_color = {8, 8, 8};
    layout.noise_sigma = 2;
    const testkit::Page page = testkit::GeneratePage(layout);
    ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), page));
    scanimage.Scenario(Scanner(0x1004, 5, "qx-3006wu", "background = 8\n") + SheetOfFiles("sheet.png", "", kCropDpi));

    const Result r = scanimage.Run({"-d", "dravo:qx-3006wu:001:005", "--source", "Flatbed", "--page-auto=yes", "--mode", "Gray", "--resolution", std::to_string(kCropDpi),
                                    "--batch=page%d.pnm"});
    EXPECT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const Pnm pnm = ParsePnm(ReadAll(scanimage.dir() / "page1.pnm"));
    ASSERT_EQ(pnm.kind, "P5");
    ASSERT_TRUE(pnm.Whole());
    EXPECT_NEAR(pnm.width, page.truth.document_size.width + 1, 3);
    EXPECT_NEAR(pnm.height, page.truth.document_size.height + 1, 3);
    // The border rows and columns (inside a 3-pixel rim) show paper, not backing.
    auto at = [&](int x, int y) { return static_cast<uint8_t>(pnm.pixels[static_cast<size_t>(y) * pnm.width + x]); };
    int dark = 0;
    for (int x = 3; x < pnm.width - 3; ++x) dark += (at(x, 3) < 128) + (at(x, pnm.height - 4) < 128);
    for (int y = 3; y < pnm.height - 3; ++y) dark += (at(3, y) < 128) + (at(pnm.width - 4, y) < 128);
    EXPECT_EQ(dark, 0);
}

// A duplex A4 sheet from a feeder model that names no backing (its scanner
// shows its white backing around the sheet, and the deskew-and-crop engine
// cuts the page) at the lowest resolution it offers: both sides come back
// the size of the sheet, not a strip of it.
TEST_F(ScanimageE2E, AutomaticSizeAtTheLowestResolutionIsTheWholeSheet) {
    constexpr int kDpi = 50;
    constexpr double kToleranceMm = 1.5;
    Scanimage scanimage(dir_);
    scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_3774WU, 5, "qx-3774wu") +
                       "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=1\n"
                       "back = generated: width_mm=210 height_mm=297 seed=101\ndpi = 200\n\n");
    const Result r = scanimage.Run({"-d", "dravo:qx-3774wu:001:005", "--resolution", std::to_string(kDpi),
                                    "--batch=page%d.pnm"});
    EXPECT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
    const double pxPerMm = kDpi / 25.4;
    for (const char* name : {"page1.pnm", "page2.pnm"}) {
        const Pnm pnm = ParsePnm(ReadAll(scanimage.dir() / name));
        ASSERT_EQ(pnm.kind, "P6") << name;
        ASSERT_TRUE(pnm.Whole()) << name;
        EXPECT_NEAR(pnm.width / pxPerMm, 210, kToleranceMm) << name << ": " << pnm.width << " x " << pnm.height;
        EXPECT_NEAR(pnm.height / pxPerMm, 297, kToleranceMm) << name << ": " << pnm.width << " x " << pnm.height;
    }
}

}  // namespace
}  // namespace e2e
