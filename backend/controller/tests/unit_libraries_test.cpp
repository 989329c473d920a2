// The page steps with the installed unit libraries, bound by the backend's
// loader as at start-up, on synthetic pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "loader/library_loader.h"
#include "page_steps_fixture.h"
#include "page/qx_page_steps.h"
#include "wire/qx_result_codes.h"
#include "records/kezt_tone_records.h"
#include "testkit/hx5_image.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

#include <opencv2/imgproc.hpp>

namespace {

// The fixture's scan resolution and the generated pages share this value, so the steps work with a
// resolution that matches the pixels. The orientation test renders its own pages at 300 instead.
constexpr int kDpi = 200;

class UnitLibraries : public PageStepsFixture {
protected:
    void SetUp() override {
        props.SCAN_RES_X = kDpi;
        props.SCAN_RES_Y = kDpi;
        props.ucSource = 1;
        props.ucScanMode = 3;
    }
    // Each unit is unloaded here, whichever ones the test bound, because gtest runs TearDown even
    // after a failed ASSERT has left the test body early. The unload functions therefore have to
    // accept a unit that is not loaded: the orientation test has already unloaded two of them by
    // this point.
    void TearDown() override {
        UnLoadLibRotation();
        UnLoadI3ipHueSense();
        UnLoadLibBackSoften();
        UnLoadLibMonoClassic();
        UnLoadI3ipBinarization();
        UnLoadI3ipOrientation3();
    }
    // Puts a generated page on the front side; returns its bytes.
    std::vector<uint8_t> SetFront(testkit::Content content, testkit::Rgb paper = {255, 255, 255}) {
        testkit::PageSpec spec;
        spec.dpi = kDpi;
        spec.content = content;
        spec.document_color = paper;
        spec.noise_sigma = 2;
        spec.background_color = {20, 20, 20};
        const testkit::Page generated = testkit::GeneratePage(spec);
        std::vector<uint8_t> bytes = testkit::PageBytes(generated);
        QX_IMAGEDATA_PARAMETERS& g = page->FrontParam;
        // Clearing the whole record first keeps values written by an earlier case from reaching
        // the next one when a test calls SetFront in a loop.
        g = QX_IMAGEDATA_PARAMETERS{};
        g.iColor = 1;
        g.iPixelsPerLine = generated.image.cols;
        g.iLines = generated.image.rows;
        // Rows are packed without padding, three bytes to a pixel. The tests below rely on this
        // when they address a pixel as row + 3 * x or compare whole blocks of lines.
        g.iBytesPerLine = generated.image.cols * 3;
        g.iBitsPerSample = 8;
        // A looping test still holds the previous case's page here. On the first call the pointer
        // may be null, which free accepts.
        std::free(page->FrontImageData);
        page->FrontImageData = static_cast<unsigned char*>(std::malloc(bytes.size()));
        // The page gets its own heap copy, so the returned vector stays valid for comparison after
        // a step has consumed or replaced the page buffer.
        std::memcpy(page->FrontImageData, bytes.data(), bytes.size());
        return bytes;
    }
};

// A text page must be judged 4, the value that unit_steps_test.cpp stores in iDetectedKind for a
// black-and-white page; mixed and photo pages must both be judged 2.
TEST_F(UnitLibraries, HueSenseJudgesTextAndPhotoPages) {
    ASSERT_EQ(LoadI3ipHueSense(), 1);
    ASSERT_NE(g_KEZT_I3IPHUESENSEFunction, nullptr);
    struct Case {
        testkit::Content content;
        int kind;
    } cases[] = {{testkit::Content::Text, 4}, {testkit::Content::Mixed, 2}, {testkit::Content::Photo, 2}};
    for (const Case& c : cases) {
        SetFront(c.content);
        int kind = 0;
        EXPECT_EQ(steps.DoHueSense(reinterpret_cast<char*>(page->FrontImageData), &page->FrontParam, &kind), QX_OK);
        EXPECT_EQ(kind, c.kind) << static_cast<int>(c.content);
    }
}

// The front's halves live in slots 0 and 2, and the back's in 1 and 3. Both records start as
// copies of the whole page, and the step then has to correct their line counts.
TEST_F(UnitLibraries, SplitCutsThePageIntoTwoHalves) {
    ASSERT_EQ(LoadLibRotation(), 1);
    ASSERT_NE(g_KEZT_SPLITIMAGEFunction, nullptr);
    const std::vector<uint8_t> bytes = SetFront(testkit::Content::Mixed);
    const QX_IMAGEDATA_PARAMETERS whole = page->FrontParam;
    page->SplitParam[0] = whole;
    page->SplitParam[2] = whole;
    ASSERT_EQ(steps.SplitImage(Pair(), 0, page), 0);
    EXPECT_EQ(page->FrontImageData, nullptr) << "the page went into its halves";
    // With an odd line count the extra line belongs to the lower half: 7 lines give 3 above and 4
    // below.
    const int upperLines = whole.iLines / 2;
    EXPECT_EQ(page->SplitParam[0].iLines, upperLines);
    EXPECT_EQ(page->SplitParam[2].iLines, whole.iLines - upperLines);
    const size_t upperBytes = size_t(upperLines) * whole.iBytesPerLine;
    ASSERT_NE(page->SplitImageData[0], nullptr);
    ASSERT_NE(page->SplitImageData[2], nullptr);
    // Since rows are packed, the upper half is simply the first upperBytes of the page and the
    // lower half is the rest, so two block compares cover every pixel.
    EXPECT_EQ(std::memcmp(page->SplitImageData[0], bytes.data(), upperBytes), 0);
    EXPECT_EQ(std::memcmp(page->SplitImageData[2], bytes.data() + upperBytes, bytes.size() - upperBytes), 0);
}

// Both cleanup modes run on the same tinted, slightly noisy paper. Automatic must keep the tint
// but flatten the noise, while White must turn the paper to pure 255.
TEST_F(UnitLibraries, ColorCleanupEvensOutOrWhitensTintedPaper) {
    ASSERT_EQ(LoadLibBackSoften(), 1);
    ASSERT_NE(g_KEZT_BACKSOFTENFunction, nullptr);
    const testkit::Rgb paper{235, 225, 195};
    struct Case {
        uint8_t cleanup;  // 1 "Automatic", 2 "White"
        bool white;
    } cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        props.ucColorCleanup = c.cleanup;
        SetFront(testkit::Content::Text, paper);
        // This pointer is kept for comparison only. It must not be read after the step, which may
        // have released the buffer.
        const unsigned char* before = page->FrontImageData;
        ASSERT_EQ(steps.DoColorCleanup(Pair(), 0, page), QX_OK);
        ASSERT_NE(page->FrontImageData, before) << "the unit's buffer replaced the page";
        // A row of paper above the text, across the sheet's middle.
        const QX_IMAGEDATA_PARAMETERS& g = page->FrontParam;
        const unsigned char* row = page->FrontImageData + size_t(g.iLines / 20) * g.iBytesPerLine;
        int flat = 0, pixels = 0;
        // Only the middle half of the row is sampled, which keeps the dark surround at the sides
        // out of the count. A 1600 pixel line is checked from x = 400 to 1199, so at least 760 of
        // its 800 pixels must pass.
        for (int x = g.iPixelsPerLine / 4; x < 3 * g.iPixelsPerLine / 4; ++x, ++pixels) {
            const unsigned char* p = row + 3 * x;
            // White accepts nothing but exact 255 in all three channels. Automatic accepts a pixel
            // within one level of the paper colour whose first channel also equals that of the
            // row's centre pixel, which the noise would spoil if it were left in.
            if (c.white)
                flat += p[0] == 255 && p[1] == 255 && p[2] == 255;
            else
                flat += std::abs(p[0] - paper.r) <= 1 && std::abs(p[1] - paper.g) <= 1 &&
                        std::abs(p[2] - paper.b) <= 1 && p[0] == row[3 * (g.iPixelsPerLine / 2)];
        }
        EXPECT_GE(flat, pixels * 95 / 100) << "cleanup " << int(c.cleanup);
    }
}

