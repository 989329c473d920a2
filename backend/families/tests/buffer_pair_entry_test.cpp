// The families' buffer-pair page entry (slot 31) with recording stand-ins for
// the image library's selection, the filter step and deskew-and-crop: which
// steps run in which order, each failure's code and text, the sides and
// geometry handed back, Qxzavrin5's rotation and the two conversions.
#include "buffer_pair_entry.h"
#include "device_page_bytes.h"
#include "family_pipeline.h"
#include "family_test_support.h"
#include "imagecodec/jpeg_codec.h"
#include "jpeg_library.h"
#include "loader/library_loader.h"
#include "nurvio_saturation.h"
#include "qor_devctl_brandor3.h"
#include "qor_devctl_brandor4.h"
#include "qor_devctl_fendri.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"
#include "qor_devctl_pellax.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "qor_devctl_tolvekme3_quorvel.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the stand-ins answer, and what they saw.
struct EntryScript {
    // A pair that is not listed answers 0, which is success. The tests use -1 for lack of memory,
    // -2 for a bad parameter, -4 for an unsupported function and -5 for a result without a meaning
    // of its own.
    std::map<std::pair<int, int>, int> selectResults;  // (function, side) -> result
    int deskewResults[2] = {0, 0};
    int filterResult = 0;
    bool blank[2] = {false, false};
    // Starts true and is just cleared, so one badly described side anywhere in the run leaves it
    // false until the script is replaced.
    bool recordSeen = true;  // every step got a record describing the side
    std::vector<std::string> calls;
};
EntryScript* g_entryScript = nullptr;

using famtest::Hex;

// Records the request as "sel", the function in hex, a slash and the side, so a blank judgement of
// the back reads "sel40/1". A scripted result is returned before the blank flag is looked at and
// therefore wins over it.
int Selected(int func, char*** images, int side) {
    g_entryScript->calls.push_back("sel" + Hex(func) + "/" + std::to_string(side));
    auto it = g_entryScript->selectResults.find({func, side});
    if (it != g_entryScript->selectResults.end()) return it->second;
    if (func == FUNC_BPD && g_entryScript->blank[side]) {
        // A blank side is reported through the pointer and not through the result: the image is
        // freed and nulled while the function still returns 0. Without the null the owner would
        // free the same buffer again.
        std::free(*images[side]);
        *images[side] = nullptr;
    }
    return 0;
}

template <typename Family>
class EntryScripted : public Family {
public:
    EntryScripted() : Family(nullptr) {
        // Points the frame pointer at the controller's own array; Fill writes through it, so it
        // must be set before a page pair is filled.
        this->m_pFrameParam = this->m_FrameParam;
        // The lambda keeps this, so the object has to stay where it was built. The tests hold it
        // in a unique_ptr or as a local and do not copy it.
        this->m_cropSteps.cropPageNew = [this](char*** images, int side, IMAGEDATA* record) {
            g_entryScript->calls.push_back("new" + std::to_string(side));
            Check(images, side, record);
            return g_entryScript->deskewResults[side];
        };
    }
    int DoSelectFunc(int func, char*** images, int side, bool, IMAGEDATA* record, int*) override {
        Check(images, side, record);
        return Selected(func, images, side);
    }
    // Gray: the mean of a pixel's bytes, in a new buffer.
    uint32_t DoImageProc(char** image, QX_IMAGEDATA_PARAMETERS* g, int kind, char**) override {
        // The call is recorded before the failure check, so a filter that fails still shows up in
        // the list of calls.
        g_entryScript->calls.push_back("proc" + std::to_string(kind));
        if (g_entryScript->filterResult) return uint32_t(g_entryScript->filterResult);
        // Converts just for kind 2 and a line with room for three bytes a pixel. An 8-pixel line
        // of 24 bytes is converted; one of 8 bytes is already gray and is left as it is. Other
        // kinds succeed without touching the buffer.
        if (kind != 2 || g->iBytesPerLine < 3 * g->iPixelsPerLine) return 0;
        auto* gray = static_cast<char*>(std::malloc(size_t(g->iPixelsPerLine) * g->iLines + 1));
        for (int y = 0; y < g->iLines; ++y)
            for (int x = 0; x < g->iPixelsPerLine; ++x) {
                // The source row starts at a multiple of iBytesPerLine, which may include padding,
                // while the gray rows are packed at one byte a pixel. The stride must therefore
                // keep its old value until the loops are done.
                const auto* px = reinterpret_cast<const uint8_t*>(*image) + size_t(y) * g->iBytesPerLine + 3 * x;
                // The division drops the remainder: bytes 10, 21 and 30 add up to 61 and give 20.
                gray[size_t(y) * g->iPixelsPerLine + x] = char((px[0] + px[1] + px[2]) / 3);
            }
        // The old buffer is freed after its last read, and the caller's pointer then takes the new
        // one, so there is one owner throughout.
        std::free(*image);
        *image = gray;
        // The geometry has to follow the buffer: a line of 8 pixels goes from 24 bytes to 8, the
        // value the order test expects back in the controller's frame.
        g->iBytesPerLine = g->iPixelsPerLine;
        g->iColor = 0;
        return 0;
    }

private:
    // Looks at the front or back parameters by side and clears the flag for a missing image, a
    // width of 0 or less or a stride of 0 or less. It does not fail on the spot; the order test
    // reads the flag after the run.
    void Check(char*** images, int side, IMAGEDATA* record) {
        const QX_IMAGEDATA_PARAMETERS& g = side == 0 ? record->FrontParam : record->BackParam;
        if (!record || !*images[side] || g.iPixelsPerLine <= 0 || g.iBytesPerLine <= 0)
            g_entryScript->recordSeen = false;
    }
};

// Ostrel's selection takes three arguments and the controller's frames.
class ScriptedOstrel : public EntryScripted<QorDevCtlOstrel> {
public:
    // Has no page record to look at, so the side's description is read from the global frame
    // information instead, and there just the width.
    int DoSelectFunc(int func, char*** images, int side) override {
        if (g_ImgDataInfo[side].iPixelsPerLine <= 0) g_entryScript->recordSeen = false;
        return Selected(func, images, side);
    }
};

