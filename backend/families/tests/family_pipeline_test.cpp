// The families' page pipeline against scripted stand-ins: the family's
// image-library selection and filter step are replaced in a subclass, the
// deskew-and-crop step through the controller's crop steps, and the units
// through the loader's entry pointers.
#include "device_page_bytes.h"
#include "family_pipeline.h"
#include "family_test_support.h"
#include "loader/library_loader.h"
#include "qor_devctl_brandor3.h"
#include "qor_devctl_fendri.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "qor_devctl_tolvekme3_quorvel.h"
#include "page/qx_page_steps.h"
#include "wire/qx_result_codes.h"
#include "records/i3ip_image_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the stand-ins are told to answer, and what they saw.
struct Script {
    // A missing entry and an entry of 0 mean the same: the step succeeds. Only a nonzero value is
    // handed back as the step's result, so writing 0 into an entry undoes an earlier failure.
    std::map<std::pair<int, int>, int> selectResults;  // (function, side) -> result
    // Indexed by side, front 0 and back 1, and returned by the replaced cropPageNew step. A
    // nonzero value also keeps that step from touching the image.
    int deskewResults[2] = {0, 0};
    // Read only while ucSplitImage is 0; with splitting on, blankHalf decides instead and the side
    // no longer matters.
    bool blank[2] = {false, false};
    bool blankHalf[2] = {false, false};  // upper, lower
    std::vector<std::string> calls;
    std::vector<int> binarizeFlags;  // the crop-success flag the binarization got, per call
    // Guards calls and binarizeFlags, which grow while pages run on several threads at once. The
    // answer fields are read without it, so a test must set them before it starts any page.
    std::mutex lock;