uint8_t* Pixels(const KEZT_S_IMAGEINFO& image) { return image.pImageData; }  // by value: the record is packed

// The entry is called directly through a cast, not through a page step, so this test has to fill
// the unit's packed records itself.
TEST_F(UnitLibraries, MonoClassicBindsItsEntryAndItsOwnFilter) {
    ASSERT_EQ(LoadLibMonoClassic(), 1);
    ASSERT_NE(g_KVOR_MONOCLASSICFunction, nullptr);
    ASSERT_NE(g_KEZT_KVORIMAGEFILTERFunction, nullptr);
    const std::vector<uint8_t> bytes = SetFront(testkit::Content::Text);
    KEZT_S_IMAGEINFO in{};
    in.cbSize = 56;
    // The input record only borrows the fixture's page buffer, and the page keeps ownership of it.
    in.pImageData = page->FrontImageData;
    in.nPixelType = 2;
    in.nDepth = 24;
    in.nColorSeq = 1;
    in.nWidth = page->FrontParam.iPixelsPerLine;
    in.nHeight = page->FrontParam.iLines;
    in.nBytesPerLine = page->FrontParam.iBytesPerLine;
    in.nImageSize = in.nBytesPerLine * in.nHeight;
    in.nXResolution = in.nYResolution = kDpi;
    KEZT_S_KVOR_BINARIZATION binarization{};
    binarization.dwControl = 3;  // threshold curve
    KEZT_S_DROPOUTCOLOREX dropout{};
    dropout.cbSize = 36;
    dropout.wKind = KEZT_DROPOUT_WHITE;
    dropout.nOutputMode = KEZT_DROPOUT_OUT_BINARIZE;
    // The unit's own binarization record travels through a pointer declared for another record
    // type, hence the cast. It must stay alive until the call returns.
    dropout.pBinarization = reinterpret_cast<KEZT_S_BINARIZATIONEX*>(&binarization);
    KEZT_S_IMAGEINFO out{};
    using MonoClassicFn = int (*)(KEZT_S_IMAGEINFO*, KEZT_S_DROPOUTCOLOREX*, KEZT_S_IMAGEINFO*, void*);
    ASSERT_EQ(reinterpret_cast<MonoClassicFn>(g_KVOR_MONOCLASSICFunction)(&in, &dropout, &out, nullptr), 0);
    ASSERT_NE(Pixels(out), nullptr);
    EXPECT_EQ(out.nDepth, 1u);
    // One-bit rows are rounded up to whole bytes: 1654 pixels need 207.
    EXPECT_EQ(out.nBytesPerLine, (in.nWidth + 7) / 8);
    // A row of paper above the text is white (set bits) across the sheet's middle.
    const uint8_t* row = out.pImageData + size_t(in.nHeight / 20) * out.nBytesPerLine;
    EXPECT_EQ(row[out.nBytesPerLine / 2], 0xFF);
    // The unit allocated these pixels for the caller, and no page slot holds them, so the test
    // frees them itself.
    std::free(out.pImageData);
}