// Returns a factory, not a controller, so that each row of a table gets a fresh object with no
// state from the row before. The object is deleted through its base pointer, which the virtual
// destructor allows.
template <typename F>
std::function<std::unique_ptr<QorDevCtlQxzavrin>()> MakeEntry() {
    return [] { return std::unique_ptr<QorDevCtlQxzavrin>(new EntryScripted<F>()); };
}
std::unique_ptr<QorDevCtlQxzavrin> MakeOstrel() { return std::make_unique<ScriptedOstrel>(); }

// Gives pixels that can be told apart by position, so a shift, a turn or a swapped channel shows.
// Pixel x=1, y=2 with seed 0 is (18, 239, 14). Larger values wrap at 256 through the cast.
Bytes Ramp(int width, int height, int seed) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 16 + y + seed), uint8_t(255 - x * 16), uint8_t(7 * y + seed)});
    return rgb;
}

// One raw page pair as the caller hands it over: buffers, sizes and the
// geometry in the controller's frames.
struct PagePair {
    char* front = nullptr;
    char* back = nullptr;
    unsigned int frontSize = 0, backSize = 0;
    PagePair() = default;
    // Copying is ruled out because the destructor frees both buffers; two copies would free them
    // twice.
    PagePair(const PagePair&) = delete;
    PagePair& operator=(const PagePair&) = delete;
    // Frees whatever the pointers hold after the run, which may be buffers the entry put in place
    // of the original ones. A side the entry dropped is null, and freeing null does nothing.
    ~PagePair() {
        std::free(front);
        std::free(back);
    }
    uint32_t Run(QorDevCtlQxzavrin& ctl) {
        return ctl.ImageProcess(&front, &frontSize, &back, &backSize);
    }
};

// Fills the front, and the back too if asked, with a page in the device's byte form. The default
// page of 8 by 6 pixels has lines of 24 bytes and 144 bytes of colour data.
void Fill(QorDevCtlQxzavrin& ctl, PagePair& pair, bool back, int width = 8, int height = 6) {
    const QX_IMAGEDATA_PARAMETERS g{1, 1, width, height, width * 3, 8, 0};
    for (int side = 0; side < (back ? 2 : 1); ++side) {
        // The seed is 0 for the front and 40 for the back, so the two sides hold different pixels.
        const Bytes raw = pagetest::DeviceBytes(Ramp(width, height, side * 40));
        (side ? pair.back : pair.front) = reinterpret_cast<char*>(pagetest::MallocCopy(raw));
        (side ? pair.backSize : pair.frontSize) = unsigned(raw.size());
        ctl.m_pFrameParam[side] = g;
        // The base frame starts equal to the actual one, so no window cut is called for. A test
        // that wants a cut has to change the base frame after Fill, because Fill overwrites it.
        ctl.m_BaseFrameParam[side] = g;
    }
}

// Colour duplex from the feeder on the white backing, automatic size with
// Accuracy, blank pages judged, gray output.
void Defaults(QorDevCtlQxzavrin& ctl) {
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    // Clears the whole property block first, so fields not named below are 0 and no case inherits
    // a setting from another.
    p = {};
    p.ucSource = QX_SOURCE_ADF_DUPLEX;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    p.iPaperSize = QX_PAPER_SIZE_AUTO;
    p.ucCropping = 0;
    // 1 is Accuracy and 0 is Speed. With Speed several families crop again only if the retry flags
    // ask for it, which the page-step table goes through.
    p.ucPageAutoPriority = 1;
    p.ucBackground = 0;
    p.ucBlankPageSkip = 1;
    // Mode 2 gives the "proc2" calls in the expected lists; lineart, mode 0, gives "proc0".
    p.ucScanMode = 2;
    p.ucHighlight = 255;
    p.usGamma = 1000;
    p.ucToneAdjustment = 5;
    // 1 leaves the tab request out. With automatic size on white Qxzavrin5 asks for 0x1000 under
    // this setting, but for 0x1012 with the tab field at 0 and punch holes on, where 0x02 is the
    // tab bit.
    p.ucImageIndexTab = 1;
    ctl.m_AutoColorDetectInfo = {};
}

class BufferPairEntry : public ::testing::Test {
protected:
    void SetUp() override { g_entryScript = &script; }
    void TearDown() override {
        g_entryScript = nullptr;
        g_KEZTCTLFucntion = nullptr;
        g_fcp_HX5CMUKI_RECOG = nullptr;
    }
    EntryScript script;
};

struct OrderCase {
    const char* family;
    std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
    std::vector<std::string> calls;
};

// Pins the sequence for a duplex page: the page step runs for both sides first, and after that
// each side is judged for blankness and filtered before the next one starts. TolvekME3 is the
// exception in the page step, cropping the front alone.
TEST_F(BufferPairEntry, EachFamilyRunsItsStepsInItsOrder) {
    const std::vector<std::string> whiteThenSides = {"sel1000/0", "sel1000/1", "sel40/0", "proc2", "sel40/1", "proc2"};
    const std::vector<std::string> deskewThenSides = {"new0", "new1", "sel40/0", "proc2", "sel40/1", "proc2"};
    const OrderCase cases[] = {
        {"Gorvane", MakeEntry<QorDevCtlGorvane>(), whiteThenSides},
        {"Ostrel", MakeOstrel, whiteThenSides},
        {"Qxzavrin5", MakeEntry<QorDevCtlQxzavrin5>(), whiteThenSides},
        {"QxZavrin6", MakeEntry<QorDevCtlQxZavrin6>(), whiteThenSides},
        {"Pellax", MakeEntry<QorDevCtlPellax>(), whiteThenSides},
        {"Fendri", MakeEntry<QorDevCtlFendri>(), deskewThenSides},
        {"Nurvio", MakeEntry<QorDevCtlNurvio>(), whiteThenSides},
        {"TolvekME3", MakeEntry<QorDevCtlTolvekME3>(), {"sel1000/0", "sel40/0", "proc2", "sel40/1", "proc2"}},
        {"TolvekME3Quorvel", MakeEntry<QorDevCtlTolvekME3Quorvel>(), deskewThenSides},
        {"Brandor3", MakeEntry<QorDevCtlBrandor3>(), whiteThenSides},
        {"Brandor4", MakeEntry<QorDevCtlBrandor4>(), whiteThenSides},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.family);
        // Replaces the contents in place, so g_entryScript still points at the same object while
        // the calls and flags of the previous family are gone.
        script = EntryScript{};
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        PagePair pair;
        Fill(*ctl, pair, true);
        ASSERT_EQ(pair.Run(*ctl), QX_OK);
        EXPECT_EQ(script.calls, c.calls);
        EXPECT_TRUE(script.recordSeen) << "every step saw the side described";
        for (int s = 0; s < 2; ++s) {
            EXPECT_NE(s ? pair.back : pair.front, nullptr);
            EXPECT_EQ(ctl->m_pFrameParam[s].iBytesPerLine, 8) << "the gray side's geometry is handed back";
        }
    }
}