    // Each step is noted before it decides on its answer, so a step scripted to fail still shows
    // up in the list.
    void Saw(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
};
Script* g_script = nullptr;

using famtest::Hex;

// Gray: the mean of a pixel's three bytes; black and white: 1 for light.
char* Converted(const char* image, const QX_IMAGEDATA_PARAMETERS& g, int kind, int* bytesPerLine) {
    const int w = g.iPixelsPerLine, h = g.iLines;
    // Kind 2 gives one byte a pixel; any other kind gives packed bits, with the row rounded up to
    // whole bytes, so 9 pixels take (9 + 7) / 8 = 2 bytes.
    const bool gray = kind == 2;
    *bytesPerLine = gray ? w : (w + 7) / 8;
    // Zeroed memory matters for the one-bit form, where only light pixels are written and dark
    // ones keep their 0. The extra byte keeps the request above zero for an empty image. The
    // caller owns the buffer and releases it with free.
    auto* out = static_cast<uint8_t*>(std::calloc(size_t(*bytesPerLine) * h + 1, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are found by the stated line length, but pixels are taken as three bytes each
            // whatever bit depth or colour flag the geometry carries.
            const auto* px = reinterpret_cast<const uint8_t*>(image) + size_t(y) * g.iBytesPerLine + 3 * x;
            const int mean = (px[0] + px[1] + px[2]) / 3;
            // Bits fill a byte from the top down: pixel 9 goes to byte 9 / 8 = 1 with mask 0x80 >>
            // 1 = 0x40. The same order is expected by the tests that read single bits back.
            if (gray)
                out[size_t(y) * w + x] = uint8_t(mean);
            else if (mean >= 128)
                out[size_t(y) * *bytesPerLine + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return reinterpret_cast<char*>(out);
}

// Puts scripted answers at three points of a real family controller: the crop step set in the
// constructor and the two overridden calls below. The rest of ImageProcess is the family's own
// code, so the recorded calls show which steps that family chose and in what order.
template <typename Family>
class Scripted : public Family {
public:
    Scripted() : Family(nullptr) {
        // Stands in for the deskew-and-crop step and is recorded as "new" plus the side. On
        // success it overwrites the first byte of the side's image, so it needs a live buffer
        // there.
        this->m_cropSteps.cropPageNew = [](char*** images, int side, IMAGEDATA*) {
            g_script->Saw("new" + std::to_string(side));
            const int r = g_script->deskewResults[side];
            if (r == 0) (*images[side])[0] = 'C';  // marks the side as cropped
            return r;
        };
    }
    int DoSelectFunc(int func, char*** images, int side, bool first, IMAGEDATA*, int* result) override {
        // The call is written as function in hex, slash, side, with an L added for the lower half
        // of a split side: "sel40/0" is the blank check on the front and "sel40/0L" the same check
        // on its lower half.
        g_script->Saw("sel" + Hex(func) + "/" + std::to_string(side) + (first ? "" : "L"));
        auto it = g_script->selectResults.find({func, side});
        // A scripted failure returns before the blank handling, so a failing blank check neither
        // reports nor drops anything.
        if (it != g_script->selectResults.end() && it->second != 0) return it->second;
        // With splitting on, the half is told apart by the first flag, upper for true and lower
        // for false, and both sides share the same two answers.
        const bool blank = this->m_PropInfo.ucSplitImage ? g_script->blankHalf[first ? 0 : 1] : g_script->blank[side];
        if (func == FUNC_BPD && blank) {
            // A blank image is reported in one of two ways. A caller that passes result gets a 1
            // there and keeps the image; a caller that passes none loses the image at once and
            // finds a null pointer in its place.
            if (result) {
                *result = 1;
            } else {
                std::free(*images[side]);
                *images[side] = nullptr;
            }
        }
        return 0;
    }
    uint32_t DoImageProc(char** image, QX_IMAGEDATA_PARAMETERS* g, int kind, char** out) override {
        g_script->Saw("proc" + std::to_string(kind));
        // Kind 3 is recorded but changes nothing, so a colour page leaves this step with the very
        // bytes it entered with.
        if (kind == 3) return 0;
        int bpl = 0;
        char* converted = Converted(*image, *g, kind, &bpl);
        // The line length is the only geometry field updated here. Colour flag and bit depth stay
        // as they came and are up to the caller.
        g->iBytesPerLine = bpl;
        // With out given, the source image stays alive and the new buffer goes to out. Without it
        // the new buffer takes the place of the source, which is released with free and so must
        // have come from malloc or calloc.
        if (out) {
            *out = converted;
        } else {
            std::free(*image);
            *image = converted;
        }
        return 0;
    }
};

// Units: binarization turns gray into 1 bit (and releases its input), split
// cuts at half height, merge puts front above back.
int FakeBinarize(I3ipImageInfo* in, I3ipImageInfo* out, int params[4]) {
    {
        // The lock is needed because pages on different threads share one script. Slot 2 of the
        // parameters is the one the tests read as the crop-success flag, 1 for a side that was
        // cropped.
        std::lock_guard<std::mutex> hold(g_script->lock);
        g_script->binarizeFlags.push_back(params[2]);
    }
    *out = *in;
    // Width and height carry over from the copy above; only depth, line length and data differ. A
    // width of 8 gives a one-byte line.
    out->bitsPerPixel = 1;
    out->bytesPerLine = (in->width + 7) / 8;
    // Starts all dark, so the loop only has to set the bits of gray values from 128 up.
    out->data = static_cast<uint8_t*>(std::calloc(size_t(out->bytesPerLine) * in->height + 1, 1));
    for (uint32_t y = 0; y < in->height; ++y)
        for (uint32_t x = 0; x < in->width; ++x)
            if (in->data[size_t(y) * in->bytesPerLine + x] >= 128)
                out->data[size_t(y) * out->bytesPerLine + x / 8] |= uint8_t(0x80 >> (x % 8));
    // From here on the output buffer is the only live one; the caller must not release the input's
    // data a second time.
    std::free(in->data);
    return 0;
}

int FakeSplit(I3ipImageInfo* in, I3ipImageInfo* upper, I3ipImageInfo* lower) {
    // An odd line count gives the extra line to the lower part: 5 lines become 2 and 3.
    const uint32_t top = in->height / 2;
    *upper = *lower = *in;
    upper->height = top;
    lower->height = in->height - top;
    // Both halves get buffers of their own and the input is left alive. The extra byte keeps the
    // request above zero when the upper half has no lines, as with a page of one line.
    upper->data = static_cast<uint8_t*>(std::malloc(size_t(top) * in->bytesPerLine + 1));
    lower->data = static_cast<uint8_t*>(std::malloc(size_t(lower->height) * in->bytesPerLine + 1));
    std::memcpy(upper->data, in->data, size_t(top) * in->bytesPerLine);
    std::memcpy(lower->data, in->data + size_t(top) * in->bytesPerLine, size_t(lower->height) * in->bytesPerLine);
    return 0;
}

// The output takes its width and line length from the front, so both images need the same line
// length for the stacked rows to line up. Neither input is released here.
int FakeMerge(I3ipImageInfo* front, I3ipImageInfo* back, int, bool, bool, I3ipImageInfo* out) {
    *out = *front;
    out->height = front->height + back->height;
    // For two 4 x 3 colour sides this gives 12 * 3 = 36 bytes each and a merged buffer of 72, with
    // the back starting at byte 36.
    const size_t a = size_t(front->bytesPerLine) * front->height, b = size_t(back->bytesPerLine) * back->height;
    out->data = static_cast<uint8_t*>(std::malloc(a + b + 1));
    std::memcpy(out->data, front->data, a);
    std::memcpy(out->data + a, back->data, b);
    return 0;
}

// The byte behind the binarization's "initialized" pointer. A test that wants the unit to be
// missing sets that pointer to null and leaves this value alone.
const uint8_t kInitialized = 1;

class FamilyPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_script = &script;
        g_KEZT_I3IPBINARIZATIONFunction = reinterpret_cast<void*>(&FakeBinarize);
        g_fcp_BinarizationInitialized = const_cast<uint8_t*>(&kInitialized);
        g_KEZT_SPLITIMAGEFunction = reinterpret_cast<void*>(&FakeSplit);
        g_KEZT_MergeImageFunction = reinterpret_cast<void*>(&FakeMerge);
    }
    void TearDown() override {
        g_KEZT_I3IPBINARIZATIONFunction = g_fcp_BinarizationInitialized = nullptr;
        g_KEZT_SPLITIMAGEFunction = g_KEZT_MergeImageFunction = nullptr;
        // These are cleared although SetUp does not set them, so that a test may bind one for
        // itself, as the cropping table does with g_KEZTCTLFucntion.
        g_fcp_TiltSenseInitialized = g_fcp_I3ipIpunitProcess_TiltSense3 = nullptr;
        g_KEZTCTLFucntion = nullptr;
        g_script = nullptr;
        // Every record handed out is released here, even after an ASSERT has ended the test early.
        // Tests therefore must not free a page or its buffers themselves.
        for (IMAGEDATA* page : pages) FreeImageData(page);
    }

    // Builds the red, green and blue bytes a test expects after decoding. Pixel x = 1, y = 2 with
    // seed 0 is 18, 239, 14. Values wrap at 256, so on wide pages the pattern repeats in x with a
    // period of 16.
    static Bytes Ramp(int width, int height, int seed = 0) {
        Bytes rgb;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgb.insert(rgb.end(), {uint8_t(x * 16 + y + seed), uint8_t(255 - x * 16), uint8_t(7 * y + seed)});
        return rgb;
    }
    // A record with the sides that `source` scans, each `width` x `height`.
    IMAGEDATA* Page(const QorDevCtlQxzavrin& ctl, int width = 8, int height = 6, int seed = 0) {
        // The record is put in the list before it is filled, so that TearDown releases it whatever
        // happens next. The list has no lock: pages must be made on the test's own thread.
        IMAGEDATA* page = AllocImageData();
        pages.push_back(page);
        const QX_IMAGEDATA_PARAMETERS g{1, 1, width, height, width * 3, 8, 0};
        const uint8_t source = ctl.m_PropInfo.ucSource;
        for (int side = 0; side < 2; ++side) {
            // Duplex fills both sides, the back source only side 1, and any other source, the
            // flatbed included, only side 0. The source must therefore be set on the controller
            // before the page is made.
            const bool scanned = source == QX_SOURCE_ADF_DUPLEX || side == (source == QX_SOURCE_ADF_BACK ? 1 : 0);
            if (!scanned) continue;
            // The offset of 40 makes the back differ from the front, so a mix-up of the sides
            // shows in the pixels. The buffers hold the device's form of these bytes, and the page
            // steps are expected to turn them back into the ramp.
            const Bytes rgb = Ramp(width, height, seed + side * 40);
            (side == 0 ? page->FrontImageData : page->BackImageData) = pagetest::MallocCopy(pagetest::DeviceBytes(rgb));
            (side == 0 ? page->FrontImageSize : page->BackImageSize) = uint32_t(rgb.size());
            (side == 0 ? page->FrontParam : page->BackParam) = g;
        }
        return page;
    }
    // Settings every case starts from: colour duplex raw, a fixed size, no steps.
    static void Defaults(QorDevCtlQxzavrin& ctl) {
        QOR_PROP_INFO& p = ctl.m_PropInfo;
        // Everything is zeroed first, so a step that is not named below is off and nothing remains
        // from the controller's construction.
        p = {};
        p.ucSource = QX_SOURCE_ADF_DUPLEX;
        p.SCAN_RES_X = p.SCAN_RES_Y = 200;
        p.iPaperSize = 4;
        p.ucCropping = 1;
        p.ucScanMode = QX_SCAN_MODE_COLOR;
        p.ucHighlight = 255;
        p.usGamma = 1000;
        // Must not be 0 here: that is the value the worker test uses to ask for automatic tone,
        // which would change the pixels the other tests compare exactly.
        p.ucToneAdjustment = 5;
        p.ucBackground = 0;
    }

    // A fresh controller for one automatic-size cropping case; lineart, so that the binarization step
    // reports which sides were cropped.
    std::unique_ptr<QorDevCtlQxzavrin> AutomaticSizeCase(
        const std::function<std::unique_ptr<QorDevCtlQxzavrin>()>& make) {
        // The table tests run many cases against one script, so the records of the previous case
        // have to go. The scripted results are not cleared; a loop that sets them must write each
        // entry again for every case.
        script.calls.clear();
        script.binarizeFlags.clear();
        std::unique_ptr<QorDevCtlQxzavrin> ctl = make();
        Defaults(*ctl);
        QOR_PROP_INFO& p = ctl->m_PropInfo;
        p.iPaperSize = QX_PAPER_SIZE_AUTO;
        p.ucCropping = 0;
        p.ucScanMode = QX_SCAN_MODE_LINEART;
        p.ucBwMode = 0;
        return ctl;
    }

    // Part of the fixture, which the framework builds anew for each test, so no scripted answer
    // passes from one test to the next.
    Script script;
    std::vector<IMAGEDATA*> pages;
};

// ---- Decode phase ----------------------------------------------------------

TEST_F(FamilyPipelineTest, RawColourIsSwappedAndInvertedAndOtherwiseLeftAlone) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    IMAGEDATA* page = Page(ctl, 4, 3);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    // The record holds the device's form of the ramp, so equality with the plain ramp shows that
    // the decoding undid it and that no later step altered a byte.
    EXPECT_EQ(Bytes(page->FrontImageData, page->FrontImageData + page->FrontImageSize), Ramp(4, 3));
    EXPECT_EQ(Bytes(page->BackImageData, page->BackImageData + page->BackImageSize), Ramp(4, 3, 40));
    EXPECT_EQ(script.calls, (std::vector<std::string>{"proc3", "proc3"}));
}

struct OverscanCase {
    const char* name;
    std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
    // Expected value of each byte in the lines that the page does not reach.
    uint8_t fill;
};

TEST_F(FamilyPipelineTest, OverscanFillsWhatThePageDoesNotCoverWithTheFamilysByte) {
    const OverscanCase cases[] = {
        {"Gorvane", [] { return std::make_unique<Scripted<QorDevCtlGorvane>>(); }, 0},
        {"Brandor3", [] { return std::make_unique<Scripted<QorDevCtlBrandor3>>(); }, 255},
        {"QxZavrin6", [] { return std::make_unique<Scripted<QorDevCtlQxZavrin6>>(); }, 0},
    };
    for (const OverscanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        ctl->m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
        ctl->m_PropInfo.ucCropping = 3;
        // The frame asks for 5 lines while the page has 3. At 4 pixels or 12 bytes a line the
        // result is 60 bytes: 36 from the page, then 24 of the family's fill byte.
        ctl->m_BaseFrameParam[0] = {1, 1, 4, 5, 12, 8, 0};
        IMAGEDATA* page = Page(*ctl, 4, 3);
        ASSERT_EQ(ctl->ImageProcess(page), QX_OK);
        ASSERT_EQ(page->FrontParam.iLines, 5);
        ASSERT_EQ(page->FrontImageSize, 60u);
        const Bytes rgb = Ramp(4, 3);
        EXPECT_EQ(Bytes(page->FrontImageData, page->FrontImageData + 36), rgb);
        EXPECT_EQ(Bytes(page->FrontImageData + 36, page->FrontImageData + 60), Bytes(24, c.fill));
    }
}

// ---- Automatic cropping ------------------------------------------------------

struct CropCase {
    const char* name;
    std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
    uint8_t priority;  // 0 Speed, 1 Accuracy
    uint8_t background;
    uint8_t source;
    // Goes into the record's bSoftCrpRetry. In the Gorvane Speed rows no crop step runs without
    // it, even for a side that is still marked as uncropped.
    bool retry;
    // Front and back words of the record, nonzero for a side that still has to be cropped. They
    // also feed the expected flags: Gorvane at Speed without retry turns {0, 1} into the crop
    // flags {1, 0}.
    uint32_t stillToCrop[2];
    bool edgeRepair;
    // Crop steps only, in order; the filter step's "proc" entries are taken out before the
    // comparison.
    std::vector<std::string> calls;
    std::vector<int> cropped;  // the crop-success flag per side present, front first
};

template <typename F>
std::function<std::unique_ptr<QorDevCtlQxzavrin>()> Make() {
    // Returns a recipe instead of a controller, so that each case starts with a fresh one and
    // nothing set by one row reaches the next.
    return [] { return std::make_unique<Scripted<F>>(); };
}

TEST_F(FamilyPipelineTest, AutomaticCroppingByFamilyPrioritySourceAndRetry) {
    // Reading a row: GorvaneAccuracyBlack has priority 1, backing 1 and source 3 (duplex), so the
    // deskewing crop runs on front and back, "new0" and "new1". With backing 0 the same settings
    // ask the white crop, "sel1000", instead. In GorvaneSpeedRetryBackOnly the words {0, 1} leave
    // only the back to crop, so "new1" stands alone, yet both flags end as 1.
    const CropCase cases[] = {
        {"GorvaneAccuracyWhite", Make<QorDevCtlGorvane>(), 1, 0, 3, false, {1, 1}, false, {"sel1000/0", "sel1000/1"}, {1, 1}},
        {"GorvaneAccuracyBlack", Make<QorDevCtlGorvane>(), 1, 1, 3, false, {1, 1}, false, {"new0", "new1"}, {1, 1}},
        {"GorvaneAccuracyBackOnly", Make<QorDevCtlGorvane>(), 1, 0, 2, false, {1, 1}, false, {"sel1000/1"}, {1}},
        {"GorvaneSpeedNoRetry", Make<QorDevCtlGorvane>(), 0, 1, 3, false, {0, 1}, false, {}, {1, 0}},
        {"GorvaneSpeedRetryBackOnly", Make<QorDevCtlGorvane>(), 0, 1, 3, true, {0, 1}, false, {"new1"}, {1, 1}},
        {"GorvaneSpeedRetryNothingLeft", Make<QorDevCtlGorvane>(), 0, 1, 3, true, {0, 0}, false, {}, {1, 1}},
        {"Qxzavrin5FlatbedBlackEdgeRepair", Make<QorDevCtlQxzavrin5>(), 1, 1, 0, false, {1, 1}, true,
         {"sel2000/0", "new0"}, {1}},
        {"Qxzavrin5SpeedRetryWhiteKeepsPlainCrop", Make<QorDevCtlQxzavrin5>(), 0, 0, 1, true, {1, 1}, false,
         {"sel1/0"}, {1}},
        {"QxZavrin6SpeedRetryWhiteAsksTheWhiteCrop", Make<QorDevCtlQxZavrin6>(), 0, 0, 1, true, {1, 1}, false,
         {"sel1000/0"}, {1}},
        {"QxZavrin6SpeedRetryBlackFlatbed", Make<QorDevCtlQxZavrin6>(), 0, 1, 0, true, {1, 1}, false, {"sel2000/0"},
         {1}},
        {"QxZavrin6SpeedRetryBlackFeeder", Make<QorDevCtlQxZavrin6>(), 0, 1, 3, true, {1, 0}, false, {"new0"}, {1, 1}},
        {"FendriAccuracyWhite", Make<QorDevCtlFendri>(), 1, 0, 3, false, {1, 1}, false, {"new0", "new1"}, {1, 1}},
        {"QuorvelAccuracyFlatbed", Make<QorDevCtlTolvekME3Quorvel>(), 1, 0, 0, false, {1, 1}, true, {"sel1/0", "new0"},
         {1}},
        {"QuorvelSpeedRetryFeeder", Make<QorDevCtlTolvekME3Quorvel>(), 0, 0, 3, true, {0, 1}, false, {"new1"}, {1, 1}},
        // Brandor3 (and Nurvio, which crops as it does) asks the white crop by
        // source whatever the priority, the backing and the soft-crop words.
        {"Brandor3AccuracyWhite", Make<QorDevCtlBrandor3>(), 1, 0, 3, false, {1, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"Brandor3AccuracyBlack", Make<QorDevCtlBrandor3>(), 1, 1, 3, false, {1, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"Brandor3SpeedNoRetry", Make<QorDevCtlBrandor3>(), 0, 1, 3, false, {0, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"Brandor3SpeedRetry", Make<QorDevCtlBrandor3>(), 0, 0, 3, true, {0, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"Brandor3BackOnly", Make<QorDevCtlBrandor3>(), 0, 0, 2, true, {0, 0}, false, {"sel1000/1"}, {1}},
        {"NurvioAccuracyWhite", Make<QorDevCtlNurvio>(), 1, 0, 3, false, {1, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"NurvioAccuracyBlack", Make<QorDevCtlNurvio>(), 1, 1, 3, false, {1, 1}, false, {"sel1000/0", "sel1000/1"},
         {1, 1}},
        {"NurvioSpeedRetry", Make<QorDevCtlNurvio>(), 0, 0, 3, true, {0, 1}, false, {"sel1000/0", "sel1000/1"}, {1, 1}},
        {"NurvioSpeedFront", Make<QorDevCtlNurvio>(), 0, 1, 1, false, {0, 0}, false, {"sel1000/0"}, {1}},
        // TolvekME3 scans and crops the front only.
        {"TolvekME3SpeedNoRetry", Make<QorDevCtlTolvekME3>(), 0, 1, 1, false, {0, 1}, false, {}, {1}},
        {"TolvekME3AccuracyWhite", Make<QorDevCtlTolvekME3>(), 1, 0, 1, false, {1, 1}, false, {"sel1000/0"}, {1}},
        {"TolvekME3AccuracyBlackFeeder", Make<QorDevCtlTolvekME3>(), 1, 1, 1, false, {1, 1}, false, {"new0"}, {1}},
        {"TolvekME3AccuracyBlackFlatbedEdgeRepair", Make<QorDevCtlTolvekME3>(), 1, 1, 0, false, {1, 1}, true,
         {"sel2000/0", "new0"}, {1}},
        {"TolvekME3SpeedRetryWhiteAsksTheWhiteCrop", Make<QorDevCtlTolvekME3>(), 0, 0, 1, true, {1, 1}, false,
         {"sel1000/0"}, {1}},
    };
    g_KEZTCTLFucntion = reinterpret_cast<void*>(&FakeSplit);  // Qxzavrin5's Speed cropping needs it bound
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = AutomaticSizeCase(c.make);
        QOR_PROP_INFO& p = ctl->m_PropInfo;
        p.ucPageAutoPriority = c.priority;
        p.ucBackground = c.background;
        p.ucSource = c.source;
        p.ucEdgeRepair = c.edgeRepair;
        // Made only after the source is set, since that decides which sides exist and so how many
        // flags the binarization can report.
        IMAGEDATA* page = Page(*ctl);
        page->AutoColorDetectInfo.bSoftCrpRetry = c.retry;
        page->AutoColorDetectInfo.bFrontSoftCrpRetry = c.stillToCrop[0];
        page->AutoColorDetectInfo.bBackSoftCrpRetry = c.stillToCrop[1];
        ASSERT_EQ(ctl->ImageProcess(page), QX_OK);
        std::vector<std::string> crops;
        for (const std::string& call : script.calls)
            if (call.rfind("proc", 0) != 0) crops.push_back(call);
        EXPECT_EQ(crops, c.calls);
        EXPECT_EQ(script.binarizeFlags, c.cropped);
    }
}

TEST_F(FamilyPipelineTest, DuplexCropCallsBothSidesThenReportsTheFrontsFailure) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    ctl.m_PropInfo.ucCropping = 0;
    ctl.m_PropInfo.ucPageAutoPriority = 1;
    // Only the front is scripted to fail, yet the back is still asked. The filter step does not
    // run on either side, because the page ends with the crop's error.
    script.selectResults[{FUNC_CROP_BG_WHITE, 0}] = -2;
    IMAGEDATA* page = Page(ctl);
    EXPECT_EQ(ctl.ImageProcess(page), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"sel1000/0", "sel1000/1"}));
    EXPECT_NE(page->FrontImageData, nullptr) << "the record keeps its live buffers";

    script.calls.clear();
    script.selectResults[{FUNC_CROP_BG_WHITE, 0}] = -4;  // not supported: the page goes on uncropped
    // The front's -4 does not end the page, so the back's -1 becomes the page's result.
    script.selectResults[{FUNC_CROP_BG_WHITE, 1}] = -1;
    EXPECT_EQ(ctl.ImageProcess(Page(ctl)), QX_ERR_CTL_NO_MEM);
    script.selectResults[{FUNC_CROP_BG_WHITE, 1}] = -4;
    script.calls.clear();
    EXPECT_EQ(ctl.ImageProcess(Page(ctl)), QX_OK);
    // A side the white crop does not cut stays as the scanner read it: no
    // cropper for the black backing cuts it instead.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"sel1000/0", "sel1000/1", "proc3", "proc3"}));
}

// Brandor3 and Nurvio judge only -2 and -1 of their white crop; any other
// answer leaves that side as the scanner read it, with no other cropper.
TEST_F(FamilyPipelineTest, Brandor3WhiteCropFailuresLeaveTheSideUncropped) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
        // Scripted answers of the white crop for the two sides; 0 lets that side succeed.
        int front, back;
        uint32_t code;
        // Empty where the page ends with an error, because the binarization is never reached then.
        std::vector<int> cropped;
    };
    // The last two rows show which side decides. With -5 and -2 the front's answer is passed over
    // and the back's -2 gives the illegal parameter; with -1 and -2 both count, and the front's
    // comes first.
    const Case cases[] = {
        {"Brandor3Unsupported", Make<QorDevCtlBrandor3>(), -4, 0, QX_OK, {0, 1}},
        {"Brandor3NoSheet", Make<QorDevCtlBrandor3>(), 0, -5, QX_OK, {1, 0}},
        {"Brandor3BackParameter", Make<QorDevCtlBrandor3>(), -5, -2, QX_ERR_CTL_ILLEGAL_PARAM, {}},
        {"NurvioFrontMemory", Make<QorDevCtlNurvio>(), -1, -2, QX_ERR_CTL_NO_MEM, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = AutomaticSizeCase(c.make);
        QOR_PROP_INFO& p = ctl->m_PropInfo;
        p.ucSource = QX_SOURCE_ADF_DUPLEX;
        // Both entries are written for each case, zeros included, because a failure left from the
        // previous row would still be in the map.
        script.selectResults[{FUNC_CROP_BG_WHITE, 0}] = c.front;
        script.selectResults[{FUNC_CROP_BG_WHITE, 1}] = c.back;
        EXPECT_EQ(ctl->ImageProcess(Page(*ctl)), c.code);
        // Stops the test before the next check builds a range of two entries from a list that
        // might be shorter.
        ASSERT_GE(script.calls.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(script.calls.begin(), script.calls.begin() + 2),
                  (std::vector<std::string>{"sel1000/0", "sel1000/1"}));
        for (const std::string& call : script.calls) EXPECT_EQ(call.rfind("new", 0), std::string::npos) << call;
        EXPECT_EQ(script.binarizeFlags, c.cropped);
    }
}

// ---- Blank pages -------------------------------------------------------------

TEST_F(FamilyPipelineTest, BlankPageFailuresByFamilyVariant) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
        int result;
        uint32_t code;
    };
    // The same answer means different things by family: -4 lets a Gorvane page through but ends a
    // QxZavrin6 page, and -5 ends a Fendri page but not a Brandor3 one.
    const Case cases[] = {
        {"GorvaneIgnoresUnsupported", Make<QorDevCtlGorvane>(), -4, QX_OK},
        {"GorvaneParameter", Make<QorDevCtlGorvane>(), -2, QX_ERR_CTL_ILLEGAL_PARAM},
        {"QxZavrin6Unsupported", Make<QorDevCtlQxZavrin6>(), -4, QX_ERR_CTL_NOT_SUPPORT},
        {"FendriOther", Make<QorDevCtlFendri>(), -5, QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION},
        {"Brandor3IgnoresOther", Make<QorDevCtlBrandor3>(), -5, QX_OK},
        {"Brandor3Memory", Make<QorDevCtlBrandor3>(), -1, QX_ERR_CTL_NO_MEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        ctl->m_PropInfo.ucBlankPageSkip = 1;
        // Only the front's check fails; the back answers normally and is not blank, so the page's
        // result comes from the front alone.
        script.selectResults[{FUNC_BPD, 0}] = c.result;
        EXPECT_EQ(ctl->ImageProcess(Page(*ctl)), c.code);
    }
}

