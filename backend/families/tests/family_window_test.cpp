// The families' scan windows on the simulated scanner: the Set Window data
// each family sends for its paper codes, sources, automatic size, overscan
// and JPEG alignment, and the area written back with the automatic size.
#include "family_test_support.h"
#include "family_window.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using famtest::A4Front;

using famtest::CaptureLog;
using famtest::DevCtlSession;
using famtest::FamilyScanner;
using famtest::FamilyWire;
using devctltest::Bytes;
using devctltest::ParseHex;
using famtest::Props;

using namespace famtest::devtypes;

// Changes nothing, so a case can run on A4Front's properties as they stand; it is also AutoAt's
// default for its second change.
const Props kAsIs = [](QOR_PROP_INFO&) {};
using famtest::kOverscan;
// Paper code 0 together with overscan. For kQxZavrin6 the window then starts at 0, 0 and takes the
// enlarged page instead of the requested area.
const Props kCustomOverscan = [](QOR_PROP_INFO& p) {
    p.iPaperSize = 0;
    p.ucCropping = 3;
};
// Paper code 15 asks for the automatic size. The cropping value matters as well: at 300 dpi
// kFendri gets a length of 151504 with 2, but 21906 with 0.
const Props kAuto = [](QOR_PROP_INFO& p) {
    p.iPaperSize = 15;
    p.ucCropping = 2;
};
// Automatic size at one resolution in both directions. The parameters are captured by value
// because the returned function is stored in the case table and runs long after this call has
// ended.
Props AutoAt(uint16_t dpi, Props more = kAsIs) {
    return [dpi, more](QOR_PROP_INFO& p) {
        kAuto(p);
        p.SCAN_RES_X = p.SCAN_RES_Y = dpi;
        // Runs last so that it can override what kAuto has just set; kCroppingOld relies on this
        // to turn cropping 2 back into 0.
        more(p);
    };
}
using famtest::kFlatbed;
// Merging shortens the automatic length only where a family has a rule for it: kQxZavrin6 at 300
// dpi drops from 259537 to 42309, while kTolvekME3 stays at 259537.
const Props kMerging = [](QOR_PROP_INFO& p) { p.ucFrontBackMerging = 1; };
const Props kCroppingOld = [](QOR_PROP_INFO& p) { p.ucCropping = 0; };
// A 1001 x 1001 area at `dpiX` x 300 dpi sent as JPEG of `type`.
Props Jpeg(uint8_t type, uint16_t dpiX) {
    // For type 129 the expected widths fit the next multiple of 9600 / dpi: a step of 96 at 100
    // dpi turns 1001 into 1056, and a step of 16 at 600 dpi gives 1008. Types 130 and 131 land on
    // 1152 at 100 dpi. Lengths go up to a multiple of 32, here 1024, whatever the resolution.
    return [type, dpiX](QOR_PROP_INFO& p) {
        // Only the horizontal resolution changes; the vertical one stays at A4Front's 300. The two
        // directions align by different rules, so the test varies just the one that affects the
        // width.
        p.SCAN_RES_X = dpiX;
        p.dTopLeftX = p.dTopLeftY = 0;
        // 1001 is odd, so a field that skips its alignment shows up at once. With the corner at 0
        // the width equals the right edge, and the page gets the same size.
        p.dBottomRightX = p.dBottomRightY = 1001;
        p.CUST_PAGE_WIDTH = p.CUST_PAGE_LENGTH = 1001;
        p.ucJpegTransfer = 1;
        p.ucJpegType = type;
        p.ucJpegQuality = 5;
    };
}

// The six 32-bit fields of a window descriptor that a case checks. The tables fill them by
// position, so the member order must stay as it is.
struct Geometry {
    uint32_t x, y, width, length, pageWidth, pageLength;
};

