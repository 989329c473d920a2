// The property checks every family runs before a batch: the limits of its
// first checks and geometry, the value ranges, each family's order, and that
// a refusal logs one line and sends nothing.
#include "device_table.h"
#include "family_test_support.h"
#include "wire/qx_property_codes.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace {

using famtest::CaptureLog;
using famtest::DevCtlSession;
using famtest::FamilyWire;

// One model of each family body (Brandor4 runs Brandor3's).
struct Family {
    // Key for FamilyNamed and for the per-family tables in the tests, so a spelling must match
    // exactly, including the capital Z that tells QxZavrin6 from Qxzavrin5.
    const char* name;
    // Run writes this number to the global type and to the device row, and asks MakeFamily for the
    // object with it, so all three agree on the model.
    int32_t devType;
    // Text expected between square brackets at the head of the error line. It names the class
    // whose check runs, which is why Brandor4 carries Brandor3's.
    const char* function;
};
// Tests that loop over this table cover a new family as soon as its row is added. Tests with their
// own tables need a matching entry too, above all the top-edge test, whose map lookup throws on a
// missing name.
const Family kFamilies[] = {
    {"Gorvane", 45, "QorDevCtlGorvane::DoCheckPropList"},
    {"Ostrel", 50, "QorDevCtlOstrel::DoCheckPropList"},
    {"Qxzavrin5", 34, "QorDevCtlQxzavrin5::DoCheckPropList"},
    {"QxZavrin6", 76, "QorDevCtlQxZavrin6::DoCheckPropList"},
    {"Fendri", 70, "QorDevCtlFendri::DoCheckPropList"},
    {"Nurvio", 51, "QorDevCtlNurvio::DoCheckPropList"},
    {"TolvekME3", 49, "QorDevCtlTolvekME3::DoCheckPropList"},
    {"TolvekME3Quorvel", 47, "QorDevCtlTolvekME3Quorvel::DoCheckPropList"},
    {"Brandor3", 44, "QorDevCtlBrandor3::DoCheckPropList"},
    {"Brandor4", 84, "QorDevCtlBrandor3::DoCheckPropList"},
    {"Pellax", 85, "QorDevCtlPellax::DoCheckPropList"},
    {"PellaxL", 88, "QorDevCtlPellaxL::DoCheckPropList"},
    {"PellaxLEH", 89, "QorDevCtlPellaxLEH::DoCheckPropList"},
};

// Searches the table for an exact name. An unknown name records a non-fatal failure and falls back
// to the first row, so the caller still holds a valid reference into static storage while the test
// is already marked as failed.
const Family& FamilyNamed(const std::string& name) {
    for (const Family& f : kFamilies)
        if (name == f.name) return f;
    ADD_FAILURE() << name;
    return kFamilies[0];
}

// A length in the property block's unit from fixed-point millimetres.
double Units(double fixedMm) { return fixedMm / 1387.0; }
// Fixed point here means millimetres times 65536, so one step is 1/65536 mm. For 10 mm that gives
// 655360, and dividing by 1387 gives about 472.5 block units. Tests that probe a limit by a single
// step call Units directly with the fixed-point number.
double MmUnits(double mm) { return Units(mm * 65536); }

using Tweak = std::function<void(QOR_PROP_INFO&, QX_IMAGEDATA_PARAMETERS*)>;

// What one run of the checks produced. Code and message are compared together, because several
// refusals share a code and differ in their text alone.
struct Outcome {
    uint32_t code = 0;
    // Stays empty for a pass, and also when the expected function prefix is not found in the line.
    std::string message;  // the one error line's text after the function
};

// A custom-page A4 colour scan from the feeder front that every family takes.
void SetPassing(QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
    // Clearing the block first means that a field not set below is zero, such as the imprinter
    // side or the edge-filler margins. Fields for which zero is refused must therefore be given a
    // value here.
    p = {};
    p.ucSource = 1;
    p.SCAN_RES_X = 300;
    p.SCAN_RES_Y = 300;
    // Tests of the custom-page limits switch this to 0 themselves, and tests of the automatic size
    // to 15. Code 2 is also one that the Brandor3 paper gate lets through, while it refuses 1.
    p.iPaperSize = 2;
    p.dBottomRightX = MmUnits(210);
    p.dBottomRightY = MmUnits(297);
    p.CUST_PAGE_WIDTH = MmUnits(210);
    p.CUST_PAGE_LENGTH = MmUnits(297);
    p.ucScanMode = 3;
    p.ucDropoutColor = 5;
    // The shadow must lie strictly below the highlight. With the shadow cleared to 0, a highlight
    // left at 0 would be equal to it and be refused.
    p.ucHighlight = 255;
    // Inside the accepted 100 to 10000; a cleared gamma of 0 would be refused.
    p.usGamma = 1000;
    p.ucJpegType = 129;
    // Quality 0 and quality 8 are both refused, so this cannot be left cleared.
    p.ucJpegQuality = 5;
    p.ucBackground = 0;
    p.ucSleepMinutes = 15;
    // With cropping 1 a test can switch to the automatic size and keep the white background
    // without Fendri refusing the background; with 0 or 2 it would.
    p.ucCropping = 1;
    // The variance takes separate values rather than one range: 1 and 192 pass, while 0, 2 and 95
    // are refused.
    p.ucSqvrVariance = 1;
    // The caller's array must hold two entries, one per side. Both need a real size, because zero
    // lines on the second side alone already fail the geometry check.
    for (int side = 0; side < 2; ++side) {
        frame[side] = {};
        // An A4 page at 300 dpi: 210 / 25.4 * 300 is about 2480 pixels and 297 / 25.4 * 300 about
        // 3508 lines.
        frame[side].iPixelsPerLine = 2480;
        frame[side].iLines = 3508;
    }
}

// Runs the property checks on family objects without a scanner. The global device row points at a
// row owned by the fixture, so a test can switch a model option off by changing m_row, and the
// globals are put back afterwards.
class FamilyChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals are saved before anything is changed, so that TearDown can restore what
        // other tests in the same program rely on.
        m_savedRow = g_tpDevCtlInfo;
        m_savedType = g_iDevType;
        // The checks have to reach their verdict from the property block, the frame parameters and
        // the device row, so no USB manager is provided.
        qor_usb_manager = nullptr;
        m_row = {};
        // The options are offered by default so that the checks depending on them take part. Tests
        // clear the source or background flag to see the matching check drop out.
        m_row.tSource.iSupport = 1;
        m_row.tBackground.iSupport = 1;
        m_row.tSleepMode.iSupport = 1;
        g_tpDevCtlInfo = &m_row;
    }
    void TearDown() override {
        // The global points into this fixture object, so it has to be moved back before the
        // fixture is destroyed; otherwise it would dangle for the next test.
        g_tpDevCtlInfo = m_savedRow;
        g_iDevType = m_savedType;
    }

    // The family's verdict on the passing scan changed by `tweak`; exactly
    // one error line for a refusal and none for a pass.
    Outcome Run(const Family& family, const Tweak& tweak) {
        // The type is set in the global and in the row before the object is built, so whichever of
        // them is read names the same model.
        g_iDevType = family.devType;
        m_row.iDevType = family.devType;
        // Every run gets a fresh object, so a tweak from one case cannot leak into the next.
        std::unique_ptr<QorDevCtlQxzavrin> ctl = famtest::MakeFamily(family.devType);
        Outcome out;
        if (!ctl) {
            // A family that cannot be built is reported as a failure, and the default outcome with
            // its empty message is returned, as there is nothing to run.
            ADD_FAILURE() << family.name;
            return out;
        }
        SetPassing(ctl->m_PropInfo, ctl->m_BaseFrameParam);
        // The tweak is applied on top of the passing scan, so a refusal can be put down to what
        // the tweak changed. An empty std::function throws when called, hence the test, which lets
        // a caller pass nullptr for the untouched scan.
        if (tweak) tweak(ctl->m_PropInfo, ctl->m_BaseFrameParam);
        // The lambda stores the result through a reference while the log lines of error level are
        // collected, so one call yields both the code and the lines.
        const std::vector<std::string> lines = CaptureLog(LOG_ERROR, [&] { out.code = ctl->DoCheckPropList(); });
        if (out.code == QX_OK) {
            // The streamed text is evaluated only when the expectation fails, and then there is at
            // least one line, so lines[0] is not read from an empty vector.
            EXPECT_TRUE(lines.empty()) << family.name << ": " << lines[0];
            return out;
        }
        EXPECT_EQ(lines.size(), 1u) << family.name;
        // The count above is a non-fatal expectation, so an empty list must be caught here before
        // the first line is indexed.
        if (lines.empty()) return out;
        // The line is searched for this prefix rather than compared from its start, so whatever
        // the logger puts in front of it does not matter.
        const std::string head = std::string("[") + family.function + "] ";
        const size_t at = lines[0].find(head);
        EXPECT_NE(at, std::string::npos) << lines[0];
        if (at != std::string::npos) {
            out.message = lines[0].substr(at + head.size());
            // Drops the last word of the line, which follows the message. Cutting at the last
            // space keeps messages that contain spaces: "26m check error" followed by one more
            // word comes out as "26m check error". If there is no space, rfind gives npos and the
            // text stays whole.
            out.message = out.message.substr(0, out.message.rfind(' '));
        }
        return out;
    }

    // Open to the tests, which flip its support flags between runs. SetUp clears it, so a flag
    // left changed does not reach the next test.
    DEVICE_OPTION_CONTROL m_row{};

private:
    const DEVICE_OPTION_CONTROL* m_savedRow = nullptr;
    int32_t m_savedType = -1;
};

