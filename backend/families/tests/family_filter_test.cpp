// The families' filter step against recording stand-ins of the image
// library's and the legacy-binarization unit's entries (bound into the
// loader's pointers), and against the real image library.
#include "backend_flags.h"
#include "family_filter.h"
#include "family_test_support.h"
#include "frame_records.h"
#include "loader/library_loader.h"
#include "records/kezt_tone_records.h"
#include "testkit/page_generator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using famtest::CaptureLog;
using famtest::Props;

using namespace famtest::devtypes;
// Drives DoImageProc of the family controllers and checks which image-processing entry it calls,
// with which records, and what becomes of the caller's image. In the first fixture the loader's
// global function pointers lead to recording functions, which copy their arguments into the
// running test's list and answer as g_behaviour says. The case tables pair settings with the
// expected records. The second fixture binds the real library and compares pixels instead. This
// threshold is put into each controller's window, expected back in the records, and used as the
// cut when the real 1-bit result is judged.
constexpr int32_t kThreshold = 77;

// Tells the four bound functions apart in the record of a call; None stands for a case in which
// nothing may be called.
enum class Entry { None, LibraryFilter, LibraryDropout, UnitFilter, UnitConvert };

// Lets a mismatch print the entry's name instead of a number. The library and the unit filter get
// different strings, because the comparison is made on the text.
const char* Name(Entry e) {
    switch (e) {
        case Entry::None: return "none";
        case Entry::LibraryFilter: return "kezt_ImageFilter";
        case Entry::LibraryDropout: return "kezt_DropoutColorEx";
        case Entry::UnitFilter: return "unit kezt_ImageFilter";
        case Entry::UnitConvert: return "I3ipIpunitProcess_MonoClassic";
    }
    return "?";
}

// What one stand-in call saw: copies of every record reachable from its arguments.
struct Seen {
    // The records are copied by value since the caller's may be gone once DoImageProc returns.
    // Pointer fields such as pGamma or pReference are later compared with null only, never
    // followed. A record that a call does not carry stays zero.
    Entry entry = Entry::None;
    bool lockHeld = false;
    KEZT_S_IMAGEINFO in{};
    KEZT_S_IMAGEFILTER filter{};
    KEZT_S_IMAGEEMPHASIS emphasis{};
    KEZT_S_DROPOUTCOLOREX dropout{};
    KEZT_S_BINARIZATIONEX binarization{};
    KEZT_S_SQVREX sqvr{};
    KEZT_S_ERROR_DIFFUSION diffusion{};
    KEZT_S_KVOR_BINARIZATION unit{};
};

// What the next calls answer. The result code and the output buffer are set independently, so a
// test can have a failure that leaves a buffer behind or a success that leaves none.
struct Behaviour {
    int result = 0;
    bool leaveOutput = true;  // a result buffer, also on failure
};

// The entries are plain functions without a context argument, so they reach the running test's
// list through this global. The fixture sets it before a test and clears it afterwards.
std::vector<Seen>* g_seen = nullptr;
Behaviour g_behaviour;

// The image-library lock is held by the caller when another thread cannot take it.
bool LockHeldElsewhere() {
    bool held = false;
    // The attempt has to come from another thread: on the calling thread, trying a plain mutex it
    // already owns is undefined, and a recursive one would be granted. The join makes `held` final
    // before it is read.
    std::thread([&] {
        if (ImageLibraryLock().try_lock()) {
            // The lock was free, so it is given back at once and the probe leaves no trace.
            ImageLibraryLock().unlock();
        } else {
            held = true;
        }
    }).join();
    return held;
}

// Follows the filter record to its emphasis record. Without one the copy stays all zero, which the
// size check in ExpectCall then catches.
void SeeFilter(Seen& s, const KEZT_S_IMAGEFILTER* filter) {
    s.filter = *filter;
    if (filter->pEmphasis) s.emphasis = *filter->pEmphasis;
}

// Shared body of the two filter entries. It only records and leaves the pixels as they are,
// because these entries work in place and produce no result buffer.
int Filter(Entry entry, KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter) {
    Seen s;
    s.entry = entry;
    s.lockHeld = LockHeldElsewhere();
    s.in = *in;
    SeeFilter(s, filter);
    g_seen->push_back(s);
    return g_behaviour.result;
}
// A separate function for each loader pointer is what identifies the entry, as the arguments of
// the library and unit calls have the same types.
int LibraryFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* f, KEZT_S_IMAGEINFO*, void*) {
    return Filter(Entry::LibraryFilter, in, f);
}
int UnitFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* f, KEZT_S_IMAGEINFO*, void*) {
    return Filter(Entry::UnitFilter, in, f);
}