// One row of the page-step table: the settings that steer the choice and the crop calls expected
// from them. Sources count 0 flatbed, 1 feeder front, 2 feeder back and 3 duplex.
struct EntryCropCase {
    const char* name;
    std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
    uint8_t priority, background, source;
    bool retry, edgeRepair;
    // Front and back in that order: which side still has to be cropped in software. It counts
    // together with the retry flag; GorvaneSpeedNoRetry has both sides set to 1 but retry false,
    // and expects no crop.
    uint32_t stillToCrop[2];
    std::vector<std::string> calls;
};

// Shows how the page step is chosen. A white background mostly leads to the white crop 0x1000, a
// black one to deskew-and-crop from the feeder or to 0x2000 from the flatbed, and Speed limits the
// step to the sides still to crop. GorvaneSpeedRetryBackOnly has {0, 1} and therefore expects just
// "new1".
TEST_F(BufferPairEntry, ThePageStepByFamilyPriorityBackgroundAndSource) {
    const EntryCropCase cases[] = {
        {"GorvaneBlack", MakeEntry<QorDevCtlGorvane>(), 1, 1, 3, false, false, {0, 0}, {"new0", "new1"}},
        {"GorvaneSpeedRetryBackOnly", MakeEntry<QorDevCtlGorvane>(), 0, 0, 3, true, false, {0, 1}, {"new1"}},
        {"GorvaneSpeedNoRetry", MakeEntry<QorDevCtlGorvane>(), 0, 0, 3, false, false, {1, 1}, {}},
        {"GorvaneBackSource", MakeEntry<QorDevCtlGorvane>(), 1, 0, 2, false, false, {0, 0}, {"sel1000/1"}},
        {"OstrelRetryWhiteAsksTheWhiteCrop", MakeOstrel, 0, 0, 1, true, false, {1, 1}, {"sel1000/0"}},
        {"QxZavrin6BlackFlatbedEdgeRepair", MakeEntry<QorDevCtlQxZavrin6>(), 1, 1, 0, false, true, {0, 0},
         {"sel2000/0", "new0"}},
        {"QxZavrin6RetryBlackFlatbed", MakeEntry<QorDevCtlQxZavrin6>(), 0, 1, 0, true, false, {1, 1}, {"sel2000/0"}},
        {"QxZavrin6RetryBlackFeeder", MakeEntry<QorDevCtlQxZavrin6>(), 0, 1, 3, true, false, {1, 0}, {"new0"}},
        {"FendriSpeedNoRetry", MakeEntry<QorDevCtlFendri>(), 0, 0, 3, false, false, {1, 1}, {}},
        {"NurvioSpeedBlack", MakeEntry<QorDevCtlNurvio>(), 0, 1, 3, false, false, {0, 0}, {"sel1000/0", "sel1000/1"}},
        {"TolvekME3BlackFlatbed", MakeEntry<QorDevCtlTolvekME3>(), 1, 1, 0, false, true, {0, 0}, {"sel2000/0"}},
        {"TolvekME3BlackFeeder", MakeEntry<QorDevCtlTolvekME3>(), 1, 1, 1, false, false, {0, 0}, {"new0"}},
        {"TolvekME3RetryWhite", MakeEntry<QorDevCtlTolvekME3>(), 0, 0, 1, true, false, {1, 1}, {"sel1000/0"}},
        {"QuorvelFlatbed", MakeEntry<QorDevCtlTolvekME3Quorvel>(), 1, 0, 0, false, false, {0, 0}, {"sel1/0"}},
        {"Qxzavrin5BlackFeeder", MakeEntry<QorDevCtlQxzavrin5>(), 1, 1, 3, false, false, {0, 0}, {"new0", "new1"}},
        {"Qxzavrin5BlackFlatbed", MakeEntry<QorDevCtlQxzavrin5>(), 1, 1, 0, false, false, {0, 0}, {"sel2000/0"}},
        {"Qxzavrin5SpeedRetry", MakeEntry<QorDevCtlQxzavrin5>(), 0, 0, 3, true, false, {1, 1}, {"sel1/0", "sel1/1"}},
    };
    g_KEZTCTLFucntion = reinterpret_cast<void*>(&Selected);  // bound: Qxzavrin5 retries
    for (const EntryCropCase& c : cases) {
        SCOPED_TRACE(c.name);
        script = EntryScript{};
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        QOR_PROP_INFO& p = ctl->m_PropInfo;
        p.ucPageAutoPriority = c.priority;
        p.ucBackground = c.background;
        p.ucSource = c.source;
        p.ucEdgeRepair = c.edgeRepair;
        // With the blank judgement off, what remains besides the crops are the filter calls, which
        // are left out of the list below.
        p.ucBlankPageSkip = 0;
        ctl->m_AutoColorDetectInfo.bSoftCrpRetry = c.retry;
        ctl->m_AutoColorDetectInfo.bFrontSoftCrpRetry = c.stillToCrop[0];
        ctl->m_AutoColorDetectInfo.bBackSoftCrpRetry = c.stillToCrop[1];
        PagePair pair;
        Fill(*ctl, pair, c.source == QX_SOURCE_ADF_DUPLEX || c.source == QX_SOURCE_ADF_BACK);
        // A back-only source has no front image. The pointer is nulled after the free, so the
        // entry sees a missing side and PagePair does not free it again.
        if (c.source == QX_SOURCE_ADF_BACK) {
            std::free(pair.front);
            pair.front = nullptr;
        }
        ASSERT_EQ(pair.Run(*ctl), QX_OK);
        std::vector<std::string> crops;
        for (const std::string& call : script.calls)
            if (call.rfind("proc", 0) != 0) crops.push_back(call);
        EXPECT_EQ(crops, c.calls);
    }
}

