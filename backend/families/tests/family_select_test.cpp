// Each family's image-library requests: what reaches the library's control
// entry (flags, fields, key, slots) under the image-library lock, what comes
// back into the page, and the refusals before any call.
#include "engine/imagedata.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "family_test_support.h"
#include "loader/library_loader.h"
#include "options/scan_properties.h"
#include "qor_devctl_brandor3.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "testkit/page_generator.h"
#include "records/kezt_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using famtest::CaptureLog;

// ---- A recording stand-in for the library's control entry ----------------

struct Recorded {
    int calls = 0;
    // Taken during the call itself, since the lock may be free again by the time a test looks.
    bool lockHeld = false;
    // Copied by value, because the caller's request structure need not outlive the call. The tone
    // table below is kept as a bare pointer, which is enough to compare its address.
    KEZT_S_CTL ctl{};
    keztctl_image in[2]{};
    const unsigned char* tone = nullptr;
};
Recorded g_recorded;
// Fills the output slots; returns the library's result.
std::function<int32_t(const keztctl_image* in, keztctl_image* out)> g_libraryAnswer;

// Asks from a second thread, because calling try_lock on a std::mutex the current thread already
// owns is undefined. If the probe gets the lock, its unique_lock releases it at the end of the
// lambda, and the answer is false. The join comes before the read of held, so the write is visible
// here.
bool ImageLibraryLockHeldElsewhere() {
    bool held = false;
    std::thread probe([&] {
        std::unique_lock<std::mutex> lock(ImageLibraryLock(), std::try_to_lock);
        held = !lock.owns_lock();
    });
    probe.join();
    return held;
}

// Stands in for the library through a void pointer, so the compiler cannot check this signature
// against the one the families call with. It reads two input slots and by default writes two
// output slots, even for a one-sided request, so callers must pass arrays of two.
int32_t RecordingControl(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out, const unsigned char* tone) {
    ++g_recorded.calls;
    g_recorded.lockHeld = ImageLibraryLockHeldElsewhere();
    g_recorded.ctl = *ctl;
    g_recorded.in[0] = in[0];
    g_recorded.in[1] = in[1];
    g_recorded.tone = tone;
    // The request is already recorded at this point, so an answer that reports failure still
    // leaves it for the test to inspect. With an answer set, the in-place copy below is skipped
    // and the answer alone fills the output slots.
    if (g_libraryAnswer) return g_libraryAnswer(in, out);
    // By default the library works in place and finds nothing to report.
    out[0] = in[0];
    out[1] = in[1];
    return KEZT_C_ERR_NOERROR;
}

// ---- The families ---------------------------------------------------------