// Gray: one byte a pixel; binarized: one bit.
int Convert(Entry entry, KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* d, KEZT_S_IMAGEINFO* out) {
    Seen s;
    s.entry = entry;
    s.lockHeld = LockHeldElsewhere();
    s.in = *in;
    s.dropout = *d;
    // The output mode decides which records exist: in gray mode there is no binarization record,
    // so neither branch below may look for one.
    const bool gray = d->nOutputMode == KEZT_DROPOUT_OUT_GRAY;
    if (!gray && entry == Entry::UnitConvert) {
        // The unit's entry receives its own record type through the field declared for the
        // library's record, hence the cast. Reading it as the library's record would misplace
        // every field.
        s.unit = *reinterpret_cast<KEZT_S_KVOR_BINARIZATION*>(d->pBinarization);
        // The unit record may come without a filter; the library's record below is followed
        // through its filter, variance and diffusion pointers without a test, so all three must be
        // present.
        if (s.unit.pFilter) SeeFilter(s, s.unit.pFilter);
    } else if (!gray) {
        s.binarization = *d->pBinarization;
        s.sqvr = *d->pBinarization->pSqvr;
        s.diffusion = *d->pBinarization->pErrorDiffusion;
        SeeFilter(s, d->pBinarization->pFilter);
    }
    // The call is recorded before any output is made, so failing calls are listed too.
    g_seen->push_back(s);
    if (g_behaviour.leaveOutput) {
        // For the 21-pixel test image a gray line takes 21 bytes and a 1-bit line (21 + 7) / 8 =
        // 3.
        const int bpl = gray ? in->nWidth : (in->nWidth + 7) / 8;
        *out = *in;
        // Width, height and resolution were copied from the input; only the pixel format, the line
        // length and the buffer differ in the result.
        out->nPixelType = gray ? 1 : 0;
        out->nDepth = gray ? 8 : 1;
        out->nBytesPerLine = bpl;
        // The block comes from the C heap because the receiver releases it with free, and so do
        // the tests.
        out->pImageData = static_cast<uint8_t*>(std::calloc(size_t(bpl) * in->nHeight, 1));
    }
    // The code is returned whether or not a buffer was left, which is how a failure with output is
    // produced.
    return g_behaviour.result;
}
int LibraryDropout(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* d, KEZT_S_IMAGEINFO* out, void*) {
    return Convert(Entry::LibraryDropout, in, d, out);
}
int UnitConvert(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* d, KEZT_S_IMAGEINFO* out, void*) {
    return Convert(Entry::UnitConvert, in, d, out);
}

// A colour image of `width` x `height` in a malloc block.
struct ColourImage {
    // DoImageProc may release this block and store another here, so the address must be read again
    // after a call.
    char* pixels;
    QX_IMAGEDATA_PARAMETERS params;
    // Three bytes a pixel without line padding: a 21 by 5 image has 63 bytes a line and 315 bytes
    // in all.
    ColourImage(int width, int height)
        : pixels(static_cast<char*>(std::calloc(size_t(width) * 3 * height, 1))),
          params{1, 1, width, height, width * 3, 8, 0} {}
    // Frees whatever block is current, the original or the result that replaced it, so the tests
    // do not free `pixels` themselves.
    ~ColourImage() { std::free(pixels); }
};

// The family controller of `type` at 200 dpi with the window threshold.
std::unique_ptr<QorDevCtlQxzavrin> Family(int32_t type, const Props& settings) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = famtest::MakeFamily(type);
    ctl->m_iDevType = type;
    QOR_PROP_INFO& p = ctl->m_PropInfo;
    // Everything is cleared first, so a setting that a case does not name is zero; the case's own
    // settings run after the resolution and could override it.
    p = {};
    p.SCAN_RES_X = p.SCAN_RES_Y = 200;
    settings(p);
    ctl->m_WindowInfo.usThreshold = kThreshold;
    return ctl;
}

// Binds the recording functions for the length of one test. DoImageProc finds its callees through
// these globals, so no real library is needed.
class FamilyFilterStep : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = &seen;
        // Back to success with a buffer, in case the previous test asked for a failure.
        g_behaviour = {};
        // The loader keeps its entries as untyped pointers, so the compiler cannot check these
        // signatures; they have to match what the caller casts back to.
        g_KEZTIMAGEFILTERFunction = reinterpret_cast<void*>(&LibraryFilter);
        g_KEZT_DROPOUTCOLOREXFunction = reinterpret_cast<void*>(&LibraryDropout);
        g_KEZT_KVORIMAGEFILTERFunction = reinterpret_cast<void*>(&UnitFilter);
        g_KVOR_MONOCLASSICFunction = reinterpret_cast<void*>(&UnitConvert);
        g_stDravoIni = DRAVO_INI{};
    }
    // Unbinding keeps a later test from calling functions that would write through g_seen to a
    // list that no longer exists.
    void TearDown() override {
        g_KEZTIMAGEFILTERFunction = g_KEZT_DROPOUTCOLOREXFunction = nullptr;
        g_KEZT_KVORIMAGEFILTERFunction = g_KVOR_MONOCLASSICFunction = nullptr;
        g_stDravoIni = DRAVO_INI{};
        g_seen = nullptr;
    }
    std::vector<Seen> seen;
};