// The requests are sums of bits: 0x1012 is the white crop 0x1000, punch holes 0x10 and tabs 0x02.
// With a fixed paper size there is no crop to join, so the holes go alone, as 0x10 for one side or
// 0x08 once for a duplex page. With neither tabs nor holes wanted no request is made.
TEST_F(BufferPairEntry, Qxzavrin5AsksTabsAndPunchHolesWithTheCropOrPunchHolesAlone) {
    struct Case {
        int32_t paperSize;
        uint8_t tab, punch, source;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {QX_PAPER_SIZE_AUTO, 0, 1, 1, {"sel1012/0"}},  // white crop + tabs + holes
        {4, 1, 1, 3, {"sel8/0"}},                      // duplex holes, once for the front
        {4, 1, 1, 1, {"sel10/0"}},
        {4, 1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.size());
        script = EntryScript{};
        EntryScripted<QorDevCtlQxzavrin5> ctl;
        Defaults(ctl);
        ctl.m_PropInfo.iPaperSize = c.paperSize;
        ctl.m_PropInfo.ucImageIndexTab = c.tab;
        ctl.m_PropInfo.ucHolePunchMode = c.punch;
        ctl.m_PropInfo.ucSource = c.source;
        ctl.m_PropInfo.ucBlankPageSkip = 0;
        PagePair pair;
        Fill(ctl, pair, c.source == QX_SOURCE_ADF_DUPLEX);
        ASSERT_EQ(pair.Run(ctl), QX_OK);
        std::vector<std::string> crops;
        for (const std::string& call : script.calls)
            if (call.rfind("proc", 0) != 0) crops.push_back(call);
        EXPECT_EQ(crops, c.calls);
    }
    // Speed without the image library's control entry: no page step at all.
    script = EntryScript{};
    // The control entry is null here, since this test does not bind it and TearDown clears it. The
    // retry flag is set on purpose, so the unbound entry is what holds the page step back.
    EntryScripted<QorDevCtlQxzavrin5> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucPageAutoPriority = 0;
    ctl.m_PropInfo.ucHolePunchMode = 1;
    ctl.m_AutoColorDetectInfo.bSoftCrpRetry = 1;
    PagePair pair;
    Fill(ctl, pair, true);
    ASSERT_EQ(pair.Run(ctl), QX_OK);
    // Counts selection requests other than the blank judgement: "sel40" calls are let through by
    // the "sel4" prefix and may still occur.
    EXPECT_EQ(std::count_if(script.calls.begin(), script.calls.end(),
                            [](const std::string& c) { return c.rfind("sel4", 0) != 0 && c.rfind("sel", 0) == 0; }),
              0);
}

struct EntryFailureCase {
    const char* name;
    std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
    // Runs after Defaults and before the page is filled, so it can change both the settings and
    // the script's answers without being overwritten.
    std::function<void(QorDevCtlQxzavrin&, EntryScript&)> arrange;
    uint32_t code;
    const char* text;  // nullptr: no error line
};

// Shows how results become codes. -1 ends in QX_ERR_CTL_NO_MEM and -2 in QX_ERR_CTL_ILLEGAL_PARAM,
// but a -2 from the filter becomes QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION. A -5 is passed over by the
// crop and by the lenient blank judgement, while the strict judgement turns it into an error.
TEST_F(BufferPairEntry, EachFailureEndsTheEntryWithItsCodeAndText) {
    const EntryFailureCase cases[] = {
        {"crop parameter", MakeEntry<QorDevCtlGorvane>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x1000, 0}] = -2; },
         QX_ERR_CTL_ILLEGAL_PARAM, "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error"},
        {"crop memory, back", MakeEntry<QorDevCtlNurvio>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x1000, 1}] = -1; },
         QX_ERR_CTL_NO_MEM, "DoSelectFunc FUNC_PHR/FUNC_DUPPHR/FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_Brandro2/FUNC_TAB Error"},
        {"crop other goes on", MakeEntry<QorDevCtlGorvane>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x1000, 0}] = -5; },
         QX_OK, nullptr},
        {"deskew parameter", MakeEntry<QorDevCtlFendri>(), [](auto&, EntryScript& s) { s.deskewResults[1] = -2; },
         QX_ERR_CTL_ILLEGAL_PARAM, "CropPageNew Parameter Error"},
        {"lenient blank other", MakeEntry<QorDevCtlGorvane>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x40, 0}] = -5; },
         QX_OK, nullptr},
        {"lenient blank memory", MakeEntry<QorDevCtlTolvekME3>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x40, 1}] = -1; },
         QX_ERR_CTL_NO_MEM, "DoSelectFunc FUNC_BPD Error"},
        {"strict blank unsupported", MakeEntry<QorDevCtlFendri>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x40, 0}] = -4; }, QX_ERR_CTL_NOT_SUPPORT,
         "DoSelectFunc Unsupported Function"},
        {"strict blank other", MakeEntry<QorDevCtlQxZavrin6>(),
         [](auto&, EntryScript& s) { s.selectResults[{0x40, 0}] = -5; },
         QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoSelectFunc Unknow Error"},
        {"filter", MakeOstrel, [](auto&, EntryScript& s) { s.filterResult = -2; },
         QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoImageProc Error"},
        {"colour decision", MakeEntry<QorDevCtlBrandor3>(),
         [](QorDevCtlQxzavrin& c, EntryScript& s) {
             // The setting 2 brings in the colour decision, request 0x20, which the next line
             // makes fail.
             c.m_PropInfo.ucHwColorDetect = 2;
             s.selectResults[{0x20, 0}] = -2;
         },
         QX_ERR_CTL_ILLEGAL_PARAM, "FUNC_DCM Error"},
        {"sRGB", MakeEntry<QorDevCtlQxzavrin5>(),
         [](QorDevCtlQxzavrin& c, EntryScript& s) {
             // The sRGB step, request 0x80, needs both the setting and colour output, mode 3; the
             // default gray mode would not do.
             c.m_PropInfo.ucSRGB = 1;
             c.m_PropInfo.ucScanMode = 3;
             s.selectResults[{0x80, 0}] = -1;
         },
         QX_ERR_CTL_NO_MEM, "DoSelectFunc FUNC_SRGB Error"},
        {"saturation memory", MakeEntry<QorDevCtlNurvio>(),
         [](QorDevCtlQxzavrin& c, EntryScript&) {
             c.m_PropInfo.SCAN_RES_X = 200;
             // Makes the allocation fail by returning null. The hook is global, so it is put back
             // straight after the run, before an ASSERT can leave the loop.
             nurviosat::SetRecordAllocatorForTesting([](std::size_t) -> void* { return nullptr; });
         },
         QX_ERR_CTL_NO_MEM, "AdjustSATForNurvio Out Of Memory"},
    };
    for (const EntryFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        script = EntryScript{};
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        c.arrange(*ctl, script);
        PagePair pair;
        Fill(*ctl, pair, true);
        uint32_t result = 0;
        const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = pair.Run(*ctl); });
        nurviosat::SetRecordAllocatorForTesting(nullptr);
        EXPECT_EQ(result, c.code);
        if (c.text) {
            // One error line is expected and no more. ASSERT is needed here because the next line
            // reads log[0].
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(c.text), std::string::npos) << log[0];
        } else {
            EXPECT_TRUE(log.empty());
        }
        // Holds for the failing rows and for those that go on: an error does not take the front
        // buffer away from the caller, who still has to free it.
        EXPECT_NE(pair.front, nullptr) << "the caller keeps its buffers";
    }
}