// The selection as the pipelines reach it, through the family's own slot.
int Select(QorDevCtlQxzavrin& ctl, int func, char*** images, int side, bool first, IMAGEDATA* page,
           int* result) {
    // The first cast that matches decides which DoSelectFunc runs. FunctionOf also names Fendri
    // and TolvekME3Quorvel, which have no branch here: their objects have to match one of the
    // listed classes, or the chain ends in the failure at the bottom.
    if (auto* c = dynamic_cast<QorDevCtlQxzavrin5*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    if (auto* c = dynamic_cast<QorDevCtlQxZavrin6*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    if (auto* c = dynamic_cast<QorDevCtlTolvekME3*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    if (auto* c = dynamic_cast<QorDevCtlBrandor3*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    if (auto* c = dynamic_cast<QorDevCtlGorvane*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    if (auto* c = dynamic_cast<QorDevCtlNurvio*>(&ctl))
        return c->DoSelectFunc(func, images, side, first, page, result);
    // This selection takes neither the page record, the first-half flag nor the result pointer, so
    // those arguments are dropped. That is why the test without a page record leaves type 50 out.
    if (auto* c = dynamic_cast<QorDevCtlOstrel*>(&ctl)) return c->DoSelectFunc(func, images, side);
    ADD_FAILURE() << "no family selection";
    // No test expects 99, so the comparison of the result fails as well as the explicit failure
    // above.
    return 99;
}

// Gives the name a family writes in brackets before its log text, for use with Text. Several
// device types share one class, as 45 and 46 do. A type missing from the switch yields a question
// mark, so Text finds no prefix and returns the whole line, which shows up in the failed
// comparison.
const char* FunctionOf(int32_t devType) {
    switch (devType) {
    case 45: case 46: return "QorDevCtlGorvane::DoSelectFunc";
    case 50: return "QorDevCtlOstrel::DoSelectFunc";
    case 34: case 62: return "QorDevCtlQxzavrin5::DoSelectFunc";
    case 76: case 85: case 89: return "QorDevCtlQxZavrin6::DoSelectFunc";
    case 70: case 1003: return "QorDevCtlFendri::DoSelectFunc";
    case 51: return "QorDevCtlNurvio::DoSelectFunc";
    case 49: return "QorDevCtlTolvekME3::DoSelectFunc";
    case 47: case 75: return "QorDevCtlTolvekME3Quorvel::DoSelectFunc";
    case 44: case 84: case 88: return "QorDevCtlBrandor3::DoSelectFunc";
    default: return "?";
    }
}

// A page whose two sides are colour images of 100 × 50 pixels.
struct Page {
    IMAGEDATA* record = AllocImageData();
    char* sides[2] = {};
    // These point at this object's own sides array, so a Page must not be copied: the copy would
    // still refer to the original's slots, and both destructors would free the same buffers. A
    // family replaces or drops an image by writing through these slots.
    char** slots[2] = {&sides[0], &sides[1]};

    Page() {
        for (int s = 0; s < 2; ++s) {
            // 100 pixels of 3 bytes make a 300-byte line, and 50 lines make 15000 bytes. The
            // buffer comes from the C allocator because the destructor releases whatever the slot
            // holds with std::free; replacement images in the answers are allocated with malloc
            // for the same reason.
            sides[s] = static_cast<char*>(std::calloc(300 * 50, 1));
            QX_IMAGEDATA_PARAMETERS& g = s == 0 ? record->FrontParam : record->BackParam;
            // The third to sixth values are pixels per line, lines, bytes per line and bits per
            // sample. They have to agree with the buffer allocated above.
            g = {1, 1, 100, 50, 300, 8, 0};
        }
    }
    ~Page() {
        // A slot may hold the first buffer, a replacement from the library, or null after a drop;
        // freeing null does nothing. A test that frees a side itself must also null the slot, or
        // it would be freed twice.
        std::free(sides[0]);
        std::free(sides[1]);
        FreeImageData(record);
    }
    char*** images() { return slots; }
};

class FamilySelect : public ::testing::Test {
protected:
    void SetUp() override {
        qor_usb_manager = nullptr;
        g_recorded = {};
        g_libraryAnswer = nullptr;
        // Saved before the recorder goes in, so that TearDown can hand the process back its own
        // entry and frame geometry whatever a test did to them.
        m_savedControl = g_KEZTCTLFucntion;
        g_KEZTCTLFucntion = reinterpret_cast<void*>(&RecordingControl);
        m_savedFrames[0] = g_ImgDataInfo[0];
        m_savedFrames[1] = g_ImgDataInfo[1];
        // The global frame geometry starts equal to what Page puts in its record, so a family sees
        // the same 100 by 50 side whichever of the two it reads. Tests that need to tell the
        // sources apart change one of them.
        g_ImgDataInfo[0] = g_ImgDataInfo[1] = {1, 1, 100, 50, 300, 8, 0};
    }
    void TearDown() override {
        g_KEZTCTLFucntion = m_savedControl;
        g_libraryAnswer = nullptr;
        g_ImgDataInfo[0] = m_savedFrames[0];
        g_ImgDataInfo[1] = m_savedFrames[1];
    }

    // Builds a family with zeroed properties and a small common setup, which a test then
    // overrides. The device type is a global: making a second family changes it for the first one
    // too, so a test should finish with one family before asking for the next.
    std::unique_ptr<QorDevCtlQxzavrin> Family(int32_t devType) {
        g_iDevType = devType;
        std::unique_ptr<QorDevCtlQxzavrin> ctl = famtest::MakeFamily(devType);
        EXPECT_NE(ctl, nullptr) << devType;
        if (ctl) {
            ctl->m_PropInfo = {};
            // Source 1 is the feeder here: the Qxzavrin5 flatbed case sets it to 0 and expects the
            // feeder flag to be 0, while the same family's feeder crop expects 1.
            ctl->m_PropInfo.ucSource = 1;
            ctl->m_PropInfo.SCAN_RES_X = 300;
            ctl->m_PropInfo.ucBackground = 1;
        }
        return ctl;
    }

    // Runs a request and returns its result; `errors` gets the error lines.
    int Run(QorDevCtlQxzavrin& ctl, int func, Page& page, int side = 0, std::vector<std::string>* errors = nullptr,
            bool first = true, int* result = nullptr) {
        int r = 0;
        std::vector<std::string> lines =
            CaptureLog(LOG_ERROR, [&] { r = Select(ctl, func, page.images(), side, first, page.record, result); });
        // The lines replace what the vector held, so one vector can serve several runs without old
        // messages mixing in.
        if (errors) *errors = lines;
        return r;
    }

private:
    void* m_savedControl = nullptr;
    QX_IMAGEDATA_PARAMETERS m_savedFrames[2];
};

// Reduces one captured line to its message: everything up to and including the bracketed function
// name goes, and so does the last word after the final space. A line ending in "[F] crop error 12"
// gives "crop error" for function F. If the number of lines is not exactly one, the count comes
// back instead, so a missing or extra message fails the comparison visibly.
std::string Text(const std::vector<std::string>& lines, const char* function) {
    if (lines.size() != 1) return "(" + std::to_string(lines.size()) + " lines)";
    const std::string head = std::string("[") + function + "] ";
    const size_t at = lines[0].find(head);
    // A message logged under another function name is returned whole, so the failure output shows
    // where it came from.
    if (at == std::string::npos) return lines[0];
    const std::string rest = lines[0].substr(at + head.size());
    return rest.substr(0, rest.rfind(' '));
}

// ---- What each family sends ------------------------------------------------

struct SendCase {
    const char* what;
    int32_t devType;
    int func;
    std::function<void(QOR_PROP_INFO&, QorDevCtlQxzavrin&)> setup;
    int side;
    // Expected: the call's result, or a refusal with its text.
    int result;
    // An empty string stands for a refusal that logs no error line, as with the tab request alone;
    // other text must match the single error line.
    const char* refusal;  // null: the call is made
    // In the table bySide is nonzero for white crops alone: 1 when side 0 is asked, 2 when side 1
    // is. The hole fill is 1 or 2 when punch holes are requested, otherwise 0.
    uint32_t flags, holeFill, adf, bySide;
    // Signed, because cropping margins may be negative and must arrive that way.
    int32_t cropOffset, scanModeFlag, holeOption;
    // Overscan is expected as 1 in the two rows whose cropping mode is 3, and 0 in the rest.
    uint8_t overscan, secondHoleFlag;
    const char* key;
};

auto NoSetup = [](QOR_PROP_INFO&, QorDevCtlQxzavrin&) {};

TEST_F(FamilySelect, EachFamilySendsItsFlagsFieldsAndKey) {
    // The property is unsigned 16-bit, so a margin of -3 is stored as 65533. The expected offset
    // of -3 then proves that the family reads it back as a signed value.
    auto margin = [](int16_t m) {
        return [m](QOR_PROP_INFO& p, QorDevCtlQxzavrin&) { p.usCroppingMargin = static_cast<uint16_t>(m); };
    };
    // The margin is set to 2 in every hole case, to show which families pass it on: Qxzavrin5 and
    // Gorvane send an offset of 2 with punch holes, while QxZavrin6, Fendri and Brandor3 send 0.
    auto holes = [](uint8_t fill, uint8_t mode, uint8_t background, uint8_t cropping) {
        return [=](QOR_PROP_INFO& p, QorDevCtlQxzavrin&) {
            p.ucHolePunchFillColor = fill;
            p.ucHolePunchMode = mode;
            p.ucBackground = background;
            p.ucCropping = cropping;
            p.usCroppingMargin = 2;
        };
    };
    // The same request can leave under a different flag for each family, so flags must not be
    // carried from one to another. A white crop goes out as 0x1000 for Qxzavrin5 and Ostrel, 0x200
    // for QxZavrin6, Brandor4 and PellaxL, 0x100 for Nurvio and 0x8000 for Brandor3.
    // TolvekME3Quorvel turns a plain crop into 0x2000, which elsewhere answers the flatbed crop.
    const SendCase cases[] = {
        // what, type, request, setup, side, result, refusal, flags, fill, adf, side field, offset, scan mode,
        // hole option, overscan, second hole flag, key
        {"Qxzavrin5 crop, tabs and holes", 34, FUNC_CROP | FUNC_TAB | FUNC_PHR,
         [](QOR_PROP_INFO& p, QorDevCtlQxzavrin&) {
             // The hole mode alone, with fill colour 0, gives a hole fill of 1 in this family,
             // where Gorvane, QxZavrin6 and Brandor3 give 2 for the same pair. The flags add up as
             // 0x1 for crop, 0x2 for tabs and 0x10 for holes, which makes 0x13.
             p.ucHolePunchMode = 1;
             p.usCroppingMargin = static_cast<uint16_t>(-3);
         },
         0, 0, nullptr, 0x13, 1, 1, 0, -3, 0, 0, 0, 0, "Qx-8714"},
        {"Qxzavrin5 crop of model 62", 62, FUNC_CROP, NoSetup, 1, 0, nullptr, 0x1, 0, 1, 0, 0, 0, 0, 0, 0,
         "Qx-8714HT"},
        {"Qxzavrin5 flatbed crop with the margin", 34, FUNC_CROP_Brandro2 | FUNC_TAB,
         [](QOR_PROP_INFO& p, QorDevCtlQxzavrin&) {
             // Away from the feeder the feeder flag drops to 0, while the margin still goes along.
             // The flags are 0x2000 for the flatbed crop plus 0x2 for tabs.
             p.ucSource = 0;
             p.usCroppingMargin = 5;
         },
         0, 0, nullptr, 0x2002, 0, 0, 0, 5, 0, 0, 0, 0, "Qx-8714"},
        {"Qxzavrin5 punch holes", 34, FUNC_PHR, holes(1, 0, 0, 3), 0, 0, nullptr, 0x10, 1, 1, 0, 2, 0, 1, 1, 0,
         "Qx-8714"},
        {"Qxzavrin5 white crop", 34, FUNC_CROP_BG_WHITE, margin(4), 1, 0, nullptr, 0x1000, 0, 0, 2, 4, 0, 0, 0, 0,
         "Qx-8714"},
        {"Qxzavrin5 tab alone", 34, FUNC_TAB, NoSetup, 0, -2, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"Gorvane punch holes", 45, FUNC_PHR, holes(0, 1, 0, 1), 0, 0, nullptr, 0x10, 2, 1, 0, 2, 0, 2, 0, 0,
         "Qx-8134"},
        {"Gorvane blank page", 46, FUNC_BPD,
         [](QOR_PROP_INFO& p, QorDevCtlQxzavrin&) {
             // This row checks the flag and the key; the three levels themselves are compared in
             // the blank-page test that follows.
             p.cBlankPageSensitivity = -2;
             p.ucWhiteDotsRatio = 3;
             p.ucBlackDotsRatio = 1;
         },
         0, 0, nullptr, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, "Qx-8124"},
        {"Gorvane flatbed crop", 45, FUNC_CROP_Brandro2, NoSetup, 0, -2, "KEZT_C_ERR_PARAMETER1", 0, 0, 0, 0, 0, 0,
         0, 0, 0, ""},
        {"Gorvane nothing asked", 45, 0, NoSetup, 0, -4, "unsupported function", 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"Ostrel white crop", 50, FUNC_CROP_BG_WHITE, margin(-1), 1, 0, nullptr, 0x1000, 0, 0, 2, -1, 0, 0, 0, 0,
         "Qx-8944GO"},
        {"QxZavrin6 crop", 76, FUNC_CROP, NoSetup, 0, -2, "KEZT_C_ERR_PARAMETER1", 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"QxZavrin6 white crop", 76, FUNC_CROP_BG_WHITE, margin(3), 1, 0, nullptr, 0x200, 0, 0, 2, 0, 0, 0, 0, 0,
         "Qx-2754"},
        {"QxZavrin6 flatbed crop leaves the feeder flag", 89, FUNC_CROP_Brandro2, NoSetup, 0, 0, nullptr, 0x2000, 0,
         0, 0, 0, 0, 0, 0, 0, "Qx-2244F"},
        {"QxZavrin6 punch holes on white", 76, FUNC_PHR, holes(0, 1, 0, 1), 0, 0, nullptr, 0x10, 2, 1, 0, 0, 0, 1,
         0, 1, "Qx-2754"},
        {"QxZavrin6 punch holes on black", 85, FUNC_PHR, holes(1, 1, 1, 3), 0, 0, nullptr, 0x10, 1, 1, 0, 0, 0, 2, 1,
         0, "Qx-2564"},
        {"Fendri white crop", 70, FUNC_CROP_BG_WHITE, NoSetup, 0, -2, "KEZT_C_ERR_PARAMETER1", 0, 0, 0, 0, 0, 0, 0,
         0, 0, ""},
        {"Fendri blank page", 70, FUNC_BPD, NoSetup, 0, 0, nullptr, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"Fendri added model", 1003, FUNC_PHR, holes(1, 0, 1, 1), 0, 0, nullptr, 0x10, 1, 1, 0, 0, 0, 1, 0, 0, ""},
        {"Nurvio white crop", 51, FUNC_CROP_BG_WHITE,
         [](QOR_PROP_INFO& p, QorDevCtlQxzavrin& c) {
             p.usCroppingMargin = 1;
             // The scan mode lives on the family object rather than in its properties, which is
             // why a setup gets both. It is expected back in nWBCropOffset.
             c.m_bScanMode = 1;
         },
         0, 0, nullptr, 0x100, 0, 0, 1, 1, 1, 0, 0, 0, "Qx-244L"},
        {"TolvekME3 flatbed crop", 49, FUNC_CROP_Brandro2, margin(-5), 0, 0, nullptr, 0x2000, 0, 1, 0, -5, 0, 0, 0,
         0, "Qx-8844N"},
        {"TolvekME3Quorvel crop", 47, FUNC_CROP, margin(-5), 0, 0, nullptr, 0x2000, 0, 1, 0, 0, 0, 0, 0, 0, ""},
        {"TolvekME3Quorvel blank page of model 75", 75, FUNC_BPD, NoSetup, 0, 0, nullptr, 0x40, 0, 0, 0, 0, 0, 0, 0,
         0, ""},
        {"Brandor3 white crop", 44, FUNC_CROP_BG_WHITE, NoSetup, 1, 0, nullptr, 0x8000, 0, 0, 2, 0, 0, 0, 0, 0,
         "Qx-8494"},
        {"Brandor4 white crop", 84, FUNC_CROP_BG_WHITE, NoSetup, 0, 0, nullptr, 0x200, 0, 0, 1, 0, 0, 0, 0, 0,
         "Qx-2414"},
        {"PellaxL white crop", 88, FUNC_CROP_BG_WHITE, NoSetup, 0, 0, nullptr, 0x200, 0, 0, 1, 0, 0, 0, 0, 0,
         "Qx-2244"},
        {"Brandor3 punch holes", 44, FUNC_PHR, holes(0, 1, 1, 1), 0, 0, nullptr, 0x10, 2, 1, 0, 0, 0, 1, 0, 1,
         "Qx-8494"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(c.devType);
        // Runs after Family has written its defaults, so a case states just what differs from
        // them.
        c.setup(ctl->m_PropInfo, *ctl);
        Page page;
        char* const before = page.sides[c.side];
        // Cleared for each case, so the call count is that of one request and no field can be left
        // over from the row before.
        g_recorded = {};
        std::vector<std::string> errors;
        EXPECT_EQ(Run(*ctl, c.func, page, c.side, &errors), c.result);
        if (c.refusal) {
            EXPECT_EQ(g_recorded.calls, 0);
            if (*c.refusal)
                EXPECT_EQ(Text(errors, FunctionOf(c.devType)), c.refusal);
            else
                EXPECT_TRUE(errors.empty());
            EXPECT_EQ(page.sides[c.side], before);
            continue;
        }
        // Ends the whole test if it fails, because without a call the recorded fields are zeros
        // and the comparisons below would say nothing.
        ASSERT_EQ(g_recorded.calls, 1);
        EXPECT_TRUE(g_recorded.lockHeld);
        EXPECT_EQ(g_recorded.tone, ctl->m_szLUTTable2);
        const KEZT_S_CTL& r = g_recorded.ctl;
        // The unary plus turns a field into a plain value and widens narrow integers, so a failure
        // prints a number instead of a character.
        EXPECT_EQ(+r.dwFunction, c.flags);
        EXPECT_EQ(+r.dwHoleFill, c.holeFill);
        EXPECT_EQ(+r.bADF, c.adf);
        EXPECT_EQ(+r.bySide, c.bySide);
        EXPECT_EQ(+r.sCropOffset, c.cropOffset);
        EXPECT_EQ(+r.nWBCropOffset, c.scanModeFlag);
        EXPECT_EQ(+r.nHoleOption, c.holeOption);
        EXPECT_EQ(+r.bOVS, c.overscan);
        EXPECT_EQ(+r.byHoleMode, c.secondHoleFlag);
        EXPECT_STREQ(r.szScanner, c.key);
        // The side as the library sees it.
        EXPECT_EQ(+g_recorded.in[0].data, reinterpret_cast<uint8_t*>(before));
        EXPECT_EQ(+g_recorded.in[0].width, 100u);
        EXPECT_EQ(+g_recorded.in[0].height, 50u);
        // Three samples of 8 bits make 24, and 300 bytes times 50 lines make the 15000 checked
        // next.
        EXPECT_EQ(+g_recorded.in[0].depth, 24u);
        EXPECT_EQ(+g_recorded.in[0].imageSize, 15000u);
        EXPECT_EQ(+g_recorded.in[0].resolution, 300u);
    }
}

TEST_F(FamilySelect, BlankPageLevelsAreTheSignedSensitivityAndTheTwoRatios) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(49);
    // A negative value, so that losing the sign on the way to nDetectLevel would show, for
    // instance as 254 from an unsigned byte.
    ctl->m_PropInfo.cBlankPageSensitivity = -2;
    ctl->m_PropInfo.ucWhiteDotsRatio = 3;
    ctl->m_PropInfo.ucBlackDotsRatio = 1;
    Page page;
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1), 0);
    EXPECT_EQ(+g_recorded.ctl.nDetectLevel, -2);
    EXPECT_EQ(+g_recorded.ctl.nWLevel, 3);
    EXPECT_EQ(+g_recorded.ctl.nBLevel, 1);
    // A one-sided request puts the asked side in the first slot, even when that is the back.
    EXPECT_EQ(+g_recorded.in[0].data, reinterpret_cast<uint8_t*>(page.sides[1]));
}

TEST_F(FamilySelect, Qxzavrin5DuplexRequestsDescribeBothSides) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(34);
    ctl->m_PropInfo.usCroppingMargin = 4;
    ctl->m_PropInfo.ucHolePunchMode = 1;
    Page page;
    // With 80 bytes for 80 pixels the back works out at 8 bits per pixel, although its colour flag
    // still says colour. The depth of 8 expected below therefore comes from the line length, and
    // it also tells the second slot from the 24-bit front.
    page.record->BackParam.iPixelsPerLine = 80;
    page.record->BackParam.iBytesPerLine = 80;
    // Gives the two sides different widths, 64 and 65, so that results written to the wrong side
    // would be noticed. At 8 bits per pixel the bytes per line equal the width.
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        for (int s = 0; s < 2; ++s) {
            out[s].data = static_cast<uint8_t*>(std::malloc(16));
            out[s].width = 64 + s;
            out[s].height = 2;
            out[s].depth = 8;
        }
        return KEZT_C_ERR_NOERROR;
    };
    // Side 7 does not exist, yet the request succeeds: a duplex request does not use the side
    // argument. The flags are 0x4 for the duplex crop, 0x2 for tabs and 0x10 for holes, together
    // 0x16. The margin of 4 set above is not sent, and the feeder flag stays 0 although the source
    // is the feeder.
    EXPECT_EQ(Run(*ctl, FUNC_DUPCROP | FUNC_TAB | FUNC_PHR, page, 7), 0);
    EXPECT_EQ(+g_recorded.ctl.dwFunction, 0x16u);
    EXPECT_EQ(+g_recorded.ctl.dwHoleFill, 1u);
    EXPECT_EQ(+g_recorded.ctl.bADF, 0u);
    EXPECT_EQ(+g_recorded.ctl.sCropOffset, 0);
    EXPECT_EQ(+g_recorded.in[1].width, 80u);
    EXPECT_EQ(+g_recorded.in[1].depth, 8u);
    EXPECT_EQ(page.record->FrontParam.iPixelsPerLine, 64);
    EXPECT_EQ(page.record->BackParam.iPixelsPerLine, 65);
    EXPECT_EQ(page.record->BackParam.iBytesPerLine, 65);

    // Back to the default answer, which returns the input buffers, so the front pointer must
    // survive the next request.
    g_libraryAnswer = nullptr;
    g_recorded = {};
    char* front = page.sides[0];
    EXPECT_EQ(Run(*ctl, FUNC_DUPPHR, page), 0);
    EXPECT_EQ(+g_recorded.ctl.dwFunction, 0x8u);
    EXPECT_EQ(+g_recorded.ctl.dwHoleFill, 1u);
    EXPECT_EQ(page.sides[0], front);

    // Either side missing refuses a duplex request.
    std::free(page.sides[1]);
    // Nulling the slot makes the side count as missing and also keeps the Page destructor from
    // freeing it again.
    page.sides[1] = nullptr;
    std::vector<std::string> errors;
    g_recorded = {};
    // Side 0 is asked for and present; the missing back alone is enough for the refusal.
    EXPECT_EQ(Run(*ctl, FUNC_DUPCROP, page, 0, &errors), -2);
    EXPECT_EQ(Text(errors, "QorDevCtlQxzavrin5::DoSelectFunc"), "KEZT_C_ERR_PARAMETER2");
    EXPECT_EQ(g_recorded.calls, 0);
}

TEST_F(FamilySelect, Qxzavrin5SrgbLeavesTheSideAlone) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(34);
    Page page;
    std::vector<std::string> lines;
    // Starts at a value the test does not accept, so the 0 below must come from the call.
    int r = -9;
    // Calls Select directly, because Run captures at error level and the message looked for here
    // is read from a trace-level capture.
    lines = CaptureLog(LOG_TRACE, [&] { r = Select(*ctl, FUNC_SRGB, page.images(), 0, true, page.record, nullptr); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g_recorded.calls, 0);
    bool said = false;
    for (const std::string& line : lines) said |= line.find("] Can not do sRGB ") != std::string::npos;
    EXPECT_TRUE(said);
}

// ---- What comes back ----------------------------------------------------------

TEST_F(FamilySelect, ACropReplacesTheSideAndGivesTheOldImageToThePagePool) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(45);
    Page page;
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        // 1001 pixels at one bit need 125.125 bytes, rounded up to 126 per line. The odd width
        // makes a calculation that rounds down fail the check on iBytesPerLine.
        out[0].data = static_cast<uint8_t*>(std::malloc(126 * 40));
        out[0].width = 1001;
        out[0].height = 40;
        out[0].depth = 1;
        return KEZT_C_ERR_NOERROR;
    };
    EXPECT_EQ(Run(*ctl, FUNC_CROP_BG_WHITE, page, 1), 0);
    const QX_IMAGEDATA_PARAMETERS& g = page.record->BackParam;
    EXPECT_EQ(g.iPixelsPerLine, 1001);
    EXPECT_EQ(g.iLines, 40);
    EXPECT_EQ(g.iBytesPerLine, 126);
    EXPECT_EQ(g.iColor, 1);  // colour flag and bits per sample are not the crop's
    EXPECT_EQ(g.iBitsPerSample, 8);
    // The old buffer went to the page pool, for the next page; the new one is the page's.
    EXPECT_NE(page.sides[1], nullptr);
    // One block kept means that the replaced buffer was handed over rather than freed or lost; the
    // pool owns it from here on.
    EXPECT_EQ(ctl->m_pagePool.KeptBlocks(), 1u);

    // A library that worked in place keeps the buffer.
    char* same = page.sides[0];
    // Answers with the page's own pointer, which has to be recognised as the same buffer: treating
    // it as a replacement would give away memory the page still uses. The geometry is taken over
    // all the same, 90 pixels at 24 bits giving 270 bytes per line.
    g_libraryAnswer = [same](const keztctl_image*, keztctl_image* out) {
        out[0].data = reinterpret_cast<uint8_t*>(same);
        out[0].width = 90;
        out[0].height = 50;
        out[0].depth = 24;
        return KEZT_C_ERR_NOERROR;
    };
    EXPECT_EQ(Run(*ctl, FUNC_CROP_BG_WHITE, page, 0), 0);
    EXPECT_EQ(page.sides[0], same);
    EXPECT_EQ(page.record->FrontParam.iBytesPerLine, 270);
}

