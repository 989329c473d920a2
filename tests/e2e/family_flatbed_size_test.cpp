// Automatic page size on the flatbed of the QxZavrin6, Qxzavrin5 and
// TolvekME3Quorvel families. Their flatbed crop is the classic one, which
// finds the sheet against a dark ground. QxZavrin6 asks the scanner for the
// bed's width and the sheet's length: under a dark lid the page is cut to
// the sheet, under a white lid the crop finds no edge ("flatbed crop error")
// and the page keeps the width read. Qxzavrin5 and TolvekME3Quorvel ask the
// scanner to cut the page to the paper itself: the page is the paper under
// either lid, and the crop after it, finding no ground around the paper,
// only logs "unknow error".
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

constexpr int kFlatbedDpi = 100;
constexpr double kFlatbedPxPerMm = kFlatbedDpi / 25.4;

struct FlatbedCase {
    FamilyModel model;
    const char* lid;  // the scenario's background
    bool cutToTheSheet;
    const char* logged;
};

const FlatbedCase kFlatbedCases[] = {
    {{"QxZavrin6", "qx-2054", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2054}, "8", true, nullptr},
    {{"QxZavrin6", "qx-2054", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2054}, "auto", false, "flatbed crop error"},
    {{"Qxzavrin5", "qx-8024", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8024}, "8", true, "unknow error"},
    {{"Qxzavrin5", "qx-8024", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8024}, "auto", true, "unknow error"},
    {{"TolvekME3Quorvel", "qx-8844", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844}, "8", true, "unknow error"},
    {{"TolvekME3Quorvel", "qx-8844", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844}, "auto", true, "unknow error"},
};

TEST_F(ScanimageE2E, FlatbedAutomaticSizeOfTheFamiliesWithTheClassicFlatbedCrop) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        testkit::PageSpec layout;  // an A5 sheet alone: the scanner lays it on its bed
        layout.width_mm = 148;
        layout.height_mm = 210;
        layout.canvas_width_mm = layout.width_mm;
        layout.canvas_height_mm = layout.height_mm;
        layout.dpi = kFlatbedDpi;
        layout.depth = 8;
        layout.content = testkit::Content::Text;
        layout.document_color = {225, 225, 225};
        const testkit::Page sheet = testkit::GeneratePage(layout);
        const cv::Size truth = sheet.truth.document_size;
        for (const FlatbedCase& c : kFlatbedCases) {
            SCOPED_TRACE(std::string(c.model.model) + " under the lid " + c.lid);
            Scanimage scanimage(dir_ / (std::string(c.model.model) + "-" + c.lid));
            ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), sheet));
            scanimage.Scenario(FamilyScanner(c.model, c.model.model) + "background = " + c.lid + "\n" +
                               SheetOfFiles("sheet.png", "", kFlatbedDpi));
            scanimage.SetEnv("DRAVO_DEBUG", "10");  // errors to standard error
            const Result r = scanimage.Run({"-d", Device(c.model), "--source", "Flatbed", "--mode", "Gray",
                                            "--resolution", std::to_string(kFlatbedDpi), "--page-auto=yes",
                                            "--batch=page%d.pnm"});
            ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
            const cv::Mat page = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
            ASSERT_FALSE(page.empty());
            if (c.cutToTheSheet) {
                EXPECT_NEAR(page.cols, truth.width, 2 * kFlatbedPxPerMm);
                EXPECT_NEAR(page.rows, truth.height, 2 * kFlatbedPxPerMm);
            } else {
                EXPECT_GT(page.cols, truth.width + 10 * kFlatbedPxPerMm) << "the bed's width";
                EXPECT_GE(page.rows, truth.height);
            }
            if (c.logged) {
                EXPECT_NE(r.err.find(c.logged), std::string::npos);
            } else {
                EXPECT_EQ(r.err.find("crop error"), std::string::npos);
            }
        }
    }));
}

}  // namespace
}  // namespace e2e