TEST_F(BufferPairEntry, AFrontOnlyPageLeavesTheBackNull) {
    EntryScripted<QorDevCtlGorvane> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_PropInfo.ucScanMode = 0;  // lineart: the page comes back inverted
    PagePair pair;
    Fill(ctl, pair, false);
    ctl.m_pFrameParam[1] = {};
    ASSERT_EQ(pair.Run(ctl), QX_OK);
    EXPECT_EQ(pair.back, nullptr);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"sel1000/0", "sel40/0", "proc0"}));
    // Raw fix (R, G, B from the device's form), identity tone, inversion.
    const Bytes rgb = Ramp(8, 6, 0);
    // The complement is computed as an int and cut back to one byte: the first ramp byte 0 comes
    // back as 255 and the second, 255, as 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(pair.front[i]), uint8_t(~rgb[i])) << i;
}

// The steps that read a page record (tone adjustment, rotation) succeed on
// the entry's own record and hand the geometry back.
TEST_F(BufferPairEntry, ToneAdjustmentAndHalfTurnWorkWithoutACallerRecord) {
    EntryScripted<QorDevCtlQxZavrin6> zavrin6;
    Defaults(zavrin6);
    PagePair toned;
    Fill(zavrin6, toned, true);
    EXPECT_EQ(toned.Run(zavrin6), QX_OK);

    EntryScripted<QorDevCtlNurvio> nurvio;
    Defaults(nurvio);
    nurvio.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    nurvio.m_PropInfo.ucScanMode = 3;
    nurvio.m_PropInfo.ucBlankPageSkip = 0;
    // A half turn keeps width and height, so the size checks below hold the geometry steady and
    // the pixel loop is what proves the turn.
    nurvio.m_bScanMode = 1;  // the scan mode: turned after the crop
    PagePair turned;
    Fill(nurvio, turned, false, 4, 3);
    nurvio.m_BaseFrameParam[0] = {1, 1, 4, 3, 12, 8, 0};
    // The untouched ramp is the reference. After the half turn pixel x of the first row must equal
    // pixel 11 - x of the 12, so x=0 is compared with the last pixel of the third row.
    const Bytes rgb = Ramp(4, 3, 0);
    ASSERT_EQ(turned.Run(nurvio), QX_OK);
    EXPECT_EQ(nurvio.m_pFrameParam[0].iPixelsPerLine, 4);
    EXPECT_EQ(nurvio.m_pFrameParam[0].iLines, 3);
    // The first row is the last one reversed (the saturation step, which
    // ran before the turn, never touches a first or last row).
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(uint8_t(turned.front[x * 3 + c]), rgb[(2 * 4 + 3 - x) * 3 + c]) << x << "," << c;
}

TEST_F(BufferPairEntry, NurvioCutsAFixedSizePageOnWhiteAndACustomPageToItsArea) {
    EntryScripted<QorDevCtlNurvio> ctl;
    Defaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.ucBlankPageSkip = 0;
    p.ucScanMode = 3;
    p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
    p.SCAN_RES_X = 200;  // 6 units a pixel
    // At 6 units a pixel the width of 24 units is 4 pixels and the length of 30 units is 5 lines,
    // against a scan of 4 by 3.
    p.CUST_PAGE_WIDTH = 4 * 6;
    p.CUST_PAGE_LENGTH = 5 * 6;  // two lines longer than the scan: white below
    // 18 units is pixel 3; an area 2 pixels wide starting there would end at 5 on a line of 4.
    p.dTopLeftX = 18;            // beyond the right edge: moved inside
    PagePair pair;
    Fill(ctl, pair, false, 4, 3);
    // Set after Fill, which would overwrite it: an area of 2 pixels by 5 lines with 6 bytes a
    // line.
    ctl.m_BaseFrameParam[0] = {1, 1, 2, 5, 6, 8, 0};
    ASSERT_EQ(pair.Run(ctl), QX_OK);
    EXPECT_EQ(ctl.m_pFrameParam[0].iPixelsPerLine, 2);
    EXPECT_EQ(ctl.m_pFrameParam[0].iLines, 5);
    for (int i = 3 * 6; i < 5 * 6; ++i) EXPECT_EQ(uint8_t(pair.front[i]), 255) << "white below the page";

    // A failed allocation for the cut area returns the memory code without an error line, unlike
    // the crop failures, which log their text. The hook is cleared again before the checks.
    pagepipeline::SetAreaAllocatorForTesting([](std::size_t) -> void* { return nullptr; });
    PagePair starved;
    Fill(ctl, starved, false, 4, 3);
    uint32_t result = 0;
    const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = starved.Run(ctl); });
    pagepipeline::SetAreaAllocatorForTesting(nullptr);
    EXPECT_EQ(result, QX_ERR_CTL_NO_MEM);
    EXPECT_TRUE(log.empty());
}

