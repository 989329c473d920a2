// The generic page pipeline against stand-ins of the image library's
// entries bound into the loader's pointers.
#include "device_page_bytes.h"
#include "imagecodec/jpeg_codec.h"
#include "jpeg_library.h"
#include "loader/library_loader.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"
#include "records/kezt_entries.h"
#include "records/kezt_filter_records.h"
#include "records/kezt_tone_records.h"
#include "testkit/edge_repair.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the stand-ins saw, and a guard that no two callers are inside the
// library at once.
struct LibrarySpy {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<KEZT_S_CTL> controls;
    std::vector<int> controlSides;
    // These records are copied one by one because the binarization record reaches the others only
    // through pointers. Once the call has returned, the pointers in this copy must not be
    // followed; the tests read the separate copies instead.
    KEZT_S_BINARIZATIONEX binarization{};
    KEZT_S_SQVREX sqvr{};
    KEZT_S_ERROR_DIFFUSION device{};
    // Written both by FakeDropout on a binarizing call and by FakeFilter, so it holds whichever
    // came last.
    KEZT_S_IMAGEEMPHASIS emphasis{};
    KEZT_S_DROPOUTCOLOREX dropout{};
    int filterCalls = 0;
    int dropoutCalls = 0;
    int blankSide = -1;  // the side the blank-page judgement calls blank
};
LibrarySpy* g_spy = nullptr;

struct Inside {
    Inside() {
        // fetch_add gives the count before this caller, so anything but 0 means another thread was
        // already inside.
        if (g_spy->inside.fetch_add(1) != 0) g_spy->overlaps++;
        // Giving up the time slice while counted as inside gives other threads a chance to enter,
        // which makes a missing lock more likely to show up as an overlap.
        std::this_thread::yield();
    }
    ~Inside() { g_spy->inside.fetch_sub(1); }
};

// Plays two roles, chosen by dwFunction. For FUNC_BPD it writes only a verdict; for any other
// function it returns a new, narrower image. Recording the control record comes first, so both
// roles show up in the spy.
int32_t FakeControl(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out, const uint8_t*) {
    Inside inside;
    g_spy->controls.push_back(*ctl);
    // The low byte of bySide counts sides from 1, so 1 becomes 0 for the front and 2 becomes 1 for
    // the back. Calls other than the white-background crop are logged as -1, which keeps this list
    // in step with controls.
    const int side = ctl->dwFunction == FUNC_CROP_BG_WHITE ? int(ctl->bySide & 0xFF) - 1 : -1;
    g_spy->controlSides.push_back(side);
    if (ctl->dwFunction == FUNC_BPD) {
        // Blank when every byte equals the first one.
        const bool uniform = std::all_of(in[0].data, in[0].data + in[0].imageSize,
                                         [&](uint8_t b) { return b == in[0].data[0]; });
        // The verdict is the whole answer: no image is handed back, and the early return keeps a
        // blank-page judgement from being cropped.
        out[0].result = uniform ? 1 : 0;
        return 0;
    }
    // Crops: keep the left half of every line.
    const uint32_t bpp = in[0].depth / 8;
    // Halving makes a crop easy to recognise: a line of 8 colour pixels in 24 bytes becomes 4
    // pixels in 12 bytes, with the number of lines unchanged.
    const uint32_t width = in[0].width / 2;
    // The cropped image gets its own malloc buffer, which the caller takes over through out;
    // nothing here frees it.
    auto* data = static_cast<uint8_t*>(std::malloc(size_t(width) * bpp * in[0].height));
    for (uint32_t y = 0; y < in[0].height; ++y)
        std::memcpy(data + size_t(y) * width * bpp, in[0].data + size_t(y) * in[0].width * bpp, width * bpp);
    // Copying the input record first carries over the fields a crop does not change, such as
    // height and depth; the buffer and width are then replaced.
    out[0] = in[0];
    out[0].data = data;
    out[0].width = width;
    return 0;
}