TEST_F(UnitLibraries, BinarizationTurnsAGrayPageIntoItsInkAtOneBit) {
    ASSERT_EQ(LoadI3ipBinarization(), 1);
    ASSERT_NE(g_KEZT_I3IPBINARIZATIONFunction, nullptr);
    ASSERT_NE(g_fcp_BinarizationInitialized, nullptr);
    // The loader exposes the address of the unit's flag byte, not its value. The binarization step
    // refuses to enter the unit while that byte is 0, as unit_steps_test.cpp checks.
    ASSERT_EQ(*static_cast<const uint8_t*>(g_fcp_BinarizationInitialized), 1);

    testkit::PageSpec spec;
    spec.dpi = kDpi;
    spec.depth = 8;
    spec.content = testkit::Content::Text;
    // The canvas is made exactly as large as the sheet, so no dark surround takes part in the
    // pixel count below.
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    spec.document_color = {225, 225, 225};
    spec.noise_sigma = 4;
    const cv::Mat gray = testkit::GeneratePage(spec).image;
    QX_IMAGEDATA_PARAMETERS& g = page->FrontParam;
    g = QX_IMAGEDATA_PARAMETERS{};
    g.iPixelsPerLine = gray.cols;
    g.iLines = gray.rows;
    g.iBytesPerLine = gray.cols;
    g.iBitsPerSample = 8;
    std::free(page->FrontImageData);
    page->FrontImageData = static_cast<unsigned char*>(std::malloc(gray.total()));
    std::memcpy(page->FrontImageData, gray.data, gray.total());

    // The step receives the addresses of both image pointers because it replaces the chosen side's
    // buffer. The separate matrix gray keeps the original levels for the comparison.
    unsigned char** slots[2] = {&page->FrontImageData, &page->BackImageData};
    ASSERT_EQ(steps.iQVRProcess(slots, 0, &page->FrontParam, 0), 0);
    ASSERT_NE(page->FrontImageData, nullptr);
    const int bpl = (gray.cols + 7) / 8;
    ASSERT_EQ(g.iBytesPerLine, bpl);
    // The page's ink (below level 128) black, its paper white.
    long agree = 0;
    for (int y = 0; y < gray.rows; ++y) {
        for (int x = 0; x < gray.cols; ++x) {
            // The leftmost pixel sits in the highest bit, and a set bit means white. Pixel x = 10
            // is read from byte 1 by shifting right 5.
            const bool white = (page->FrontImageData[y * bpl + x / 8] >> (7 - x % 8)) & 1;
            agree += white == (gray.at<uint8_t>(y, x) >= 128);
        }
    }
    // One pixel in a hundred may differ, since noise and soft letter edges lie close to the fixed
    // level 128 used as the reference.
    EXPECT_GE(static_cast<double>(agree) / gray.total(), 0.99);
}