TEST_F(FamilySelect, AFailedCallChangesNothing) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(34);
    Page page;
    char* before = page.sides[0];
    const QX_IMAGEDATA_PARAMETERS geometry = page.record->FrontParam;
    // Writes a width and then reports failure, so the test catches a family that copies output
    // before looking at the result.
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].width = 1;
        return KEZT_C_ERR_OUTOFMEMORY;
    };
    std::vector<std::string> errors;
    // The out-of-memory result reaches the caller as -1; the unexpected error used further down
    // arrives as -5.
    EXPECT_EQ(Run(*ctl, FUNC_CROP, page, 0, &errors), -1);
    EXPECT_EQ(Text(errors, "QorDevCtlQxzavrin5::DoSelectFunc"), "crop error");
    EXPECT_EQ(page.sides[0], before);
    EXPECT_EQ(std::memcmp(&page.record->FrontParam, &geometry, sizeof geometry), 0);

    struct Failure {
        int32_t devType;
        int func;
        const char* text;
    };
    // When requests are combined, the message names one of them: the white crop or the duplex
    // punch holes win over the blank-page check. The wording belongs to the family, so a failed
    // flatbed crop is "unknow error" for type 34 but "flatbed crop error" for type 76.
    const Failure failures[] = {
        {34, FUNC_CROP_BG_WHITE | FUNC_BPD, "bgcolor white crop error"},
        {34, FUNC_DUPPHR | FUNC_BPD, "dupphr error"},
        {34, FUNC_CROP_Brandro2, "unknow error"},
        {76, FUNC_CROP_Brandro2, "flatbed crop error"},
        {45, FUNC_PHR, "phr error"},
        {44, FUNC_DCM, "dcm error"},
        {47, FUNC_CROP, "unknow error"},
        {51, FUNC_BPD, "bpd error"},
    };
    g_libraryAnswer = [](const keztctl_image*, keztctl_image*) { return KEZT_C_ERR_UNEXPECTED_ERROR; };
    for (const Failure& f : failures) {
        SCOPED_TRACE(testing::Message() << f.devType << " " << f.func);
        std::unique_ptr<QorDevCtlQxzavrin> family = Family(f.devType);
        Page other;
        EXPECT_EQ(Run(*family, f.func, other, 0, &errors), -5);
        EXPECT_EQ(Text(errors, FunctionOf(f.devType)), f.text);
    }
}