// A macro rather than a function, so that a failure is reported at the line of the test. The
// outcome expression is evaluated once into o_, which matters because it is often a whole run. The
// do/while wrapper makes it a single statement, which the unbraced if/else pairs below need.
#define EXPECT_REFUSED(outcome, expectedCode, expectedMessage) \
    do {                                                       \
        const Outcome o_ = (outcome);                          \
        EXPECT_EQ(o_.code, (expectedCode));                    \
        EXPECT_EQ(o_.message, (expectedMessage));              \
    } while (0)
// Prints the logged message on failure, so an unexpected refusal shows which check caused it.
#define EXPECT_PASSES(outcome)                        \
    do {                                              \
        const Outcome o_ = (outcome);                 \
        EXPECT_EQ(o_.code, QX_OK) << o_.message;      \
    } while (0)

// The baseline for the rest of the fixture: if the untouched scan were refused, a refusal in
// another test would say nothing about the setting it changes.
TEST_F(FamilyChecks, TheDefaultScanPassesEveryFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        EXPECT_PASSES(Run(f, nullptr));
    }
}

// Pins both ends of the range on each axis: 50 and 600 pass, 49 and 601 do not. With both axes out
// of range the X code must come back, which shows the order of the two checks.
TEST_F(FamilyChecks, ResolutionsFrom50To600DpiPassAndTheXAxisIsCheckedFirst) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        for (uint16_t dpi : {50, 600}) {
            EXPECT_PASSES(Run(f, [dpi](QOR_PROP_INFO& p, auto) { p.SCAN_RES_X = dpi; }));
            EXPECT_PASSES(Run(f, [dpi](QOR_PROP_INFO& p, auto) { p.SCAN_RES_Y = dpi; }));
        }
        for (uint16_t dpi : {49, 601}) {
            EXPECT_REFUSED(Run(f, [dpi](QOR_PROP_INFO& p, auto) { p.SCAN_RES_X = dpi; }), QX_ERR_CTL_RES_X,
                           "QX_ERR_CTL_RES_X");
            EXPECT_REFUSED(Run(f, [dpi](QOR_PROP_INFO& p, auto) { p.SCAN_RES_Y = dpi; }), QX_ERR_CTL_RES_Y,
                           "QX_ERR_CTL_RES_Y");
            // The tweak writes Y before X to make clear that the order of assignment has no
            // influence; the family's own order decides.
            EXPECT_REFUSED(Run(f,
                               [dpi](QOR_PROP_INFO& p, auto) {
                                   p.SCAN_RES_Y = dpi;
                                   p.SCAN_RES_X = dpi;
                               }),
                           QX_ERR_CTL_RES_X, "QX_ERR_CTL_RES_X");
        }
    }
}

TEST_F(FamilyChecks, TheScanAreaIsAtLeast26MmInEveryFamily) {
    // 0x0019FFFF is 1703935, one step below 26 * 65536 = 1703936. The limit itself passes and the
    // next step down is refused, so the comparison is pinned to a single fixed-point step.
    const double minimum = Units(0x0019FFFF);
    const double narrower = Units(0x0019FFFF - 1);
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // The wording differs although the limit is the same: this group logs 50.8mm for the 26 mm
        // minimum. The call rfind(prefix, 0) == 0 tests for a leading "Brandor" and so matches
        // Brandor3 and Brandor4.
        const bool nurvioText = std::string(f.name) == "Nurvio" || std::string(f.name).rfind("Brandor", 0) == 0;
        const char* text = nurvioText ? "50.8mm check error" : "26m check error";
        // Both sides sit exactly on the minimum, so each later refusal comes from the one side
        // that is made narrower.
        EXPECT_PASSES(Run(f, [&](QOR_PROP_INFO& p, auto) {
            p.dBottomRightX = minimum;
            p.dBottomRightY = minimum;
        }));
        EXPECT_REFUSED(Run(f,
                           [&](QOR_PROP_INFO& p, auto) {
                               p.dBottomRightX = narrower;
                           }),
                       QX_ERR_CTL_PAPER_SIZE, text);
        EXPECT_REFUSED(Run(f, [&](QOR_PROP_INFO& p, auto) { p.dBottomRightY = narrower; }), QX_ERR_CTL_PAPER_SIZE,
                       text);
        const bool nurvioGeometry = nurvioText;
        // A frame without lines is refused with the same code as a small area but with another
        // text, so the text proves which of the two conditions was met. The second side is used to
        // show that both entries are looked at.
        EXPECT_REFUSED(Run(f, [](QOR_PROP_INFO&, QX_IMAGEDATA_PARAMETERS* frame) { frame[1].iLines = 0; }),
                       QX_ERR_CTL_PAPER_SIZE, nurvioGeometry ? "QX_ERR_CTL_PAPER_SIZE(2st)" : "QX_ERR_CTL_PAPER_SIZE");
    }
}

TEST_F(FamilyChecks, TheTopEdgeStaysWithin3200MmWhereTheFamilyLimitsIt) {
    // Listed family by family, and read with at(), which throws for a missing name. A family added
    // to kFamilies therefore has to be entered here as well.
    const std::map<std::string, bool> limited = {
        {"Gorvane", false},  {"Ostrel", true},           {"Qxzavrin5", true}, {"QxZavrin6", true},
        {"Fendri", false},   {"Nurvio", false},          {"TolvekME3", false}, {"TolvekME3Quorvel", false},
        {"Brandor3", false}, {"Brandor4", false},        {"Pellax", true},    {"PellaxL", true},
        {"PellaxLEH", true},
    };
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        auto topAt = [](double fixed) {
            return [fixed](QOR_PROP_INFO& p, auto) {
                // The bottom edge moves along, 100 mm below the top, so the area keeps a valid
                // height and the position of the top edge is the one thing tested.
                p.dTopLeftY = Units(fixed);
                p.dBottomRightY = p.dTopLeftY + MmUnits(100);
            };
        };
        // 0x0C800000 is 3200 * 65536, so 3200 mm passes everywhere, and the next run is a single
        // step beyond it.
        EXPECT_PASSES(Run(f, topAt(0x0C800000)));
        const Outcome beyond = Run(f, topAt(0x0C800000 + 1));
        // Families without the limit must accept the larger value, so adding the limit to one of
        // them would fail here too.
        if (limited.at(f.name))
            EXPECT_REFUSED(beyond, QX_ERR_CTL_PAPER_SIZE, "Top Left Y check error");
        else
            EXPECT_PASSES(beyond);
    }
}

// A custom page of `length` mm at `dpi`, merged or not.
Tweak CustomLength(double lengthMm, uint16_t dpi, bool merged = false) {
    // Size 0 selects the custom page. Changing just the X resolution is enough to move between the
    // bands, as Y stays at 300 throughout.
    return [=](QOR_PROP_INFO& p, auto) {
        p.iPaperSize = 0;
        p.SCAN_RES_X = dpi;
        p.CUST_PAGE_LENGTH = MmUnits(lengthMm);
        p.ucFrontBackMerging = merged;
    };
}

// The families log the failed condition itself, including the name of the limit. Rebuilding that
// text lets a test tell which resolution band was applied, which the shared paper-size code cannot
// show.
std::string LengthText(const std::string& limit) {
    return "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(" + limit + ")";
}