// Gray: the mean of the three channels; binarized: 1 for a light pixel.
int FakeDropout(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* dropout, KEZT_S_IMAGEINFO* out, void*) {
    Inside inside;
    // Counted before the output mode is looked at, so gray and binarizing calls both add to it.
    g_spy->dropoutCalls++;
    g_spy->dropout = *dropout;
    const int w = in->nWidth, h = in->nHeight;
    const bool gray = dropout->nOutputMode == KEZT_DROPOUT_OUT_GRAY;
    // Only a binarizing call is followed through pBinarization to the nested records. A gray call
    // leaves the spy's earlier binarization copies as they were.
    if (!gray) {
        g_spy->binarization = *dropout->pBinarization;
        g_spy->sqvr = *dropout->pBinarization->pSqvr;
        g_spy->device = *dropout->pBinarization->pErrorDiffusion;
        g_spy->emphasis = *dropout->pBinarization->pFilter->pEmphasis;
    }
    // A gray line takes one byte a pixel; a binarized line is rounded up to whole bytes, so 8
    // pixels take 1 byte and 9 take 2.
    const int bpl = gray ? w : (w + 7) / 8;
    // Zeroed memory matters for the binarized case: only light pixels set a bit below, so dark
    // pixels and the padding bits at the end of a line rely on already being 0.
    auto* data = static_cast<uint8_t*>(std::calloc(size_t(bpl) * h, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Lines are stepped by the record's own nBytesPerLine, not by 3 * w, so padded input
            // lines are read correctly too.
            const uint8_t* p = in->pImageData + size_t(y) * in->nBytesPerLine + 3 * x;
            const int mean = (p[0] + p[1] + p[2]) / 3;
            if (gray)
                data[size_t(y) * bpl + x] = uint8_t(mean);
            else if (mean >= 128)
                data[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    *out = *in;
    out->pImageData = data;
    out->nBytesPerLine = bpl;
    return 0;
}

// Only records that it was called and with which emphasis. It reports success without touching
// either image, so a test that reaches it sees its pixels unchanged.
int FakeFilter(KEZT_S_IMAGEINFO*, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO*, void*) {
    Inside inside;
    g_spy->filterCalls++;
    g_spy->emphasis = *filter->pEmphasis;
    return 0;
}

using Bytes = std::vector<uint8_t>;

// Each test gets a fresh fixture object, and with it an empty spy and a new ctl. Tests change the
// settings from SetUp as needed, build pages with Page(), run ImageProcess and then compare the
// page and the spy.
class PagePipeline : public ::testing::Test {
protected:
    void SetUp() override {
        g_spy = &spy;
        g_KEZTCTLFucntion = reinterpret_cast<void*>(&FakeControl);
        g_KEZT_DROPOUTCOLOREXFunction = reinterpret_cast<void*>(&FakeDropout);
        g_KEZTIMAGEFILTERFunction = reinterpret_cast<void*>(&FakeFilter);
        QOR_PROP_INFO& p = ctl.m_PropInfo;
        // Everything is zeroed first, so the settings below are the only ones that differ from 0.
        // Together they let a colour page through with its levels unchanged, and a test turns on
        // just the step it is about.
        p = {};
        p.ucSource = QX_SOURCE_ADF_DUPLEX;
        p.SCAN_RES_X = p.SCAN_RES_Y = 200;
        p.iPaperSize = 1;
        p.ucCropping = 1;
        p.ucScanMode = QX_SCAN_MODE_COLOR;
        p.ucHighlight = 255;
        p.usGamma = 1000;
        p.ucToneAdjustment = 5;
        p.ucDropoutColor = 3;
        ctl.m_iDevType = 8;
    }
    void TearDown() override {
        g_KEZTCTLFucntion = g_KEZT_DROPOUTCOLOREXFunction = g_KEZTIMAGEFILTERFunction = nullptr;
        g_spy = nullptr;
        for (IMAGEDATA* page : pages) FreeImageData(page);
    }
    // Builds a raw page from pixels given in R, G, B order. A side passed as null gets no buffer,
    // size or geometry, which is how the tests make a one-sided page.
    IMAGEDATA* Page(const Bytes* frontRgb, const Bytes* backRgb, int width, int height) {
        IMAGEDATA* page = AllocImageData();
        // Registered before it is filled, so TearDown frees the page even when a failed ASSERT
        // ends the test early.
        pages.push_back(page);
        // The third to fifth values are pixels per line, lines and bytes per line. Lines are
        // packed at three bytes a pixel, with no padding.
        const QX_IMAGEDATA_PARAMETERS g{1, 1, width, height, width * 3, 8, 0};
        if (frontRgb) {
            page->FrontImageData = pagetest::MallocCopy(pagetest::DeviceBytes(*frontRgb));
            page->FrontImageSize = uint32_t(frontRgb->size());
            page->FrontParam = g;
        }
        if (backRgb) {
            page->BackImageData = pagetest::MallocCopy(pagetest::DeviceBytes(*backRgb));
            page->BackImageSize = uint32_t(backRgb->size());
            page->BackParam = g;
        }
        return page;
    }
    // Copies exactly FrontImageSize bytes, so comparing the result checks the size as well as the
    // content.
    static Bytes Front(const IMAGEDATA* page) {
        return Bytes(page->FrontImageData, page->FrontImageData + page->FrontImageSize);
    }
    // A colour page whose pixel x of line y is (x*16+y, 255-x*16, 7*y).
    static Bytes Ramp(int width, int height, int seed = 0) {
        // Values wrap at 256, so red and green repeat every 16 pixels. The seed shifts only red,
        // which is enough to give pages of the same size different histograms.
        Bytes rgb;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {uint8_t(x * 16 + y + seed), uint8_t(255 - x * 16), uint8_t(7 * y)});
        return rgb;
    }

    LibrarySpy spy;
    QorDevCtlQxzavrin ctl{nullptr};
    std::vector<IMAGEDATA*> pages;
};

TEST_F(PagePipeline, RawColourPageIsSwappedAndInvertedFirst) {
    const Bytes rgb = {10, 20, 30, 40, 50, 60, 200, 210, 220, 0, 128, 255};
    IMAGEDATA* page = Page(&rgb, nullptr, 2, 2);
    // Checks the input before the pipeline runs: the pixel 10, 20, 30 is stored as 255-30, 255-20,
    // 255-10. Without this, the comparison below could pass with no conversion done at all.
    EXPECT_EQ(Bytes(page->FrontImageData, page->FrontImageData + 3), (Bytes{225, 235, 245}));
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(Front(page), rgb) << "R, G, B again, with nothing else done to a colour page";
    EXPECT_EQ(spy.filterCalls, 0) << "colour with cleanup sharpness 0 is left alone";
}

// A raw page that arrived shorter than its frame (a transfer that ended
// early) keeps the whole lines it holds: every step, the automatic tone's
// histogram and the conversion included, stays inside the bytes received.
TEST_F(PagePipeline, ARawPageShorterThanItsFrameIsServedShort) {
    const Bytes rgb = Ramp(32, 40);
    for (uint8_t mode : {QX_SCAN_MODE_COLOR, QX_SCAN_MODE_GRAY, QX_SCAN_MODE_LINEART}) {
        SCOPED_TRACE(int(mode));
        ctl.m_PropInfo.ucScanMode = mode;
        ctl.m_PropInfo.ucToneAdjustment = 0;  // automatic: a histogram of the page
        IMAGEDATA* page = Page(&rgb, &rgb, 32, 40);
        // 10% short, and not on a line boundary.
        const uint32_t received = uint32_t(rgb.size() * 9 / 10 - 5);
        for (unsigned char** side : {&page->FrontImageData, &page->BackImageData}) {
            // Moving the data to a buffer of exactly the received size means a step that trusts
            // the frame would read outside the allocation, instead of quietly finding the old
            // bytes there.
            unsigned char* cut = static_cast<unsigned char*>(std::malloc(received));
            std::memcpy(cut, *side, received);
            std::free(*side);
            *side = cut;
        }
        page->FrontImageSize = page->BackImageSize = received;
        ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
        // Integer division drops the broken last line: 3451 / 96 gives 35, and that is the line
        // count expected in all three modes.
        const int lines = int(received / (32 * 3));
        for (const QX_IMAGEDATA_PARAMETERS* g : {&page->FrontParam, &page->BackParam}) {
            EXPECT_EQ(g->iLines, lines);
            EXPECT_EQ(g->iPixelsPerLine, 32);
        }
        // The buffer holds at least what the geometry describes.
        EXPECT_GE(page->FrontImageSize, uint32_t(page->FrontParam.iBytesPerLine * lines));
        EXPECT_GE(page->BackImageSize, uint32_t(page->BackParam.iBytesPerLine * lines));
    }
}

TEST_F(PagePipeline, RawGrayPageFromTheDeviceIsOnlyInverted) {
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_GRAY;
    ctl.m_PropInfo.HW_PROCESSING = 1;
    // Built by hand because Page() lays out three bytes a pixel in the device's colour order,
    // while this page is one line of 6 gray pixels.
    IMAGEDATA* page = AllocImageData();
    pages.push_back(page);
    const Bytes device = {0, 10, 20, 30, 40, 50};
    page->FrontImageData = pagetest::MallocCopy(device);
    page->FrontImageSize = 6;
    page->FrontParam = {0, 1, 6, 1, 6, 8, 0};
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    // Six bytes could also pass for two colour pixels. Had they been swapped in threes, the result
    // would start 235, 245, 255 instead of 255, 245, 235.
    EXPECT_EQ(Front(page), (Bytes{255, 245, 235, 225, 215, 205})) << "no pixel moved";
}

TEST_F(PagePipeline, ASideTheDeviceFoundBlackAndWhiteIsNotToned) {
    const Bytes rgb = {10, 20, 30, 40, 50, 60};
    ctl.m_PropInfo.ucScanMode = 4;
    ctl.m_PropInfo.sBrightness = 127;
    IMAGEDATA* page = Page(&rgb, &rgb, 2, 1);
    // Both sides carry the same pixels and share the same brightness setting, so the detected kind
    // is the only thing that can make their results differ.
    page->FrontParam.iDetectedKind = 2;
    page->BackParam.iDetectedKind = 4;
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    // At brightness 127 the level 10 rises by 96 to 106.
    EXPECT_EQ(Front(page)[0], 10 + 96) << "the colour front is brightened";
    EXPECT_EQ(Bytes(page->BackImageData, page->BackImageData + 6), rgb) << "the back keeps its levels";
}

TEST_F(PagePipeline, GrayAndLineartPagesAreConverted) {
    const Bytes rgb = Ramp(16, 2);
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_GRAY;
    IMAGEDATA* gray = Page(&rgb, nullptr, 16, 2);
    ASSERT_EQ(ctl.ImageProcess(gray), QX_OK);
    EXPECT_EQ(gray->FrontParam.iBytesPerLine, 16);
    ASSERT_EQ(gray->FrontImageSize, 32u);
    EXPECT_EQ(gray->FrontImageData[3], (3 * 16 + 255 - 3 * 16 + 0) / 3);
    EXPECT_EQ(spy.dropout.nOutputMode, KEZT_DROPOUT_OUT_GRAY);
    // The value SetUp puts in ucDropoutColor, passed on to the library.
    EXPECT_EQ(spy.dropout.wKind, 3);

    // The lineart page runs on the same ctl and spy; its binarizing call overwrites the dropout
    // record left by the gray page.
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_LINEART;
    ctl.m_PropInfo.ucBwMode = 1;
    ctl.m_PropInfo.ucSqvrVariance = 96;
    ctl.m_PropInfo.ucCleanupSharpness = 0x40;
    ctl.m_WindowInfo.usThreshold = 77;
    // Eight pixels, alternately light and dark, which fill exactly one output byte.
    const Bytes lineartRgb = {250, 250, 250, 0, 0, 0, 250, 250, 250, 0, 0, 0,
                              250, 250, 250, 0, 0, 0, 250, 250, 250, 0, 0, 0};
    IMAGEDATA* lineart = Page(&lineartRgb, nullptr, 8, 1);
    ASSERT_EQ(ctl.ImageProcess(lineart), QX_OK);
    EXPECT_EQ(lineart->FrontParam.iBytesPerLine, 1);
    ASSERT_EQ(lineart->FrontImageSize, 1u);
    EXPECT_EQ(lineart->FrontImageData[0], 0x55) << "light pixels come out 0 after the inversion";
    EXPECT_EQ(spy.binarization.cbSize, 80u);
    EXPECT_EQ(spy.binarization.dwFlags, 0x1003u);
    // Taken from the window's usThreshold set above, not from the property record.
    EXPECT_EQ(spy.binarization.nThreshold, 77u);
    EXPECT_EQ(spy.binarization.dwFill, 1u);
    EXPECT_EQ(spy.sqvr.nUpper, 16);
    EXPECT_EQ(spy.sqvr.nLower, 16);
    EXPECT_EQ(spy.device.dwKernel, 2u);
    EXPECT_EQ(spy.device.dwWhite, 200u);
    EXPECT_EQ(spy.device.dwBlack, 40u);
    EXPECT_EQ(spy.emphasis.dwCode, KEZT_EMPHA_EMPHASIS);
    EXPECT_EQ(spy.emphasis.dwEmphasisLevel, 1u);
    EXPECT_EQ(spy.emphasis.dwTableKind, 1u);
}

TEST_F(PagePipeline, LineartOfAModelOutsideTheGenericSetFails) {
    const Bytes rgb = Ramp(8, 1);
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_LINEART;
    // The same mode succeeds with device type 8 in the test above, so the type alone causes the
    // refusal.
    ctl.m_iDevType = 40;
    EXPECT_EQ(ctl.ImageProcess(Page(&rgb, nullptr, 8, 1)), QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
}

// Merging a sheet whose back was skipped as blank: the front alone is the
// sheet's page, never a merge that fails and loses it.
TEST_F(PagePipeline, AMergedSheetWithABlankBackIsItsFront) {
    const Bytes front = Ramp(4, 2);
    const Bytes back(24, 255);
    ctl.m_PropInfo.ucBlankPageSkip = 1;
    ctl.m_PropInfo.ucFrontBackMerging = 1;
    IMAGEDATA* page = Page(&front, &back, 4, 2);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    // Both sides end up empty because the sheet now lives in the merged image; code that runs
    // after a merge must look there and not at the front.
    EXPECT_EQ(page->FrontImageData, nullptr);
    EXPECT_EQ(page->BackImageData, nullptr);
    ASSERT_NE(page->MergedImageData, nullptr);
    EXPECT_EQ(Bytes(page->MergedImageData, page->MergedImageData + 24), front);
    // The geometry is still that of one 4 by 2 side; two sides joined would be larger in one
    // direction.
    EXPECT_EQ(page->MergedParam.iPixelsPerLine, 4);
    EXPECT_EQ(page->MergedParam.iLines, 2);
    EXPECT_EQ(page->MergedParam.iColor, 1);
}

TEST_F(PagePipeline, ABlankBackIsDroppedAndTheFrontKept) {
    const Bytes front = Ramp(4, 2);
    const Bytes back(24, 255);
    ctl.m_PropInfo.ucBlankPageSkip = 1;
    ctl.m_PropInfo.cBlankPageSensitivity = -1;
    ctl.m_PropInfo.ucWhiteDotsRatio = 7;
    // Device type 33 is what yields the scanner name checked at the end; the crop test below runs
    // with type 8 and sees another name.
    ctl.m_iDevType = 33;
    IMAGEDATA* page = Page(&front, &back, 4, 2);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(page->BackImageData, nullptr);
    // The size must be cleared along with the pointer, or a reader that goes by the size would
    // take the dropped side for present.
    EXPECT_EQ(page->BackImageSize, 0u);
    EXPECT_EQ(Front(page), front);
    // Two library calls for a two-sided page. With the paper size and cropping from SetUp, no crop
    // call is added to them.
    ASSERT_EQ(spy.controls.size(), 2u);
    EXPECT_EQ(spy.controls[0].dwFunction, uint32_t(FUNC_BPD));
    EXPECT_EQ(spy.controls[0].nDetectLevel, -1);
    EXPECT_EQ(spy.controls[0].nWLevel, 7);
    EXPECT_STREQ(spy.controls[0].szScanner, "Qx-3774");
}

TEST_F(PagePipeline, WithoutTheImageLibraryTheStepsChangeNothing) {
    const Bytes rgb = Ramp(4, 2);
    ctl.m_PropInfo.HW_PROCESSING = 1;
    IMAGEDATA* page = Page(&rgb, nullptr, 4, 2);
    // Each slot holds the address of the page's own buffer pointer, which lets a step replace the
    // buffer in place. The back slot is null because this call concerns side 0 only.
    char** images[2] = {reinterpret_cast<char**>(&page->FrontImageData), nullptr};
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_BPD, images, 0, false, page, nullptr), 0);
    // Remembering the pointer itself, not the bytes, also catches a step that swaps the buffer for
    // an identical copy.
    char* before = reinterpret_cast<char*>(page->FrontImageData);
    QX_IMAGEDATA_PARAMETERS g = page->FrontParam;
    EXPECT_EQ(ctl.DoImageProc(images[0], &g, QX_SCAN_MODE_GRAY, nullptr), 0u);
    EXPECT_EQ(reinterpret_cast<char*>(page->FrontImageData), before);
    EXPECT_TRUE(spy.controls.empty());
    EXPECT_EQ(spy.dropoutCalls, 0);
}

TEST_F(PagePipeline, SelectFuncChecksItsArguments) {
    const Bytes rgb = Ramp(4, 2);
    IMAGEDATA* page = Page(&rgb, nullptr, 4, 2);
    // The back slot is valid here but the buffer pointer it leads to is null, so the check for
    // side 1 has to look through the slot.
    char** images[2] = {reinterpret_cast<char**>(&page->FrontImageData), reinterpret_cast<char**>(&page->BackImageData)};
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_CROP, images, 0, false, nullptr, nullptr), -2);
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_CROP, nullptr, 0, false, page, nullptr), -2);
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_CROP, images, 2, false, page, nullptr), -2);
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_CROP, images, 1, false, page, nullptr), -2) << "no back image";
    // Without pixels per line no depth can be worked out from the bytes of a line. This case comes
    // last because it spoils the page's geometry for any further call.
    page->FrontParam.iPixelsPerLine = 0;
    EXPECT_EQ(ctl.DoSelectFunc(FUNC_CROP, images, 0, false, page, nullptr), -2) << "no depth";
    EXPECT_TRUE(spy.controls.empty());
}