// The expected call, with defaults for what a case does not care about. Kernel, selector,
// emphasisLevel and descreenLevel are compared with dwCode, dwTableKind, dwEmphasisLevel and
// dwSmoothLevel. A non-empty `diffusion` marks a library binarization and a `unitLevel` of 0 or
// more a unit one; with neither, a dropout call is taken as gray.
struct Expected {
    Entry entry;
    uint32_t kernel = 0, selector = 0, emphasisLevel = 0, descreenLevel = 0;
    const char* filterKey = "";
    uint16_t dropoutKind = 0;
    uint32_t method = 0;
    const char* binarizationKey = "";
    std::vector<int32_t> sqvr = {};         // the nine words' first seven; empty: all zero
    std::vector<uint32_t> diffusion = {};   // empty: none expected
    int32_t unitLevel = -1;                 // the unit record's level; -1: no unit record
};

// One row: `kind` is the output asked of DoImageProc, 3 for colour, 2 for gray and 0 for black and
// white, while `settings` fills the properties that steer the records.
struct FilterCase {
    const char* name;
    int32_t type;
    int kind;
    Props settings;
    int32_t sqvrKvor;  // -1: the settings without a dravo.ini
    Expected expected;
};

// The arguments are scan mode, sharpness, black-and-white mode, variance and dropout colour, in
// that order. Being all uint8_t, swapped ones compile without a word.
Props Set(uint8_t mode, uint8_t sharpness, uint8_t bwMode = 0, uint8_t variance = 0, uint8_t dropout = 1) {
    // Captured by copy, because the closure is stored in the case tables and runs long after this
    // call has returned.
    return [=](QOR_PROP_INFO& p) {
        p.ucScanMode = mode;
        p.ucCleanupSharpness = sharpness;
        p.ucBwMode = bwMode;
        p.ucSqvrVariance = variance;
        p.ucDropoutColor = dropout;
    };
}

// The words are cbSize, nContrast, nWeight, nBase, nUpper, nLower and dwNeighbourhood. In the
// cases below variance 1 selects kLow and 96 kMid; 192 gives kHigh, and so does 7, which is none
// of the named values.
const std::vector<int32_t> kLow = {36, 20, 4, 152, 16, 16, 1};
const std::vector<int32_t> kMid = {36, 16, 4, 152, 4, 4, 1};
const std::vector<int32_t> kHigh = {36, 8, 2, 152, 4, 4, 1};
// In order cbSize, dwKernel, dwClip, dwWhite and dwBlack. Ostrel's error diffusion differs in the
// second word alone, 2 instead of 0.
const std::vector<uint32_t> kDiffusion = {20, 0, 2, 200, 40};