TEST_F(FamilySelect, ABlankSideIsDroppedOrReportedWhenMerging) {
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        // A result of 1 for a blank-page request means the side is blank; 0 means it has content.
        out[0].result = 1;
        return KEZT_C_ERR_NOERROR;
    };
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(70);
    {
        Page page;
        EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1), 0);
        // The caller learns of the drop from the null slot, since the call itself still returns 0.
        EXPECT_EQ(page.sides[1], nullptr);
        EXPECT_NE(page.sides[0], nullptr);
        EXPECT_EQ(ctl->m_pagePool.KeptBlocks(), 1u) << "the dropped side's buffer serves the next page";
        ctl->m_pagePool.Clear();
    }
    {
        // With merging on, a blank side must stay in place, and the verdict goes out through the
        // result pointer instead.
        ctl->m_PropInfo.ucFrontBackMerging = 1;
        Page page;
        // Starts at -1, so a verdict that was not written can be told from both 0 and 1.
        int verdict = -1;
        EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1, nullptr, true, &verdict), 0);
        EXPECT_EQ(verdict, 1);
        EXPECT_NE(page.sides[0], nullptr);
        EXPECT_NE(page.sides[1], nullptr);
    }
    // A page with text stays.
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].result = 0;
        return KEZT_C_ERR_NOERROR;
    };
    ctl->m_PropInfo.ucFrontBackMerging = 0;
    Page page;
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 0), 0);
    EXPECT_NE(page.sides[0], nullptr);
}