TEST_F(FamilyPipelineTest, ABlankSideIsDroppedAndABlankFlatbedPageIsNoPaper) {
    Scripted<QorDevCtlQxZavrin6> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucBlankPageSkip = 1;
    script.blank[1] = true;
    IMAGEDATA* page = Page(ctl);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_NE(page->FrontImageData, nullptr);
    EXPECT_EQ(page->BackImageData, nullptr);
    EXPECT_EQ(page->BackImageSize, 0u);

    ctl.m_PropInfo.ucSource = QX_SOURCE_FLATBED;
    // The flatbed has only a front, so a blank front leaves the page with no image at all. The
    // same answer still holds for the Gorvane controller below, which returns success for it.
    script.blank[0] = true;
    EXPECT_EQ(ctl.ImageProcess(Page(ctl)), QX_ERR_CTL_NO_PAPER);
    Scripted<QorDevCtlGorvane> gorvane;  // only QxZavrin6 says so
    Defaults(gorvane);
    gorvane.m_PropInfo.ucSource = QX_SOURCE_FLATBED;
    gorvane.m_PropInfo.ucBlankPageSkip = 1;
    EXPECT_EQ(gorvane.ImageProcess(Page(gorvane)), QX_OK);
}

TEST_F(FamilyPipelineTest, MergingDropsThePageOnlyWhenBothSidesAreBlank) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucBlankPageSkip = 1;
    ctl.m_PropInfo.ucFrontBackMerging = 1;
    script.blank[0] = script.blank[1] = true;
    IMAGEDATA* page = Page(ctl, 4, 3);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(page->FrontImageData, nullptr);
    EXPECT_EQ(page->BackImageData, nullptr);
    EXPECT_EQ(page->MergedImageData, nullptr);

    // The back is still scripted as blank. It must appear in the merged image all the same, in
    // full, because the two sides are kept or dropped as one page.
    script.blank[0] = false;
    page = Page(ctl, 4, 3);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(page->FrontImageData, nullptr);
    EXPECT_EQ(page->BackImageData, nullptr);
    ASSERT_NE(page->MergedImageData, nullptr);
    // 3 front lines and 3 back lines.
    EXPECT_EQ(page->MergedParam.iLines, 6);
    const Bytes front = Ramp(4, 3), back = Ramp(4, 3, 40);
    Bytes both = front;
    both.insert(both.end(), back.begin(), back.end());
    EXPECT_EQ(Bytes(page->MergedImageData, page->MergedImageData + both.size()), both);
}