// One request and what must come of it. The trailing members have defaults, so a plain case ends
// after its window; a case that needs a composition or a result has to write out an area first, if
// only as {}.
struct WindowCase {
    const char* name;
    int32_t type;
    Props settings;
    Geometry window;
    std::vector<double> area = {};  // AREA_TL_X, TL_Y, BR_X, BR_Y afterwards; empty: unchanged
    // The composition byte and the bits per pixel behind it. 5 and 8 are what A4Front's colour
    // mode gives; only cases with HW_PROCESSING set expect another pair.
    std::vector<uint8_t> composition = {5, 8};
    uint32_t result = QX_OK;
};

const std::vector<WindowCase>& WindowCases() {
    // Built on the first call, when a test is already running, so the namespace-level Props copied
    // into the table have been initialised by then. The later calls return the same table.
    static const std::vector<WindowCase> cases = {
        // Requested area, overscan and its clamp.
        {"QxZavrin6 A4", kQxZavrin6, kAsIs, {100, 200, 8900, 11800, 10000, 14000}},
        {"QxZavrin6 A4 overscan", kQxZavrin6, kOverscan, {100, 200, 10404, 13304, 10624, 15504}},
        {"QxZavrin6 custom overscan", kQxZavrin6, kCustomOverscan, {0, 0, 10624, 15504, 10624, 15504}},
        {"Gorvane overscan", kGorvane, kOverscan, {100, 200, 10404, 13304, 11504, 15504}},
        {"PellaxL overscan", kPellaxL, kOverscan, {100, 200, 11172, 14072, 12272, 16272}},
        {"Brandor3 overscan", kBrandor3, kOverscan, {100, 200, 9524, 12424, 10448, 14624}},
        {"Gorvane overscan clamped at 600 dpi",
         kGorvane,
         [](QOR_PROP_INFO& p) {
             // Overscan adds 1504 here, so the width would be 14900 + 1504 = 16404 and the length
             // 139800 + 1504 = 141304. Both exceed the limits at 600 dpi and come out as 14720 and
             // 129960, while the page only grows by 1504 each way.
             p.ucCropping = 3;
             p.SCAN_RES_X = p.SCAN_RES_Y = 600;
             p.dBottomRightX = 15000;
             p.dBottomRightY = 140000;
         },
         {100, 200, 14720, 129960, 11504, 15504}},
        {"Qxzavrin5 raw overscan aligns lengths", kQxzavrin5, kOverscan, {100, 200, 10404, 13312, 10624, 15520}},
        {"Nurvio custom paper takes the page", kNurvio, [](QOR_PROP_INFO& p) { p.iPaperSize = 0; },
         {0, 0, 10000, 14000, 10000, 14000}},
        {"Gorvane custom paper keeps the area", kGorvane, [](QOR_PROP_INFO& p) { p.iPaperSize = 0; },
         {100, 200, 8900, 11800, 10000, 14000}},
        {"Gorvane A3 is a normal size", kGorvane, [](QOR_PROP_INFO& p) { p.iPaperSize = 1; },
         {100, 200, 8900, 11800, 10000, 14000}},
        // Automatic size: first rules, merge rules, band lengths.
        {"QxZavrin6 automatic feeder", kQxZavrin6, AutoAt(300), {0, 0, 10624, 259537, 10624, 259537},
         {0.0, 0.0, 10624.0, 259537.2343186734}},
        {"QxZavrin6 automatic 200 dpi", kQxZavrin6, AutoAt(200), {0, 0, 10624, 289541, 10624, 289541},
         {0.0, 0.0, 10624.0, 289541.0987743331}},
        {"QxZavrin6 automatic flatbed", kQxZavrin6, AutoAt(300, kFlatbed), {0, 0, 10208, 14019, 10208, 14019},
         {0.0, 0.0, 10208.0, 14019.0}},
        {"QxZavrin6 merging 300 dpi", kQxZavrin6, AutoAt(300, kMerging), {0, 0, 10624, 42309, 10624, 42309},
         {0.0, 0.0, 10624.0, 42309.255948089405}},
        {"QxZavrin6 merging 301 dpi", kQxZavrin6, AutoAt(301, kMerging), {0, 0, 10624, 21906, 10624, 21906},
         {0.0, 0.0, 10624.0, 21906.627974044703}},
        {"Gorvane automatic 150 dpi", kGorvane, AutoAt(150), {0, 0, 14784, 265538, 14784, 265538},
         {0.0, 0.0, 14784.0, 265538.00720980536}},
        {"Ostrel has no merge rule", kOstrel, AutoAt(400, kMerging), {0, 0, 10976, 193528, 10976, 193528}},
        {"Qxzavrin5 automatic flatbed", kQxzavrin5, AutoAt(300, kFlatbed), {0, 0, 10206, 14032, 10206, 14032},
         {0.0, 0.0, 10206.03893294881, 14032.0}},
        {"Qxzavrin5 colour detection before merging", kQxzavrin5,
         AutoAt(300, [](QOR_PROP_INFO& p) {
             // Both flags are set to show which one decides. The length is 16802, so colour
             // detection is looked at before merging in this family.
             p.ucHwColorDetect = 1;
             p.ucFrontBackMerging = 1;
         }),
         {0, 0, 10976, 16802, 10976, 16802}, {0.0, 0.0, 10976.0, 16802.16409516943}},
        {"Fendri cropping Old_specification", kFendri, AutoAt(300, kCroppingOld), {0, 0, 15000, 21906, 15000, 21906}},
        {"Fendri automatic 300 dpi", kFendri, AutoAt(300), {0, 0, 15000, 151504, 15000, 151504}},
        {"Nurvio merging", kNurvio, AutoAt(300, kMerging),
         {0, 0, 10368, 42309, 10368, 42309}},
        {"TolvekME3 automatic flatbed", kTolvekME3, AutoAt(300, kFlatbed), {0, 0, 14592, 22624, 14592, 22624}},
        {"TolvekME3 has no merge rule", kTolvekME3, AutoAt(300, kMerging), {0, 0, 14784, 259537, 14784, 259537}},
        {"TolvekME3Quorvel merging", kTolvekME3Quorvel, AutoAt(300, kMerging), {0, 0, 14784, 42309, 14784, 42309}},
        {"Brandor3 automatic 300 dpi", kBrandor3, AutoAt(300), {0, 0, 10448, 258624, 10448, 258624}},
        {"Brandor3 colour detection keeps the length", kBrandor3,
         AutoAt(300, [](QOR_PROP_INFO& p) { p.ucHwColorDetect = 1; }), {0, 0, 10448, 12000, 10448, 12000},
         {0.0, 0.0, 10448.0, 12000.0}},
        {"Brandor3 merging wins over colour detection", kBrandor3,
         AutoAt(200, [](QOR_PROP_INFO& p) {
             // The same pair of flags with the opposite outcome: merging gives 42309. Colour
             // detection alone would have kept the bottom edge, 12000, as the length.
             p.ucHwColorDetect = 1;
             p.ucFrontBackMerging = 1;
         }),
         {0, 0, 10448, 42309, 10448, 42309}},
        {"Brandor4 uses Brandor3's window", kBrandor4, AutoAt(600), {0, 0, 10448, 128184, 10448, 128184}},
        {"Pellax cropping Old_specification", kPellax, AutoAt(300, kCroppingOld), {0, 0, 14688, 21906, 14688, 21906}},
        {"Pellax 600 dpi", kPellax, AutoAt(600), {0, 0, 14688, 42309, 14688, 42309}},
        {"PellaxL cropping Old_specification", kPellaxL, AutoAt(300, kCroppingOld),
         {0, 0, 14688, 22674, 14688, 22674}},
        {"PellaxL merging 600 dpi", kPellaxL, AutoAt(600, kMerging), {0, 0, 14688, 22674, 14688, 22674}},
        {"PellaxL 400 dpi", kPellaxL, AutoAt(400), {0, 0, 14688, 129847, 14688, 129847}},
        {"PellaxLEH 400 dpi", kPellaxLEH, AutoAt(400), {0, 0, 14688, 129960, 14688, 129960}},
        // JPEG alignment, each field on its own value.
        {"JPEG 4:4:4 at 100 dpi", kQxZavrin6, Jpeg(129, 100), {0, 0, 1056, 1024, 1056, 1024}},
        {"JPEG 4:2:2 at 100 dpi", kQxZavrin6, Jpeg(130, 100), {0, 0, 1152, 1024, 1152, 1024}},
        {"JPEG 4:1:1 at 100 dpi", kQxZavrin6, Jpeg(131, 100), {0, 0, 1152, 1024, 1152, 1024}},
        {"JPEG 4:4:4 at 600 dpi", kQxZavrin6, Jpeg(129, 600), {0, 0, 1008, 1024, 1008, 1024}},
        // The scanner refuses the type, after the data went out.
        {"JPEG of another type aligns lengths only", kQxZavrin6, Jpeg(128, 100), {0, 0, 1001, 1024, 1001, 1024}, {},
         {5, 8}, QX_ERR_CTL_STATUS_NOT_GOOD},
        {"JPEG overscan aligns, then clamps", kGorvane,
         [](QOR_PROP_INFO& p) {
             // Overscan is added before the alignment: 11800 + 1504 = 13304 goes up to 13312, and
             // the page length 15504 to 15520, both multiples of 32.
             p.ucCropping = 3;
             p.ucJpegTransfer = 1;
             p.ucJpegType = 131;
         },
         {100, 200, 10496, 13312, 11520, 15520}},
        // Composition by mode when the scanner processes the image.
        {"Brandor3 scanner lineart", kBrandor3,
         [](QOR_PROP_INFO& p) {
             // With HW_PROCESSING set this family takes the composition from the scan mode: mode 0
             // sends one bit per pixel, mode 2 sends gray with eight.
             p.HW_PROCESSING = 1;
             p.ucScanMode = 0;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {0, 1}},
        {"Brandor3 scanner gray", kBrandor3,
         [](QOR_PROP_INFO& p) {
             p.HW_PROCESSING = 1;
             p.ucScanMode = 2;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {2, 8}},
        {"Brandor3 scanner multi-image gets colour", kBrandor3,
         [](QOR_PROP_INFO& p) {
             // Mode 5 has no composition of its own and falls back to the colour pair 5, 8.
             p.HW_PROCESSING = 1;
             p.ucScanMode = 5;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {5, 8}},
        {"Qxzavrin5 scanner lineart", kQxzavrin5,
         [](QOR_PROP_INFO& p) {
             p.HW_PROCESSING = 1;
             p.ucScanMode = 0;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {0, 1}},
        {"Qxzavrin5 scanner detecting colour", kQxzavrin5,
         [](QOR_PROP_INFO& p) {
             // Colour detection needs colour data, so it overrides the lineart mode: the same
             // request without the flag sends 0, 1.
             p.HW_PROCESSING = 1;
             p.ucHwColorDetect = 1;
             p.ucScanMode = 0;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {5, 8}},
        {"Gorvane lineart is a colour window", kGorvane,
         [](QOR_PROP_INFO& p) {
             // This family ignores the mode for the composition; the same two settings give 0, 1
             // on kBrandor3 and kQxzavrin5.
             p.HW_PROCESSING = 1;
             p.ucScanMode = 0;
         },
         {100, 200, 8900, 11800, 10000, 14000}, {}, {5, 8}},
    };
    return cases;
}

// Set Window data is big-endian. The bytes are widened to unsigned before the shift, because a
// byte of 0x80 or more shifted by 24 would not fit a signed int. There is no bounds check: four
// bytes must exist from `at` on.
uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t Be16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The Set Window commands sent, each as its data bytes.
std::vector<Bytes> WindowLists(const std::vector<std::string>& commands) {
    std::vector<Bytes> lists;
    for (const std::string& c : commands) {
        // 24 is the operation code of Set Window. The match is tied to the start of the line, so a
        // 24 among another command's bytes does not count.
        if (c.rfind("24 ", 0) != 0) continue;
        const size_t data = c.find(" > ");
        // A command logged without data still adds an empty entry, so the size of the result stays
        // the number of Set Window commands sent.
        lists.push_back(data == std::string::npos ? Bytes() : ParseHex(c.substr(data + 3)));
    }
    return lists;
}

// Reads one descriptor, counted from 0. The list must hold it completely, so check the size first
// where that is in doubt.
Geometry GeometryOf(const Bytes& list, size_t descriptor) {
    // Descriptors of 64 bytes follow an 8-byte header, so the second one starts at 72 and its
    // width at 72 + 14 = 86. The area lies in the standard part of the descriptor, the page size
    // near its end.
    const size_t d = 8 + 64 * descriptor;
    return {Be32(list, d + 6), Be32(list, d + 10), Be32(list, d + 14),
            Be32(list, d + 18), Be32(list, d + 54), Be32(list, d + 58)};
}

// Compares field by field without stopping, so one run shows all the fields that are off.
void ExpectGeometry(const Geometry& actual, const Geometry& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.length, expected.length);
    EXPECT_EQ(actual.pageWidth, expected.pageWidth);
    EXPECT_EQ(actual.pageLength, expected.pageLength);
}

TEST_F(FamilyWire, EachFamilySendsItsOwnWindow) {
    // Collects the distinct types in table order, so that the simulator is opened once for a type
    // and all of its cases share that session.
    std::vector<int32_t> types;
    for (const WindowCase& c : WindowCases())
        if (std::find(types.begin(), types.end(), c.type) == types.end()) types.push_back(c.type);
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        OnSimulator(FamilyScanner(type), type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            for (const WindowCase& c : WindowCases()) {
                if (c.type != type) continue;
                SCOPED_TRACE(c.name);
                // The controller is reused from case to case and an automatic size overwrites the
                // area, so each case has to start from fresh properties.
                ctl.m_PropInfo = A4Front();
                c.settings(ctl.m_PropInfo);
                // Taken after the settings and before the call, as the call may change the area;
                // the resolution and JPEG checks below compare with what was asked for.
                const QOR_PROP_INFO before = ctl.m_PropInfo;
                // The session keeps the commands of earlier cases, so the new one is found by
                // counting before and after.
                const size_t sent = WindowLists(session.Commands()).size();
                // A failed ASSERT leaves only this lambda: the remaining cases of the type are
                // skipped, but the loop goes on with the next type.
                ASSERT_EQ(ctl.DoSetWindowInfo(), c.result);
                const std::vector<Bytes> lists = WindowLists(session.Commands());
                // Exactly one command is expected even from the case that ends in an error, since
                // there the scanner refuses data it has already received.
                ASSERT_EQ(lists.size(), sent + 1);
                const Bytes& list = lists.back();
                // One front descriptor behind the 8-byte header that names its length.
                ASSERT_EQ(list.size(), 8u + 64u);
                EXPECT_EQ(Be16(list, 6), 64);
                EXPECT_EQ(list[8], 0x00);
                EXPECT_EQ(Be16(list, 8 + 2), before.SCAN_RES_X);
                EXPECT_EQ(Be16(list, 8 + 4), before.SCAN_RES_Y);
                ExpectGeometry(GeometryOf(list, 0), c.window);
                EXPECT_EQ(list[8 + 25], c.composition[0]);
                EXPECT_EQ(list[8 + 26], c.composition[1]);
                // These are the compression type and its argument. A raw transfer has to leave
                // both at 0, whatever the properties hold.
                EXPECT_EQ(list[8 + 32], before.ucJpegTransfer ? before.ucJpegType : 0);
                EXPECT_EQ(list[8 + 33], before.ucJpegTransfer ? before.ucJpegQuality : 0);
                const QOR_PROP_INFO& p = ctl.m_PropInfo;
                const std::vector<double> area = {p.dTopLeftX, p.dTopLeftY, p.dBottomRightX, p.dBottomRightY};
                // The area is compared exactly, as doubles. It keeps the fraction that the window
                // drops: 259537.2343186734 is written back while 259537 is sent, so even a
                // reordering of the arithmetic can break a case.
                if (!c.area.empty()) {
                    EXPECT_EQ(area, c.area);
                } else if (before.iPaperSize != 15) {
                    EXPECT_EQ(area, (std::vector<double>{before.dTopLeftX, before.dTopLeftY, before.dBottomRightX,
                                                         before.dBottomRightY}));
                }
            }
        });
    }
}

// The whole data of the first case, byte for byte, as the scanner gets it.
TEST_F(FamilyWire, QxZavrin6SendsTheA4WindowByteForByte) {
    OnSimulator(FamilyScanner(kQxZavrin6), kQxZavrin6, [](DevCtlSession& session) {
        session.ctl().m_PropInfo = A4Front();
        session.ctl().m_PropInfo.ucCleanupSharpness = 3;
        ASSERT_EQ(session.ctl().DoSetWindowInfo(), QX_OK);
        const std::vector<Bytes> lists = WindowLists(session.Commands());
        ASSERT_EQ(lists.size(), 1u);
        // The table cases look at selected fields only; this comparison also catches a change in
        // the bytes between them.
        EXPECT_EQ(devctltest::Hex(lists[0]),
                  "00 00 00 00 00 00 00 40 "
                  "00 00 01 2C 01 2C 00 00 00 64 00 00 00 C8 00 00 22 C4 00 00 2E 18 00 00 00 05 08 00 00 00 00 00 "
                  "00 00 00 00 00 00 00 00 C1 80 01 05 00 00 00 00 00 00 00 00 00 C0 00 00 27 10 00 00 36 B0 00 00");
    });
}

// Nurvio's scan-mode flag (from the hardware status) picks its short
// automatic length before the merge rule.
TEST_F(FamilyWire, NurvioScanModeFlagGivesItsShortAutomaticLength) {
    OnSimulator(FamilyScanner(kNurvio), kNurvio, [](DevCtlSession& session) {
        session.ctl().m_PropInfo = A4Front();
        AutoAt(300, kMerging)(session.ctl().m_PropInfo);
        // Set by hand after the controller is open. Without the flag the same request gives 42309,
        // the merge length, as the table case of this type shows.
        session.ctl().m_bScanMode = 1;
        ASSERT_EQ(session.ctl().DoSetWindowInfo(), QX_OK);
        const std::vector<Bytes> lists = WindowLists(session.Commands());
        ASSERT_EQ(lists.size(), 1u);
        ExpectGeometry(GeometryOf(lists[0], 0), {0, 0, 10368, 17440, 10368, 17440});
        EXPECT_EQ(session.ctl().m_PropInfo.dBottomRightY, 17440.0);
    });
}

// Which descriptors a source produces: 0x00 names the front window and 0x80 the back one.
struct SidesCase {
    int32_t type;
    uint8_t source;
    std::vector<uint8_t> ids;  // window identifiers sent; empty: no command
};

TEST_F(FamilyWire, EachSourceGetsTheWindowsItsFamilySends) {
    // Sources are 0 flatbed, 1 front, 2 back and 3 both sides; 7 stands for a value that kGorvane
    // does not handle. What a source yields depends on the type: 0 sends a front window for
    // kQxZavrin6 but nothing for kGorvane.
    const SidesCase cases[] = {
        {kGorvane, 0, {}},           {kGorvane, 1, {0x00}},       {kGorvane, 2, {0x80}},
        {kGorvane, 3, {0x00, 0x80}}, {kGorvane, 7, {}},           {kQxZavrin6, 0, {0x00}},
        {kQxzavrin5, 0, {0x00}},     {kTolvekME3Quorvel, 0, {0x00}}, {kTolvekME3, 0, {0x00}},
        {kTolvekME3, 1, {0x00}},     {kTolvekME3, 2, {}},         {kTolvekME3, 3, {}},
        {kBrandor3, 0, {}},          {kPellaxLEH, 3, {0x00, 0x80}},
    };
    for (const SidesCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " source " + std::to_string(c.source));
        OnSimulator(FamilyScanner(c.type), c.type, [&](DevCtlSession& session) {
            session.ctl().m_PropInfo = A4Front();
            session.ctl().m_PropInfo.ucSource = c.source;
            // A source without a window is no error: the call returns QX_OK and simply sends
            // nothing.
            EXPECT_EQ(session.ctl().DoSetWindowInfo(), QX_OK);
            const std::vector<Bytes> lists = WindowLists(session.Commands());
            if (c.ids.empty()) {
                EXPECT_TRUE(lists.empty());
                return;
            }
            ASSERT_EQ(lists.size(), 1u);
            // Both sides travel in one command behind a single header, so two windows make 8 + 128
            // = 136 bytes.
            ASSERT_EQ(lists[0].size(), 8 + 64 * c.ids.size());
            for (size_t i = 0; i < c.ids.size(); ++i) {
                EXPECT_EQ(lists[0][8 + 64 * i], c.ids[i]);
                // Front and back get the same area; the back is not mirrored.
                ExpectGeometry(GeometryOf(lists[0], i), {100, 200, 8900, 11800, 10000, 14000});
            }
        });
    }
}

struct RefusalCase {
    const char* name;
    int32_t type;
    Props settings;
};

// Refused paper codes and reversed areas: 0xD0000001, nothing sent, the
// properties as they were.
TEST_F(FamilyWire, RefusedWindowsSendNothing) {
    // A paper code is judged by family: code 1 is refused here for kQxZavrin6, yet kGorvane
    // accepts it in WindowCases. The last two cases put an edge on the wrong side of A4Front's
    // corner, 99 against 100 and 150.5 against 200.
    const RefusalCase cases[] = {
        {"QxZavrin6 A3", kQxZavrin6, [](QOR_PROP_INFO& p) { p.iPaperSize = 1; }},
        {"Ostrel Executive", kOstrel, [](QOR_PROP_INFO& p) { p.iPaperSize = 9; }},
        {"Pellax business card", kPellax, [](QOR_PROP_INFO& p) { p.iPaperSize = 11; }},
        {"Qxzavrin5 automatic size with overscan", kQxzavrin5,
         [](QOR_PROP_INFO& p) {
             // Either setting is accepted alone by this type; it is the combination with cropping
             // 3 that is refused.
             p.iPaperSize = 15;
             p.ucCropping = 3;
         }},
        {"right edge left of the left edge", kGorvane, [](QOR_PROP_INFO& p) { p.dBottomRightX = 99; }},
        {"bottom edge above the top edge", kNurvio, [](QOR_PROP_INFO& p) { p.dBottomRightY = 150.5; }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        OnSimulator(FamilyScanner(c.type), c.type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            c.settings(ctl.m_PropInfo);
            const QOR_PROP_INFO before = ctl.m_PropInfo;
            EXPECT_EQ(ctl.DoSetWindowInfo(), QX_ERR_CTL_ILLEGAL_PARAM);
            // The check has to come before the command goes out, so that a refusal leaves the
            // scanner's current window alone.
            EXPECT_TRUE(WindowLists(session.Commands()).empty());
            EXPECT_EQ(ctl.m_PropInfo.dTopLeftX, before.dTopLeftX);
            EXPECT_EQ(ctl.m_PropInfo.dBottomRightX, before.dBottomRightX);
            EXPECT_EQ(ctl.m_PropInfo.dBottomRightY, before.dBottomRightY);
        });
    }
}

// Converting a double that does not fit the target integer is undefined in C++, so the range must
// be tested before the cast. 4294967295.9 still fits once its fraction is cut, 4294967296.0 does
// not and saturates; negative values and NaN become 0.
TEST(FamilyWindowLength, TruncatesAndSaturatesWithoutUndefinedConversions) {
    const struct {
        double value;
        uint32_t length;
    } cases[] = {
        {0.0, 0},
        {0.999, 0},
        {259537.2343186734, 259537},
        {2147483648.5, 2147483648u},
        {4294967295.9, 4294967295u},
        {4294967296.0, 0xFFFFFFFFu},
        {1e300, 0xFFFFFFFFu},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu},
        {-0.5, 0},
        {-12000.0, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowLength(c.value), c.length) << c.value;
}

// An area of 2^32 units and more goes out as the largest length.
TEST_F(FamilyWire, AnOversizedAreaSendsTheLargestLength) {
    OnSimulator(FamilyScanner(kGorvane), kGorvane, [](DevCtlSession& session) {
        session.ctl().m_PropInfo = A4Front();
        // The length is 5e9 - 200 = 4999999800, above 2^32 - 1. No overscan is set, so its clamp
        // does not step in first.
        session.ctl().m_PropInfo.dBottomRightY = 5e9;
        ASSERT_EQ(session.ctl().DoSetWindowInfo(), QX_OK);
        const std::vector<Bytes> lists = WindowLists(session.Commands());
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(GeometryOf(lists[0], 0).length, 0xFFFFFFFFu);
    });
}

struct WindowFailureCase {
    int32_t type;
    uint8_t source;
    const char* logged;
};

// A Set Window the scanner refuses: the family's text at level 1 under its
// method's name, the code returned, no "end".
TEST_F(FamilyWire, AFailedWindowLogsTheFamilyText) {
    // The simulator fails the first Set Window with sense key 5, an illegal request.
    // FamilyScanner's text ends with an empty line, so the fault can be appended as a section of
    // its own.
    const std::string fault = "[fault]\nkind = check\ncommand = 24\noccurrence = 1\nsense = 05 26 00\n";
    // The texts differ between families in spacing and in NULL against &NULL, and are matched
    // character for character. kBrandor4 logs under the Brandor3 class, whose method it uses. The
    // source decides which of the two arguments is NULL: the back for 1, the front for 2.
    const WindowFailureCase cases[] = {
        {kOstrel, 3, "[QorDevCtlOstrel::DoSetWindowInfo] SetWindow( &m_WindowInfo , &m_WindowInfo)) != VDL_OK"},
        {kNurvio, 1, "[QorDevCtlNurvio::DoSetWindowInfo] SetWindow( &m_WindowInfo , &NULL)) != VDL_OK"},
        {kBrandor4, 2, "[QorDevCtlBrandor3::DoSetWindowInfo] SetWindow( &NULL , &m_WindowInfo)) != VDL_OK"},
        {kGorvane, 1, "[QorDevCtlGorvane::DoSetWindowInfo] SetWindow(&m_WindowInfo, NULL)) != VDL_OK"},
        {kPellax, 2, "[QorDevCtlPellax::DoSetWindowInfo] SetWindow(NULL, &m_WindowInfo)) != VDL_OK"},
        {kPellaxLEH, 3, "[QorDevCtlPellaxLEH::DoSetWindowInfo] SetWindow(&m_WindowInfo, &m_WindowInfo)) != VDL_OK"},
    };
    for (const WindowFailureCase& c : cases) {
        SCOPED_TRACE(c.logged);
        OnSimulator(FamilyScanner(c.type) + fault, c.type, [&](DevCtlSession& session) {
            session.ctl().m_PropInfo = A4Front();
            session.ctl().m_PropInfo.ucSource = c.source;
            // The capture goes beyond the level of the failure text, as the check for a missing
            // "end" line needs the more detailed lines too.
            const std::vector<std::string> log = CaptureLog(LOG_TRACE, [&] {
                EXPECT_EQ(session.ctl().DoSetWindowInfo(), QX_ERR_CTL_STATUS_NOT_GOOD);
            });
            bool logged = false, ended = false;
            for (const std::string& line : log) {
                logged = logged || line.find(c.logged) != std::string::npos;
                ended = ended || line.find("::DoSetWindowInfo] end") != std::string::npos;
            }
            EXPECT_TRUE(logged);
            EXPECT_FALSE(ended);
        });
    }
}

}  // namespace