// The levels in the records count from zero: "emphasis level 2" is sharpness 64 and expects 1,
// "descreen level 4" is 224 and expects 3. Black-and-white mode 2 gives method 0x1000, 1 gives
// 0x1003, 3 gives 0x1002 and 0 gives 0. The unit's level follows the variance under mode 1 only:
// 96 gives 1 there but 0 under mode 2.
const std::vector<FilterCase>& FilterCases() {
    static const std::vector<FilterCase> cases = {
        // Colour: emphasis or descreen in place.
        {"colour without cleanup calls nothing", kGorvane, 3, Set(3, 0), 1, {Entry::None}},
        {"colour emphasis level 2", kGorvane, 3, Set(3, 64), 1, {Entry::LibraryFilter, 2, 7, 1, 0}},
        {"colour descreen level 2", kGorvane, 3, Set(3, 160), 1, {Entry::LibraryFilter, 4, 7, 0, 1}},
        {"colour descreen level 4", kNurvio, 3, Set(3, 224), 1, {Entry::LibraryFilter, 4, 7, 0, 3}},
        // Gray: the dropout colour, green in the automatic modes.
        {"gray drops red", kGorvane, 2, Set(2, 0, 0, 0, 2), 1, {Entry::LibraryDropout, 0, 0, 0, 0, "", 2}},
        {"gray in auto colour drops green", kGorvane, 2, Set(4, 0, 0, 0, 1), 1,
         {Entry::LibraryDropout, 0, 0, 0, 0, "", 3}},
        {"Ostrel keeps its dropout colour", kOstrel, 2, Set(4, 0, 0, 0, 1), 1,
         {Entry::LibraryDropout, 0, 0, 0, 0, "", 1}},
        // Black and white through the image library.
        {"threshold with smoothing", kGorvane, 0, Set(0, 160, 2), 1,
         {Entry::LibraryDropout, 4, 0, 0, 0, "", 1, 0x1000, "", {}, kDiffusion}},
        {"threshold curve, mid variance", kGorvane, 0, Set(0, 0, 1, 96), 1,
         {Entry::LibraryDropout, 1, 1, 0, 0, "", 1, 0x1003, "", kMid, kDiffusion}},
        {"threshold curve, low variance", kBrandor3, 0, Set(0, 32, 1, 1), 1,
         {Entry::LibraryDropout, 2, 1, 0, 0, "", 1, 0x1003, "", kLow, kDiffusion}},
        {"threshold curve, high variance", kQxzavrin5, 0, Set(0, 96, 1, 192), 1,
         {Entry::LibraryDropout, 2, 1, 2, 0, "", 1, 0x1003, "", kHigh, kDiffusion}},
        {"threshold curve, another variance", kNurvio, 0, Set(0, 0, 1, 7), 1,
         {Entry::LibraryDropout, 1, 1, 0, 0, "", 1, 0x1003, "", kHigh, kDiffusion}},
        {"error diffusion", kGorvane, 0, Set(0, 0, 3), 1,
         {Entry::LibraryDropout, 1, 3, 0, 0, "", 1, 0x1002, "", {}, kDiffusion}},
        {"Ostrel's error diffusion", kOstrel, 0, Set(0, 0, 3), 1,
         {Entry::LibraryDropout, 1, 3, 0, 0, "", 1, 0x1002, "", {}, {20, 2, 2, 200, 40}}},
        {"iQVR is a plain threshold without filter", kGorvane, 0, Set(0, 0, 0), 1,
         {Entry::LibraryDropout, 1, 0, 0, 0, "", 1, 0, "", {}, kDiffusion}},
        // The unit form: the unit by default, the library with SQVR_KVOR 0.
        {"unit colour", kQxZavrin6, 3, Set(3, 32), 1, {Entry::UnitFilter, 2, 7, 0, 0, "qx-2754"}},
        {"unit form without dravo.ini takes the unit", kQxZavrin6, 0, Set(0, 0, 2), -1,
         {Entry::UnitConvert, 1, 0, 0, 0, "", 1, 0x1000, "", {}, {}, 0}},
        {"unit colour through the library", kQxZavrin6, 3, Set(3, 32), 0,
         {Entry::LibraryFilter, 2, 7, 0, 0, "qx-2754"}},
        {"unit gray", kQxZavrin6, 2, Set(5, 0, 0, 0, 4), 1, {Entry::UnitConvert, 0, 0, 0, 0, "", 3}},
        {"unit gray through the library", kPellax, 2, Set(2, 0, 0, 0, 4), 0,
         {Entry::LibraryDropout, 0, 0, 0, 0, "", 4}},
        {"unit threshold curve without cleanup", kQxZavrin6, 0, Set(0, 0, 1, 96), 1,
         {Entry::UnitConvert, 1, 1, 0, 0, "", 1, 0x1003, "", {}, {}, 1}},
        {"unit threshold with cleanup", kBrandor4, 0, Set(0, 64, 2, 96), 1,
         {Entry::UnitConvert, 2, 0, 1, 0, "qx-2414", 1, 0x1000, "", {}, {}, 0}},
        {"unit high variance", kPellaxL, 0, Set(0, 0, 1, 200), 1,
         {Entry::UnitConvert, 1, 1, 0, 0, "", 1, 0x1003, "", {}, {}, 2}},
        {"library threshold curve with the unit form's key", kQxZavrin6, 0, Set(0, 0, 1, 1), 0,
         {Entry::LibraryDropout, 1, 1, 0, 0, "", 1, 0x1003, "qx-2754", kLow, kDiffusion}},
        {"networked type 1000 takes qx-2754's key", 1000, 0, Set(0, 32, 2), 0,
         {Entry::LibraryDropout, 2, 0, 0, 0, "qx-2754", 1, 0x1000, "qx-2754", {}, kDiffusion}},
    };
    return cases;
}