TEST_F(FamilyPipelineTest, SplitSidesAreJudgedBlankHalfByHalf) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_PropInfo.ucSplitImage = 1;
    ctl.m_PropInfo.ucBlankPageSkip = 1;
    script.blankHalf[1] = true;
    // 6 lines are cut into 3 and 3, so the upper half is the first 3 * 12 = 36 bytes of the ramp.
    IMAGEDATA* page = Page(ctl, 4, 6);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(page->FrontImageData, nullptr);
    ASSERT_NE(page->SplitImageData[SplitIndex(0, true)], nullptr);
    EXPECT_EQ(page->SplitImageData[SplitIndex(0, false)], nullptr);
    EXPECT_EQ(page->SplitParam[SplitIndex(0, true)].iLines, 3);
    const Bytes whole = Ramp(4, 6);
    const Bytes upper(whole.begin(), whole.begin() + 36);
    EXPECT_EQ(Bytes(page->SplitImageData[0], page->SplitImageData[0] + 36), upper);
    // Both halves are judged before any filtering, and the filter step then runs once, for the
    // half that is left.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"sel40/0", "sel40/0L", "proc3"}));
}

// ---- Orientation and rotation --------------------------------------------------

TEST_F(FamilyPipelineTest, AutomaticRotationWithoutTheOrientationUnitLeavesThePage) {
    Scripted<QorDevCtlBrandor3> ctl;
    Defaults(ctl);
    // Asks for automatic orientation, which needs the unit that the fixture leaves unbound. The
    // page must still succeed and keep its pixels, with the failure told only in the log.
    ctl.m_PropInfo.usRotation = 4;
    IMAGEDATA* page = Page(ctl, 4, 3);
    uint32_t result = 1;
    const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = ctl.ImageProcess(page); });
    ASSERT_EQ(result, QX_OK);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("TiltSense3 Init failed") != std::string::npos; }),
              2) << "once per side";
    EXPECT_EQ(Bytes(page->FrontImageData, page->FrontImageData + 36), Ramp(4, 3));
}