TEST_F(BufferPairEntry, BlankFlatbedSideEndsQxzavrin5AndQxZavrin6AFeederSideGoesOn) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QorDevCtlQxzavrin>()> make;
        uint8_t source;
        uint32_t code;
    };
    const Case cases[] = {
        {"Qxzavrin5 flatbed", MakeEntry<QorDevCtlQxzavrin5>(), QX_SOURCE_FLATBED, QX_ERR_CTL_NO_PAPER},
        {"QxZavrin6 flatbed", MakeEntry<QorDevCtlQxZavrin6>(), QX_SOURCE_FLATBED, QX_ERR_CTL_NO_PAPER},
        {"Gorvane flatbed", MakeEntry<QorDevCtlGorvane>(), QX_SOURCE_FLATBED, QX_OK},
        {"Qxzavrin5 feeder", MakeEntry<QorDevCtlQxzavrin5>(), QX_SOURCE_ADF_FRONT, QX_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = EntryScript{};
        script.blank[0] = true;
        std::unique_ptr<QorDevCtlQxzavrin> ctl = c.make();
        Defaults(*ctl);
        ctl->m_PropInfo.ucSource = c.source;
        ctl->m_PropInfo.iPaperSize = 4;
        PagePair pair;
        Fill(*ctl, pair, false);
        EXPECT_EQ(pair.Run(*ctl), c.code);
        EXPECT_EQ(pair.front, nullptr) << "the blank side was dropped";
        // A dropped side must not reach the filter, which would be handed a null image, even where
        // the entry goes on and succeeds.
        EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "proc2"), 0);
    }
}

// ---- Qxzavrin5's rotation ------------------------------------------------

int32_t g_recognized = 0;
int32_t g_direction = 0;
// Answers with the scripted direction and result, but first checks how it was called: a 24-bit
// image, one language with code 10 and mode 1. Anything else returns -1001, which the entry turns
// into a parameter error, so a wrong call fails the test and does not pass as "not found".
int32_t FakeRecognizer(_HX5IMG* image, int32_t* direction, int32_t* languages, int16_t count, uint16_t* mode) {
    if (!image || image->nBitsPerPixel != 24 || languages[0] != 10 || count != 1 || *mode != 1) return -1001;
    *direction = g_direction;
    return g_recognized;
}

// Settings 1 and 3 are quarter turns, which swap 8 by 6 into 6 by 8; setting 2 is a half turn and
// keeps the size. Setting 4 asks the recognizer, whose directions 2 and 4 are quarter turns and 3
// a half turn. On a recognizer error the size stays as it was.
TEST_F(BufferPairEntry, Qxzavrin5TurnsBySettingOrByTheRecognizer) {
    struct Case {
        uint16_t rotation;
        int32_t recognized, direction;
        uint32_t code;
        int width, height;  // afterwards
    };
    const Case cases[] = {
        {1, 0, 0, QX_OK, 6, 8},
        {2, 0, 0, QX_OK, 8, 6},
        {3, 0, 0, QX_OK, 6, 8},
        {0, 0, 0, QX_OK, 8, 6},
        {4, 0, 0, QX_OK, 8, 6},  // not found
        {4, 0, 1, QX_OK, 8, 6},  // upright
        {4, 0, 2, QX_OK, 6, 8},
        {4, 0, 3, QX_OK, 8, 6},
        {4, 0, 4, QX_OK, 6, 8},
        {4, -1001, 0, QX_ERR_CTL_ILLEGAL_PARAM, 8, 6},
        {4, -1003, 0, QX_ERR_CTL_ILLEGAL_PARAM, 8, 6},
        {4, -1002, 0, QX_ERR_CTL_NO_MEM, 8, 6},
        {4, -7, 0, QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, 8, 6},
    };
    g_fcp_HX5CMUKI_RECOG = reinterpret_cast<void*>(&FakeRecognizer);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + " " + std::to_string(c.recognized) + " " +
                     std::to_string(c.direction));
        script = EntryScript{};
        g_recognized = c.recognized;
        g_direction = c.direction;
        EntryScripted<QorDevCtlQxzavrin5> ctl;
        Defaults(ctl);
        ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
        ctl.m_PropInfo.iPaperSize = 4;
        // Colour output keeps three bytes a pixel up to the rotation, as FakeRecognizer insists on
        // 24 bits.
        ctl.m_PropInfo.ucScanMode = 3;
        ctl.m_PropInfo.usRotation = c.rotation;
        PagePair pair;
        Fill(ctl, pair, false);
        EXPECT_EQ(pair.Run(ctl), c.code);
        EXPECT_EQ(ctl.m_pFrameParam[0].iPixelsPerLine, c.width);
        EXPECT_EQ(ctl.m_pFrameParam[0].iLines, c.height);
        // Compared with "at least" because a turned line may carry padding: 6 pixels need 18
        // bytes, and a longer stride is accepted.
        EXPECT_GE(ctl.m_pFrameParam[0].iBytesPerLine, c.width * 3);
    }
    // Without the recognizer Auto turns nothing.
    g_fcp_HX5CMUKI_RECOG = nullptr;
    EntryScripted<QorDevCtlQxzavrin5> ctl;
    Defaults(ctl);
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_PropInfo.usRotation = 4;
    PagePair pair;
    Fill(ctl, pair, false);
    EXPECT_EQ(pair.Run(ctl), QX_OK);
    EXPECT_EQ(ctl.m_pFrameParam[0].iPixelsPerLine, 8);
}

// The recognizer reads every byte the record describes, as the real one does.
uint32_t g_seenBits = 0;
// Sums up stride times height bytes, so a record that claims more than the buffer holds makes it
// read past the end, where a memory checker can see it. The sum feeds the direction, which keeps
// the reads from being optimised away. A page of zeros gives direction 1, upright, so nothing is
// turned.
int32_t ReadingRecognizer(_HX5IMG* image, int32_t* direction, int32_t*, int16_t, uint16_t*) {
    g_seenBits = image->nBitsPerPixel;
    unsigned sum = 0;
    for (int64_t i = 0; i < int64_t(image->nBytesPerLine) * image->nHeight; ++i) sum += image->pData[i];
    *direction = sum == 0 ? 1 : 0;
    return 0;
}

