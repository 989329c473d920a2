// The families' mode pages on the simulated scanner (the exact MODE SELECT
// sequence per family and settings), and the batch, buffer-clearing and
// reservation exchanges.
#include "family_mode_pages.h"
#include "family_test_support.h"
#include "fake_port.h"
#include "qor_devctl_brandor4.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_ostrel.h"
#include "qor_devctl_pellax.h"
#include "qor_devctl_pellax_l.h"
#include "qor_devctl_pellax_leh.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using famtest::CaptureLog;
using famtest::DevCtlSession;
using famtest::FamilyScanner;
using famtest::FamilyWire;
using famtest::Props;

// Feeder duplex colour, automatic size with Accuracy, cropping
// Old_specification, autofeed on, no double-feed detection, every
// Off/On/Hardware-setting property on Hardware-setting, prepick On, a white
// background, index tab On, margin 0.
QOR_PROP_INFO Base() {
    // Zero initialisation carries part of the meaning: cropping, background, prepick, index tab
    // and margin are not assigned, and their 0 is the value the description above gives them. Each
    // table case is a change against this state, so editing a default here alters what many
    // expected byte strings stand for.
    QOR_PROP_INFO p = {};
    p.ucSource = 3;
    p.SCAN_RES_X = p.SCAN_RES_Y = 200;
    // 15 selects automatic size; the fixed-size cases replace it with 4.
    p.iPaperSize = 15;
    p.ucScanMode = 3;
    // 1 is the white dropout colour, which the Brandor3 case with the scanner's colour detection
    // relies on without setting it.
    p.ucDropoutColor = 1;
    p.ucAutofeed = 1;
    // For this field and the next two, 2 means Hardware-setting, while the cases use 0 for off and
    // 1 for on.
    p.ucPaperProtection = 2;
    p.ucStapledDetection = 2;
    p.ucSkewCorrection = 2;
    // 1 is Accuracy; kSpeed sets 0 to get the other page-length bytes.
    p.ucPageAutoPriority = 1;
    return p;
}

// The commands a step sent, compact: a mode page as its page bytes, any
// other command as its CDB.
std::vector<std::string> Sent(const std::vector<std::string>& commands) {
    // One entry comes out for each command that goes in, in the same order. The mode page test
    // depends on this, because it uses a count of raw commands as an index into the compacted
    // list.
    std::vector<std::string> sent;
    for (const std::string& c : commands) {
        // The marker is the data-out arrow followed by the four zero header bytes of a MODE SELECT
        // parameter list, 15 characters in all. Skipping them leaves the page code first: "15 10
        // 00 00 0C 00 > 00 00 00 00 3C 06 04 ..." becomes "3C 06 04 ...".
        const size_t data = c.find(" > 00 00 00 00 ");
        // The CDB ends at whichever data arrow comes first. If neither is present both finds give
        // npos, and substr then returns the whole string. A MODE SELECT without the expected
        // header also lands here and shows as its CDB, so it cannot pass for a page.
        sent.push_back(c.rfind("15 10", 0) == 0 && data != std::string::npos
                           ? c.substr(data + 15)
                           : c.substr(0, std::min(c.find(" > "), c.find(" < "))));
    }
    return sent;
}

// One row of the table: settings is applied on top of Base(), then DoScanModeSetting() must
// produce expected.
struct ModeCase {
    const char* name;
    Props settings;
    std::vector<std::string> expected;  // the whole sequence, or only page 3C
    // When set, only the 3C pages are compared, so a case about size or cropping need not repeat
    // the other pages.
    bool pageLengthOnly = false;
    // Copied to m_bScanMode before every case, so the default 0 also clears a flag set by an
    // earlier case of the same family.
    uint8_t scanModeFlag = 0;
};

// All cases of one entry run in a single simulator session for that device type.
struct FamilyCases {
    int32_t type;
    std::vector<ModeCase> cases;
};

// Scanner control is a command of its own and not a mode page, so it is compared as a ten-byte
// CDB. The flatbed cases with a full sequence expect kOn, the feeder ones kOff.
const char* const kOff = "F1 00 00 00 00 00 00 00 00 00";
const char* const kOn = "F1 01 00 00 00 00 00 00 00 00";
// These three are the usual bytes of their pages. Families or settings that differ spell the page
// out, as with 32 06 FA for colour detection by the scanner or Fendri's all-zero page 35.
const char* const k32 = "32 06 A0 00 00 00 00 00";
const char* const k35 = "35 06 00 81 00 00 00 00";
const char* const k3A = "3A 06 C0 00 00 00 00 00";