// Compares one recorded call with its row. `image` must be the geometry from before the call,
// since DoImageProc overwrites the caller's copy with that of the result.
void ExpectCall(const Seen& s, const Expected& e, const QorDevCtlQxzavrin& ctl, const QX_IMAGEDATA_PARAMETERS& image) {
    EXPECT_TRUE(s.lockHeld) << "called outside the image-library lock";
    // Input record.
    EXPECT_EQ(+s.in.cbSize, 56u);
    // The unary plus passes a temporary value, so the test macro does not bind a reference to a
    // field inside the record, and small integers print as numbers.
    EXPECT_EQ(+s.in.nPixelType, 2u);
    EXPECT_EQ(+s.in.nDepth, 24u);
    EXPECT_EQ(+s.in.nColorSeq, 1u);
    EXPECT_EQ(+s.in.nWidth, image.iPixelsPerLine);
    EXPECT_EQ(+s.in.nHeight, image.iLines);
    EXPECT_EQ(+s.in.nBytesPerLine, image.iBytesPerLine);
    // Lines times bytes a line, 5 * 63 = 315 for the test image.
    EXPECT_EQ(+s.in.nImageSize, image.iLines * image.iBytesPerLine);
    EXPECT_EQ(+s.in.nXResolution, ctl.m_PropInfo.SCAN_RES_X);
    // Filter and emphasis records.
    const bool binarizing = !e.diffusion.empty() || e.unitLevel >= 0;
    // A gray dropout call carries no filter record, so these checks apply to the filter entries
    // and to binarization.
    if (e.entry == Entry::LibraryFilter || e.entry == Entry::UnitFilter || binarizing) {
        EXPECT_EQ(+s.filter.cbSize, 72u);
        EXPECT_EQ(+s.filter.dwFlags, 1u);
        EXPECT_STREQ(s.filter.szScanner, e.filterKey);
        EXPECT_EQ(+s.filter.pWhiteLvFollow, nullptr);
        EXPECT_EQ(+s.filter.pGamma, nullptr);
        EXPECT_EQ(+s.emphasis.cbSize, 24u);
        EXPECT_EQ(+s.emphasis.dwCode, e.kernel);
        EXPECT_EQ(+s.emphasis.dwTableKind, e.selector);
        EXPECT_EQ(+s.emphasis.dwEmphasisLevel, e.emphasisLevel);
        EXPECT_EQ(+s.emphasis.dwSmoothLevel, e.descreenLevel);
        EXPECT_EQ(+s.emphasis.dwExtract, 1u);
    }
    if (e.entry == Entry::LibraryDropout || e.entry == Entry::UnitConvert) {
        // The same entry serves gray and 1-bit output; the row says which by having neither
        // diffusion words nor a unit level.
        const bool gray = !binarizing;
        EXPECT_EQ(+s.dropout.cbSize, 36u);
        EXPECT_EQ(+s.dropout.wKind, e.dropoutKind);
        EXPECT_EQ(+s.dropout.sWhiteMode, 0);
        EXPECT_EQ(+s.dropout.pSpecified, nullptr);
        EXPECT_EQ(+s.dropout.nOutputMode, gray ? KEZT_DROPOUT_OUT_GRAY : KEZT_DROPOUT_OUT_BINARIZE);
        if (gray) {
            // A leftover pointer in gray mode would hand the callee a record it was not asked to
            // use.
            EXPECT_EQ(+s.dropout.pBinarization, nullptr);
        }
    }
    // The unit's record replaces the library's, so the two branches exclude each other and a row
    // may fill in only one of them.
    if (e.unitLevel >= 0) {
        EXPECT_EQ(+s.unit.dwControl, e.method);
        // The scanner key belongs to the device type and is expected even where the filter's key
        // is empty, as in "unit threshold curve without cleanup".
        EXPECT_STREQ(s.unit.szScanner, ctl.m_iDevType == kBrandor4 ? "qx-2414"
                                       : ctl.m_iDevType == kPellaxL ? "qx-2244"
                                                                    : "qx-2754");
        EXPECT_EQ(+s.unit.nLevel, e.unitLevel);
        EXPECT_EQ(+s.unit.nThreshold, uint32_t(kThreshold));
        // The reserved bytes must be zero rather than whatever the memory held before.
        for (uint8_t b : s.unit.reserved) EXPECT_EQ(b, 0);
    } else if (!e.diffusion.empty()) {
        EXPECT_EQ(+s.binarization.cbSize, 80u);
        EXPECT_EQ(+s.binarization.dwFlags, e.method);
        EXPECT_STREQ(s.binarization.szScanner, e.binarizationKey);
        EXPECT_EQ(+s.binarization.nThreshold, uint32_t(kThreshold));
        EXPECT_EQ(+s.binarization.pbyDither, nullptr);
        EXPECT_EQ(+s.binarization.dwFill, 1u);
        const std::vector<int32_t> sqvr = {int32_t(s.sqvr.cbSize), s.sqvr.nContrast, s.sqvr.nWeight, s.sqvr.nBase,
                                           s.sqvr.nUpper, s.sqvr.nLower, int32_t(s.sqvr.dwNeighbourhood)};
        // Outside the threshold curve the variance record is present but blank, its size word
        // included, so seven zeros are expected.
        EXPECT_EQ(sqvr, e.sqvr.empty() ? std::vector<int32_t>(7, 0) : e.sqvr);
        EXPECT_EQ(+s.sqvr.pReference, nullptr);
        // Compared as a whole list, so a failure shows all five words side by side.
        EXPECT_EQ((std::vector<uint32_t>{s.diffusion.cbSize, s.diffusion.dwKernel, s.diffusion.dwClip,
                                         s.diffusion.dwWhite, s.diffusion.dwBlack}),
                  e.diffusion);
    }
}

TEST_F(FamilyFilterStep, EachFamilyBuildsItsRecordsForItsEntry) {
    for (const FilterCase& c : FilterCases()) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once for the whole table, so the list and the ini settings are
        // reset for each row.
        seen.clear();
        g_stDravoIni = DRAVO_INI{};
        // -1 keeps the built-in default, which the row "unit form without dravo.ini" relies on to
        // show that the unit is then used.
        if (c.sqvrKvor >= 0) g_stDravoIni.iSqvrKvor = c.sqvrKvor;
        auto ctl = Family(c.type, c.settings);
        // 21 is no multiple of 8, so a line length rounded the wrong way would show.
        ColourImage image(21, 5);
        const QX_IMAGEDATA_PARAMETERS before = image.params;
        char* out = nullptr;
        // `out` is passed in every row because scan mode 5 is refused without it.
        ASSERT_EQ(ctl->DoImageProc(&image.pixels, &image.params, c.kind, &out), 0u);
        if (c.expected.entry == Entry::None) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Exactly one call: a unit case must not run the library as well, nor the other way round.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_STREQ(Name(seen[0].entry), Name(c.expected.entry));
        ExpectCall(seen[0], c.expected, *ctl, before);
        // Holds the gray image in the multi-image row; elsewhere it is null, which free ignores.
        std::free(out);
    }
}