TEST_F(PagePipeline, AutomaticSizeCropsEverySideThatWasScanned) {
    const Bytes rgb = Ramp(8, 2);
    // Automatic size with ucCropping 0 is what turns cropping on; priority 0 then selects the
    // classic crop for both sides.
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    ctl.m_PropInfo.ucCropping = 0;
    ctl.m_PropInfo.ucPageAutoPriority = 0;
    ctl.m_PropInfo.ucBackground = 0;
    IMAGEDATA* page = Page(&rgb, &rgb, 8, 2);
    page->AutoColorDetectInfo.bSoftCrpRetry = 1;
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    ASSERT_EQ(spy.controls.size(), 2u);
    for (const KEZT_S_CTL& c : spy.controls) {
        EXPECT_EQ(c.dwFunction, uint32_t(FUNC_CROP));
        // Follows from the duplex feeder source in SetUp; the flatbed test below expects 0 in the
        // same field.
        EXPECT_EQ(c.bADF, 1u);
        EXPECT_STREQ(c.szScanner, "Qx-3794Q");
    }
    EXPECT_EQ(page->FrontParam.iPixelsPerLine, 4);
    EXPECT_EQ(page->BackParam.iPixelsPerLine, 4);
    EXPECT_EQ(page->BackParam.iBytesPerLine, 12);
    EXPECT_EQ(page->BackImageSize, 24u);
}