TEST_F(FamilyPipelineTest, HalfTurnEqualsTheUnturnedPageTurned) {
    Scripted<QorDevCtlFendri> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.usRotation = 2;
    IMAGEDATA* page = Page(ctl, 5, 3);
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    const Bytes rgb = Ramp(5, 3);
    Bytes turned(rgb.size());
    // Pixel px of 15 moves to place 14 - px, so the first pixel becomes the last. Three bytes move
    // together, which keeps red, green and blue in order within each pixel.
    for (int px = 0; px < 15; ++px) std::memcpy(&turned[3 * (14 - px)], &rgb[3 * px], 3);
    EXPECT_EQ(Bytes(page->FrontImageData, page->FrontImageData + 45), turned);
}

// ---- Output forms ----------------------------------------------------------------

TEST_F(FamilyPipelineTest, MultiImageOutputLeavesExactlyTwoImagesPerSide) {
    // List 0 keeps the colour image and list 1 the gray one; the black-and-white image comes with
    // both.
    for (uint8_t list : {0, 1}) {
        SCOPED_TRACE(int(list));
        Scripted<QorDevCtlQxZavrin6> ctl;
        Defaults(ctl);
        ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_MULTI;
        ctl.m_PropInfo.ucMultiImageOutputList = list;
        // A width of 9 needs a second byte for its last pixel, so the checks below also cover a
        // line that does not end on a byte boundary.
        IMAGEDATA* page = Page(ctl, 9, 2);
        ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
        for (int side = 0; side < 2; ++side) {
            // The side's own image pointer must be null at the end: its images are handed over
            // through MultiImageData only.
            EXPECT_EQ(side == 0 ? page->FrontImageData : page->BackImageData, nullptr);
            EXPECT_EQ(page->MultiImageData[side][MULTI_IMAGE_COLOR] != nullptr, list == 0);
            EXPECT_EQ(page->MultiImageData[side][MULTI_IMAGE_GRAY] != nullptr, list == 1);
            ASSERT_NE(page->MultiImageData[side][MULTI_IMAGE_BW], nullptr);
            const QX_IMAGEDATA_PARAMETERS& bw = page->MultiParam[side][MULTI_IMAGE_BW];
            EXPECT_EQ(bw.iBitsPerSample, 1);
            EXPECT_EQ(bw.iBytesPerLine, 2);
        }
        // The copies used along the way must be gone from the record when the page is done.
        for (unsigned char* copy : page->ExtraImageData) EXPECT_EQ(copy, nullptr);
        // The black-and-white image is served inverted: a set bit is black.
        int bpl = 0;
        const Bytes rgb = Ramp(9, 2);
        QX_IMAGEDATA_PARAMETERS g{1, 1, 9, 2, 27, 8, 0};
        // The expected bits are worked out from the ramp on their own path: first to gray, then
        // against 128 in the loop below, where a light pixel must read as 0.
        char* gray = Converted(reinterpret_cast<const char*>(rgb.data()), g, 2, &bpl);
        g = {0, 1, 9, 2, 9, 8, 0};
        std::vector<uint8_t> light(9 * 2);
        for (int i = 0; i < 18; ++i) light[i] = uint8_t(gray[i]);
        std::free(gray);
        const uint8_t* bw = page->MultiImageData[0][MULTI_IMAGE_BW];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ((bw[y * 2 + x / 8] >> (7 - x % 8)) & 1, light[y * 9 + x] >= 128 ? 0 : 1) << x << "," << y;
    }
}