// Gray and black-and-white results replace the colour image, which is
// released; `params` takes the result's geometry.
TEST_F(FamilyFilterStep, AResultReplacesTheImageAndItsGeometry) {
    for (int kind : {2, 0}) {
        SCOPED_TRACE(kind);
        // Scan mode follows the kind; neither is multi-image mode 5, so the null fourth argument
        // below is accepted.
        auto ctl = Family(kGorvane, Set(kind == 2 ? 2 : 0, 0, 2));
        ColourImage image(21, 5);
        const char* colour = image.pixels;
        ASSERT_EQ(ctl->DoImageProc(&image.pixels, &image.params, kind, nullptr), 0u);
        // The result was allocated while the colour block was still in use, so equal addresses can
        // only mean that nothing was replaced.
        EXPECT_NE(image.pixels, colour);
        EXPECT_EQ(image.params.iPixelsPerLine, 21);
        EXPECT_EQ(image.params.iLines, 5);
        // Gray has one byte for each of 21 pixels, black and white 3 bytes a line.
        EXPECT_EQ(image.params.iBytesPerLine, kind == 2 ? 21 : 3);
        EXPECT_EQ(image.params.iColor, 1) << "the caller sets the colour flag";
    }
}

// Multi-image output keeps the colour image and hands the gray one over in
// *cpOut; Ostrel replaces the colour image even then.
TEST_F(FamilyFilterStep, MultiImageOutputKeepsTheColourImage) {
    // Scan mode 5 is what asks for multi-image output here.
    auto ctl = Family(kGorvane, Set(5, 0));
    ColourImage image(21, 5);
    const char* colour = image.pixels;
    char* gray = nullptr;
    ASSERT_EQ(ctl->DoImageProc(&image.pixels, &image.params, 2, &gray), 0u);
    EXPECT_EQ(image.pixels, colour);
    ASSERT_NE(gray, nullptr);
    // `params` already describes the gray image although `pixels` still points to the colour one,
    // whose lines are 63 bytes; a caller that needs the colour geometry has to save it first.
    EXPECT_EQ(image.params.iBytesPerLine, 21);
    // The caller owns the gray block.
    std::free(gray);

    auto ostrel = Family(kOstrel, Set(5, 0));
    ColourImage other(21, 5);
    // Ostrel takes no notice of the multi-image mode, so it accepts a null place for the gray
    // image where Gorvane refuses it.
    ASSERT_EQ(ostrel->DoImageProc(&other.pixels, &other.params, 2, nullptr), 0u);
    EXPECT_EQ(other.params.iBytesPerLine, 21);
}

// `logged` is matched as part of the one error line. It names the class whose code ran, so Pellax
// logs as QxZavrin6 and PellaxL as Brandor4, and its text differs between families and output
// kinds.
struct FilterFailureCase {
    int32_t type;
    int kind;
    Props settings;
    int32_t sqvrKvor;
    bool leaveOutput;
    const char* logged;
};

// A failing callee: its code comes back, what it left is released (ASan
// finds a leak otherwise), the image, *cpOut and `params` are as they were.
TEST_F(FamilyFilterStep, AFailingCalleeLeavesTheImageAsItWas) {
    const FilterFailureCase cases[] = {
        {kGorvane, 2, Set(2, 0), 1, true, "[QorDevCtlGorvane::DoImageProc] kezt_DropoutColorEx(グレー場合) Error"},
        {kGorvane, 2, Set(5, 0), 1, true, "[QorDevCtlGorvane::DoImageProc] kezt_DropoutColorEx(グレー場合) Error"},
        {kGorvane, 0, Set(0, 0, 1), 1, true, "[QorDevCtlGorvane::DoImageProc] kezt_DropoutColorEx(白黒場合) Error"},
        {kNurvio, 0, Set(0, 0, 2), 1, false, "[QorDevCtlNurvio::DoImageProc] kezt_DropoutColorEx Error"},
        {kBrandor3, 3, Set(3, 32), 1, false, "[QorDevCtlBrandor3::DoImageProc] kezt_ImageFilter Error"},
        {kQxZavrin6, 0, Set(0, 0, 1), 1, true, "[QorDevCtlQxZavrin6::DoImageProc] kezt_KVOR_DropoutColorEx Error"},
        {kPellax, 2, Set(2, 0), 0, true,
         "[QorDevCtlQxZavrin6::DoImageProc] kezt_KVOR_DropoutColorEx(グレー場合) Error"},
        {kPellaxL, 0, Set(0, 0, 3), 0, true, "[QorDevCtlBrandor4::DoImageProc] kezt_KVOR_DropoutColorEx Error"},
    };
    for (const FilterFailureCase& c : cases) {
        SCOPED_TRACE(c.logged);
        g_stDravoIni.iSqvrKvor = c.sqvrKvor;
        // With `leaveOutput` set the callee fails and still leaves a buffer, the case in which the
        // family has to free a result it will not use.
        g_behaviour = {KEZT_C_ERR_NOTSUPPORT, c.leaveOutput};
        auto ctl = Family(c.type, c.settings);
        ColourImage image(21, 5);
        const char* colour = image.pixels;
        const QX_IMAGEDATA_PARAMETERS before = image.params;
        char* out = nullptr;
        std::vector<std::string> log = CaptureLog(LOG_ERROR, [&] {
            EXPECT_EQ(ctl->DoImageProc(&image.pixels, &image.params, c.kind, &out), uint32_t(KEZT_C_ERR_NOTSUPPORT));
        });
        EXPECT_EQ(image.pixels, colour);
        EXPECT_EQ(out, nullptr);
        // The whole record is compared, so a field updated before the result code was looked at is
        // noticed.
        EXPECT_EQ(std::memcmp(&image.params, &before, sizeof before), 0);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    }
}

