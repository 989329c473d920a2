// The deskew-and-crop, merge and unit steps against stand-in units bound
// into the loader's pointers, and the image library's real MergeImage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Merge/merge_image.h"
#include "devices/device_table.h"
#include "loader/library_loader.h"
#include "page_steps_fixture.h"
#include "page/qx_page_steps.h"
#include "wire/qx_result_codes.h"

namespace {

// The buffers come from malloc because the page buffers in these tests are released with
// std::free, by FakeBinAuto among others.
char* Filled(size_t size, uint8_t value) {
    char* p = static_cast<char*>(std::malloc(size));
    std::memset(p, value, size);
    return p;
}

// Builds a record with packed rows for 24, 8 or 1 bits per pixel. Colour is stored as 8 bits per
// sample with iColor set, so Geometry(10, 8, 24) gives 30 bytes per line, and Geometry(16, 4, 1)
// gives 2.
QX_IMAGEDATA_PARAMETERS Geometry(int32_t pixels, int32_t lines, int32_t bits) {
    QX_IMAGEDATA_PARAMETERS g{};
    g.iPixelsPerLine = pixels;
    g.iLines = lines;
    g.iBytesPerLine = bits == 24 ? pixels * 3 : bits == 8 ? pixels : (pixels + 7) / 8;
    g.iBitsPerSample = bits == 1 ? 1 : 8;
    g.iColor = bits == 24 ? 1 : 0;
    return g;
}

// What the stand-ins saw and will answer.
struct Script {
    int result = 0;
    // This is independent of result, so a test can ask for success without an output. FakeDeskew
    // and FakeBinAuto also hand out a buffer along with a failure code, while FakeSmoothing and
    // FakeSplit do so only on success.
    bool giveOutput = true;
    int calls = 0;
    // This is a shallow copy of the input record. Its data pointer may dangle once the call is
    // over, so tests should read only the scalar fields.
    I3ipImageInfo in{};
    bool outPassed = false;
    _I3IP_CROP_INFO request{};
    // Starting at -1 separates "not called" from mode 0, which is a real mode.
    int mode = -1;
    int level = 0;
    int params[4] = {};
    bool rotate = false;
    bool white = false;
    // SetUp binds the loader's initialized pointer to this byte, so a test can make the unit look
    // uninitialized by writing 0.
    uint8_t initialized = 1;
};
Script g_script;

I3ipImageInfo NewImage(uint32_t width, uint32_t height, uint8_t bits, uint8_t value) {
    I3ipImageInfo info{};
    info.size = 40;
    info.outputFlag = 1;
    info.bitsPerPixel = bits;
    info.width = width;
    info.height = height;
    // Bits are rounded up to whole bytes: 7 pixels at 24 bits give 175 / 8 = 21, and 16 pixels at
    // 1 bit give 2.
    info.bytesPerLine = (bits * width + 7) / 8;
    info.dataSize = info.bytesPerLine * height;
    // At least one byte is allocated, so even an image with no lines has a non-null data pointer
    // that can be freed.
    info.data = reinterpret_cast<uint8_t*>(Filled(info.dataSize ? info.dataSize : 1, value));
    return info;
}

// The request is copied before returning so that tests can inspect what the step asked for. A null
// out is legal and means that no cropped image is wanted.
int FakeDeskew(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out, int* toneEdge) {
    ++g_script.calls;
    g_script.in = *in;
    g_script.request = *request;
    g_script.outPassed = out != nullptr;
    *toneEdge = 5;
    // The output size is fixed at 7 by 5 whatever came in, so a test can tell an adopted output
    // from the original page. It is handed out even when result reports a failure.
    if (out && g_script.giveOutput) *out = NewImage(7, 5, 24, 0x42);
    return g_script.result;
}

// The output repeats the input's size and depth with every byte 0x77, so one byte is enough to see
// whether the step took it.
int FakeSmoothing(I3ipImageInfo* in, int mode, int level, I3ipImageInfo* out) {
    ++g_script.calls;
    g_script.in = *in;
    g_script.mode = mode;
    g_script.level = level;
    if (g_script.result == 0 && g_script.giveOutput) *out = NewImage(in->width, in->height, in->bitsPerPixel, 0x77);
    return g_script.result;
}

// The input is not freed here, so on success it falls to the step to empty the page's slot. The
// two fill values show which half landed in which slot.
int FakeSplit(I3ipImageInfo* in, I3ipImageInfo* upper, I3ipImageInfo* lower) {
    ++g_script.calls;
    g_script.in = *in;
    if (g_script.result != 0) return g_script.result;
    const uint32_t top = in->height / 2;
    *upper = NewImage(in->width, top, in->bitsPerPixel, 0x11);
    *lower = NewImage(in->width, in->height - top, in->bitsPerPixel, 0x22);
    return 0;
}

int FakeBinAuto(I3ipImageInfo* in, I3ipImageInfo* out, int params[4]) {
    ++g_script.calls;
    g_script.in = *in;
    std::memcpy(g_script.params, params, sizeof(g_script.params));
    // This happens before the result is decided, so the caller's pointer is dead on failure as
    // well. A step that kept it would leave the page with a freed buffer.
    std::free(in->data);  // the unit always releases its input
    if (g_script.giveOutput) *out = NewImage(in->width, in->height, 1, 0xFF);
    return g_script.result;
}

int FakeHueSense(I3ipImageInfo* in, int* io) {
    ++g_script.calls;
    g_script.in = *in;
    // The in-out value must arrive as zero; anything else is refused with 1 before the scripted
    // result is used.
    if (*io != 0) return 1;
    *io = 3;
    return g_script.result;
}

template <typename Fn>
void* Bind(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

class UnitSteps : public PageStepsFixture {
protected:
    // Every unit used by these steps is bound up front, so a test for a missing library has to
    // clear the pointer itself.
    void SetUp() override {
        g_script = Script{};
        props.SCAN_RES_X = 300;
        props.SCAN_RES_Y = 300;
        props.ucSource = 1;
        props.ucScanMode = 3;
        g_fcp_DeskewAndCropping = Bind(&FakeDeskew);
        g_KEZT_BACKSOFTENFunction = Bind(&FakeSmoothing);
        g_KEZT_SPLITIMAGEFunction = Bind(&FakeSplit);
        g_KEZT_I3IPBINARIZATIONFunction = Bind(&FakeBinAuto);
        g_fcp_BinarizationInitialized = &g_script.initialized;
        g_KEZT_I3IPHUESENSEFunction = Bind(&FakeHueSense);
        g_KEZT_MergeImageFunction = Bind(&::MergeImage);
    }
    void TearDown() override {
        g_fcp_DeskewAndCropping = nullptr;
        g_KEZT_BACKSOFTENFunction = nullptr;
        g_KEZT_SPLITIMAGEFunction = nullptr;
        g_KEZT_I3IPBINARIZATIONFunction = nullptr;
        g_fcp_BinarizationInitialized = nullptr;
        g_KEZT_I3IPHUESENSEFunction = nullptr;
        g_KEZT_MergeImageFunction = nullptr;
        g_tpDevCtlInfo = nullptr;
    }
    // The slot is overwritten without freeing what it held, so a test that calls this repeatedly
    // must first have the old page consumed by a step or free it. SetBack follows the same rule.
    void SetFront(const QX_IMAGEDATA_PARAMETERS& g, uint8_t value) {
        page->FrontParam = g;
        page->FrontImageData = reinterpret_cast<unsigned char*>(Filled(size_t(g.iBytesPerLine) * g.iLines, value));
    }
    void SetBack(const QX_IMAGEDATA_PARAMETERS& g, uint8_t value) {
        page->BackParam = g;
        page->BackImageData = reinterpret_cast<unsigned char*>(Filled(size_t(g.iBytesPerLine) * g.iLines, value));
    }
};

TEST_F(UnitSteps, CropPageNewReplacesAnAdfSideWithTheEngineOutput) {
    SetBack(Geometry(10, 8, 24), 0x10);
    ASSERT_EQ(steps.CropPageNew(Pair(), 1, page), 0);
    EXPECT_EQ(g_script.request.uAnalysisFlags, 1u);
    EXPECT_EQ(g_script.request.uCropMode, 3u);
    EXPECT_EQ(g_script.request.nFillMode, 0);
    EXPECT_TRUE(g_script.outPassed);
    EXPECT_EQ(g_script.in.size, 40u);
    EXPECT_EQ(g_script.in.bitsPerPixel, 24);
    // 10 pixels * 3 bytes * 8 lines = 240, the whole page without padding.
    EXPECT_EQ(g_script.in.dataSize, 240u);
    EXPECT_EQ(page->BackParam.iPixelsPerLine, 7);
    EXPECT_EQ(page->BackParam.iLines, 5);
    EXPECT_EQ(page->BackParam.iBytesPerLine, 21);
    EXPECT_EQ(page->BackImageData[0], 0x42);
}

// With ucSource 0 the step passes no output image and sends a different request, so the engine can
// only analyse. Both the buffer and its geometry must come through unchanged.
TEST_F(UnitSteps, CropPageNewOnTheFlatbedKeepsThePage) {
    props.ucSource = 0;
    props.ucEdgeRepair = 1;
    SetFront(Geometry(10, 8, 8), 0x10);
    unsigned char* before = page->FrontImageData;
    ASSERT_EQ(steps.CropPageNew(Pair(), 0, page), 0);
    EXPECT_FALSE(g_script.outPassed);
    EXPECT_EQ(g_script.request.uAnalysisFlags, 2u);
    EXPECT_EQ(g_script.request.uCropMode, 64u);
    EXPECT_EQ(g_script.request.nFillMode, 2);
    EXPECT_EQ(g_script.request.nTornEdgeFill, 3);
    EXPECT_EQ(page->FrontImageData, before);
    EXPECT_EQ(page->FrontParam.iPixelsPerLine, 10);
}

// Engine codes 34, 52 and 54 become -1, -2 and -5. A buffer that arrives together with a failure
// must not be adopted, so the page keeps its pointer and its width of 10.
TEST_F(UnitSteps, CropPageNewMapsEngineFailuresAndReleasesTheirOutput) {
    struct Case {
        int engine;
        int expected;
    } cases[] = {{34, -1}, {52, -2}, {54, -5}};
    for (const Case& c : cases) {
        g_script.result = c.engine;  // the stand-in still hands out a buffer
        SetFront(Geometry(10, 8, 24), 0x10);
        unsigned char* before = page->FrontImageData;
        EXPECT_EQ(steps.CropPageNew(Pair(), 0, page), c.expected);
        EXPECT_EQ(page->FrontImageData, before);
        EXPECT_EQ(page->FrontParam.iPixelsPerLine, 10);
        // The page survived the failure, so it is freed here before the next case overwrites the
        // slot.
        std::free(page->FrontImageData);
        page->FrontImageData = nullptr;
    }
}

TEST_F(UnitSteps, CropPageNewSkipsWithoutTheLibrary) {
    SetFront(Geometry(10, 8, 24), 0x10);
    // Hardware processing skips the step even though the engine is bound. A missing engine is
    // skipped too, and both skips report success without a call.
    props.HW_PROCESSING = 1;
    EXPECT_EQ(steps.CropPageNew(Pair(), 0, page), 0);
    props.HW_PROCESSING = 0;
    g_fcp_DeskewAndCropping = nullptr;
    EXPECT_EQ(steps.CropPageNew(Pair(), 0, page), 0);
    EXPECT_EQ(g_script.calls, 0);
    // With the engine back, the bad arguments are reached: a side without an image, a side index
    // beyond 1 and a null page all give -2.
    g_fcp_DeskewAndCropping = Bind(&FakeDeskew);
    EXPECT_EQ(steps.CropPageNew(Pair(), 1, page), -2);
    EXPECT_EQ(steps.CropPageNew(Pair(), 2, page), -2);
    EXPECT_EQ(steps.CropPageNew(Pair(), 0, nullptr), -2);
}

// The setting is passed on one lower, so 1 becomes unit mode 0 and 2 becomes mode 1. The cleanness
// goes through as the level with its sign kept.
TEST_F(UnitSteps, ColorCleanupTakesTheUnitOutputOrKeepsTheImage) {
    props.ucColorCleanup = 1;
    props.sColorCleanupCleanness = -3;
    SetFront(Geometry(4, 2, 24), 0x10);
    ASSERT_EQ(steps.ColorCleanup(Pair(), 0, false, page), 0);
    EXPECT_EQ(g_script.mode, 0);
    EXPECT_EQ(g_script.level, -3);
    EXPECT_EQ(page->FrontImageData[0], 0x77);

    // Here the unit succeeds but returns no image. The step must treat that as "nothing to change"
    // and leave the page in place.
    g_script.giveOutput = false;
    props.ucColorCleanup = 2;
    unsigned char* before = page->FrontImageData;
    ASSERT_EQ(steps.ColorCleanup(Pair(), 0, false, page), 0);
    EXPECT_EQ(g_script.mode, 1);
    EXPECT_EQ(page->FrontImageData, before);
}

TEST_F(UnitSteps, DoColorCleanupMapsUnitResults) {
    struct Case {
        int unit;
        uint32_t expected;
    } cases[] = {{0, QX_OK}, {34, QX_ERR_CTL_NO_MEM}, {36, QX_ERR_CTL_ILLEGAL_PARAM}, {9, QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION}};
    // One page serves all cases: the successful first case replaces it with a new buffer, and the
    // failing ones leave it alone. Code 9 stands for a result without a mapping of its own.
    SetFront(Geometry(4, 2, 24), 0x10);
    for (const Case& c : cases) {
        g_script.result = c.unit;
        EXPECT_EQ(steps.DoColorCleanup(Pair(), 0, page), c.expected) << c.unit;
    }
    EXPECT_EQ(steps.DoColorCleanup(Pair(), 0, nullptr), QX_ERR_CTL_ILLEGAL_PARAM);
}

TEST_F(UnitSteps, DoColorCleanupSkipsBlackAndWhiteImagesInAutoColour) {
    props.ucScanMode = 4;
    props.ucFrontBackMerging = 1;
    SetFront(Geometry(4, 2, 24), 0x10);
    SetBack(Geometry(4, 2, 24), 0x10);
    page->FrontParam.iDetectedKind = 4;
    page->BackParam.iDetectedKind = 4;
    EXPECT_EQ(steps.DoColorCleanup(Pair(), 1, page), QX_OK);
    EXPECT_EQ(g_script.calls, 0);
    // One side that is not black and white is enough to clean both when they are to be merged,
    // although the front is still marked 4.
    page->BackParam.iDetectedKind = 2;
    EXPECT_EQ(steps.DoColorCleanup(Pair(), 1, page), QX_OK);
    EXPECT_EQ(g_script.calls, 2);  // both sides, whatever the side asked

    // Split: each present half, skipping one judged black and white.
    props.ucFrontBackMerging = 0;
    props.ucSplitImage = 1;
    // The counter still holds 2 from the merging part, so it is cleared before the split part
    // counts its own calls.
    g_script.calls = 0;
    page->SplitParam[1] = Geometry(4, 1, 24);
    page->SplitParam[3] = Geometry(4, 1, 24);
    // Slots 1 and 3 are the back's halves. Marking only the lower one as 4 means that one call is
    // expected and that its bytes stay at 1.
    page->SplitParam[3].iDetectedKind = 4;
    page->SplitImageData[1] = reinterpret_cast<unsigned char*>(Filled(12, 1));
    page->SplitImageData[3] = reinterpret_cast<unsigned char*>(Filled(12, 1));
    EXPECT_EQ(steps.DoColorCleanup(Pair(), 1, page), QX_OK);
    EXPECT_EQ(g_script.calls, 1);
    EXPECT_EQ(page->SplitImageData[1][0], 0x77);
    EXPECT_EQ(page->SplitImageData[3][0], 1);
}

// Seven lines split into 3 and 4. The width is untouched because the cut runs across the page.
TEST_F(UnitSteps, SplitGivesTheHalvesTheirLineCounts) {
    SetBack(Geometry(6, 7, 8), 0x10);
    page->SplitParam[1] = page->BackParam;
    page->SplitParam[3] = page->BackParam;
    ASSERT_EQ(steps.SplitImage(Pair(), 1, page), 0);
    EXPECT_EQ(page->BackImageData, nullptr);
    ASSERT_NE(page->SplitImageData[1], nullptr);
    ASSERT_NE(page->SplitImageData[3], nullptr);
    EXPECT_EQ(page->SplitImageData[1][0], 0x11);
    EXPECT_EQ(page->SplitImageData[3][0], 0x22);
    EXPECT_EQ(page->SplitParam[1].iLines, 3);
    EXPECT_EQ(page->SplitParam[3].iLines, 4);
    EXPECT_EQ(page->SplitParam[1].iPixelsPerLine, 6);

    g_script.result = 34;
    SetFront(Geometry(6, 7, 8), 0x10);
    EXPECT_EQ(steps.SplitImage(Pair(), 0, page), -1);
    EXPECT_NE(page->FrontImageData, nullptr);
    // The second failure reuses the front page, which is possible only because the first one left
    // it in its slot. Code 34 maps to -1 and code 3 to -5.
    g_script.result = 3;
    EXPECT_EQ(steps.SplitImage(Pair(), 0, page), -5);
}

// The unit has freed its input by the time it fails, so the slot must become null instead of
// pointing at released memory. The geometry record, however, must stay byte for byte as it was.
TEST_F(UnitSteps, BinarizationFailureLeavesTheSideEmptyAndReleasesTheOutput) {
    SetFront(Geometry(16, 4, 8), 0x80);
    const QX_IMAGEDATA_PARAMETERS before = page->FrontParam;
    g_script.result = 47;
    unsigned char** slots[2] = {&page->FrontImageData, &page->BackImageData};
    QX_IMAGEDATA_PARAMETERS records[2] = {page->FrontParam, page->BackParam};
    EXPECT_EQ(steps.iQVRProcess(slots, 0, records, 0), -5);
    EXPECT_EQ(page->FrontImageData, nullptr);
    EXPECT_EQ(0, std::memcmp(&records[0], &before, sizeof(before)));

    SetFront(Geometry(16, 4, 8), 0x80);
    g_script.result = 34;
    EXPECT_EQ(steps.iQVRProcess(slots, 0, records, 0), -1);
    EXPECT_EQ(page->FrontImageData, nullptr);
}

// The four parameters are checked in the order the unit receives them: sensitivity, background
// threshold, then two values that are 1 here. The back is asked for, so the flag that applies is
// flags[1].
TEST_F(UnitSteps, BinarizationPassesItsParametersAndTakesTheOutput) {
    props.cIqvrSensitivity = -2;
    props.cIqvrBackgroundThreshold = 7;
    props.ucBackground = 1;
    SetBack(Geometry(16, 4, 8), 0x80);
    int flags[2] = {0, 1};
    ASSERT_EQ(steps.DoiQVR(page, 1, flags), 0);
    EXPECT_EQ(g_script.params[0], -2);
    EXPECT_EQ(g_script.params[1], 7);
    EXPECT_EQ(g_script.params[2], 1);
    EXPECT_EQ(g_script.params[3], 1);
    EXPECT_EQ(g_script.in.bitsPerPixel, 8);
    EXPECT_EQ(page->BackParam.iBytesPerLine, 2);
    ASSERT_NE(page->BackImageData, nullptr);
    EXPECT_EQ(page->BackImageData[0], 0xFF);
}

TEST_F(UnitSteps, BinarizationIsNotEnteredBeforeTheUnitInitialized) {
    g_script.initialized = 0;
    SetFront(Geometry(16, 4, 8), 0x80);
    unsigned char* before = page->FrontImageData;
    int flags[2] = {0, 0};
    EXPECT_EQ(steps.DoiQVR(page, 0, flags), -5);
    EXPECT_EQ(g_script.calls, 0);
    // The unit was not entered and so did not free its input, which is why the page stays valid
    // here, unlike after a failure inside the unit.
    EXPECT_EQ(page->FrontImageData, before);
}

// Asking for side 0 binarizes both sides, since they are going to be merged. Their records must
// then say 1 bit and no colour, because the merge that follows reads depth and row size from them.
TEST_F(UnitSteps, AutoColourPageJudgedBlackAndWhiteIsBinarizedAndMergedAsOneBit) {
    props.ucScanMode = 4;
    props.ucFrontBackMerging = 1;
    props.ucBackSideLocation = 1;  // bottom
    SetFront(Geometry(16, 4, 8), 0x80);
    SetBack(Geometry(16, 3, 8), 0x80);
    page->FrontParam.iDetectedKind = 4;
    page->BackParam.iDetectedKind = 4;
    int flags[2] = {0, 0};
    ASSERT_EQ(steps.DoiQVR(page, 0, flags), 0);
    EXPECT_EQ(g_script.calls, 2);
    EXPECT_EQ(page->FrontParam.iBitsPerSample, 1);
    EXPECT_EQ(page->BackParam.iColor, 0);
    EXPECT_EQ(page->BackParam.iBytesPerLine, 2);
    ASSERT_EQ(steps.MergeImage(Pair(), page), 0);
    EXPECT_EQ(page->MergedParam.iBitsPerSample, 1);
    EXPECT_EQ(page->MergedParam.iColor, 0);
    EXPECT_EQ(page->MergedParam.iLastFrame, 1);
    // The back lies below the front, so 4 + 3 lines give 7, and 16 pixels at one bit take 2 bytes.
    EXPECT_EQ(page->MergedParam.iLines, 7);
    EXPECT_EQ(page->MergedParam.iBytesPerLine, 2);
}

// The arrays are indexed by side, half and output, and output 2 is the black-and-white one. Only
// that output is filled for each half, so two calls are expected, and a row of 8 pixels shrinks
// from 8 bytes to 1.
TEST_F(UnitSteps, MultiImageBinarizesTheBlackAndWhiteOutputOfEachHalf) {
    props.ucScanMode = 5;
    props.ucSplitImage = 1;
    for (int half = 0; half < 2; ++half) {
        page->MultiHalfParam[0][half][2] = Geometry(8, 2, 8);
        page->MultiHalfImageData[0][half][2] = reinterpret_cast<unsigned char*>(Filled(16, 0x80));
    }
    int flags[2] = {1, 0};
    ASSERT_EQ(steps.DoiQVR(page, 0, flags), 0);
    EXPECT_EQ(g_script.calls, 2);
    EXPECT_EQ(g_script.params[0], 0);
    EXPECT_EQ(g_script.params[2], 1);
    EXPECT_EQ(page->MultiHalfParam[0][1][2].iBytesPerLine, 1);
    EXPECT_EQ(page->MultiHalfImageData[0][0][2][0], 0xFF);
}

TEST_F(UnitSteps, HueSenseReportsTheUnitJudgement) {
    SetFront(Geometry(4, 2, 24), 0x10);
    int kind = 0;
    EXPECT_EQ(steps.DoHueSense(reinterpret_cast<char*>(page->FrontImageData), &page->FrontParam, &kind), QX_OK);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(g_script.in.bitsPerPixel, 24);
    g_script.result = 34;
    EXPECT_EQ(steps.DoHueSense(reinterpret_cast<char*>(page->FrontImageData), &page->FrontParam, &kind),
              QX_ERR_CTL_NO_MEM);
    g_script.result = 52;
    EXPECT_EQ(steps.DoHueSense(reinterpret_cast<char*>(page->FrontImageData), &page->FrontParam, &kind),
              QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
    EXPECT_EQ(steps.DoHueSense(nullptr, &page->FrontParam, &kind), QX_ERR_CTL_ILLEGAL_PARAM);
}

// Locations 0 and 1 stack the sides, giving max(6, 4) = 6 by 4 + 3 = 7. Locations 2 and 3 place
// them next to each other, giving 6 + 4 = 10 by max(4, 3) = 4. In each pair the even value puts
// the back first.
TEST_F(UnitSteps, MergeLaysOutFrontAndBackByTheBackSideLocation) {
    struct Case {
        uint8_t location;
        int32_t width, height;
        bool backFirst;  // the back's pixels come first in the output
    } cases[] = {{0, 6, 7, true}, {1, 6, 7, false}, {2, 10, 4, true}, {3, 10, 4, false}};
    for (const Case& c : cases) {
        props.ucBackSideLocation = c.location;
        SetFront(Geometry(6, 4, 8), 0x10);
        SetBack(Geometry(4, 3, 8), 0x20);
        ASSERT_EQ(steps.MergeImage(Pair(), page), 0);
        EXPECT_EQ(page->FrontImageData, nullptr);
        EXPECT_EQ(page->BackImageData, nullptr);
        EXPECT_EQ(page->MergedParam.iPixelsPerLine, c.width);
        EXPECT_EQ(page->MergedParam.iLines, c.height);
        EXPECT_EQ(page->MergedParam.iBytesPerLine, c.width);
        EXPECT_EQ(page->MergedImageData[0], c.backFirst ? 0x20 : 0x10);
        // The back is narrower or shorter: its margin is white by default.
        const int32_t last = c.width * c.height - 1;
        // When the back comes second, the final byte lies in the margin beside or below it and is
        // 0xFF. Otherwise it belongs to the front and is 0x10.
        EXPECT_EQ(page->MergedImageData[last], c.location == 1 || c.location == 3 ? 0xFF : 0x10);
    }
}

TEST_F(UnitSteps, MergeOfTwoBlankSidesIsBlankAndFillsWithTheBackground) {
    // The row is static because the global device pointer refers to it until TearDown clears that
    // pointer.
    static DEVICE_OPTION_CONTROL row{};
    row.tBackground.iSupport = 1;
    g_tpDevCtlInfo = &row;
    props.ucBackground = 1;  // black
    props.ucBackSideLocation = 3;
    props.ucBackSideRotation = 1;
    SetFront(Geometry(5, 6, 24), 0x00);
    SetBack(Geometry(5, 4, 24), 0x00);
    ASSERT_EQ(steps.MergeImage(Pair(), page), 0);
    // Two sides of 5 pixels at 3 bytes make 30 bytes per line. The back is 2 lines shorter, so the
    // loop also covers its margin, which must be black here instead of the default white.
    ASSERT_EQ(page->MergedParam.iBytesPerLine, 30);
    for (int i = 0; i < 30 * 6; ++i) ASSERT_EQ(page->MergedImageData[i], 0) << i;
}

TEST_F(UnitSteps, MergeFailuresKeepBothSides) {
    SetFront(Geometry(5, 6, 8), 0x10);
    SetBack(Geometry(5, 4, 24), 0x20);  // depths differ: the library refuses
    EXPECT_EQ(steps.MergeImage(Pair(), page), -5);
    EXPECT_NE(page->FrontImageData, nullptr);
    EXPECT_NE(page->BackImageData, nullptr);
    EXPECT_EQ(page->MergedImageData, nullptr);
    // Removing the back tests the missing-side check, which answers -2, whereas the library's
    // refusal above gives -5.
    std::free(page->BackImageData);
    page->BackImageData = nullptr;
    EXPECT_EQ(steps.MergeImage(Pair(), page), -2);
}

// A library whose half turn moved the back side into a new block.
int MergeMovingTheBack(I3ipImageInfo*, I3ipImageInfo* second, int, bool, bool, I3ipImageInfo* out) {
    *out = I3ipImageInfo{};
    // Only the record's pointer is changed, so the caller learns of the new block solely by
    // reading second->data after the call, even though the call fails.
    second->data = reinterpret_cast<uint8_t*>(Filled(second->dataSize, 0x5A));
    return 34;
}

// Even on failure the step must store the back's possibly changed pointer in the page again. The
// byte 0x5A shows that the page refers to the new block and not to the one filled with 0x20.
TEST_F(UnitSteps, MergeKeepsABackSideTheLibraryMoved) {
    g_KEZT_MergeImageFunction = Bind(&MergeMovingTheBack);
    SetFront(Geometry(8, 2, 1), 0x10);
    SetBack(Geometry(8, 2, 1), 0x20);
    EXPECT_EQ(steps.MergeImage(Pair(), page), -1);
    ASSERT_NE(page->BackImageData, nullptr);
    EXPECT_EQ(page->BackImageData[0], 0x5A);
}

}  // namespace