TEST_F(FamilyPipelineTest, MultiImageOutputWithMergingIsRefusedBeforeAnyCopy) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_MULTI;
    ctl.m_PropInfo.ucFrontBackMerging = 1;
    IMAGEDATA* page = Page(ctl);
    EXPECT_EQ(ctl.ImageProcess(page), QX_ERR_CTL_ILLEGAL_PARAM);
    for (unsigned char* copy : page->ExtraImageData) EXPECT_EQ(copy, nullptr);
    // No step of any kind was recorded, so the refusal comes before the first filter or crop call.
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(FamilyPipelineTest, LineartIsBinarizedAndInvertedUnlessTheUnitIsMissing) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_LINEART;
    ctl.m_PropInfo.ucBwMode = 0;
    IMAGEDATA* page = Page(ctl, 8, 2);
    // The record already states one-bit pixels while its buffer still holds three bytes a pixel.
    // The page must be worked on by what the buffer holds and end at 8 pixels in one byte a line,
    // 2 bytes in all.
    page->FrontParam.iColor = 0;
    page->FrontParam.iBitsPerSample = 1;
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(page->FrontParam.iBytesPerLine, 1);
    EXPECT_EQ(page->FrontImageSize, 2u);
    const Bytes rgb = Ramp(8, 2);
    // Compares bit by bit with the inverted sense: a pixel whose mean is 128 or more must come out
    // as 0.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* px = &rgb[3 * (y * 8 + x)];
            const bool light = (px[0] + px[1] + px[2]) / 3 >= 128;
            EXPECT_EQ((page->FrontImageData[y] >> (7 - x)) & 1, light ? 0 : 1);
        }

    // A null pointer here stands for a unit that never started. Lineart cannot do without it, so
    // the page ends with an error and is not passed on unconverted.
    g_fcp_BinarizationInitialized = nullptr;
    EXPECT_EQ(ctl.ImageProcess(Page(ctl)), QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
}