TEST_F(FamilySelect, ABlankRequestOnASplitSideDescribesTheAskedHalf) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(76);
    ctl->m_PropInfo.ucSplitImage = 1;
    Page page;
    // For the back, the upper half is entry 1 and the lower half entry 3, that is, the side number
    // plus 2 for the second half. The heights of 20 and 30 differ from each other and from the
    // full 50, so the recorded height tells which entry was read.
    page.record->SplitParam[1] = {1, 1, 100, 20, 300, 8, 0};  // back upper
    page.record->SplitParam[3] = {1, 1, 100, 30, 300, 8, 0};  // back lower
    // The first-half flag is false here, which selects the lower half; the next request passes
    // true and gets the upper one.
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1, nullptr, false), 0);
    EXPECT_EQ(+g_recorded.in[0].height, 30u);
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1, nullptr, true), 0);
    EXPECT_EQ(+g_recorded.in[0].height, 20u);
    // A split side without its image says so.
    std::free(page.sides[1]);
    page.sides[1] = nullptr;
    std::vector<std::string> errors;
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1, &errors), -2);
    EXPECT_EQ(Text(errors, "QorDevCtlQxZavrin6::DoSelectFunc"), "KEZT_C_ERR_PARAMETER3");
}

TEST_F(FamilySelect, TheColourDecisionSetsTheSidesMode) {
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].result = 0;
        return KEZT_C_ERR_NOERROR;
    };
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(34);
    Page page;
    // The side starts as black and white, so the change to colour at 8 bits per sample is visible
    // after the call.
    page.record->BackParam.iColor = 0;
    page.record->BackParam.iBitsPerSample = 1;
    EXPECT_EQ(Run(*ctl, FUNC_DCM, page, 1), 0);
    EXPECT_EQ(+g_recorded.ctl.dwFunction, 0x20u);
    // A library result of 0 is stored as 3 for the back. The Brandor3 half below shows the other
    // direction, where a result of 4 is stored as 0 for the front.
    EXPECT_EQ(ctl->m_AutoColorDetectInfo.ucBResult, 3);
    EXPECT_EQ(page.record->BackParam.iColor, 1);
    EXPECT_EQ(page.record->BackParam.iBitsPerSample, 8);

    // Brandor3 records a black-and-white verdict in the frame geometry.
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].result = 4;
        return KEZT_C_ERR_NOERROR;
    };
    std::unique_ptr<QorDevCtlQxzavrin> brandor = Family(44);
    // The stored verdict and the frame geometry are preset to the colour values, the opposite of
    // what is expected, so values that merely stayed as they were cannot pass.
    brandor->m_AutoColorDetectInfo.ucFResult = 3;
    g_ImgDataInfo[0].iColor = 1;
    g_ImgDataInfo[0].iBitsPerSample = 8;
    Page other;
    EXPECT_EQ(Run(*brandor, FUNC_DCM, other, 0), 0);
    EXPECT_EQ(brandor->m_AutoColorDetectInfo.ucFResult, 0);
    EXPECT_EQ(g_ImgDataInfo[0].iColor, 0);
    EXPECT_EQ(g_ImgDataInfo[0].iBitsPerSample, 1);
    // The page record keeps its colour flag: for this family the black-and-white verdict goes to
    // the global frame geometry and not to the record.
    EXPECT_EQ(other.record->FrontParam.iColor, 1);
}