// On the flatbed (a black lid) automatic size goes to the classic crop; with
// edge repair the cut page then goes to the deskew engine, which paints in
// place what the cut left of the lid. A failure the engine reports as memory
// or parameter ends the page; any other leaves it as the crop cut it.
TEST_F(PagePipeline, EdgeRepairFollowsTheClassicCrop) {
    struct Case {
        uint8_t repair;
        int engine;  // what the deskew step answers
        int calls;
        uint32_t result;
    };
    // In the first row repair is off, so the engine must not run and its answer plays no part. The
    // other rows differ only in that answer: -5 is tolerated, while -1 and -2 each end the page
    // with their own error.
    const Case cases[] = {
        {0, 0, 0, QX_OK}, {1, 0, 1, QX_OK}, {1, -5, 1, QX_OK}, {1, -1, 1, QX_ERR_CTL_NO_MEM},
        {1, -2, 1, QX_ERR_CTL_ILLEGAL_PARAM},
    };
    const Bytes rgb = Ramp(8, 2);
    ctl.m_iDevType = 4;
    ctl.m_PropInfo.ucSource = QX_SOURCE_FLATBED;
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    ctl.m_PropInfo.ucCropping = 0;
    ctl.m_PropInfo.ucPageAutoPriority = 1;
    ctl.m_PropInfo.ucBackground = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "repair " << int(c.repair) << " engine " << c.engine);
        spy.controls.clear();
        ctl.m_PropInfo.ucEdgeRepair = c.repair;
        std::vector<int> widthsSeen;
        // The hook holds references to this pass's case and list, so it must be replaced before
        // ImageProcess runs in the next pass, as this assignment does.
        ctl.m_cropSteps.cropPageNew = [&](char***, int side, IMAGEDATA* record) {
            // A call for the wrong side is logged as -1, which can never match the width of 4
            // expected below.
            widthsSeen.push_back(side == 0 ? record->FrontParam.iPixelsPerLine : -1);
            return c.engine;
        };
        IMAGEDATA* page = Page(&rgb, nullptr, 8, 2);
        EXPECT_EQ(ctl.ImageProcess(page), c.result);
        ASSERT_EQ(spy.controls.size(), 1u);
        EXPECT_EQ(spy.controls[0].dwFunction, uint32_t(FUNC_CROP));
        EXPECT_EQ(spy.controls[0].bADF, 0u);
        // One comparison covers three things: how often the engine ran, that it got the front, and
        // that it came after the crop, since the uncut page would show 8 instead of 4.
        EXPECT_EQ(widthsSeen, std::vector<int>(size_t(c.calls), 4)) << "the front, as the crop cut it";
        // Holds for the failing cases too: an error from the engine does not undo the crop.
        EXPECT_EQ(page->FrontParam.iPixelsPerLine, 4);
    }
}