// A callee that reports success without a result is a failure: the page
// keeps its pixels.
TEST_F(FamilyFilterStep, ASuccessWithoutAResultKeepsTheImage) {
    // Success without a buffer; were the code alone trusted, the colour image would be exchanged
    // for a null pointer.
    g_behaviour = {0, false};
    auto ctl = Family(kGorvane, Set(2, 0));
    ColourImage image(21, 5);
    const char* colour = image.pixels;
    EXPECT_EQ(ctl->DoImageProc(&image.pixels, &image.params, 2, nullptr), uint32_t(KEZT_C_ERR_UNEXPECTED_ERROR));
    EXPECT_EQ(image.pixels, colour);
    // Still the colour line length, 21 * 3.
    EXPECT_EQ(image.params.iBytesPerLine, 63);
}

TEST_F(FamilyFilterStep, MissingArgumentsAndOtherKindsAreRefused) {
    // Scan mode 5 makes the missing fourth argument an error too; the three calls before that
    // check fail on an earlier argument.
    auto ctl = Family(kGorvane, Set(5, 0));
    ColourImage image(21, 5);
    char* none = nullptr;
    const std::vector<std::string> log = CaptureLog(LOG_ERROR, [&] {
        EXPECT_EQ(ctl->DoImageProc(nullptr, &image.params, 2, nullptr), uint32_t(KEZT_C_ERR_PARAMETER));
        EXPECT_EQ(ctl->DoImageProc(&none, &image.params, 2, nullptr), uint32_t(KEZT_C_ERR_PARAMETER));
        EXPECT_EQ(ctl->DoImageProc(&image.pixels, nullptr, 2, nullptr), uint32_t(KEZT_C_ERR_PARAMETER));
        // Multi-image output without a place for the gray image.
        EXPECT_EQ(ctl->DoImageProc(&image.pixels, &image.params, 2, nullptr), uint32_t(KEZT_C_ERR_PARAMETER));
        for (int kind : {1, 4, 5, -1})
            EXPECT_EQ(ctl->DoImageProc(&image.pixels, &image.params, kind, nullptr), uint32_t(KEZT_C_ERR_PARAMETER));
    });
    EXPECT_TRUE(seen.empty());
    // Four calls with a missing argument and four with an unknown kind, each logging one line.
    EXPECT_EQ(log.size(), 8u);
    for (const std::string& line : log)
        EXPECT_NE(line.find("[QorDevCtlGorvane::DoImageProc] KEZT_C_ERR_PARAMETER"), std::string::npos) << line;
}

// The second form does nothing when the scanner made the output or an
// image-library entry is missing, before it looks at its arguments; an
// unbound entry elsewhere leaves the image as it is.
TEST_F(FamilyFilterStep, UnboundEntriesLeaveTheImageAsItIs) {
    auto second = Family(kQxzavrin5, [](QOR_PROP_INFO& p) { p.HW_PROCESSING = 1; });
    // Null arguments with a result of 0 prove the order of the tests: had the arguments been
    // looked at first, the parameter error would come back.
    EXPECT_EQ(second->DoImageProc(nullptr, nullptr, 2, nullptr), 0u);
    second->m_PropInfo.HW_PROCESSING = 0;
    // Black and white needs the dropout entry, which is still bound; the step is skipped all the
    // same, as one missing library entry is enough for this form.
    g_KEZTIMAGEFILTERFunction = nullptr;
    EXPECT_EQ(second->DoImageProc(nullptr, nullptr, 0, nullptr), 0u);

    g_KVOR_MONOCLASSICFunction = nullptr;
    g_KEZT_KVORIMAGEFILTERFunction = nullptr;
    // Sharpness 32 makes the colour kind want a filter call, so all three kinds would reach a unit
    // entry if it were bound.
    auto unit = Family(kQxZavrin6, Set(0, 32, 1));
    for (int kind : {3, 2, 0}) {
        ColourImage image(21, 5);
        const char* colour = image.pixels;
        // The library's dropout entry is still bound at this point, and the empty list at the end
        // shows that the unit form does not fall back to it.
        EXPECT_EQ(unit->DoImageProc(&image.pixels, &image.params, kind, nullptr), 0u);
        EXPECT_EQ(image.pixels, colour);
        EXPECT_EQ(image.params.iBytesPerLine, 63);
    }
    g_KEZT_DROPOUTCOLOREXFunction = nullptr;
    auto base = Family(kGorvane, Set(2, 0));
    ColourImage image(21, 5);
    EXPECT_EQ(base->DoImageProc(&image.pixels, &image.params, 2, nullptr), 0u);
    EXPECT_EQ(image.params.iBytesPerLine, 63);
    EXPECT_TRUE(seen.empty());
}