TEST_F(FamilySelect, PunchHolesKeepTheImageAndTakeTheGeometry) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(49);
    Page page;
    char* before = page.sides[0];
    g_libraryAnswer = [](const keztctl_image* in, keztctl_image* out) {
        // Copies the input slot first, so buffer, height and depth stay and the width alone
        // changes. At 24 bits per pixel, 99 pixels make the 297 bytes per line expected below.
        out[0] = in[0];
        out[0].width = 99;
        return KEZT_C_ERR_NOERROR;
    };
    EXPECT_EQ(Run(*ctl, FUNC_PHR, page, 0), 0);
    EXPECT_EQ(page.sides[0], before);
    EXPECT_EQ(page.record->FrontParam.iPixelsPerLine, 99);
    EXPECT_EQ(page.record->FrontParam.iBytesPerLine, 297);
}

TEST_F(FamilySelect, OstrelWorksOnTheFrameGeometry) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(50);
    Page page;
    // 60 lines here against 50 in the page record, so the recorded height shows which geometry the
    // family read. The new size is likewise written back here, and the record keeps its 100
    // pixels.
    g_ImgDataInfo[1] = {1, 1, 100, 60, 300, 8, 0};
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].data = static_cast<uint8_t*>(std::malloc(8));
        out[0].width = 7;
        out[0].height = 3;
        out[0].depth = 8;
        return KEZT_C_ERR_NOERROR;
    };
    EXPECT_EQ(Run(*ctl, FUNC_CROP_BG_WHITE, page, 1), 0);
    EXPECT_EQ(+g_recorded.in[0].height, 60u);
    EXPECT_EQ(g_ImgDataInfo[1].iPixelsPerLine, 7);
    EXPECT_EQ(g_ImgDataInfo[1].iBytesPerLine, 7);
    EXPECT_EQ(page.record->BackParam.iPixelsPerLine, 100);
    // A blank side is always dropped, merging or not.
    ctl->m_PropInfo.ucFrontBackMerging = 1;
    g_libraryAnswer = [](const keztctl_image*, keztctl_image* out) {
        out[0].result = 1;
        return KEZT_C_ERR_NOERROR;
    };
    EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 1), 0);
    EXPECT_EQ(page.sides[1], nullptr);
}