// The orientation unit as the backend binds it from the installed folder:
// it finds the page that lies upside down, and keeps binarizing a textured
// page through libhelper after the black-and-white unit, which shares that
// library, has been unloaded.
TEST_F(UnitLibraries, OrientationUnitFindsAHalfTurnAndOutlivesTheBinarizationUnit) {
    ASSERT_EQ(LoadI3ipBinarization(), 1);
    ASSERT_TRUE(UnitInitialized(g_fcp_BinarizationInitialized));
    ASSERT_EQ(LoadI3ipOrientation3(), 1);
    ASSERT_TRUE(UnitInitialized(g_fcp_TiltSenseInitialized));
    auto sense = reinterpret_cast<int (*)(_HX5IMG*, int*)>(g_fcp_I3ipIpunitProcess_TiltSense3);
    ASSERT_NE(sense, nullptr);
    auto detect = [&](const cv::Mat& rgb, int* out) {
        _HX5IMG image = testkit::Hx5ImageOf(rgb, 300);
        return sense(&image, out);
    };
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.text_lines = 30;
    spec.noise_sigma = 4;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    spec.orientation = 180;
    // The 7s are markers that let a value written by the unit be told from an untouched one.
    int out[2] = {7, 7};
    ASSERT_EQ(detect(testkit::GeneratePage(spec).image, out), 0);
    EXPECT_EQ(out[0], 2);

    // Unloading happens between the two detections on purpose: the second one must still find the
    // shared library loaded.
    UnLoadI3ipBinarization();
    // A fine mottled ground under the print: smoothed and binarized at full
    // resolution through libhelper's primitives.
    spec.orientation = 0;
    // This local matrix hides the fixture's page pointer for the rest of the test.
    cv::Mat page = testkit::GeneratePage(spec).image, ground(page.size(), CV_8UC1);
    cv::randu(ground, 0, 256);
    cv::GaussianBlur(ground, ground, cv::Size(0, 0), 0.8);
    cv::Mat gray;
    cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
    // Only light paper, above level 200, is darkened to 150, and only where the blurred noise
    // exceeds 128. The print itself is left as generated.
    page.setTo(cv::Scalar(150, 150, 150), (ground > 128) & (gray > 200));
    out[0] = out[1] = 7;
    EXPECT_EQ(detect(page, out), 0);
    // The answer for the mottled page is not pinned down; it is enough that the unit succeeded and
    // replaced the marker.
    EXPECT_NE(out[0], 7);
    UnLoadI3ipOrientation3();
}

}  // namespace