// The real image library: dropping green out gives the green channel, and a
// fixed threshold gives the 1-bit image of thresholding that gray image.
class FamilyFilterOnTheLibrary : public ::testing::Test {
protected:
    // Does not touch g_seen or g_behaviour: the calls go straight to the loaded library, and the
    // test judges pixels instead of records.
    void SetUp() override {
        library = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        g_KEZT_DROPOUTCOLOREXFunction = dlsym(library, "kezt_DropoutColorEx");
        g_KEZTIMAGEFILTERFunction = dlsym(library, "kezt_ImageFilter");
        ASSERT_NE(g_KEZT_DROPOUTCOLOREXFunction, nullptr);
        ASSERT_NE(g_KEZTIMAGEFILTERFunction, nullptr);
    }
    void TearDown() override {
        // The pointers are cleared before the library is closed, since they would otherwise lead
        // into unmapped code. A failed SetUp also ends here, hence the test of the handle.
        g_KEZT_DROPOUTCOLOREXFunction = g_KEZTIMAGEFILTERFunction = nullptr;
        if (library) dlclose(library);
    }
    void* library = nullptr;
};

TEST_F(FamilyFilterOnTheLibrary, GrayIsTheDroppedChannelAndThresholdFollowsIt) {
    // 80 by 60 mm at 100 dpi is about 315 by 236 pixels. The paper colour has three different
    // channel values, so a gray image taken from the wrong channel would be far off.
    testkit::PageSpec spec;
    spec.dpi = 100;
    spec.width_mm = spec.canvas_width_mm = 80;
    spec.height_mm = spec.canvas_height_mm = 60;
    spec.content = testkit::Content::Mixed;
    spec.document_color = {255, 236, 200};
    const testkit::Page page = testkit::GeneratePage(spec);
    const cv::Mat& bgr = page.image;
    const int width = bgr.cols, height = bgr.rows;
    auto colourCopy = [&] {
        // From malloc, because DoImageProc frees the colour image when it puts the result in its
        // place.
        char* pixels = static_cast<char*>(std::malloc(size_t(width) * 3 * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
                char* p = pixels + (size_t(y) * width + x) * 3;
                // OpenCV keeps a pixel as blue, green, red; the scanner image has red first, so
                // the outer two bytes change places.
                p[0] = char(v[2]);
                p[1] = char(v[1]);
                p[2] = char(v[0]);
            }
        return pixels;
    };

    // Dropout colour 3 is green, as in the case table.
    auto gorvane = Family(kGorvane, Set(2, 0, 0, 0, 3));
    char* gray = colourCopy();
    QX_IMAGEDATA_PARAMETERS g{1, 1, width, height, width * 3, 8, 0};
    ASSERT_EQ(gorvane->DoImageProc(&gray, &g, 2, nullptr), 0u);
    ASSERT_EQ(g.iPixelsPerLine, width);
    ASSERT_EQ(g.iLines, height);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < g.iPixelsPerLine; ++x)
            worst = std::max(worst, std::abs(int(uint8_t(gray[size_t(y) * g.iBytesPerLine + x])) -
                                             int(bgr.at<cv::Vec3b>(y, x)[1])));
    // One step of tolerance leaves room for rounding in the library.
    EXPECT_LE(worst, 1);

    // The same controller goes on, so the dropout colour stays green and the threshold works on
    // the channel just checked.
    gorvane->m_PropInfo.ucScanMode = 0;
    gorvane->m_PropInfo.ucBwMode = 2;
    gorvane->m_PropInfo.ucCleanupSharpness = 0;
    // A fresh colour copy is needed, as the first was consumed by the gray run.
    char* bits = colourCopy();
    QX_IMAGEDATA_PARAMETERS b{1, 1, width, height, width * 3, 8, 0};
    ASSERT_EQ(gorvane->DoImageProc(&bits, &b, 0, nullptr), 0u);
    ASSERT_EQ(b.iBytesPerLine, (width + 7) / 8);
    ASSERT_EQ(b.iLines, height);
    // The library's 1 is a white pixel or a black one; count the pixels on
    // which it differs from thresholding the gray image, either way round.
    long differ[2] = {0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of a byte: x = 10 is in byte 1 under mask
            // 0x20.
            const bool set = uint8_t(bits[size_t(y) * b.iBytesPerLine + x / 8]) & (0x80 >> (x % 8));
            const bool light = uint8_t(gray[size_t(y) * g.iBytesPerLine + x]) >= kThreshold;
            // Each pixel raises exactly one of the two counters, so the smaller one is the error
            // under the polarity that fits.
            differ[0] += set != light;
            differ[1] += set == light;
        }
    // Half a percent of the pixels may differ, some 370 on a page of this size.
    EXPECT_LE(std::min(differ[0], differ[1]), long(width) * height / 200) << differ[0] << " " << differ[1];
    std::free(gray);
    std::free(bits);
}

}  // namespace