TEST_F(PagePipeline, AccuracyCropsOnAWhiteBackgroundPerSide) {
    const Bytes rgb = Ramp(8, 2);
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    ctl.m_PropInfo.ucCropping = 0;
    // With background still 0 from SetUp, priority 1 picks the white-background crop, which is
    // called once per side and told which side it has.
    ctl.m_PropInfo.ucPageAutoPriority = 1;
    IMAGEDATA* page = Page(&rgb, &rgb, 8, 2);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    ASSERT_EQ(spy.controls.size(), 2u);
    EXPECT_EQ(spy.controls[0].dwFunction, uint32_t(FUNC_CROP_BG_WHITE));
    EXPECT_EQ(spy.controlSides, (std::vector<int>{0, 1}));

    // A black background goes to the deskew-and-crop step per side.
    spy.controls.clear();
    ctl.m_PropInfo.ucBackground = 1;
    std::vector<int> cropped;
    // The front succeeds and the back answers -1, so the page's result must come from the second
    // side; the list shows that both sides were tried, front first.
    ctl.m_cropSteps.cropPageNew = [&](char***, int side, IMAGEDATA*) { cropped.push_back(side); return side == 1 ? -1 : 0; };
    EXPECT_EQ(ctl.ImageProcess(Page(&rgb, &rgb, 8, 2)), QX_ERR_CTL_NO_MEM);
    EXPECT_EQ(cropped, (std::vector<int>{0, 1}));
    EXPECT_TRUE(spy.controls.empty());
}