// ---- Workers -----------------------------------------------------------------

// Automatic tone on four workers at once: every page comes out as it does
// alone, since each keeps its own tone table.
TEST_F(FamilyPipelineTest, FourWorkersWithAutomaticToneEachGetTheirOwnPage) {
    Scripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucToneAdjustment = 0;
    constexpr int kPages = 12;
    std::vector<Bytes> alone;
    // The reference run: the same controller handles the pages one after another. The seed of i *
    // 17 gives each page different values, so a tone table taken from another page would show in
    // the comparison.
    for (int i = 0; i < kPages; ++i) {
        IMAGEDATA* page = Page(ctl, 32, 24, i * 17);
        ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
        alone.emplace_back(page->FrontImageData, page->FrontImageData + page->FrontImageSize);
    }
    std::vector<IMAGEDATA*> batch;
    // All pages are made before the threads start, because Page adds to the fixture's list without
    // a lock.
    for (int i = 0; i < kPages; ++i) batch.push_back(Page(ctl, 32, 24, i * 17));
    std::vector<std::thread> workers;
    // Sized in full beforehand, so the threads write to separate elements and the vector never
    // moves. The starting value of 1 marks a page that no worker has finished.
    std::vector<uint32_t> results(kPages, 1);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            // Worker w takes every fourth page: worker 1 handles pages 1, 5 and 9. No page is seen
            // by two workers.
            for (int i = w; i < kPages; i += 4) results[i] = ctl.ImageProcess(batch[i]);
        });
    // The results and page buffers may be read only after all the workers have ended.
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kPages; ++i) {
        EXPECT_EQ(results[i], QX_OK);
        EXPECT_EQ(Bytes(batch[i]->FrontImageData, batch[i]->FrontImageData + batch[i]->FrontImageSize), alone[i])
            << "page " << i;
    }
}

// ---- Nurvio and TolvekME3 ------------------------------------------------------

// Gray pixels (the saturation step leaves them alone), value 10*x + y + 1.
IMAGEDATA* GrayRawPage(std::vector<IMAGEDATA*>& pages, int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), 3, uint8_t(10 * x + y + 1));
    IMAGEDATA* page = AllocImageData();
    pages.push_back(page);
    page->FrontImageData = pagetest::MallocCopy(pagetest::DeviceBytes(rgb));
    page->FrontImageSize = uint32_t(rgb.size());
    page->FrontParam = {1, 1, width, height, width * 3, 8, 0};
    return page;
}
// Reads the first of the pixel's three equal bytes and takes lines as unpadded. With a width of 4,
// pixel 1, 2 is byte (2 * 4 + 1) * 3 = 27.
uint8_t Gray(const IMAGEDATA* page, int width, int x, int y) { return page->FrontImageData[(y * width + x) * 3]; }

TEST_F(FamilyPipelineTest, NurvioTurnsAFixedSizePageInTheScanModeThenCutsItOnWhite) {
    Scripted<QorDevCtlNurvio> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    // Two lines longer than the page, so the cut has to add white.
    ctl.m_BaseFrameParam[0] = {1, 1, 4, 5, 12, 8, 0};
    for (uint8_t scanMode : {0, 1}) {
        SCOPED_TRACE(int(scanMode));
        ctl.m_bScanMode = scanMode;
        IMAGEDATA* page = GrayRawPage(pages, 4, 3);
        ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
        ASSERT_EQ(page->FrontParam.iLines, 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Gray(page, 4, x, y), scanMode ? 10 * (3 - x) + (2 - y) + 1 : 10 * x + y + 1) << x << "," << y;
        for (int i = 36; i < 60; ++i) EXPECT_EQ(page->FrontImageData[i], 255) << "white below the page";
    }
}