// A side the scanner processed itself reaches the recognizer with its own
// depth: gray and black-and-white sides are not read as colour.
TEST_F(BufferPairEntry, Qxzavrin5DescribesAScannerProcessedSideByItsDepth) {
    // For 8 pixels a line takes 24 bytes in colour, 8 in gray and 1 in black and white. Describing
    // the last two as colour would make the recognizer read far beyond their buffers.
    struct Case {
        uint8_t mode;
        uint32_t bits;
        int bytesPerLine;
    } const cases[] = {{3, 24, 24}, {2, 8, 8}, {0, 1, 1}};
    g_fcp_HX5CMUKI_RECOG = reinterpret_cast<void*>(&ReadingRecognizer);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        script = EntryScript{};
        EntryScripted<QorDevCtlQxzavrin5> ctl;
        Defaults(ctl);
        QOR_PROP_INFO& p = ctl.m_PropInfo;
        p.HW_PROCESSING = 1;
        p.ucSource = QX_SOURCE_ADF_FRONT;
        p.iPaperSize = 4;
        p.ucBlankPageSkip = 0;
        p.ucScanMode = c.mode;
        p.usRotation = 4;
        PagePair pair;
        const QX_IMAGEDATA_PARAMETERS g{c.mode == 3 ? 1 : 0, 1, 8, 6, c.bytesPerLine, c.mode == 0 ? 1 : 8, 0};
        const size_t bytes = size_t(c.bytesPerLine) * 6;
        // Allocated at exactly the size described, 144, 48 or 6 bytes, without slack that could
        // hide a read past the end.
        pair.front = static_cast<char*>(std::calloc(bytes, 1));
        pair.frontSize = unsigned(bytes);
        ctl.m_pFrameParam[0] = ctl.m_BaseFrameParam[0] = g;
        // Reset for each case, so a recognizer that is not called leaves 0 and fails the
        // comparison instead of showing the previous depth.
        g_seenBits = 0;
        EXPECT_EQ(pair.Run(ctl), QX_OK);
        EXPECT_EQ(g_seenBits, c.bits);
    }
}

TEST_F(BufferPairEntry, Qxzavrin5ConvertsAColourSideToBlackAndWhiteWhenAsked) {
    EntryScripted<QorDevCtlQxzavrin5> ctl;
    Defaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.iPaperSize = 4;
    p.ucScanMode = 3;
    p.ucHwColorDetect = 1;
    p.ucThreshold = 128;
    p.ucDropoutColor = 2;  // red: byte 0
    // The result 3 marks the front as colour and the flag on the next line asks for its
    // conversion, so the side arrives in colour and leaves with one bit a pixel: 8 pixels in a
    // single byte.
    ctl.m_AutoColorDetectInfo.ucFResult = 3;
    ctl.m_AutoColorDetectInfo.ucFConvertBW = 1;
    PagePair pair;
    Fill(ctl, pair, false);
    ASSERT_EQ(pair.Run(ctl), QX_OK);
    const QX_IMAGEDATA_PARAMETERS& g = ctl.m_pFrameParam[0];
    EXPECT_EQ(g.iBitsPerSample, 1);
    EXPECT_EQ(g.iColor, 0);
    EXPECT_EQ(g.iBytesPerLine, 1);
    // Red = x * 16 + y: pixels up to red 128 set their bit.
    const Bytes rgb = Ramp(8, 6, 0);
    // Rebuilds each line from the ramp, the leftmost pixel in the highest bit. The reds here run
    // from 0 to 7 * 16 + 5 = 117, at or below 128, so each line comes to 0xFF.
    for (int y = 0; y < 6; ++y) {
        uint8_t expected = 0;
        for (int x = 0; x < 8; ++x)
            if (rgb[(y * 8 + x) * 3] <= 128) expected |= uint8_t(0x80 >> x);
        EXPECT_EQ(uint8_t(pair.front[y]), expected) << y;
    }
}

// ---- JPEG sides --------------------------------------------------------------

// A colour front page of fixed size, sent as JPEG, no blank-page judgement.
void JpegFrontDefaults(QorDevCtlQxzavrin& ctl) {
    // Starts from Defaults and must run first, since that clears the whole property block; later
    // changes, such as a rotation, go on top.
    Defaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.ucJpegTransfer = 1;
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.iPaperSize = 4;
    p.ucScanMode = 3;
    p.ucBlankPageSkip = 0;
}

TEST_F(BufferPairEntry, AJpegSideIsDecodedAndCutToTheWindow) {
    ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1);
    EntryScripted<QorDevCtlGorvane> ctl;
    JpegFrontDefaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    // OpenCV keeps pixels as blue, green, red, so this page has red 200. The decoded side has red
    // first, which is why byte 0 is expected near 200 and not near 40.
    cv::Mat page(24, 32, CV_8UC3, cv::Scalar(40, 120, 200));
    const std::vector<unsigned char> stream = imagecodec::EncodeJpeg(page, 95);
    PagePair pair;
    pair.front = reinterpret_cast<char*>(pagetest::MallocCopy(stream));
    pair.frontSize = unsigned(stream.size());
    ctl.m_pFrameParam[0] = {1, 1, 32, 24, 96, 8, 0};
    // The scan is 32 pixels wide but the window 16, so the decoded side has to lose half its
    // width.
    ctl.m_BaseFrameParam[0] = {1, 1, 16, 24, 48, 8, 0};
    ASSERT_EQ(pair.Run(ctl), QX_OK);
    EXPECT_EQ(ctl.m_pFrameParam[0].iPixelsPerLine, 16) << "the window cut";
    // JPEG is lossy even at quality 95, hence a tolerance of 3 in place of an exact value.
    EXPECT_NEAR(uint8_t(pair.front[0]), 200, 3) << "R first";

    EntryScripted<QorDevCtlGorvane> broken;
    Defaults(broken);
    broken.m_PropInfo = p;
    PagePair garbage;
    // Bytes of 0x55 lack the FF D8 that opens a JPEG stream, so decoding cannot start. The test
    // asks for some error code and for the decoder's line in the log, without fixing which code it
    // is.
    garbage.front = reinterpret_cast<char*>(pagetest::MallocCopy(Bytes(64, 0x55)));
    garbage.frontSize = 64;
    broken.m_pFrameParam[0] = {1, 1, 32, 24, 96, 8, 0};
    uint32_t result = 0;
    const std::vector<std::string> log = famtest::CaptureLog(1, [&] { result = garbage.Run(broken); });
    EXPECT_NE(result, QX_OK);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("ReadDataFromJpeg() == NULL") != std::string::npos;
    }));
}