class JpegPages : public PagePipeline {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1); }
    // The stream is stored as it is, without the swap and inversion of raw pages. Width and height
    // describe the window and may differ from the stream's header; FrontImageSize is the stream's
    // length until ImageProcess replaces it with the decoded size.
    IMAGEDATA* JpegPage(std::vector<unsigned char> stream, int width, int height) {
        IMAGEDATA* page = AllocImageData();
        pages.push_back(page);
        page->FrontImageData = pagetest::MallocCopy(stream);
        page->FrontImageSize = uint32_t(stream.size());
        page->FrontParam = {1, 1, width, height, width * 3, 8, 0};
        return page;
    }
    // A flat page, or one full of detail so that most of its stream is image data.
    static std::vector<unsigned char> Encode(int width, int height, bool detailed = false) {
        // OpenCV orders the channels B, G, R, so this flat page has red 200 and blue 40.
        cv::Mat page(height, width, CV_8UC3, cv::Scalar(40, 120, 200));
        if (detailed) cv::randu(page, cv::Scalar::all(0), cv::Scalar::all(255));
        return imagecodec::EncodeJpeg(page, 95);
    }
};

TEST_F(JpegPages, HeaderHeightZeroAndTruncatedStreamsAreDecoded) {
    ctl.m_PropInfo.ucJpegTransfer = 1;
    auto stream = Encode(32, 24);
    // FF C0 starts the baseline frame header: two marker bytes, two of length, one of precision,
    // then two of height at offsets 5 and 6. The loop bound keeps both offsets inside the stream.
    for (size_t i = 0; i + 6 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xC0) stream[i + 5] = stream[i + 6] = 0;
    IMAGEDATA* zero = JpegPage(stream, 32, 24);
    ASSERT_EQ(ctl.ImageProcess(zero), QX_OK);
    // With the header's height zeroed, the 24 lines can only come from the window's geometry.
    ASSERT_EQ(zero->FrontImageSize, 32u * 24 * 3);
    EXPECT_NEAR(zero->FrontImageData[0], 200, 3) << "R first";
    EXPECT_NEAR(zero->FrontImageData[2], 40, 3);

    // Random detail makes the compressed pixels by far the largest part of the stream, so cutting
    // off the last third removes image data and leaves the headers whole.
    auto truncated = Encode(64, 64, true);
    truncated.resize(truncated.size() * 2 / 3);
    IMAGEDATA* cut = JpegPage(truncated, 64, 64);
    ASSERT_EQ(ctl.ImageProcess(cut), QX_OK);
    // The page keeps its full size of 12288 bytes although part of its data never arrived.
    EXPECT_EQ(cut->FrontImageSize, 64u * 64 * 3);

}