// Applies a first and b second, so b wins where both write the same field. The functions are
// captured by value, which lets the result outlive the temporaries passed in; an empty b is
// skipped.
Props Set(Props a, Props b = nullptr) {
    return [a, b](QOR_PROP_INFO& p) {
        a(p);
        if (b) b(p);
    };
}
const Props kFixedSize = [](QOR_PROP_INFO& p) { p.iPaperSize = 4; };
const Props kSpeed = [](QOR_PROP_INFO& p) { p.ucPageAutoPriority = 0; };
using famtest::kFlatbed;
using famtest::kOverscan;
const Props kCropNone = [](QOR_PROP_INFO& p) { p.ucCropping = 1; };
const Props kCropAuto = [](QOR_PROP_INFO& p) { p.ucCropping = 2; };
// A callable that does nothing is needed because the test calls settings without checking it, and
// an empty std::function would throw.
const Props kNothing = [](QOR_PROP_INFO&) {};

// Adds the page code 3C and the length 06, so callers give just the six bytes that follow.
std::string PageLength(const char* bytes) { return std::string("3C 06 ") + bytes; }

// The expected bytes are written out as literals and not computed, so an encoding error in the
// families cannot repeat itself here. The order inside each full sequence is part of the
// expectation: Brandor3, for instance, sends page 3C last, where Gorvane sends it right after page
// 32.
std::vector<FamilyCases> Table() {
    return {
        {45,  // Gorvane
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"fixed size", kFixedSize, {PageLength("04 00 00 8C 00 00")}, true},
          {"speed, margin -2, tab off", Set(kSpeed, [](QOR_PROP_INFO& p) {
               // A negative margin is stored in the unsigned field as its two's complement, here
               // 0xFFFE. The page carries the sign and the size apart: 2 times 10 is 20, or 14
               // hex, and the byte before it is C8 for tab off plus 10 for a negative margin,
               // giving D8.
               p.usCroppingMargin = static_cast<uint16_t>(-2);
               p.ucImageIndexTab = 1;
           }), {PageLength("87 80 80 D8 14 00")}, true},
          {"speed, margin 0, tab on", kSpeed, {PageLength("87 80 80 CC 00 00")}, true},
          {"speed, margin +3", Set(kSpeed, [](QOR_PROP_INFO& p) { p.usCroppingMargin = 3; }),
           {PageLength("87 80 80 EC 1E 00")}, true},
          {"speed, margin -5, tab off", Set(kSpeed, [](QOR_PROP_INFO& p) {
               // Same split with a larger value: 5 times 10 is 50, or 32 hex, and D8 is unchanged
               // because only the size differs. The +3 case above has the tab on and a positive
               // sign, so it reads CC plus 20, or EC, with 1E for 30.
               p.usCroppingMargin = static_cast<uint16_t>(-5);
               p.ucImageIndexTab = 1;
           }), {PageLength("87 80 80 D8 32 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"cropping none", kCropNone, {PageLength("00 00 00 00 00 00")}, true},
          {"protection off, detection, both details, black, prepick off", [](QOR_PROP_INFO& p) {
               // Several options change at once, so this pins their combined bytes. Page 38
               // differs from the plain protection-off bytes, as in the protection 7 case, only in
               // its first byte: 98 where that has C0.
               p.ucPaperProtection = 0;
               p.ucMultifeedDetection = 1;
               p.ucMfOverlapping = p.ucMfLength = 1;
               p.ucBackground = 1;
               p.ucPrepick = 1;
               p.ucAutofeed = 0;
           },
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 98 88 00 80 00 00", k35, "3A 06 80 00 00 00 00 00",
            "37 06 B0 00 00 00 00 00", "33 06 C0 00 00 00 00 00"}},
          {"protection on, fixed size", Set(kFixedSize, [](QOR_PROP_INFO& p) { p.ucPaperProtection = 1; }),
           {kOff, k32, PageLength("04 00 00 8C 00 00"), "38 06 C0 C8 00 C0 00 00", k35, k3A,
            "37 06 80 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"protection 7 as off", [](QOR_PROP_INFO& p) { p.ucPaperProtection = 7; },
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 88 00 80 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}}}},
        {50,  // Ostrel
         {{"defaults", kNothing,
           {k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A, "37 06 84 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}},
          {"fixed size", kFixedSize, {PageLength("04 00 00 8C 00 00")}, true},
          {"speed, tab on", kSpeed, {PageLength("87 80 80 CC 00 00")}, true},
          {"speed, tab off, margin 4", Set(kSpeed, [](QOR_PROP_INFO& p) {
               // Ostrel's page does not carry the margin: 4 leaves the fifth byte at 00 and adds
               // no sign bit, and only the tab shows, turning CC into C8.
               p.ucImageIndexTab = 1;
               p.usCroppingMargin = 4;
           }), {PageLength("87 80 80 C8 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"cropping none", kCropNone, {PageLength("00 00 00 00 00 00")}, true}}},
        {28,  // Qxzavrin5
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"feeder, speed, margin 0, tab on", kSpeed, {PageLength("87 80 80 0C 00 00")}, true},
          {"feeder, speed, margin -1", Set(kSpeed, [](QOR_PROP_INFO& p) { p.usCroppingMargin = 0xFFFF; }),
           {PageLength("87 80 80 DC 0A 00")}, true},
          {"flatbed: scanner control on, page 35 still sent", kFlatbed,
           {kOn, k32, PageLength("81 80 80 00 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"automatic-size cropping", kCropAuto, {PageLength("00 00 00 00 00 00")}, true},
          {"dropout by the scanner in gray", [](QOR_PROP_INFO& p) {
               // Page 39 appears only when the scanner does the processing, and this family places
               // it between pages 37 and 33. Dropout colour 4 gives BB here.
               p.HW_PROCESSING = 1;
               p.ucScanMode = 2;
               p.ucDropoutColor = 4;
           },
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "39 08 BB 00 00 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"colour detection by the scanner", [](QOR_PROP_INFO& p) { p.ucHwColorDetect = 1; },
           {kOff, "1D 00 00 00 16 00", "1C 00 00 00 14 00", "32 06 FA 00 00 00 00 00",
            PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A, "37 06 84 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}}}},
        {76,  // QxZavrin6
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"flatbed: no page 35, white backing, prepick on", Set(kFlatbed, [](QOR_PROP_INFO& p) {
               // Unlike Qxzavrin5, this family keeps its feeder page-length bytes on the flatbed,
               // 04 80 00 C8, so the flatbed shows only in the scanner control and in the absence
               // of page 35.
               p.ucBackground = 1;
               p.ucPrepick = 1;
               p.ucPaperProtection = 1;
           }),
           {kOn, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 C8 00 CC 00 00", k3A, "37 06 80 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}},
          {"protection off", [](QOR_PROP_INFO& p) { p.ucPaperProtection = 0; },
           {kOff, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 88 00 88 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"feeder, speed", kSpeed, {PageLength("87 80 80 C8 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true}}},
        {70,  // Fendri
         {{"defaults", kNothing,
           {kOff, k32, PageLength("00 80 00 C0 00 00"), "38 06 C0 88 00 00 00 00", "35 06 00 00 00 00 00 00", k3A,
            "37 06 80 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"fixed size", kFixedSize, {PageLength("00 00 00 80 00 00")}, true},
          {"speed", kSpeed, {PageLength("83 80 80 80 00 00")}, true},
          {"automatic-size cropping, speed", Set(kCropAuto, kSpeed), {PageLength("83 80 80 80 00 00")}, true},
          {"automatic-size cropping, fixed size", Set(kCropAuto, kFixedSize), {PageLength("00 00 00 80 00 00")},
           true},
          {"overscan", kOverscan, {PageLength("00 00 00 C0 00 00")}, true},
          {"cropping none", kCropNone, {PageLength("00 00 00 00 00 00")}, true},
          {"protection on", [](QOR_PROP_INFO& p) { p.ucPaperProtection = 1; },
           {kOff, k32, PageLength("00 80 00 C0 00 00"), "38 06 C0 C8 00 00 00 00", "35 06 00 00 00 00 00 00", k3A,
            "37 06 80 00 00 00 00 00", "33 06 80 00 00 00 00 00"}}}},
        {51,  // Nurvio
         {{"defaults", kNothing,
           {kOff, "2D 06 04 00 00 00 00 00", k32, k35, "38 06 C0 88 00 80 00 00", k3A, PageLength("04 80 00 C0 00 00"),
            "2B 10 00 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00"}},
          {"scan-mode flag", [](QOR_PROP_INFO& p) { p.ucMultifeedDetection = 1; },
           {"F1 0F 02 00 00 00 00 00 00 00", "2D 06 04 00 00 00 00 00", k32, k35, "38 06 80 88 00 80 00 00",
            "3A 06 80 00 00 00 00 00", PageLength("04 80 00 C0 00 00"),
            "2B 10 00 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00"},
           false, 1},
          {"overscan", kOverscan, {PageLength("04 00 00 C0 00 00")}, true},
          {"overscan, scan-mode flag", kOverscan, {PageLength("04 80 00 C0 00 00")}, true, 1},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true},
          {"fixed size, scan-mode flag", kFixedSize, {PageLength("00 80 00 00 00 00")}, true, 1}}},
        {49,  // TolvekME3
         {{"defaults (duplex: no backing or prepick byte)", kNothing,
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k3A, "37 06 00 00 00 00 00 00",
            "33 06 00 00 00 00 00 00"}},
          {"feeder front", [](QOR_PROP_INFO& p) { p.ucSource = 1; },
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k3A, "37 06 84 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}},
          {"flatbed, black, prepick off", Set(kFlatbed, [](QOR_PROP_INFO& p) {
               // Read this with the two cases above: duplex leaves the first byte of pages 37 and
               // 33 at 00, feeder front gives 84 and 80, and the flatbed with these settings gives
               // 80 and 80.
               p.ucBackground = 1;
               p.ucPrepick = 1;
           }),
           {kOn, k32, PageLength("81 80 80 00 00 00"), "38 06 C0 08 00 00 00 00", k3A, "37 06 80 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}},
          {"fixed size", kFixedSize, {PageLength("04 00 00 8C 00 00")}, true},
          {"feeder, speed, margin +1, tab off", Set(kSpeed, [](QOR_PROP_INFO& p) {
               // Tab off gives C8 and a positive margin adds 20, hence E8; 1 times 10 is 0A.
               p.usCroppingMargin = 1;
               p.ucImageIndexTab = 1;
           }), {PageLength("87 80 80 E8 0A 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"cropping none", kCropNone, {PageLength("00 00 00 00 00 00")}, true}}},
        {47,  // TolvekME3Quorvel
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00", k35, k3A,
            "37 06 80 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"flatbed: no page 35", Set(kFlatbed, [](QOR_PROP_INFO& p) { p.ucPrepick = 1; }),
           {kOn, k32, PageLength("81 80 80 00 00 00"), "38 06 C0 08 00 00 00 00", k3A, "37 06 80 00 00 00 00 00",
            "33 06 80 00 00 00 00 00"}},
          {"feeder, speed", kSpeed, {PageLength("87 80 80 08 00 00")}, true},
          {"fixed size", kFixedSize, {PageLength("04 00 00 8C 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"cropping none", kCropNone, {PageLength("00 00 00 00 00 00")}, true}}},
        {44,  // Brandor3
         {{"defaults", kNothing,
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", k3A, PageLength("04 80 00 C0 00 00")}},
          {"device processing in colour: no page 39", [](QOR_PROP_INFO& p) { p.HW_PROCESSING = 1; },
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", k3A, PageLength("04 80 00 C0 00 00")}},
          {"device processing in gray, dropout red", [](QOR_PROP_INFO& p) {
               // Gray mode is what lets page 39 through, since the case above has device
               // processing in colour and sends none. Dropout colour 2 gives 99, and the page sits
               // between 38 and 3A.
               p.HW_PROCESSING = 1;
               p.ucScanMode = 2;
               p.ucDropoutColor = 2;
           },
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", "39 08 99 00 00 00 00 00 00 00", k3A,
            PageLength("04 80 00 C0 00 00")}},
          {"device processing in colour with the scanner's colour detection, dropout white",
           [](QOR_PROP_INFO& p) {
               // The scan mode is still colour, but the scanner's own colour detection brings page
               // 39 back. White dropout leaves its bytes at zero, so the page is sent even though
               // it names no colour.
               p.HW_PROCESSING = 1;
               p.ucHwColorDetect = 1;
           },
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", "39 08 00 00 00 00 00 00 00 00", k3A,
            PageLength("04 80 00 C0 00 00")}},
          {"overscan", kOverscan, {PageLength("04 00 00 C0 00 00")}, true},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true}}},
        {84,  // Brandor4: Brandor3's pages
         {{"defaults", kNothing,
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", k3A, PageLength("04 80 00 C0 00 00")}}}},
        {85,  // Pellax
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 0A 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"protection on, staple hardware-setting", [](QOR_PROP_INFO& p) { p.ucPaperProtection = 1; },
           {kOff, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 CA 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"protection and staple off", [](QOR_PROP_INFO& p) { p.ucPaperProtection = p.ucStapledDetection = 0; },
           {kOff, k32, PageLength("04 80 00 C8 00 00"), "38 06 C0 AA 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"protection and staple on, skew off", [](QOR_PROP_INFO& p) {
               // The second byte of page 38 adds up from parts: 0A as the base, C0 for protection
               // on or 80 for off, and 30 for staple on or 20 for off, with Hardware-setting
               // adding nothing. Both on gives FA, both off gives AA. Skew goes into the third
               // byte of page 3C instead, as 02 for off and 03 for on.
               p.ucPaperProtection = p.ucStapledDetection = 1;
               p.ucSkewCorrection = 0;
           },
           {kOff, k32, PageLength("04 80 02 C8 00 00"), "38 06 C0 FA 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"speed, skew on", Set(kSpeed, [](QOR_PROP_INFO& p) { p.ucSkewCorrection = 1; }),
           {PageLength("87 80 83 C8 00 00")}, true},
          {"automatic-size cropping, speed", Set(kCropAuto, kSpeed), {PageLength("87 80 80 C8 00 00")}, true},
          {"overscan, skew off", Set(kOverscan, [](QOR_PROP_INFO& p) { p.ucSkewCorrection = 0; }),
           {PageLength("04 00 02 CC 00 00")}, true},
          {"fixed size, skew on", Set(kFixedSize, [](QOR_PROP_INFO& p) { p.ucSkewCorrection = 1; }),
           {PageLength("00 00 03 00 00 00")}, true}}},
        {88,  // PellaxL
         {{"defaults", kNothing,
           {kOff, k32, k35, "38 06 C0 00 00 00 00 00", k3A, PageLength("04 80 00 CC 00 00"),
            "33 06 80 00 00 00 00 00"}},
          {"speed", kSpeed, {PageLength("04 80 00 CC 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true}}},
        {89,  // PellaxLEH
         {{"defaults", kNothing,
           {kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 00 00 00 00 00", k35, k3A,
            "37 06 84 00 00 00 00 00", "33 06 80 00 00 00 00 00"}},
          {"speed", kSpeed, {PageLength("87 80 80 CC 00 00")}, true},
          {"automatic-size cropping", kCropAuto, {PageLength("04 80 00 CC 00 00")}, true},
          {"overscan", kOverscan, {PageLength("04 00 00 CC 00 00")}, true},
          {"fixed size", kFixedSize, {PageLength("00 00 00 00 00 00")}, true}}},
    };
}

// Runs the whole table, one session per family, and compares what DoScanModeSetting() puts on the
// wire with the row.
TEST_F(FamilyWire, EachFamilySendsItsOwnModePagesInItsOwnOrder) {
    for (const FamilyCases& family : Table()) {
        SCOPED_TRACE(family.type);
        OnSimulator(FamilyScanner(family.type), family.type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            for (const ModeCase& c : family.cases) {
                SCOPED_TRACE(c.name);
                // Starting again from Base() keeps one case's settings from leaking into the next,
                // as the control object is shared by the family's cases.
                ctl.m_PropInfo = Base();
                c.settings(ctl.m_PropInfo);
                ctl.m_bScanMode = c.scanModeFlag;
                // The session's log keeps growing over the cases, so this mark separates the
                // commands of this case from the earlier ones.
                const size_t before = session.Commands().size();
                // A fatal failure returns from the lambda only: the family's remaining cases are
                // dropped, and the loop goes on with the next family.
                ASSERT_EQ(ctl.DoScanModeSetting(), QX_OK);
                std::vector<std::string> sent = Sent(session.Commands());
                sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
                if (c.pageLengthOnly) {
                    // Every 3C page is collected, not just the first, so a page sent twice fails
                    // the comparison as surely as a missing one.
                    std::vector<std::string> pageLength;
                    for (const std::string& s : sent)
                        if (s.rfind("3C ", 0) == 0) pageLength.push_back(s);
                    EXPECT_EQ(pageLength, c.expected);
                } else {
                    EXPECT_EQ(sent, c.expected);
                }
            }
        });
    }
}

// A model that offers neither a background colour nor prepick gets neither
// page, whatever its family's order holds.
TEST_F(FamilyWire, PagesOfOptionsTheModelLacksAreLeftOut) {
    // The expected list is that of Gorvane's defaults without its last two pages, 37 and 33.
    OnSimulator(FamilyScanner(45), 45, [](DevCtlSession& session) {
        // Works on a copy of the device's option row, so the shared row keeps its support flags.
        DEVICE_OPTION_CONTROL bare = *g_tpDevCtlInfo;
        bare.tBackground.iSupport = 0;
        bare.tPrepick.iSupport = 0;
        g_tpDevCtlInfo = &bare;
        session.ctl().m_PropInfo = Base();
        ASSERT_EQ(session.ctl().DoScanModeSetting(), QX_OK);
        // The log is taken whole with no starting mark, so a stray command from opening the
        // session would fail the comparison too.
        const std::vector<std::string> sent = Sent(session.Commands());
        EXPECT_EQ(sent, (std::vector<std::string>{kOff, k32, PageLength("04 80 00 CC 00 00"),
                                                  "38 06 C0 08 00 00 00 00", k35, k3A}));
    });
}

TEST_F(FamilyWire, AFailingPageStopsTheSequenceWithItsCode) {
    // The pattern matches MODE SELECT with a parameter length of 0C, four header bytes plus an
    // eight-byte page. Scanner control is a different command and does not count, so the third
    // match is page 38, after 32 and 3C.
    const std::string fault = "[fault]\nkind = check\ncommand = 15 10 00 00 0C\noccurrence = 3\nsense = 05 26 00\n";
    OnSimulator(FamilyScanner(45, "", "") + fault, 45, [](DevCtlSession& session) {
        session.ctl().m_PropInfo = Base();
        std::vector<std::string> log = CaptureLog(LOG_ERROR, [&] {
            EXPECT_EQ(session.ctl().DoScanModeSetting(), QX_ERR_CTL_STATUS_NOT_GOOD);
        });
        // The refused page is in the list because it did reach the device; pages 35, 3A, 37 and 33
        // must not follow it.
        EXPECT_EQ(Sent(session.Commands()),
                  (std::vector<std::string>{kOff, k32, PageLength("04 80 00 CC 00 00"), "38 06 C0 08 00 00 00 00"}));
        ASSERT_FALSE(log.empty());
        // The log must name both the class and the failing step, and the step is matched by its
        // source expression, so renaming szModeDoubleFeed breaks this check.
        EXPECT_NE(log.back().find("[QorDevCtlGorvane::DoScanModeSetting] (ulError = ModeSelect(szModeDoubleFeed)) "
                                  "!= VDL_OK"),
                  std::string::npos)
            << log.back();
    });
}

TEST_F(FamilyWire, AFailingScannerControlSendsNoPage) {
    // With no occurrence given, the fault is aimed at the F1 0F form of scanner control, which
    // type 51 sends only when the scan-mode flag is set. That is why the test sets m_bScanMode
    // first.
    const std::string fault = "[fault]\nkind = check\ncommand = F1 0F\nsense = 05 24 00\n";
    OnSimulator(FamilyScanner(51, "", "") + fault, 51, [](DevCtlSession& session) {
        session.ctl().m_PropInfo = Base();
        session.ctl().m_bScanMode = 1;
        EXPECT_EQ(session.ctl().DoScanModeSetting(), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(Sent(session.Commands()), (std::vector<std::string>{"F1 0F 02 00 00 00 00 00 00 00"}));
        // 2 is the SCSI status CHECK CONDITION, which must stay readable on the object after the
        // failed call.
        EXPECT_EQ(session.ctl().m_byScsiStatus, 2);
    });
}

// --- batch -----------------------------------------------------------------

using qxtest::FakePort;

// The twelve bytes of a batch exchange: four header bytes, page 2C with length 06, then the code
// that opens or ends the batch. The length matches the 0C in the command block.
qxtest::Bytes BatchData(uint8_t code) { return {0, 0, 0, 0, 0x2C, 0x06, code, 0, 0, 0, 0, 0}; }

// m_bLocalOccupy holds the last state the device confirmed, and DoBatch() skips the exchange when
// the request already matches it.
TEST(FamilyBatch, ConfirmedStatesAreNotSentAgain) {
    FakePort port;
    QorDevCtlGorvane ctl(&port);
    // Just one status is queued, for the first call; the repeated call must succeed without any
    // exchange.
    port.AnswerStatus(0);
    ASSERT_EQ(ctl.DoBatch(true), QX_OK);
    EXPECT_EQ(ctl.m_bLocalOccupy, 1);
    EXPECT_EQ(ctl.DoBatch(true), QX_OK);
    ASSERT_EQ(port.writes(), 2u) << "one exchange: command block and data";
    EXPECT_EQ(port.Cdb(0, 6), (qxtest::Bytes{0x15, 0x10, 0x00, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(port.Writes()[1].bytes, BatchData(0x00));
    port.AnswerStatus(0);
    ASSERT_EQ(ctl.DoBatch(false), QX_OK);
    EXPECT_EQ(ctl.m_bLocalOccupy, 0);
    // Each exchange makes two writes, so the second one's data is at index 3, after its command
    // block at index 2.
    EXPECT_EQ(port.Writes()[3].bytes, BatchData(0x01));
    EXPECT_EQ(ctl.DoBatch(false), QX_OK);
    EXPECT_EQ(port.writes(), 4u);
}

// script prepares the port to fail at one stage of the exchange; code and text are what DoBatch()
// must return and log for that stage.
struct BatchFailure {
    const char* name;
    std::function<void(FakePort&)> script;
    uint32_t code;
    const char* text;
};

// The four cases follow the exchange in order: command block, data, reading the status, and the
// status value. The state may change only once all of them have succeeded.
TEST(FamilyBatch, EachFailureLeavesTheBatchClosedAndItsEndUnsent) {
    const BatchFailure cases[] = {
        {"command", [](FakePort& p) { p.failWriteAt = 1; }, QX_ERR_CTL_COMMAND, "Sending command to device failed"},
        {"data", [](FakePort& p) { p.failWriteAt = 2; }, QX_ERR_CTL_DATA_OUT, "Sending data to device failed"},
        {"status", [](FakePort& p) { p.FailRead(); }, QX_ERR_CTL_STATUS, "It's failed to receive status byte"},
        {"status not good", [](FakePort& p) { p.AnswerStatus(2); }, QX_ERR_CTL_STATUS_NOT_GOOD, "Status not good"},
    };
    for (const BatchFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port;
        QorDevCtlQxzavrin5 ctl(&port);
        c.script(port);
        std::vector<std::string> log = CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(ctl.DoBatch(true), c.code); });
        EXPECT_EQ(ctl.m_bLocalOccupy, 0);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(std::string("[QorDevCtlQxzavrin5::DoBatch] ") + c.text), std::string::npos)
            << log.back();
        // The count is taken after the failure because the cases stop at different points. Ending
        // a batch that was never opened must then succeed and leave the count as it is.
        const size_t writes = port.writes();
        EXPECT_EQ(ctl.DoBatch(false), QX_OK);
        EXPECT_EQ(port.writes(), writes) << "the device never confirmed a batch";
    }
}

struct BatchCode {
    int32_t type;
    bool networkRow;  // the current device-table row: type 1000, networked
    // The first page byte that opens a batch; the one that ends it is this plus 1, so 04 pairs
    // with 05 and 00 with 01.
    uint8_t open;
};

TEST(FamilyBatch, NetworkModelsUseTheirOwnBatchBytes) {
    const BatchCode cases[] = {
        {45, false, 0x00}, {50, false, 0x04}, {28, false, 0x00},  {76, false, 0x04}, {81, false, 0x04},
        {82, false, 0x00}, {1000, false, 0x00}, {1000, true, 0x04}, {85, false, 0x04}, {89, false, 0x00},
        {84, false, 0x04}, {88, false, 0x00},  {51, false, 0x00},  {49, false, 0x00}, {47, false, 0x00},
        {70, false, 0x00},
    };
    // Serves as the current device-table row. Type 1000 appears twice in the list, and there only
    // the row's iIsNet tells 00 from 04.
    DEVICE_OPTION_CONTROL row = {};
    row.iDevType = 1000;
    for (const BatchCode& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << (c.networkRow ? " networked" : ""));
        row.iIsNet = c.networkRow ? 1 : 0;
        // Both globals are set before the family object is made, so that it is created and run
        // against this case's row and type.
        g_tpDevCtlInfo = &row;
        g_iDevType = c.type;
        FakePort port;
        std::unique_ptr<QorDevCtlQxzavrin> family = NewDevCtlOfType(c.type, &port);
        ASSERT_NE(family, nullptr);
        EXPECT_TRUE(family->IsSlotOverridden(QorDevSlot::DoBatch));
        // Two statuses are queued up front, one for the opening exchange and one for the ending
        // one.
        port.AnswerStatus(0);
        port.AnswerStatus(0);
        ASSERT_EQ(family->DoBatch(true), QX_OK);
        ASSERT_EQ(family->DoBatch(false), QX_OK);
        ASSERT_EQ(port.writes(), 4u);
        EXPECT_EQ(port.Writes()[1].bytes, BatchData(c.open));
        EXPECT_EQ(port.Writes()[3].bytes, BatchData(static_cast<uint8_t>(c.open + 1)));
    }
    // row is local to this test, so the global pointer must not keep its address once the test
    // returns.
    g_tpDevCtlInfo = nullptr;
    g_iDevType = -1;
}

// Type 44 is missing from the batch list above for this reason, while Brandor4 is in it: the two
// share mode pages but not these three hooks.
TEST(FamilyBatch, Brandor3KeepsTheEmptyHook) {
    g_iDevType = 44;
    std::unique_ptr<QorDevCtl> ctl = CreateDevCtl(44, "x:001:001", "/tmp");
    EXPECT_FALSE(ctl->IsSlotOverridden(QorDevSlot::DoBatch));
    EXPECT_FALSE(ctl->IsSlotOverridden(QorDevSlot::DoClearBuffer));
    EXPECT_FALSE(ctl->IsSlotOverridden(QorDevSlot::DoDeviceReserving));
}

// --- buffer clearing and reservation ----------------------------------------

TEST(FamilyClearBuffer, SuccessWaitsASecondAndFailureReturnsAtOnce) {
    using Clock = std::chrono::steady_clock;
    // Checks the wait from both sides: a success must take at least a second, a failure less than
    // one.
    FakePort port;
    QorDevCtlTolvekME3 ctl(&port);
    ctl.m_PropInfo.ucAutofeed = 0;
    port.AnswerStatus(0);
    auto start = Clock::now();
    EXPECT_EQ(ctl.DoClearBuffer(), QX_OK);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
    // Clearing uses page 3A, which the mode sequence also sends, but with 11 in its second byte
    // where the sequences have 00.
    EXPECT_EQ(port.Writes()[1].bytes, (qxtest::Bytes{0, 0, 0, 0, 0x3A, 0x06, 0x80, 0x11, 0, 0, 0, 0}));

    port.AnswerStatus(2);
    // The clock is started again so that the second already spent on the success is not counted
    // against the failure.
    start = Clock::now();
    std::vector<std::string> log = CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(ctl.DoClearBuffer(), QX_ERR_CTL_STATUS_NOT_GOOD); });
    // Shorter than the second a success waits; the margin is what a loaded machine can add.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("failed to clear buffer"), std::string::npos);
}

TEST_F(FamilyWire, AReservationRefusedWithCheckConditionGivesTheDeviceCondition) {
    // The simulated unit is held by another host, so the reserve request is refused. The result
    // must be the occupied code and not the general status error, because that code is what
    // becomes SANE's device-busy status.
    OnSimulator(FamilyScanner(50, "", "reserved_by_other = 1"), 50, [](DevCtlSession& session) {
        std::vector<std::string> log =
            CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(session.ctl().DoDeviceReserving(true), QX_ERR_CTL_ALREADY_OCCUPIED); });
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find("[QorDevCtlOstrel::DoDeviceReserving] failed to device reserving"),
                  std::string::npos);
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(QX_ERR_CTL_ALREADY_OCCUPIED), SANE_STATUS_DEVICE_BUSY);
    });
    // The unreserved counterpart on another family: the simulator's own state confirms each step,
    // not just the return code.
    OnSimulator(FamilyScanner(84), 84, [](DevCtlSession& session) {
        EXPECT_EQ(session.ctl().DoDeviceReserving(true), QX_OK);
        EXPECT_TRUE(dravosim::Simulator::Instance().device(0)->unit_reserved());
        EXPECT_EQ(session.ctl().DoDeviceReserving(false), QX_OK);
        EXPECT_FALSE(dravosim::Simulator::Instance().device(0)->unit_reserved());
        // Reservation shares page 2C with the batch exchange and differs only in the code: 06
        // reserves and 07 releases.
        EXPECT_EQ(Sent(session.Commands()),
                  (std::vector<std::string>{"2C 06 06 00 00 00 00 00", "2C 06 07 00 00 00 00 00"}));
    });
}

}  // namespace