TEST_F(FamilyChecks, CustomLengthsFollowTheFamilysResolutionBands) {
    // One length at one resolution. The dpi selects the band, and the name in the last field
    // proves that this band was used for the refusal.
    struct Band {
        const char* family;
        double lengthMm;
        uint16_t dpi;
        const char* refusedNaming;  // null: passes
    };
    // The bands are 50 to 200, 201 to 300, 301 to 400 and 401 to 600 dpi, and the longer pages are
    // allowed at the lower resolutions. For Gorvane 5588 mm passes at 200 dpi, but at 201 it meets
    // the next band and is refused, while 5461 mm still passes at 300. Pairs around a limit, such
    // as 2700 and 2700.1 mm, pin its value.
    const Band bands[] = {
        {"Gorvane", 5588, 200, nullptr},
        {"Gorvane", 5588, 201, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_201_300"},
        {"Gorvane", 5461, 300, nullptr},
        {"Gorvane", 4064, 400, nullptr},
        {"Gorvane", 4064, 401, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_401_600"},
        {"Gorvane", 2700, 401, nullptr},
        {"Gorvane", 2700.1, 600, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_401_600"},
        {"Gorvane", 5589, 100, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_50_200"},
        {"Gorvane", 4065, 400, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_301_400"},
        {"QxZavrin6", 6096, 200, nullptr},
        {"QxZavrin6", 6097, 200, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN6_50_200"},
        {"Fendri", 3175, 300, nullptr},
        {"Fendri", 3176, 300, "QX_SCAN_ADF_HEIGHT_MAX_FENDRI_201_300"},
        {"Fendri", 864, 400, "QX_SCAN_ADF_HEIGHT_MAX_FENDRI_301_400"},
        {"Fendri", 432, 600, "QX_SCAN_ADF_HEIGHT_MAX_FENDRI_401_600"},
        {"Nurvio", 5589, 200, "QX_SCAN_ADF_HEIGHT_MAX_NURVIO_50_200"},
        {"Pellax", 6096, 200, nullptr},
        {"Pellax", 864, 600, "QX_SCAN_ADF_HEIGHT_MAX_PELLAX_401_600"},
        {"PellaxL", 2701, 400, "QX_SCAN_ADF_HEIGHT_MAX_PELLAX_301_400"},
        {"PellaxLEH", 3176, 300, "QX_SCAN_ADF_HEIGHT_MAX_PELLAXLEH_201_300"},
        {"Ostrel", 5461, 300, nullptr},
        {"Ostrel", 5462, 300, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_201_300"},
        {"Brandor3", 2701, 500, "QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_401_600"},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(testing::Message() << b.family << " " << b.lengthMm << " mm at " << b.dpi);
        // The Y resolution stays at 300, so a pass at 401 or 600 dpi also shows that the band does
        // not depend on Y.
        const Outcome o = Run(FamilyNamed(b.family), CustomLength(b.lengthMm, b.dpi));
        if (b.refusedNaming)
            EXPECT_REFUSED(o, QX_ERR_CTL_PAPER_SIZE, LengthText(b.refusedNaming));
        else
            EXPECT_PASSES(o);
    }
}

TEST_F(FamilyChecks, MergedPagesUseThe300And600DpiLimitsWhereTheFamilyReadsMerging) {
    // For merged pages Gorvane has one limit up to 300 dpi and a lower one above. So 800 mm passes
    // at 300 dpi and is refused at 301, and 864 mm is already too long at 300, where an unmerged
    // page may reach 5461 mm.
    EXPECT_PASSES(Run(FamilyNamed("Gorvane"), CustomLength(800, 300, true)));
    EXPECT_REFUSED(Run(FamilyNamed("Gorvane"), CustomLength(800, 301, true)), QX_ERR_CTL_PAPER_SIZE,
                   LengthText("QX_SCAN_ADF_HEIGHT_600_DPI_MAX"));
    EXPECT_REFUSED(Run(FamilyNamed("Gorvane"), CustomLength(864, 300, true)), QX_ERR_CTL_PAPER_SIZE,
                   LengthText("QX_SCAN_ADF_HEIGHT_300_DPI_MAX"));
    // Ostrel and TolvekME3 do not read merging: the band limits hold.
    for (const char* family : {"Ostrel", "TolvekME3"}) {
        SCOPED_TRACE(family);
        // The same 800 mm at 301 dpi that Gorvane has just refused passes here, and the refusal
        // below names the ordinary 301 to 400 band in spite of merging.
        EXPECT_PASSES(Run(FamilyNamed(family), CustomLength(800, 301, true)));
        EXPECT_REFUSED(Run(FamilyNamed(family), CustomLength(4065, 400, true)), QX_ERR_CTL_PAPER_SIZE,
                       LengthText("QX_SCAN_ADF_HEIGHT_MAX_ZAVRIN5_301_400"));
    }
    // Nurvio checks no width on a merged page, 216 mm otherwise.
    auto wide = [](bool merged) {
        return [merged](QOR_PROP_INFO& p, auto) {
            p.iPaperSize = 0;
            // One millimetre over the 216 mm limit, so the merging flag alone decides between the
            // two results.
            p.CUST_PAGE_WIDTH = MmUnits(217);
            p.ucFrontBackMerging = merged;
        };
    };
    EXPECT_PASSES(Run(FamilyNamed("Nurvio"), wide(true)));
    EXPECT_REFUSED(Run(FamilyNamed("Nurvio"), wide(false)), QX_ERR_CTL_PAPER_SIZE,
                   "m_PropInfo.CUST_PAGE_WIDTH > (double) QX_MAX_PAPER_WIDTH");
}

TEST_F(FamilyChecks, CustomWidthIs216MmOrTheModelsFeederWidth) {
    // The text does not reveal the limit: QxZavrin6 logs this one, with GORVANE in the name,
    // although it stops at 216 mm. The table therefore pairs each text with the width that
    // triggers it.
    const char* const kAdfText = "m_PropInfo.CUST_PAGE_WIDTH > SANE_MM_TO_UNIT(QX_SCAN_PAGE_WIDTH_GORVANE_MAX)";
    const char* const kPaperText = "m_PropInfo.CUST_PAGE_WIDTH > (double) QX_MAX_PAPER_WIDTH";
    struct Width {
        const char* family;
        // Millimetres times 65536, converted with Units in the run, so that neighbouring values
        // differ by one step.
        double fixedMm;
        const char* refused;
    };
    // 0x00D80000 is exactly 216 * 65536. 0x0130CCCD is 304.8 * 65536 = 19975372.8 rounded up to
    // 19975373. Where a family appears twice, the first row sits on its limit and the second is
    // one step over it.
    const Width widths[] = {
        {"Gorvane", 0x0130CCCD, nullptr},       {"Gorvane", 0x0130CCCE, kAdfText},
        {"QxZavrin6", 0x00D80000, nullptr},     {"QxZavrin6", 0x00D80001, kAdfText},
        {"Ostrel", 0x00D80000, nullptr},        {"Ostrel", 0x00D80001, kPaperText},
        {"Qxzavrin5", 0x00D80001, kPaperText},  {"Brandor3", 0x00D80001, kPaperText},
        {"Fendri", 0x0130CCCE, kAdfText},       {"PellaxL", 0x0130CCCE, kAdfText},
        {"TolvekME3Quorvel", 0x0130CCCE, kAdfText},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(testing::Message() << w.family << " " << w.fixedMm);
        const Outcome o = Run(FamilyNamed(w.family), [&](QOR_PROP_INFO& p, auto) {
            p.iPaperSize = 0;
            p.CUST_PAGE_WIDTH = Units(w.fixedMm);
        });
        if (w.refused)
            EXPECT_REFUSED(o, QX_ERR_CTL_PAPER_SIZE, w.refused);
        else
            EXPECT_PASSES(o);
    }
}

TEST_F(FamilyChecks, AutomaticSizeSkipsTheGeometryUnlessOverscanned) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // These three cropping codes leave the automatic size free of geometry checks; code 3,
        // Overscan, is tried separately below.
        for (uint8_t cropping : {0, 1, 2}) {
            EXPECT_PASSES(Run(f, [cropping](QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
                p.iPaperSize = 15;
                p.ucCropping = cropping;
                // A black background, because Fendri refuses a white one for the automatic size
                // with cropping 0 and 2, which would hide what is tested here.
                p.ucBackground = 1;
                // The zero width and the empty frames would each be refused by the geometry check,
                // so a pass means that it was not run.
                p.dBottomRightX = 0;
                frame[0] = frame[1] = {};
            }));
        }
        // Overscan of an automatic size checks the geometry.
        const Outcome o = Run(f, [](QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
            p.iPaperSize = 15;
            p.ucCropping = 3;
            p.ucBackground = 1;
            frame[0].iPixelsPerLine = 0;
        });
        // Just the code is compared, since the families word this refusal differently.
        EXPECT_EQ(o.code, QX_ERR_CTL_PAPER_SIZE);
    }
}

TEST_F(FamilyChecks, OverscanOfACustomPageSkipsTheAreaButChecksThePage) {
    for (const Family& f : kFamilies) {
        if (std::string(f.name).rfind("Brandor", 0) == 0) continue;  // no cropping step
        SCOPED_TRACE(f.name);
        // The scan area is made invalid twice over, with a zero right edge and a top edge at 3300
        // mm, beyond the 3200 mm limit. A pass at 200 mm width thus shows that the area is
        // skipped, while the page width still counts.
        auto overscan = [](double widthMm) {
            return [widthMm](QOR_PROP_INFO& p, auto) {
                p.iPaperSize = 0;
                p.ucCropping = 3;
                p.ucBackground = 1;
                p.dBottomRightX = 0;
                p.dTopLeftY = MmUnits(3300);
                p.CUST_PAGE_WIDTH = MmUnits(widthMm);
            };
        };
        EXPECT_PASSES(Run(f, overscan(200)));
        // 400 mm exceeds both feeder widths in use, 216 and 304.8 mm, so one value serves all the
        // families tested here. Their texts differ, hence the comparison by code.
        EXPECT_EQ(Run(f, overscan(400)).code, QX_ERR_CTL_PAPER_SIZE);
    }
}

TEST_F(FamilyChecks, FlatbedCustomPages) {
    auto flatbed = [](double brXmm, double brYmm) {
        return [=](QOR_PROP_INFO& p, auto) {
            p.ucSource = 0;
            p.iPaperSize = 0;
            p.dBottomRightX = MmUnits(brXmm);
            p.dBottomRightY = MmUnits(brYmm);
            // Far beyond the custom-page limits of the feeder. That flatbed scans still pass shows
            // that the page fields are not used for them, and where a limit applies it is on the
            // bottom right corner.
            p.CUST_PAGE_WIDTH = MmUnits(5000);
            p.CUST_PAGE_LENGTH = MmUnits(9000);
        };
    };
    // Qxzavrin5 applies no limit to a flatbed custom page.
    EXPECT_PASSES(Run(FamilyNamed("Qxzavrin5"), flatbed(216, 297)));
    EXPECT_PASSES(Run(FamilyNamed("QxZavrin6"), flatbed(216, 297)));
    // The corner may lie exactly on 216 by 297 mm. Each direction is then exceeded alone by 0.01
    // mm, so both comparisons are covered.
    EXPECT_REFUSED(Run(FamilyNamed("QxZavrin6"), flatbed(216.01, 297)), QX_ERR_CTL_PAPER_SIZE,
                   "bottom right max check error");
    EXPECT_REFUSED(Run(FamilyNamed("QxZavrin6"), flatbed(216, 297.01)), QX_ERR_CTL_PAPER_SIZE,
                   "bottom right max check error");
    for (const char* family : {"TolvekME3", "TolvekME3Quorvel"}) {
        SCOPED_TRACE(family);
        // The limits are the fixed-point values 0x0130CCCD and 0x01C93333, a hair under 304.8 and 457.2 mm.
        EXPECT_PASSES(Run(FamilyNamed(family), flatbed(304.8, 457.19)));
        // 457.2 mm is 29963059.2 in fixed point, just above the limit 0x01C93333 = 29963059, so
        // the round figure is already refused, while 457.19 mm passes.
        EXPECT_REFUSED(Run(FamilyNamed(family), flatbed(100, 457.2)), QX_ERR_CTL_PAPER_SIZE,
                       "bottom right max check error");
        EXPECT_REFUSED(Run(FamilyNamed(family), flatbed(305, 100)), QX_ERR_CTL_PAPER_SIZE,
                       "bottom right max check error");
    }
}

TEST_F(FamilyChecks, Brandor3PaperGate) {
    for (const char* family : {"Brandor3", "Brandor4"}) {
        SCOPED_TRACE(family);
        // Code 15 is in neither list, because the automatic size has conditions of its own, tried
        // further down.
        for (int32_t size : {1, 5, 8, 9, 17, -1}) {
            SCOPED_TRACE(size);
            EXPECT_REFUSED(Run(FamilyNamed(family), [size](QOR_PROP_INFO& p, auto) { p.iPaperSize = size; }),
                           QX_ERR_CTL_PAPER_SIZE, "QX_ERR_CTL_PAPER_SIZE(1st)");
        }
        for (int32_t size : {0, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 16}) {
            SCOPED_TRACE(size);
            EXPECT_PASSES(Run(FamilyNamed(family), [size](QOR_PROP_INFO& p, auto) { p.iPaperSize = size; }));
        }
        // A3 is refused before the area is looked at.
        EXPECT_REFUSED(Run(FamilyNamed(family),
                           [](QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
                               // The empty front frame would fail the geometry as well, with
                               // "(2st)" in its text. Getting "(1st)" shows that the paper gate
                               // comes first.
                               p.iPaperSize = 1;
                               frame[0] = {};
                           }),
                       QX_ERR_CTL_PAPER_SIZE, "QX_ERR_CTL_PAPER_SIZE(1st)");
        // Automatic size: priority, margin, index tab.
        auto autoSize = [](uint8_t priority, int16_t margin, uint8_t tab) {
            return [=](QOR_PROP_INFO& p, auto) {
                p.iPaperSize = 15;
                p.ucCropping = 1;
                p.ucPageAutoPriority = priority;
                // The field is unsigned, so a negative margin is stored as its 16-bit pattern: -5
                // becomes 65531. For -5 to pass and -6 to be refused, the family has to read it
                // back as a signed number.
                p.usCroppingMargin = static_cast<uint16_t>(margin);
                p.ucImageIndexTab = tab;
            };
        };
        // Starts from a set that passes. The next run breaks all three settings and the two after
        // it mend one more each time, so the codes come out in the order priority, margin, index
        // tab.
        EXPECT_PASSES(Run(FamilyNamed(family), autoSize(1, -5, 1)));
        EXPECT_REFUSED(Run(FamilyNamed(family), autoSize(2, -6, 2)), QX_ERR_CTL_PAGE_AUTO_PRIORITY,
                       "QX_ERR_CTL_PAGE_AUTO_PRIORITY");
        EXPECT_REFUSED(Run(FamilyNamed(family), autoSize(1, -6, 2)), QX_ERR_CTL_CROPPING_MARGIN,
                       "QX_ERR_CTL_CROPPING_MARGIN");
        // The margin is now positive 5 and accepted, which leaves the index tab as the one bad
        // setting.
        EXPECT_REFUSED(Run(FamilyNamed(family), autoSize(1, 5, 2)), QX_ERR_CTL_IMAGE_INDEX_TAB,
                       "QX_ERR_CTL_IMAGE_INDEX_TAB");
    }
}

TEST_F(FamilyChecks, SourcesAndModesOfEachFamily) {
    struct Sets {
        const char* family;
        // The codes a family accepts. The loops below also try those not listed, up to one above
        // the highest code in the table.
        std::vector<int> sources, modes;
        // Families log either of two spellings for the mode refusal, but the code is the same for
        // both, so the spelling is recorded per family.
        const char* modeText;
    };
    const Sets sets[] = {
        {"Gorvane", {1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"Ostrel", {1, 2, 3}, {0, 2, 3}, "QX_ERR_CTL_SCAN_MODO"},
        {"Qxzavrin5", {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODO"},
        {"QxZavrin6", {0, 1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"Fendri", {1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"Nurvio", {1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODO"},
        {"TolvekME3", {0, 1}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"TolvekME3Quorvel", {0, 1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"Brandor3", {1, 2, 3}, {0, 1, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODO"},
        {"Pellax", {1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
        {"PellaxL", {1, 2, 3}, {0, 1, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODO"},
        {"PellaxLEH", {1, 2, 3}, {0, 2, 3, 4, 5}, "QX_ERR_CTL_SCAN_MODE"},
    };
    auto has = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    for (const Sets& s : sets) {
        SCOPED_TRACE(s.family);
        for (int source = 0; source <= 4; ++source) {
            SCOPED_TRACE(testing::Message() << "source " << source);
            auto tweak = [source](QOR_PROP_INFO& p, auto) { p.ucSource = static_cast<uint8_t>(source); };
            const Outcome offered = Run(FamilyNamed(s.family), tweak);
            // An accepted source is tested only for not being refused as a source, because another
            // check may still object to the flatbed combined with the rest of the scan.
            if (has(s.sources, source))
                EXPECT_NE(offered.code, QX_ERR_CTL_SCAN_FACE);
            else
                EXPECT_REFUSED(offered, QX_ERR_CTL_SCAN_FACE, "QX_ERR_CTL_SCAN_FACE");
            // A model without the source option takes any source here.
            m_row.tSource.iSupport = 0;
            // With the option off, even source 4 must not bring the source refusal.
            EXPECT_NE(Run(FamilyNamed(s.family), tweak).code, QX_ERR_CTL_SCAN_FACE);
            // Put back at once, since the next source and the mode loop need the check to be
            // active again.
            m_row.tSource.iSupport = 1;
        }
        for (int mode = 0; mode <= 6; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            const Outcome o = Run(FamilyNamed(s.family), [mode](QOR_PROP_INFO& p, auto) {
                p.ucScanMode = static_cast<uint8_t>(mode);
            });
            // As with the sources, an accepted mode may be refused for another reason, so here
            // just the mode text is ruled out.
            if (has(s.modes, mode))
                EXPECT_NE(o.message, s.modeText);
            else
                EXPECT_REFUSED(o, QX_ERR_CTL_SCAN_MODO, s.modeText);
        }
    }
}

TEST_F(FamilyChecks, OverscanNeedsTheFeederOrABlackBackground) {
    struct Need {
        const char* family;
        // Whether the family demands the feeder, and whether it demands a black background, for an
        // Overscan scan.
        bool feeder, black;
    };
    const Need needs[] = {
        {"Gorvane", false, true},    {"Ostrel", false, true},   {"Qxzavrin5", true, true},
        {"QxZavrin6", true, true},   {"Fendri", false, true},   {"Nurvio", false, false},
        {"TolvekME3", true, true},   {"TolvekME3Quorvel", true, true}, {"Brandor3", false, false},
        {"Pellax", false, true},     {"PellaxL", false, false}, {"PellaxLEH", false, true},
    };
    m_row.tSource.iSupport = 0;  // the flatbed passes the source check
    for (const Need& n : needs) {
        SCOPED_TRACE(n.family);
        auto overscan = [](uint8_t source, uint8_t background) {
            return [=](QOR_PROP_INFO& p, auto) {
                p.ucCropping = 3;
                p.ucSource = source;
                p.ucBackground = background;
            };
        };
        // Feeder and black background satisfy both demands, so this must pass for every row.
        EXPECT_PASSES(Run(FamilyNamed(n.family), overscan(1, 1)));
        // This run breaks both demands at once. A family with both reports the source, which shows
        // that the feeder is asked for before the background.
        const Outcome flatbed = Run(FamilyNamed(n.family), overscan(0, 0));
        // The feeder is in use here, so the background is the one demand that can fail.
        const Outcome white = Run(FamilyNamed(n.family), overscan(1, 0));
        if (n.feeder)
            EXPECT_REFUSED(flatbed, QX_ERR_CTL_SCAN_FACE, "QX_ERR_CTL_SCAN_FACE");
        else if (n.black)
            EXPECT_REFUSED(flatbed, QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
        else
            EXPECT_PASSES(flatbed);
        if (n.black)
            EXPECT_REFUSED(white, QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
        else
            EXPECT_PASSES(white);
        // Cropping codes above Overscan, where the family has a cropping step.
        const Outcome high = Run(FamilyNamed(n.family), [](QOR_PROP_INFO& p, auto) { p.ucCropping = 4; });
        // Brandor3 has no cropping step, so it accepts a code that the others refuse.
        if (std::string(n.family) == "Brandor3")
            EXPECT_PASSES(high);
        else
            EXPECT_REFUSED(high, QX_ERR_CTL_CROPPING, "QX_ERR_CTL_CROPPING");
    }
}

TEST_F(FamilyChecks, TolvekME3RefusesTheBackSideOnlyWhenTheModelOffersASource) {
    auto back = [](QOR_PROP_INFO& p, auto) { p.ucSource = 2; };
    EXPECT_REFUSED(Run(FamilyNamed("TolvekME3"), back), QX_ERR_CTL_SCAN_FACE, "QX_ERR_CTL_SCAN_FACE");
    // With the option withdrawn the source check is skipped, and source 2, refused a moment ago,
    // goes through.
    m_row.tSource.iSupport = 0;
    EXPECT_PASSES(Run(FamilyNamed("TolvekME3"), back));
}

// ---- Value checks -------------------------------------------------------

struct ValueCase {
    const char* what;
    Tweak tweak;
    uint32_t code;  // 0: passes
    // Not looked at when the code is 0, so passing rows carry an empty text.
    const char* message;
};

TEST_F(FamilyChecks, ValueRangesSharedByEveryFamily) {
    // Most rows come in pairs, the last accepted value and the first refused one: gamma passes at
    // 100 and is refused at 99. Each row is run for every family, so a range that holds for some
    // of them does not belong here.
    const ValueCase cases[] = {
        {"brightness -127", [](QOR_PROP_INFO& p, auto) { p.sBrightness = -127; }, 0, ""},
        {"brightness 127", [](QOR_PROP_INFO& p, auto) { p.sBrightness = 127; }, 0, ""},
        {"brightness -128", [](QOR_PROP_INFO& p, auto) { p.sBrightness = -128; }, QX_ERR_CTL_BRIGHTNESS,
         "QX_ERR_CTL_BRIGHTNESS"},
        {"brightness 128", [](QOR_PROP_INFO& p, auto) { p.sBrightness = 128; }, QX_ERR_CTL_BRIGHTNESS,
         "QX_ERR_CTL_BRIGHTNESS"},
        {"contrast -127", [](QOR_PROP_INFO& p, auto) { p.sContrast = -127; }, 0, ""},
        {"contrast 127", [](QOR_PROP_INFO& p, auto) { p.sContrast = 127; }, 0, ""},
        {"contrast -128", [](QOR_PROP_INFO& p, auto) { p.sContrast = -128; }, QX_ERR_CTL_CONTRAST,
         "QX_ERR_CTL_CONTRAST"},
        {"contrast 128", [](QOR_PROP_INFO& p, auto) { p.sContrast = 128; }, QX_ERR_CTL_CONTRAST,
         "QX_ERR_CTL_CONTRAST"},
        {"gamma 100", [](QOR_PROP_INFO& p, auto) { p.usGamma = 100; }, 0, ""},
        {"gamma 10000", [](QOR_PROP_INFO& p, auto) { p.usGamma = 10000; }, 0, ""},
        {"gamma 99", [](QOR_PROP_INFO& p, auto) { p.usGamma = 99; }, QX_ERR_CTL_GAMMA, "QX_ERR_CTL_GAMMA"},
        {"gamma 10001", [](QOR_PROP_INFO& p, auto) { p.usGamma = 10001; }, QX_ERR_CTL_GAMMA, "QX_ERR_CTL_GAMMA"},
        {"shadow 254 under 255",
         [](QOR_PROP_INFO& p, auto) {
             p.ucShadow = 254;
             p.ucHighlight = 255;
         },
         0, ""},
        {"shadow equal to highlight",
         [](QOR_PROP_INFO& p, auto) {
             // Equal values are refused, while 254 under 255 passes, so the comparison is strict.
             p.ucShadow = 120;
             p.ucHighlight = 120;
         },
         QX_ERR_CTL_SHADOW, "QX_ERR_CTL_SHADOW"},
        {"shadow 255", [](QOR_PROP_INFO& p, auto) { p.ucShadow = 255; }, QX_ERR_CTL_SHADOW, "QX_ERR_CTL_SHADOW"},
        {"lineart emphasis 128",
         [](QOR_PROP_INFO& p, auto) {
             // Mode 0 selects the Lineart rule for the emphasis, which refuses 128 although the
             // colour scan below accepts it. The two rules share a code, and the text of the
             // colour rule ends in 1.
             p.ucScanMode = 0;
             p.ucCleanupSharpness = 128;
         },
         QX_ERR_CTL_EMPHASIS, "QX_ERR_CTL_EMPHASIS"},
        {"lineart emphasis 160",
         [](QOR_PROP_INFO& p, auto) {
             p.ucScanMode = 0;
             p.ucCleanupSharpness = 160;
         },
         0, ""},
        {"lineart emphasis 96",
         [](QOR_PROP_INFO& p, auto) {
             p.ucScanMode = 0;
             p.ucCleanupSharpness = 96;
         },
         0, ""},
        {"colour emphasis 128", [](QOR_PROP_INFO& p, auto) { p.ucCleanupSharpness = 128; }, 0, ""},
        {"colour emphasis 224", [](QOR_PROP_INFO& p, auto) { p.ucCleanupSharpness = 224; }, 0, ""},
        {"colour emphasis 1", [](QOR_PROP_INFO& p, auto) { p.ucCleanupSharpness = 1; }, QX_ERR_CTL_EMPHASIS,
         "QX_ERR_CTL_EMPHASIS1"},
        {"gray emphasis 0x7F",
         [](QOR_PROP_INFO& p, auto) {
             p.ucScanMode = 2;
             p.ucCleanupSharpness = 0x7F;
         },
         0, ""},
        {"jpeg quality 7", [](QOR_PROP_INFO& p, auto) { p.ucJpegQuality = 7; }, 0, ""},
        {"jpeg quality 8", [](QOR_PROP_INFO& p, auto) { p.ucJpegQuality = 8; }, QX_ERR_CTL_JPEG_QUALITY,
         "QX_ERR_CTL_JPEG_QUALITY"},
        {"dropout 0", [](QOR_PROP_INFO& p, auto) { p.ucDropoutColor = 0; }, QX_ERR_CTL_DROPOUT_COLOR,
         "QX_ERR_CTL_DROPOUT_COLOR"},
        {"blank sensitivity -2", [](QOR_PROP_INFO& p, auto) { p.cBlankPageSensitivity = -2; }, 0, ""},
        {"blank sensitivity -3", [](QOR_PROP_INFO& p, auto) { p.cBlankPageSensitivity = -3; },
         QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY, "QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY"},
        {"sqvr variance 192", [](QOR_PROP_INFO& p, auto) { p.ucSqvrVariance = 192; }, 0, ""},
        {"sqvr variance 95", [](QOR_PROP_INFO& p, auto) { p.ucSqvrVariance = 95; }, QX_ERR_CTL_BW_SQVR_VARIANCE,
         "QX_ERR_CTL_BW_SQVR_VARIANCE"},
    };
    for (const Family& f : kFamilies) {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(testing::Message() << f.name << ": " << c.what);
            const Outcome o = Run(f, c.tweak);
            // A row without a code must pass outright, so a value that slips past its own check
            // but trips another one is also caught.
            if (c.code)
                EXPECT_REFUSED(o, c.code, c.message);
            else
                EXPECT_PASSES(o);
        }
    }
}

TEST_F(FamilyChecks, AutomaticSizeNeedsABlackBackgroundInFendriAndTolvekME3) {
    // Automatic size on a white background, with the cropping code left to the caller, because the
    // families disagree on which codes need the black one.
    auto whiteAuto = [](uint8_t cropping) {
        return [cropping](QOR_PROP_INFO& p, auto) {
            p.iPaperSize = 15;
            p.ucCropping = cropping;
            p.ucBackground = 0;
        };
    };
    EXPECT_REFUSED(Run(FamilyNamed("Fendri"), whiteAuto(2)), QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
    EXPECT_REFUSED(Run(FamilyNamed("Fendri"), whiteAuto(0)), QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
    // Fendri asks for black with cropping 0 and 2 but not with 1, while the TolvekME3 pair below
    // accepts 2 and refuses 0.
    EXPECT_PASSES(Run(FamilyNamed("Fendri"), whiteAuto(1)));
    for (const char* family : {"TolvekME3", "TolvekME3Quorvel"}) {
        SCOPED_TRACE(family);
        EXPECT_PASSES(Run(FamilyNamed(family), whiteAuto(2)));
        EXPECT_REFUSED(Run(FamilyNamed(family), whiteAuto(0)), QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
    }
    // Without the background option nobody asks.
    m_row.tBackground.iSupport = 0;
    EXPECT_PASSES(Run(FamilyNamed("Fendri"), whiteAuto(2)));
    EXPECT_PASSES(Run(FamilyNamed("TolvekME3"), whiteAuto(0)));
}

Tweak Imprinter(uint8_t side, const char* text = "", uint32_t counter = 0) {
    // The lambda keeps the text pointer rather than a copy, so the text must outlive the tweak.
    // The callers pass string literals, which do.
    return [=](QOR_PROP_INFO& p, auto) {
        p.ucImprinter = side;
        // The text goes in as an argument of "%s", since it may itself contain a percent field
        // such as %05ud that must reach the block unchanged. snprintf cuts a long text and always
        // terminates it.
        std::snprintf(p.szImprinterString, sizeof p.szImprinterString, "%s", text);
        p.ulInitialCounter = counter;
    };
}

TEST_F(FamilyChecks, ImprinterSettings) {
    const Family& gorvane = FamilyNamed("Gorvane");
    for (uint8_t side : {0, 1, 2}) EXPECT_PASSES(Run(gorvane, Imprinter(side)));
    EXPECT_REFUSED(Run(gorvane, Imprinter(3)), QX_ERR_CTL_IMPRINTER, "QX_ERR_CTL_IMPRINTER");
    for (const char* family : {"Qxzavrin5", "QxZavrin6"}) {
        SCOPED_TRACE(family);
        EXPECT_PASSES(Run(FamilyNamed(family), Imprinter(2)));
        // For these two families side 1 is not a valid setting, whereas Gorvane accepts 0, 1 and
        // 2.
        EXPECT_REFUSED(Run(FamilyNamed(family), Imprinter(1)), QX_ERR_CTL_IMPRINTER, "QX_ERR_CTL_IMPRINTER");
    }
    // Families without an imprinter check take any value.
    EXPECT_PASSES(Run(FamilyNamed("Fendri"), Imprinter(7, "\xC3\xA9")));

    // The field in the text sets the number of digits, and the counter has to fit: %05ud allows
    // 99999 and refuses 100000.
    EXPECT_PASSES(Run(gorvane, Imprinter(1, "%05ud", 99999)));
    EXPECT_REFUSED(Run(gorvane, Imprinter(1, "%05ud", 100000)), QX_ERR_CTL_IMPRINTER_COUNTER_VAL,
                   "QX_ERR_CTL_IMPRINTER_COUNTER_VAL");
    // Without a counter field in the text the counter is not limited, so even ten digits pass.
    EXPECT_PASSES(Run(gorvane, Imprinter(1, "page", 4000000000u)));
    // Only 0 and 2 are the imprinter details for these two: details checked on 2.
    EXPECT_REFUSED(Run(FamilyNamed("QxZavrin6"), Imprinter(2, "%03ud", 1000)), QX_ERR_CTL_IMPRINTER_COUNTER_VAL,
                   "QX_ERR_CTL_IMPRINTER_COUNTER_VAL");
    // The byte 0x80 lies outside 7-bit ASCII and is refused as part of the text.
    EXPECT_REFUSED(Run(gorvane, Imprinter(2, "No \x80")), QX_ERR_CTL_IMPRINTER_STRING,
                   "QX_ERR_CTL_IMPRINTER_STRING");

    // A field filled to its last byte without a NUL is read within the field.
    auto full = [](char last) {
        return [last](QOR_PROP_INFO& p, auto) {
            p.ucImprinter = 1;
            // Fills the whole field and leaves no terminating NUL, a state that the snprintf in
            // Imprinter cannot produce.
            std::memset(p.szImprinterString, 'A', sizeof p.szImprinterString);
            p.szImprinterString[sizeof p.szImprinterString - 1] = last;
            p.ucFontType = 4;  // the next field: a byte the text must not run into
        };
    };
    EXPECT_PASSES(Run(gorvane, full('A')));
    // The bad byte sits in the very last position, so the refusal shows that the check reads the
    // field to its end, while the run before shows that it stops there.
    EXPECT_REFUSED(Run(gorvane, full('\xFF')), QX_ERR_CTL_IMPRINTER_STRING, "QX_ERR_CTL_IMPRINTER_STRING");

    struct Detail {
        const char* what;
        Tweak tweak;
        uint32_t code;
        const char* message;
    };
    // The offset is given in fixed-point millimetres without Units: 863.6 * 65536 = 56596889.6,
    // rounded up to 56596890, which is the last accepted value. The other rows likewise take
    // values on or just past a limit.
    const Detail details[] = {
        {"offset at 863.6 mm", [](QOR_PROP_INFO& p, auto) { p.dImprinterOffset = 56596890; }, 0, ""},
        {"offset beyond", [](QOR_PROP_INFO& p, auto) { p.dImprinterOffset = 56596891; }, QX_ERR_CTL_IMPRINTER_OFFSET,
         "QX_ERR_CTL_IMPRINTER_OFFSET"},
        {"step -2", [](QOR_PROP_INFO& p, auto) { p.cCounterStep = -2; }, 0, ""},
        {"step 3", [](QOR_PROP_INFO& p, auto) { p.cCounterStep = 3; }, QX_ERR_CTL_IMPRINTER_COUNTER_STEP,
         "QX_ERR_CTL_IMPRINTER_COUNTER_STEP"},
        {"font 4", [](QOR_PROP_INFO& p, auto) { p.ucFontType = 4; }, 0, ""},
        {"font 5", [](QOR_PROP_INFO& p, auto) { p.ucFontType = 5; }, QX_ERR_CTL_IMPRINTER_FONT,
         "QX_ERR_CTL_IMPRINTER_FONT"},
        {"direction 2", [](QOR_PROP_INFO& p, auto) { p.ucFontDirection = 2; }, QX_ERR_CTL_IMPRINTER_FONT_DIR,
         "QX_ERR_CTL_IMPRINTER_FONT_DIR"},
    };
    for (const Detail& d : details) {
        SCOPED_TRACE(d.what);
        // Adds the imprinter side to the detail under test, so the same bad value can be tried
        // with the imprinter on and off. It captures d by reference, which holds because each
        // tweak is run within the same loop pass.
        auto on = [&](uint8_t side) {
            return [&, side](QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
                p.ucImprinter = side;
                d.tweak(p, frame);
            };
        };
        const Outcome o = Run(gorvane, on(1));
        if (d.code)
            EXPECT_REFUSED(o, d.code, d.message);
        else
            EXPECT_PASSES(o);
        // The details are not looked at with the imprinter off.
        EXPECT_PASSES(Run(gorvane, on(0)));
    }
}

TEST_F(FamilyChecks, EdgeFillerMarginsReachTenMillimetres) {
    // 655360 is 10 * 65536; the refused neighbour 655361 is one fixed-point step more.
    const double tenMm = Units(655360);
    using Margin = double QOR_PROP_INFO::*;
    // Pointers to members let one body test all four margins, so a limit missing on a single edge
    // shows up.
    for (Margin margin : {&QOR_PROP_INFO::dEdgeFillerTop, &QOR_PROP_INFO::dEdgeFillerBottom,
                          &QOR_PROP_INFO::dEdgeFillerLeft, &QOR_PROP_INFO::dEdgeFillerRight}) {
        for (const char* family : {"Gorvane", "Nurvio", "Brandor3"}) {
            SCOPED_TRACE(family);
            auto set = [margin](double v) { return [=](QOR_PROP_INFO& p, auto) { p.*margin = v; }; };
            EXPECT_PASSES(Run(FamilyNamed(family), set(tenMm)));
            // This refusal shares its code with the IQVR sensitivity check, so the text is what
            // identifies the edge filler.
            EXPECT_REFUSED(Run(FamilyNamed(family), set(Units(655361))), QX_ERR_CTL_BW_IQVR_SENSITIVITY,
                           "QX_ERR_CTL_EDGEFILLER");
            // Negative margins are refused too. The code is written as a number here, which pins
            // the value itself and not just the constant.
            EXPECT_REFUSED(Run(FamilyNamed(family), set(-1)), 0xD004005Eu, "QX_ERR_CTL_EDGEFILLER");
        }
        // No edge-filler check in the Pellax group.
        EXPECT_PASSES(Run(FamilyNamed("Pellax"), [margin](QOR_PROP_INFO& p, auto) { p.*margin = -1; }));
    }
    // The colour check in its turn shares a code with the IQVR background threshold, and again the
    // text tells them apart.
    EXPECT_REFUSED(Run(FamilyNamed("Gorvane"), [](QOR_PROP_INFO& p, auto) { p.ucEdgeFillerColor = 2; }), 0xD004005Fu,
                   "QX_ERR_CTL_EDGEFILLER_COLOR");
}

TEST_F(FamilyChecks, StapleDetectionIsCheckedByPellaxAlone) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        const Outcome o = Run(f, [](QOR_PROP_INFO& p, auto) { p.ucStapledDetection = 3; });
        // The other families must accept the same value 3, which shows that they leave this
        // setting alone.
        if (std::string(f.name) == "Pellax")
            EXPECT_REFUSED(o, QX_ERR_CTL_STAPLED_DOCUMENTS_DETECTION_MODE,
                           "QX_ERR_CTL_STAPLED_DOCUMENTS_DETECTION_MODE");
        else
            EXPECT_PASSES(o);
    }
}

TEST_F(FamilyChecks, ScannerSideProcessingResolutions) {
    // Scanner-side processing is always on in this tweak; the arguments choose the automatic size,
    // the colour detection and the X resolution, which are the conditions that the limits depend
    // on.
    auto scannerProcessing = [](bool autoSize, uint8_t colorDetect, uint16_t dpi) {
        return [=](QOR_PROP_INFO& p, auto) {
            p.HW_PROCESSING = 1;
            p.ucHwColorDetect = colorDetect;
            p.iPaperSize = autoSize ? 15 : 2;
            p.SCAN_RES_X = dpi;
        };
    };
    const char* const kQx5Text =
        "(m_iDevType == QX8x34 || m_iDevType == QX8x24) && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_400";
    const Family& qx5 = FamilyNamed("Qxzavrin5");
    // Qxzavrin5 stops at 400 dpi when scanner processing is combined with the automatic size, or,
    // as the next run shows, with colour detection 2 on a fixed size.
    EXPECT_REFUSED(Run(qx5, scannerProcessing(true, 0, 600)), QX_ERR_CTL_PAPER_SIZE, kQx5Text);
    EXPECT_REFUSED(Run(qx5, scannerProcessing(false, 2, 401)), QX_ERR_CTL_PAPER_SIZE, kQx5Text);
    EXPECT_PASSES(Run(qx5, scannerProcessing(true, 0, 400)));
    // Neither condition is present, so 600 dpi is allowed. The run after it keeps the automatic
    // size but leaves scanner processing off, with the same result.
    EXPECT_PASSES(Run(qx5, scannerProcessing(false, 0, 600)));
    EXPECT_PASSES(Run(qx5, [](QOR_PROP_INFO& p, auto) {
        p.iPaperSize = 15;
        p.SCAN_RES_X = 600;
    }));

    const char* const kBrandorText = "m_iDevType == QX8494 && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_300";
    // Brandor3 stops at 300 dpi for the automatic size and reports the X resolution code, where
    // Qxzavrin5 reports the paper size.
    EXPECT_REFUSED(Run(FamilyNamed("Brandor3"), scannerProcessing(true, 0, 301)), QX_ERR_CTL_RES_X, kBrandorText);
    EXPECT_PASSES(Run(FamilyNamed("Brandor3"), scannerProcessing(true, 0, 300)));
    EXPECT_PASSES(Run(FamilyNamed("Brandor3"), scannerProcessing(false, 0, 600)));
    // The logged condition names one model, so Brandor4 passes at the resolution that Brandor3
    // refuses, even though both run the same checks.
    EXPECT_PASSES(Run(FamilyNamed("Brandor4"), scannerProcessing(true, 0, 301)));
}

// ---- Order ---------------------------------------------------------------

// A setting that only the named check refuses (codes and messages as logged).
struct Breaker {
    // Applied to the passing scan. It may set several fields when a check needs a companion
    // setting, such as merging for the back side checks.
    Tweak tweak;
    uint32_t code;
    // Null for the geometry entry, whose wording depends on the family and is taken from Order
    // instead.
    const char* message;
};

// Maps the short tags used in kOrders to a setting that trips the check. The map is a local
// static, built on the first call and then shared by all lookups.
const std::map<std::string, Breaker>& Breakers() {
    static const std::map<std::string, Breaker> breakers = {
        {"GEO", {[](QOR_PROP_INFO& p, auto) { p.dBottomRightX = 0; }, QX_ERR_CTL_PAPER_SIZE, nullptr}},
        {"TONE", {[](QOR_PROP_INFO& p, auto) { p.ucToneAdjustment = 6; }, 0xD0040060, "QX_ERR_CTL_TONE_ADJUSTMENT"}},
        {"BRI", {[](QOR_PROP_INFO& p, auto) { p.sBrightness = 128; }, 0xD0040026, "QX_ERR_CTL_BRIGHTNESS"}},
        {"CON", {[](QOR_PROP_INFO& p, auto) { p.sContrast = -128; }, 0xD0040027, "QX_ERR_CTL_CONTRAST"}},
        {"BWL",
         {[](QOR_PROP_INFO& p, auto) {
              // Lineart mode belongs to this entry because some families check the black-and-white
              // mode just there. The BW entry leaves the scan in colour and so trips only families
              // that check it in every mode.
              p.ucScanMode = 0;
              p.ucBwMode = 4;
          },
          0xD004005C, "QX_ERR_CTL_BW_MODE"}},
        {"BW", {[](QOR_PROP_INFO& p, auto) { p.ucBwMode = 4; }, 0xD004005C, "QX_ERR_CTL_BW_MODE"}},
        {"JT", {[](QOR_PROP_INFO& p, auto) { p.ucJpegType = 132; }, 0xD0040038, "QX_ERR_CTL_JPEG_TYPE"}},
        {"HT", {[](QOR_PROP_INFO& p, auto) { p.ucJpegType = 132; }, 0xD0040038, "QX_ERR_CTL_HT_TYPE"}},
        {"JQ", {[](QOR_PROP_INFO& p, auto) { p.ucJpegQuality = 0; }, 0xD0040039, "QX_ERR_CTL_JPEG_QUALITY"}},
        {"DF", {[](QOR_PROP_INFO& p, auto) { p.ucMultifeedDetection = 2; }, 0xD0040030, "QX_ERR_CTL_DF"}},
        {"BG", {[](QOR_PROP_INFO& p, auto) { p.ucBackground = 2; }, 0xD0040031, "QX_ERR_CTL_BG_COLOR"}},
        {"BGA",
         {[](QOR_PROP_INFO& p, auto) {
              // Automatic size without cropping on a white background, the combination that both
              // Fendri and the TolvekME3 pair refuse.
              p.iPaperSize = 15;
              p.ucCropping = 0;
              p.ucBackground = 0;
          },
          0xD0040031, "QX_ERR_CTL_BG_COLOR"}},
        {"PP", {[](QOR_PROP_INFO& p, auto) { p.ucPaperProtection = 3; }, 0xD0040042, "QX_ERR_CTL_PAPER_PROTECTION_MODE"}},
        {"DC", {[](QOR_PROP_INFO& p, auto) { p.ucDropoutColor = 6; }, 0xD0040032, "QX_ERR_CTL_DROPOUT_COLOR"}},
        {"ST", {[](QOR_PROP_INFO& p, auto) { p.ucSleepMinutes = 61; }, 0xD0040035, "QX_ERR_CTL_SLEEP_TIMER"}},
        {"EM", {[](QOR_PROP_INFO& p, auto) { p.ucCleanupSharpness = 0x81; }, 0xD0040036, "QX_ERR_CTL_EMPHASIS1"}},
        {"PAP",
         {[](QOR_PROP_INFO& p, auto) {
              // The automatic size brings the priority check into play. The black background keeps
              // BGA quiet, so the priority is the one bad setting.
              p.iPaperSize = 15;
              p.ucCropping = 0;
              p.ucBackground = 1;
              p.ucPageAutoPriority = 2;
          },
          0xD004003A, "QX_ERR_CTL_PAGE_AUTO_PRIORITY"}},
        {"BS", {[](QOR_PROP_INFO& p, auto) { p.cBlankPageSensitivity = 3; }, 0xD004003C,
                "QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY"}},
        {"BR", {[](QOR_PROP_INFO& p, auto) { p.ucBlackDotsRatio = 4; }, 0xD004003D,
                "QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO"}},
        {"WR", {[](QOR_PROP_INFO& p, auto) { p.ucWhiteDotsRatio = 4; }, 0xD004003E,
                "QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO"}},
        {"IS", {[](QOR_PROP_INFO& p, auto) { p.cIqvrSensitivity = 51; }, 0xD004005E, "QX_ERR_CTL_BW_IQVR_SENSITIVITY"}},
        {"IB", {[](QOR_PROP_INFO& p, auto) { p.cIqvrBackgroundThreshold = -51; }, 0xD004005F,
                "QX_ERR_CTL_BW_IQVR_BACKGROUND_THRESHOLD"}},
        {"SV", {[](QOR_PROP_INFO& p, auto) { p.ucSqvrVariance = 2; }, 0xD004003F, "QX_ERR_CTL_BW_SQVR_VARIANCE"}},
        {"ASP",
         {[](QOR_PROP_INFO& p, auto) {
              p.iPaperSize = 15;
              p.ucCropping = 0;
              p.ucBackground = 1;
              // Stored as the 16-bit pattern of -6, the first margin refused on the negative side.
              p.usCroppingMargin = static_cast<uint16_t>(-6);
          },
          0xD0040041, "QX_ERR_CTL_CROPPING_MARGIN"}},
        {"SH", {[](QOR_PROP_INFO& p, auto) { p.ucShadow = p.ucHighlight = 100; }, 0xD0040045, "QX_ERR_CTL_SHADOW"}},
        {"GA", {[](QOR_PROP_INFO& p, auto) { p.usGamma = 99; }, 0xD0040046, "QX_ERR_CTL_GAMMA"}},
        {"IMP", {[](QOR_PROP_INFO& p, auto) { p.ucImprinter = 3; }, 0xD0040049, "QX_ERR_CTL_IMPRINTER"}},
        {"HPF",
         {[](QOR_PROP_INFO& p, auto) {
              // The removal itself is switched on together with the bad fill colour, so the colour
              // belongs to a feature in use.
              p.ucHolePunchRemoval = 1;
              p.ucHolePunchFillColor = 2;
          },
          0xD0040061, "QX_ERR_CTL_HOLE_PUNCH_REMOVE_FILLCOLOR"}},
        {"HPM",
         {[](QOR_PROP_INFO& p, auto) {
              p.ucHolePunchRemoval = 1;
              p.ucHolePunchMode = 2;
          },
          0xD004003B, "QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE"}},
        {"BSL",
         {[](QOR_PROP_INFO& p, auto) {
              // Merging is switched on so that the location of the back side has a meaning; the
              // rotation entry does the same.
              p.ucFrontBackMerging = 1;
              p.ucBackSideLocation = 4;
          },
          0xD0040063, "QX_ERR_CTL_BACK_SIDE_LOCATION"}},
        {"BSR",
         {[](QOR_PROP_INFO& p, auto) {
              p.ucFrontBackMerging = 1;
              p.ucBackSideRotation = 2;
          },
          0xD0040064, "QX_ERR_CTL_BACK_SIDE_ROTATION"}},
        {"CC", {[](QOR_PROP_INFO& p, auto) { p.ucColorCleanup = 3; }, 0xD0040065, "QX_ERR_CTL_COLOR_CLEANUP"}},
        {"CCC",
         {[](QOR_PROP_INFO& p, auto) {
              // The cleanup mode is a valid one here, so the refusal comes from the cleanness
              // value and not from the CC check.
              p.ucColorCleanup = 1;
              p.sColorCleanupCleanness = 6;
          },
          0xD0040066, "QX_ERR_CTL_COLOR_CLEANUP_CLEANNESS"}},
        {"EF", {[](QOR_PROP_INFO& p, auto) { p.dEdgeFillerRight = -1; }, 0xD004005E, "QX_ERR_CTL_EDGEFILLER"}},
        {"EFC", {[](QOR_PROP_INFO& p, auto) { p.ucEdgeFillerColor = 2; }, 0xD004005F, "QX_ERR_CTL_EDGEFILLER_COLOR"}},
        {"STA", {[](QOR_PROP_INFO& p, auto) { p.ucStapledDetection = 3; }, 0xD0040067,
                 "QX_ERR_CTL_STAPLED_DOCUMENTS_DETECTION_MODE"}},
        {"SK", {[](QOR_PROP_INFO& p, auto) { p.ucSkewCorrection = 3; }, 0xD0040068,
                "QX_ERR_CTL_AUTOMATIC_SKEW_CORRECTION_MODE"}},
        {"HWR",
         {[](QOR_PROP_INFO& p, auto) {
              // The paper size stays fixed, so this breaks Qxzavrin5's 400 dpi rule through colour
              // detection without touching Brandor3's rule for the automatic size.
              p.HW_PROCESSING = 1;
              p.ucHwColorDetect = 2;
              p.SCAN_RES_X = 600;
          },
          0xD004001B, "(m_iDevType == QX8x34 || m_iDevType == QX8x24) && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_400"}},
        {"MR",
         {[](QOR_PROP_INFO& p, auto) {
              // The values are chosen to trip Brandor3 alone: 301 dpi is over its 300 but under
              // Qxzavrin5's 400, and cropping 1 keeps Fendri from asking for a black background.
              p.HW_PROCESSING = 1;
              p.iPaperSize = 15;
              p.ucCropping = 1;
              p.SCAN_RES_X = 301;
          },
          0xD004001C, "m_iDevType == QX8494 && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_300"}},
    };
    return breakers;
}

// Splits at white space, so the tags in a list may be separated by any number of blanks. An empty
// text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Each family's order: the geometry block, then the value checks, as the
// family's checks run them. PAP and ASP lead where the family checks them
// in its geometry block.
struct Order {
    // Names a row of kFamilies. Brandor4 has no entry of its own, as it runs Brandor3's checks.
    const char* family;
    // Tags from Breakers in the order in which the family runs its checks. A list split over two
    // literals needs a blank at the end of the first, or two tags would merge into one unknown
    // name.
    const char* checks;
    // Must be set for a family whose list contains GEO, because the comparison then uses it as
    // text. It is null for the lists that start with PAP and have no GEO.
    const char* geometryText;
};
const Order kOrders[] = {
    {"Gorvane",
     "GEO TONE BRI CON BWL JT JQ DF BG PP DC EM BS BR WR BW IS IB SV PAP SH GA IMP HPF HPM BSL BSR CC CCC EF EFC",
     "26m check error"},
    {"Ostrel", "GEO BRI CON HT JQ DF BG DC EM PAP BS BR WR SV SH GA", "26m check error"},
    {"Qxzavrin5",
     "GEO TONE BRI CON HT JQ DF BG DC ST EM PAP BS BR WR BW IS IB SV ASP PP HWR SH GA IMP HPF HPM BSL BSR CC CCC EF "
     "EFC",
     "26m check error"},
    {"QxZavrin6",
     "GEO TONE BRI CON BWL JT JQ DF BG PP DC EM BS BR WR BW IS IB SV PAP SH GA IMP HPF HPM BSL BSR CC CCC EF EFC",
     "26m check error"},
    {"Fendri",
     "GEO TONE BRI CON BWL JT JQ DF BG BGA PP DC EM BS BR WR BW IS IB SV PAP SH GA HPF HPM BSL BSR CC CCC EF EFC",
     "26m check error"},
    {"Nurvio", "GEO TONE BRI CON BWL IS IB HT JQ DF DC EM BS BR WR SV SH GA BSL BSR CC CCC EF EFC",
     "50.8mm check error"},
    {"TolvekME3", "PAP TONE BRI CON BWL IS IB SV SH GA JT JQ DF BG BGA PP DC EM BS BR WR CC HPF HPM CCC EF EFC",
     nullptr},
    {"TolvekME3Quorvel",
     "PAP TONE BRI CON BWL IS IB SV SH GA JT JQ DF BG BGA PP DC EM BS BR WR HPF HPM BSL BSR CC CCC EF EFC", nullptr},
    {"Brandor3", "PAP ASP TONE BRI CON BWL IS IB HT JQ DF DC ST EM BS BR WR SV MR SH GA BSL BSR CC CCC EF EFC",
     nullptr},
    {"Pellax", "GEO TONE BRI CON BWL JT JQ DF BG PP DC EM BS BW IS IB SV PAP SH GA HPF HPM BSL BSR CC CCC STA SK",
     "26m check error"},
    {"PellaxL", "GEO TONE BRI CON BWL IS IB HT JQ DF DC EM BS SV SH GA HPF BSL BSR CC CCC", "26m check error"},
    {"PellaxLEH", "GEO TONE BRI CON BWL JT JQ DF BG DC EM BS BW IS IB SV PAP SH GA HPF HPM BSL BSR CC CCC",
     "26m check error"},
};

// Shows each check alone, then each neighbouring pair broken together. If the earlier of every
// pair wins, the pairs chain up to the whole order, so n checks need n single runs and n - 1 pairs
// instead of all combinations.
TEST_F(FamilyChecks, EachFamilyRefusesTheEarlierOfTwoFailingSettingsInItsOrder) {
    const auto& breakers = Breakers();
    for (const Order& order : kOrders) {
        const Family& family = FamilyNamed(order.family);
        const std::vector<std::string> checks = Words(order.checks);
        auto expectRefusedBy = [&](const Outcome& o, const std::string& name) {
            // The lookup throws for an unknown tag, so a misspelt entry in kOrders cannot pass
            // unnoticed.
            const Breaker& b = breakers.at(name);
            EXPECT_EQ(o.code, b.code);
            EXPECT_EQ(o.message, b.message ? b.message : order.geometryText);
        };
        for (size_t i = 0; i < checks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << order.family << ": " << checks[i]);
            // First the setting alone, which proves that it is refused by the named check before
            // the order is put to the test.
            expectRefusedBy(Run(family, breakers.at(checks[i]).tweak), checks[i]);
            // The last check has no follower to be paired with.
            if (i + 1 == checks.size()) continue;
            SCOPED_TRACE(testing::Message() << "before " << checks[i + 1]);
            expectRefusedBy(Run(family,
                                [&](QOR_PROP_INFO& p, QX_IMAGEDATA_PARAMETERS* frame) {
                                    // The later check's setting goes in first, so that the earlier
                                    // one keeps its value where both write the same field. With BG
                                    // before BGA, the background 2 from BG replaces the 0 written
                                    // by BGA.
                                    breakers.at(checks[i + 1]).tweak(p, frame);
                                    breakers.at(checks[i]).tweak(p, frame);
                                }),
                            checks[i]);
        }
        // A check the family does not run takes any value.
        auto runs = [&](const char* name) { return std::find(checks.begin(), checks.end(), name) != checks.end(); };
        // The other half of the proof: settings whose tag is not in the list must pass, so a check
        // added to a family without updating its list fails here.
        for (const auto& [name, breaker] : breakers) {
            // The geometry is left out even where the list has no GEO, because those families
            // check the scan area as well.
            if (runs(name.c_str()) || name == "GEO") continue;
            // One test under two names.
            if ((name == "HT" && runs("JT")) || (name == "JT" && runs("HT"))) continue;
            // BW_MODE whatever the mode also refuses it in Lineart.
            if (name == "BWL" && runs("BW")) continue;
            SCOPED_TRACE(testing::Message() << order.family << " does not check " << name);
            EXPECT_PASSES(Run(family, breaker.tweak));
        }
    }
}

// ---- On the wire ---------------------------------------------------------

TEST_F(FamilyWire, ChecksSendNothingAndARefusalLogsOneErrorLine) {
    // Here the checks run on a session with a simulated scanner, so the commands sent can be
    // counted, which the fixture above cannot do. Type 45 is Gorvane.
    OnSimulator(famtest::FamilyScanner(45), 45, [&](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        SetPassing(ctl.m_PropInfo, ctl.m_BaseFrameParam);
        // Taken after the session is open, so whatever was sent to open it is not counted against
        // the checks.
        const std::vector<std::string> before = session.Commands();
        // A passing run must leave no error line at all.
        EXPECT_TRUE(CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(ctl.DoCheckPropList(), QX_OK); }).empty());
        ctl.m_PropInfo.usGamma = 99;
        // Gorvane runs the variance check (SV) ahead of the gamma check (GA), so with both
        // settings bad the variance code is the one returned, and the log has one line rather than
        // two.
        ctl.m_PropInfo.ucSqvrVariance = 0;  // later in the order
        const std::vector<std::string> errors =
            CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(ctl.DoCheckPropList(), QX_ERR_CTL_BW_SQVR_VARIANCE); });
        // Fatal, unlike the expectations around it, because the next statement reads the first
        // element.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("[QorDevCtlGorvane::DoCheckPropList] QX_ERR_CTL_BW_SQVR_VARIANCE "), std::string::npos)
            << errors[0];
        // A refusal logs its start but no end.
        int ends = 0;
        // Captured at trace level, because the end message would not show up among the errors. The
        // settings are still the bad ones from above, so this run is refused too.
        for (const std::string& line :
             CaptureLog(LOG_TRACE, [&] { EXPECT_NE(ctl.DoCheckPropList(), QX_OK); }))
            if (line.find("[QorDevCtlGorvane::DoCheckPropList] end ") != std::string::npos) ++ends;
        EXPECT_EQ(ends, 0);
        // Compared after three runs of the checks, one passing and two refused, so neither result
        // may add a command.
        EXPECT_EQ(session.Commands(), before);
    });
}

}  // namespace