// ---- Before any call --------------------------------------------------------

TEST_F(FamilySelect, WithoutTheControlEntryThePageGoesOnUntouched) {
    // Replaces the recorder that SetUp installed; TearDown puts the original entry back.
    g_KEZTCTLFucntion = nullptr;
    // One device type for each class that FunctionOf names.
    for (int32_t type : {45, 50, 34, 76, 70, 51, 49, 47, 44}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(type);
        Page page;
        char* before = page.sides[0];
        std::vector<std::string> errors;
        // A missing library counts as success with one error line, so scanning continues with the
        // page as it was.
        EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 0, &errors), 0);
        EXPECT_EQ(Text(errors, FunctionOf(type)), "g_KEZTCTLFucntion == NULL");
        EXPECT_EQ(page.sides[0], before);
    }
}

TEST_F(FamilySelect, WithoutAPageRecordEveryFamilyButOstrelRefuses) {
    // Besides one type for each class but Ostrel, this adds 84, 88 and 89, because types of one
    // class could still take different paths.
    for (int32_t type : {45, 34, 76, 70, 51, 49, 47, 44, 84, 88, 89}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(type);
        Page page;
        int r = 0;
        std::vector<std::string> errors =
            CaptureLog(LOG_ERROR, [&] { r = Select(*ctl, FUNC_BPD, page.images(), 0, true, nullptr, nullptr); });
        EXPECT_EQ(r, -2);
        EXPECT_EQ(Text(errors, FunctionOf(type)), "stpImageData == NULL");
        // The scanner's own processing comes first where the family asks.
        ctl->m_PropInfo.HW_PROCESSING = 1;
        r = Select(*ctl, FUNC_BPD, page.images(), 0, true, nullptr, nullptr);
        EXPECT_EQ(r, type == 34 || type == 44 || type == 84 || type == 88 ? 0 : -2);
    }
    EXPECT_EQ(g_recorded.calls, 0);
}

TEST_F(FamilySelect, ASideWithoutPixelsIsRefusedBeforeItsDepth) {
    for (int32_t type : {45, 50, 34, 49}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(type);
        Page page;
        // Ostrel reads the frame geometry and the others the page record, so the width is zeroed
        // in both. The depth is derived by dividing by the pixels per line, so a zero width has to
        // be refused before that step.
        g_ImgDataInfo[0] = page.record->FrontParam;
        page.record->FrontParam.iPixelsPerLine = 0;
        g_ImgDataInfo[0].iPixelsPerLine = 0;
        std::vector<std::string> errors;
        EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 0, &errors), -2);
        EXPECT_EQ(Text(errors, FunctionOf(type)), "KEZT_C_ERR_PARAMETER4");
    }
    EXPECT_EQ(g_recorded.calls, 0);
}