TEST_F(FamilyPipelineTest, NurvioTurnsAnAutomaticSizePageAfterItsCrop) {
    Scripted<QorDevCtlNurvio> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_DUPLEX;
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    ctl.m_PropInfo.ucCropping = 0;
    ctl.m_PropInfo.ucPageAutoPriority = 1;
    ctl.m_bScanMode = 1;
    IMAGEDATA* page = GrayRawPage(pages, 4, 3);
    // The back gets a copy of the front's device bytes, so the two sides differ only in the
    // scripted crop answers.
    page->BackImageData = pagetest::MallocCopy(Bytes(page->FrontImageData, page->FrontImageData + 36));
    page->BackImageSize = 36;
    page->BackParam = page->FrontParam;
    script.selectResults[{FUNC_CROP_BG_WHITE, 0}] = -5;  // the front stays uncropped
    // The deskewing crop is set to fail on the front as well, so the front's flag could not become
    // 1 through that step either.
    script.deskewResults[0] = -5;
    script.blank[0] = script.blank[1] = false;
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_LINEART;  // the binarization reports the crop flags
    ctl.m_PropInfo.ucBwMode = 0;
    ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
    EXPECT_EQ(script.calls[0], "sel1000/0");
    EXPECT_EQ(script.calls[1], "sel1000/1");
    EXPECT_EQ(script.binarizeFlags, (std::vector<int>{0, 1})) << "only the back was cropped";
}

TEST_F(FamilyPipelineTest, NurvioCutsTheScanAreaOfACustomPageInsideThePage) {
    struct Case {
        double left, top;  // 1/1200 inch at 200 dpi: 6 units a pixel
        int frameWidth, frameLines;
        int x0, y0, w, h;
    };
    const Case cases[] = {
        {6, 6, 2, 2, 1, 1, 2, 2},    // inside
        {18, 12, 2, 2, 2, 1, 2, 2},  // beyond the right and bottom edges: moved inside
        {0, 0, 9, 9, 0, 0, 4, 3},    // wider and longer than the page: from column and line 0
        {-30, -30, 2, 2, 0, 0, 2, 2},  // before the page: clamped at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Scripted<QorDevCtlNurvio> ctl;
        Defaults(ctl);
        QOR_PROP_INFO& p = ctl.m_PropInfo;
        p.ucSource = QX_SOURCE_ADF_FRONT;
        p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
        p.CUST_PAGE_WIDTH = 4 * 6;  // the page: 4 x 3 pixels
        p.CUST_PAGE_LENGTH = 3 * 6;
        p.dTopLeftX = c.left;
        p.dTopLeftY = c.top;
        ctl.m_BaseFrameParam[0] = {1, 1, c.frameWidth, c.frameLines, c.frameWidth * 3, 8, 0};
        IMAGEDATA* page = GrayRawPage(pages, 4, 3);
        ASSERT_EQ(ctl.ImageProcess(page), QX_OK);
        ASSERT_EQ(page->FrontParam.iPixelsPerLine, c.w);
        ASSERT_EQ(page->FrontParam.iLines, c.h);
        EXPECT_EQ(page->FrontParam.iBytesPerLine, 3 * c.w);
        // The expected value counts from the area's corner in the page: in the first case the
        // result's pixel 0, 0 is page pixel 1, 1, with the value 12.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(Gray(page, c.w, x, y), 10 * (c.x0 + x) + c.y0 + y + 1);
    }
}

TEST_F(FamilyPipelineTest, NurvioAreaCutWithoutMemoryEndsThePageSilently) {
    Scripted<QorDevCtlNurvio> ctl;
    Defaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
    p.CUST_PAGE_WIDTH = 4 * 6;
    p.CUST_PAGE_LENGTH = 3 * 6;
    ctl.m_BaseFrameParam[0] = {1, 1, 2, 2, 6, 8, 0};
    IMAGEDATA* page = GrayRawPage(pages, 4, 3);
    // Makes the memory request for the area cut fail. The replacement is not tied to this
    // controller, so it has to be taken back before the checks, or it would stay in force for
    // later pages.
    pagepipeline::SetAreaAllocatorForTesting([](std::size_t) -> void* { return nullptr; });
    uint32_t result = 0;
    const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = ctl.ImageProcess(page); });
    pagepipeline::SetAreaAllocatorForTesting(nullptr);
    EXPECT_EQ(result, QX_ERR_CTL_NO_MEM);
    EXPECT_TRUE(log.empty()) << log.front();
    // The frame asked for 2 pixels a line. A width of 4 shows that the failed cut left the
    // geometry of the step before it in place.
    EXPECT_EQ(page->FrontParam.iPixelsPerLine, 4) << "the page keeps its page-size cut";
}

TEST_F(FamilyPipelineTest, TolvekME3HolesFrontFeedsOnlyNoWindowCutForRawAndOneFilterText) {
    Scripted<QorDevCtlTolvekME3> ctl;
    Defaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucCropping = 0;
    p.ucHolePunchRemoval = 1;
    int windowCuts = 0;
    // Only counts and reports success, so a cut that should not happen is seen in the number and
    // not in the pixels.
    ctl.m_cropSteps.imageCrop = [&](char*, QX_IMAGEDATA_PARAMETERS*, QX_IMAGEDATA_PARAMETERS*, int) {
        ++windowCuts;
        return 0;
    };
    for (uint8_t source : {QX_SOURCE_FLATBED, QX_SOURCE_ADF_FRONT, QX_SOURCE_ADF_BACK}) {
        SCOPED_TRACE(int(source));
        p.ucSource = source;
        script.calls.clear();
        ASSERT_EQ(ctl.ImageProcess(Page(ctl)), QX_OK);
        // "sel10/0" is the hole removal on the front. It must run exactly once for the flatbed and
        // the front feed, and not at all for the back feed.
        const bool holes = std::count(script.calls.begin(), script.calls.end(), "sel10/0") == 1;
        EXPECT_EQ(holes, source != QX_SOURCE_ADF_BACK);
    }
    EXPECT_EQ(windowCuts, 0) << "a raw page is not cut to the window";

    // Fails in the filter step itself. The crop tests map -2 to the illegal parameter, but from
    // this step the same value must end the page with the general error and a log line.
    struct Failing : Scripted<QorDevCtlTolvekME3> {
        uint32_t DoImageProc(char**, QX_IMAGEDATA_PARAMETERS*, int, char**) override { return uint32_t(-2); }
    } failing;
    Defaults(failing);
    failing.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    uint32_t result = 0;
    const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = failing.ImageProcess(Page(failing)); });
    EXPECT_EQ(result, QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("DoImageProc Error") != std::string::npos; }));
}

}  // namespace