// JPEG sides are decoded into the controller's page pool: the decoded side a
// half turn replaces goes back to it and the next page is decoded into it,
// while a page the caller still holds is never handed out. Pages 3 and 4
// repeat pages 1 and 2 and come out as they did, the first page held
// throughout. The pool is emptied at cancel.
TEST_F(BufferPairEntry, JpegSidesReuseReplacedBuffersAndAHeldPageStaysWhole) {
    ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1);
    EntryScripted<QorDevCtlQxzavrin5> ctl;
    JpegFrontDefaults(ctl);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p.usRotation = 2;  // a new buffer takes the decoded side's place
    // Encodes a page made from the seed, runs it and returns a copy of the result. The copy is
    // needed because the pair, and its buffer with it, may be gone by the time the pages are
    // compared.
    const auto run = [&](int seed, PagePair& pair) {
        cv::Mat page(24, 32, CV_8UC3);
        // Each channel depends on position or seed, so pages of different seeds differ. Values
        // over 255 wrap: x=31 with seed 1 gives 248 + 40 = 288, stored as 32.
        for (int y = 0; y < page.rows; ++y)
            for (int x = 0; x < page.cols; ++x)
                page.at<cv::Vec3b>(y, x) = {uint8_t(x * 8 + seed * 40), uint8_t(y * 10), uint8_t(seed * 90 + x + y)};
        const std::vector<unsigned char> stream = imagecodec::EncodeJpeg(page, 95);
        pair.front = reinterpret_cast<char*>(pagetest::MallocCopy(stream));
        pair.frontSize = unsigned(stream.size());
        ctl.m_pFrameParam[0] = ctl.m_BaseFrameParam[0] = {1, 1, 32, 24, 96, 8, 0};
        EXPECT_EQ(pair.Run(ctl), QX_OK);
        const QX_IMAGEDATA_PARAMETERS& g = ctl.m_pFrameParam[0];
        EXPECT_EQ(g.iPixelsPerLine, 32);
        EXPECT_EQ(g.iLines, 24);
        return Bytes(pair.front, pair.front + size_t(g.iBytesPerLine) * g.iLines);
    };
    // Declared outside the loop so that its buffer stays in use while the later pages are decoded,
    // which is what the last comparison of the held page relies on.
    PagePair held;
    const Bytes first = run(1, held);
    EXPECT_EQ(ctl.m_pagePool.KeptBlocks(), 1u) << "the decoded side went back";
    Bytes later[3];
    for (int i = 0; i < 3; ++i) {
        PagePair pair;  // freed by the caller, not given back
        // The seeds run 2, 1, 2, so later[1] repeats the first page and later[2] repeats later[0].
        later[i] = run(i % 2 ? 1 : 2, pair);
    }
    // One block goes round: each page decodes into it, the half turn puts a new buffer in its
    // place and the block returns to the pool, ready for the next of the three.
    EXPECT_EQ(ctl.m_pagePool.ReusedBlocks(), 3u) << "each later page decoded into the side given back";
    EXPECT_FALSE(first == later[0]) << "the pages differ";
    EXPECT_TRUE(later[1] == first);
    EXPECT_TRUE(later[2] == later[0]);
    EXPECT_TRUE(Bytes(held.front, held.front + first.size()) == first) << "the held page";
    // Cancel empties the pool but leaves the held page alone, which belongs to the caller and is
    // freed by PagePair.
    ctl.Cancel();
    EXPECT_EQ(ctl.m_pagePool.KeptBlocks(), 0u) << "cancel gives the memory back";
}

// ---- The conversions ------------------------------------------------------------

TEST(BufferPairConversions, GrayByChannelOrWeightedSum) {
    struct Case {
        Bytes pixel;
        unsigned char channel;
        uint8_t gray;
    };
    const Case cases[] = {
        {{255, 255, 255}, 1, 255}, {{0, 0, 0}, 1, 0},     {{255, 0, 0}, 1, 76},  {{255, 0, 0}, 2, 255},
        {{255, 0, 0}, 3, 0},       {{10, 20, 30}, 4, 30}, {{255, 0, 0}, 5, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.channel));
        Bytes src = c.pixel;
        // Preset to 7, a value no case expects, so a call that writes nothing is noticed.
        uint8_t gray = 7;
        bufferpair::ConvRGB2GrayN_Ex(&gray, 1, 1, 1, c.channel, src.data());
        EXPECT_EQ(gray, c.gray);
    }
    // Lines of a wider source; nothing written for zero lines or pixels.
    Bytes src = {1, 1, 1, 2, 2, 2, 9, 9, 9, 3, 3, 3, 4, 4, 4, 9, 9, 9};
    // The source lines are 3 pixels wide but 2 are converted, so the 9s must be skipped while the
    // output is packed without a gap.
    Bytes out(4, 0xEE);
    bufferpair::ConvRGB2GrayN_Ex(out.data(), 3, 2, 2, 2, src.data());
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
    Bytes untouched(4, 0xEE);
    // The first of the two calls has zero lines and the second zero pixels a line; the filler 0xEE
    // must survive both.
    bufferpair::ConvRGB2GrayN_Ex(untouched.data(), 3, 2, 0, 2, src.data());
    bufferpair::ConvRGB2GrayN_Ex(untouched.data(), 3, 0, 2, 2, src.data());
    EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

// The first pixel goes into the highest bit. At threshold 128 the first eight pixels give 1011
// 0110, which is 0xB6, and the ninth sets 0x80 in the second byte. At threshold 0 just the two
// pixels of value 0 count, giving 0x20 and 0x80.
TEST(BufferPairConversions, BlackAndWhiteSetsTheBitOfPixelsNoBrighterThanTheThreshold) {
    Bytes gray = {128, 129, 0, 1, 255, 128, 127, 200, 0, 129};  // one line of 10 pixels
    Bytes line(2, 0);
    bufferpair::GrayToBin(line.data(), 2, 10, 1, 128, gray.data());
    EXPECT_EQ(line, (Bytes{0xB6, 0x80})) << "128 set, 129 clear, the last 6 bits untouched";
    Bytes zero(2, 0);
    bufferpair::GrayToBin(zero.data(), 2, 10, 1, 0, gray.data());
    EXPECT_EQ(zero, (Bytes{0x20, 0x80}));
    // Ten pixels use the top two bits of the second byte. The lower six start as 0x3F and have to
    // remain, so 0x80 and 0x3F together make 0xBF.
    Bytes kept = {0x00, 0x3F};  // bits after the last pixel keep their value
    bufferpair::GrayToBin(kept.data(), 2, 10, 1, 128, gray.data());
    EXPECT_EQ(kept, (Bytes{0xB6, 0xBF}));
}

}  // namespace