TEST_F(FamilySelect, ArgumentChecksInEachFamilysOrder) {
    struct ArgCase {
        int32_t devType;
        int func;
        int side;
        // Some families name a different parameter when the missing image belongs to a split side:
        // types 45 and 34 each report one number lower than for an unsplit side.
        bool split;
        bool dropImage;
        const char* text;
    };
    // Rows with two wrong arguments pin down which check comes first. For type 45 an unsupported
    // request with side 2 reports the request, not the side. For type 49 the request 0x1 is
    // refused as such when the image is there, but with a split side and no image the missing
    // image is reported first.
    const ArgCase cases[] = {
        {45, FUNC_BPD, 2, false, false, "KEZT_C_ERR_PARAMETER2"},
        {45, 0x2000, 2, false, false, "KEZT_C_ERR_PARAMETER1"},
        {45, FUNC_BPD, 0, false, true, "KEZT_C_ERR_PARAMETER4"},
        {45, FUNC_BPD, 0, true, true, "KEZT_C_ERR_PARAMETER3"},
        {34, FUNC_BPD, 2, false, false, "KEZT_C_ERR_PARAMETER3"},
        {34, FUNC_BPD, 0, false, true, "KEZT_C_ERR_PARAMETER5"},
        {34, FUNC_BPD, 0, true, true, "KEZT_C_ERR_PARAMETER4"},
        {34, 0x4000, 0, false, false, "KEZT_C_ERR_PARAMETER1"},
        {49, 0x1, 0, true, true, "KEZT_C_ERR_PARAMETER4"},
        {49, 0x1, 0, false, false, "KEZT_C_ERR_PARAMETER1"},
        {49, FUNC_BPD, 5, false, false, "KEZT_C_ERR_PARAMETER2"},
        {50, FUNC_PHR, 0, false, false, "KEZT_C_ERR_PARAMETER1"},
        {50, FUNC_BPD, -1, false, false, "KEZT_C_ERR_PARAMETER2"},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devType << " " << c.func << " side " << c.side);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(c.devType);
        ctl->m_PropInfo.ucSplitImage = c.split;
        Page page;
        if (c.dropImage) {
            std::free(page.sides[0]);
            page.sides[0] = nullptr;
        }
        std::vector<std::string> errors;
        EXPECT_EQ(Run(*ctl, c.func, page, c.side, &errors), -2);
        EXPECT_EQ(Text(errors, FunctionOf(c.devType)), c.text);
    }
    // Checked once after the loop, so it covers every row: none of the refusals may reach the
    // library.
    EXPECT_EQ(g_recorded.calls, 0);
}

// ---- With the image library's own blank-page judgement -----------------------

TEST_F(FamilySelect, EachFamilyDropsABlankPageAndKeepsAPageWithText) {
    // A writable array, because mkdtemp replaces the six X characters in place; the same array
    // then names the folder to use and remove.
    char folder[] = "/tmp/famselect.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    keztctl::testing::SetPathsForTest(std::string(folder) + "/kezt.conf", folder);
    // Puts the library's real entry in place of the recorder, so the blank-page verdicts below are
    // its own and nothing is recorded.
    g_KEZTCTLFucntion = reinterpret_cast<void*>(&kezt_control);
    // The canvas has the sheet's own size, so no surround is left around the page. At 100 dots per
    // inch, 105 by 148 mm is roughly 413 by 583 pixels. The clone owns its pixels and stores its
    // rows without gaps, which the single memcpy below relies on.
    auto sheet = [](testkit::Content content) {
        testkit::PageSpec spec;
        spec.width_mm = 105;
        spec.height_mm = 148;
        spec.canvas_width_mm = 105;
        spec.canvas_height_mm = 148;
        spec.dpi = 100;
        spec.content = content;
        spec.text_lines = 12;
        return testkit::GeneratePage(spec).image.clone();
    };
    const cv::Mat blank = sheet(testkit::Content::Blank);
    const cv::Mat text = sheet(testkit::Content::Text);
    for (int32_t type : {45, 50, 34, 76, 70, 51, 49, 47, 44}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QorDevCtlQxzavrin> ctl = Family(type);
        // Entry i holds i, so the table maps a tone to itself; 200 stays 200.
        for (int i = 0; i < 256; ++i) ctl->m_szLUTTable2[i] = static_cast<unsigned char>(i);  // as the tone hook fills it
        for (const cv::Mat* image : {&blank, &text}) {
            Page page;
            const size_t bytes = image->total() * image->elemSize();
            std::free(page.sides[0]);
            page.sides[0] = static_cast<char*>(std::malloc(bytes));
            std::memcpy(page.sides[0], image->data, bytes);
            // Three bytes per pixel and no padding, matching the copied sheet: a line of 413
            // pixels takes 1239 bytes.
            QX_IMAGEDATA_PARAMETERS g = {1, 1, image->cols, image->rows, image->cols * 3, 8, 0};
            page.record->FrontParam = g;
            // Set along with the record because Ostrel takes its geometry from here.
            g_ImgDataInfo[0] = g;
            // Both sheets return 0, so the verdict has to be read from the slot. Merging is off in
            // the properties Family sets up, so a blank side is dropped.
            EXPECT_EQ(Run(*ctl, FUNC_BPD, page, 0), 0);
            if (image == &blank)
                EXPECT_EQ(page.sides[0], nullptr) << "a blank page is dropped";
            else
                EXPECT_NE(page.sides[0], nullptr) << "a page with text stays";
        }
    }
    // The library's paths are moved off the temporary folder before it is deleted, so later tests
    // do not refer to a folder that is gone.
    keztctl::testing::SetPathsForTest(std::string(), std::string());
    std::filesystem::remove_all(folder);
}

}  // namespace