// A stream that does not decode, or decodes to rows that are not the
// window's (a gray stream for a colour window), is the device's data gone
// wrong: an I/O error, never "out of memory" and never a page read by the
// wrong row length.
TEST_F(JpegPages, UndecodableOrForeignStreamsAreIoErrors) {
    ctl.m_PropInfo.ucJpegTransfer = 1;
    // 0x5A repeated never forms the FF D8 a JPEG stream starts with, so the decoder has nothing to
    // begin on.
    IMAGEDATA* garbage = JpegPage(std::vector<unsigned char>(200, 0x5A), 8, 8);
    EXPECT_EQ(ctl.ImageProcess(garbage), QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
    EXPECT_EQ(QorDevCtl::ConvertToSaneErr(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION), SANE_STATUS_IO_ERROR);

    // This stream decodes without trouble, but to rows of 32 bytes where the colour window expects
    // 96.
    cv::Mat gray(24, 32, CV_8UC1, cv::Scalar(90));
    const std::vector<unsigned char> grayStream = imagecodec::EncodeJpeg(gray);
    IMAGEDATA* foreign = JpegPage(grayStream, 32, 24);
    EXPECT_EQ(ctl.ImageProcess(foreign), QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
}

// A stream whose header disagrees with the window decodes to the window's
// size or is refused: never a page of another size, never a read past it.
TEST_F(JpegPages, AHeaderThatDisagreesWithTheWindowNeverOverrunsThePage) {
    ctl.m_PropInfo.ucJpegTransfer = 1;
    // Measured against the 32 by 40 window: wider but shorter, smaller both ways, larger both
    // ways, and narrower but much taller.
    const struct {
        int width, height;
    } headers[] = {{40, 24}, {16, 16}, {64, 96}, {8, 200}};
    for (const auto& h : headers) {
        SCOPED_TRACE(testing::Message() << h.width << "x" << h.height);
        IMAGEDATA* page = JpegPage(Encode(h.width, h.height, true), 32, 40);
        const uint32_t result = ctl.ImageProcess(page);
        // Either outcome is allowed, but a refusal must carry this one error and an accepted page
        // must meet all the checks below.
        if (result != QX_OK) {
            EXPECT_EQ(result, QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
            continue;
        }
        EXPECT_EQ(page->FrontParam.iPixelsPerLine, 32);
        EXPECT_EQ(page->FrontParam.iBytesPerLine, 96);
        // Ties the size to the reported lines, so a reader going by the geometry ends exactly at
        // the end of the data.
        EXPECT_EQ(page->FrontImageSize, uint32_t(96 * page->FrontParam.iLines));
        EXPECT_LE(page->FrontParam.iLines, 40);
    }
}

// A JPEG page is cut to its frame, centred: the columns the device added for
// whole blocks go, and a sheet that ended before the frame's last line keeps
// the lines it has. A frame wider than the page is refused.
TEST_F(JpegPages, IsCutToItsFrameAndKeepsAShortSheet) {
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucJpegTransfer = 1;
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.iPaperSize = 0;
    p.ucCropping = 0;
    // Making red six times the column number lets a pixel tell which column it came from; the
    // highest value, 39 * 6 = 234, still fits a byte.
    cv::Mat columns(24, 40, CV_8UC3);
    for (int x = 0; x < 40; ++x) columns.col(x).setTo(cv::Scalar(0, 0, x * 6));  // red rises by column
    const std::vector<unsigned char> stream = imagecodec::EncodeJpeg(columns, 100);

    // The 32-pixel frame in a 40-pixel page leaves 8 columns over, 4 on each side. The frame asks
    // for 40 lines but the sheet has 24, and 24 is what must be reported.
    ctl.m_BaseFrameParam[0] = {1, 1, 32, 40, 96, 8, 0};  // longer than the sheet
    IMAGEDATA* shortSheet = JpegPage(stream, 40, 24);
    ASSERT_EQ(ctl.ImageProcess(shortSheet), QX_OK);
    EXPECT_EQ(shortSheet->FrontParam.iPixelsPerLine, 32);
    EXPECT_EQ(shortSheet->FrontParam.iLines, 24);
    EXPECT_EQ(shortSheet->FrontParam.iBytesPerLine, 96);
    EXPECT_NEAR(shortSheet->FrontImageData[0], 4 * 6, 4) << "four columns cut on the left";
    // Byte 93 is the red of the last pixel, number 31. Shifted by the 4 columns cut on the left,
    // it comes from column 35, so red is about 210.
    EXPECT_NEAR(shortSheet->FrontImageData[95 - 2], 35 * 6, 4) << "and four on the right";

    // Now the sheet is the longer one: of its 24 lines only the frame's 16 stay.
    ctl.m_BaseFrameParam[0] = {1, 1, 32, 16, 96, 8, 0};
    IMAGEDATA* longSheet = JpegPage(stream, 40, 24);
    ASSERT_EQ(ctl.ImageProcess(longSheet), QX_OK);
    EXPECT_EQ(longSheet->FrontParam.iLines, 16);

    ctl.m_BaseFrameParam[0] = {1, 1, 48, 24, 144, 8, 0};
    EXPECT_EQ(ctl.ImageProcess(JpegPage(stream, 40, 24)), QX_ERR_CTL_ILLEGAL_PARAM);
    ctl.m_BaseFrameParam[0] = {};
}

// Four workers on a batch of different pages, each toned from its own
// histogram: the same bytes as one worker gives, and never two callers in
// the library at once.
TEST_F(PagePipeline, FourWorkersGiveTheResultsOfOne) {
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_GRAY;
    ctl.m_PropInfo.ucToneAdjustment = 0;
    constexpr int kPages = 12;
    // Pages are built on the test's own thread, since Page() adds to the fixture's list without a
    // lock; the workers only process them.
    auto batch = [&] {
        std::vector<IMAGEDATA*> made;
        for (int i = 0; i < kPages; ++i) {
            const Bytes rgb = Ramp(16, 12, i * 9);
            made.push_back(Page(&rgb, &rgb, 16, 12));
        }
        return made;
    };
    // The reference run uses the same ctl and identical input, so a difference in the second run
    // can only come from running in parallel.
    std::vector<IMAGEDATA*> single = batch();
    for (IMAGEDATA* page : single) ASSERT_EQ(ctl.ImageProcess(page), QX_OK);

    std::vector<IMAGEDATA*> parallel = batch();
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // fetch_add hands each index to exactly one worker. A worker stops when it draws an
            // index past the last page, so next ends above kPages.
            for (int i; (i = next.fetch_add(1)) < kPages;)
                if (ctl.ImageProcess(parallel[size_t(i)]) != QX_OK) failures++;
        });
    // The joins must come before the checks; until then the workers may still be writing to the
    // pages and the spy.
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(spy.overlaps.load(), 0);
    for (int i = 0; i < kPages; ++i) {
        EXPECT_EQ(Front(parallel[size_t(i)]), Front(single[size_t(i)])) << i;
        // A gray side of 16 by 12 pixels is 192 bytes.
        EXPECT_EQ(Bytes(parallel[size_t(i)]->BackImageData, parallel[size_t(i)]->BackImageData + 192),
                  Bytes(single[size_t(i)]->BackImageData, single[size_t(i)]->BackImageData + 192)) << i;
    }
    // Keeps the comparison meaningful: if all pages came out alike, a tone table leaking from one
    // worker's page into another's would go unnoticed.
    EXPECT_NE(Front(single[0]), Front(single[5])) << "different pages, different tables";
}

// The flatbed's road on the real image library: the classic crop cuts a
// crooked sheet with a torn corner out of the black lid, and edge repair
// paints the corner and the line of lid along the cut in the paper's colour.
class ClassicCropOnTheLibrary : public PagePipeline {
protected:
    void SetUp() override {
        PagePipeline::SetUp();
        library = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto initSinCos = reinterpret_cast<int32_t (*)()>(dlsym(library, "kezt_InitSinCos"));
        ASSERT_NE(initSinCos, nullptr);
        ASSERT_NE(initSinCos(), 0);
        g_KEZTCTLFucntion = dlsym(library, "kezt_control");
        g_fcp_DeskewAndCropping = dlsym(library, "DeskewAndCropping");
        ASSERT_NE(g_KEZTCTLFucntion, nullptr);
        ASSERT_NE(g_fcp_DeskewAndCropping, nullptr);
        QOR_PROP_INFO& p = ctl.m_PropInfo;
        p.ucSource = QX_SOURCE_FLATBED;
        p.SCAN_RES_X = p.SCAN_RES_Y = kDpi;
        p.iPaperSize = QX_PAPER_SIZE_AUTO;
        p.ucCropping = 0;
        p.ucPageAutoPriority = 1;
        p.ucBackground = 1;
        ctl.m_iDevType = 4;
    }
    // Runs even when SetUp stopped at a failed ASSERT, hence the check for a null library. The
    // loader's pointers are cleared and the pages freed before dlclose, so nothing still points
    // into the library once it is unloaded.
    void TearDown() override {
        g_fcp_DeskewAndCropping = nullptr;
        PagePipeline::TearDown();
        if (library) {
            auto freeSinCos = reinterpret_cast<int32_t (*)()>(dlsym(library, "kezt_FreeSinCos"));
            if (freeSinCos) freeSinCos();
            dlclose(library);
        }
    }
    // The page the pipeline makes of the sheet, B, G, R.
    cv::Mat Processed(const testkit::Page& sheet) {
        const cv::Mat& bgr = sheet.image;
        Bytes rgb;
        rgb.reserve(size_t(bgr.total()) * 3);
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
                // The sheet is B, G, R while Page() takes R, G, B, so the channels are reversed
                // here and reversed back when the result is read.
                rgb.insert(rgb.end(), {v[2], v[1], v[0]});
            }
        IMAGEDATA* page = Page(&rgb, nullptr, bgr.cols, bgr.rows);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function without
        // a result.
        EXPECT_EQ(ctl.ImageProcess(page), QX_OK);
        // Read after processing, since the crop changes the geometry; the input's rows and columns
        // no longer apply.
        const QX_IMAGEDATA_PARAMETERS& g = page->FrontParam;
        cv::Mat out(g.iLines, g.iPixelsPerLine, CV_8UC3);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x) {
                const unsigned char* p = page->FrontImageData + size_t(y) * g.iBytesPerLine + 3 * x;
                out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
            }
        return out;
    }
    static constexpr int kDpi = 150;
    static constexpr double kTornMm = 30;
    void* library = nullptr;
};

TEST_F(ClassicCropOnTheLibrary, EdgeRepairPaintsTheLidTheCutLeft) {
    const testkit::Page sheet = testkit::GeneratePage(testkit::TornCornerSheet(kDpi, 3, kTornMm));
    // The torn corner's legs in pixels: 30 mm at 150 dpi is 30 * 150 / 25.4, about 177.
    const double legs = kTornMm * kDpi / 25.4;
    // The same sheet goes through twice as two separate pages, so the repair setting is the only
    // difference between the passes.
    for (uint8_t repair : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(repair ? "edge repair" : "no edge repair");
        ctl.m_PropInfo.ucEdgeRepair = repair;
        const cv::Mat page = Processed(sheet);
        EXPECT_NEAR(page.cols, sheet.truth.document_size.width, 3) << "cut to the sheet";
        EXPECT_NEAR(page.rows, sheet.truth.document_size.height, 3);
        int pixels = 0;
        const double share = testkit::TopRightCornerPaintedShare(page, legs, testkit::kTornCornerPaperBgr, 20, &pixels);
        // Guards the share against resting on a handful of pixels; a right triangle with legs of
        // 177 covers more than 15000.
        ASSERT_GT(pixels, 500);
        const int rim = testkit::DarkRimPixels(page, 3, int(legs));
        if (repair) {
            // The pass without repair is the control: it shows that the lid really is in the
            // corner after the cut, so a high share here is the work of the repair.
            EXPECT_GE(share, 0.95);
            EXPECT_EQ(rim, 0);
        } else {
            EXPECT_LT(share, 0.05) << "the lid shows in the torn corner";
        }
    }
}

}  // namespace
