// The generic controller's settings without a device: the property limits,
// the window descriptor bytes, the mode pages as written, the factory.
#include "fake_port.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_property_codes.h"
#include "wire/qx_result_codes.h"

#include "device_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using qxtest::Bytes;
using qxtest::FakePort;

namespace {

// A valid A4 colour scan from the front of the feeder at 300 dpi.
QOR_PROP_INFO ValidProperties() {
    // The starting point for the cases, each of which changes a little of it. Positions are in
    // 1/1200 inch: 210 mm / 25.4 x 1200 gives 9921 and 297 mm gives 14031. Some fields are set
    // because zero is refused, such as the dropout colour and the JPEG quality, and the highlight
    // has to lie above the shadow.
    QOR_PROP_INFO p = {};
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.SCAN_RES_X = 300;
    p.SCAN_RES_Y = 300;
    // A custom size makes the page width and length below subject to their limits; with a standard
    // size an excessive width passes.
    p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
    p.dBottomRightX = 9921;
    p.dBottomRightY = 14031;
    p.CUST_PAGE_WIDTH = 9921;
    p.CUST_PAGE_LENGTH = 14031;
    p.ucScanMode = QX_SCAN_MODE_COLOR;
    p.ucDropoutColor = 1;
    p.ucShadow = 0;
    p.ucHighlight = 255;
    p.usGamma = 1000;
    p.ucJpegType = 0x81;
    p.ucJpegQuality = 5;
    p.ucSleepMinutes = 15;
    p.ucSqvrVariance = 1;
    return p;
}

// Gives each test one device row and known frame sizes through the globals that the controller
// works with. The globals outlive a test, so they are set before it and emptied after it.
class GenericControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The A4 area at 300 dpi: 9921 x 300 / 1200 is about 2480 pixels, 14031 gives about 3508
        // lines, and three bytes per pixel make 7440 bytes per line.
        g_ImgDataInfo[0] = g_ImgDataInfo[1] = {1, 1, 2480, 3508, 7440, 8, 0};
        g_BaseImgDataInfo[0] = g_BaseImgDataInfo[1] = g_ImgDataInfo[0];
        // Tests that pick another model overwrite this, so it has to be put back before the next
        // one.
        g_iDevType = 0;
        row = DEVICE_OPTION_CONTROL{};
        // These options start out as supported; a case that needs a model without one clears its
        // iSupport.
        for (OPT_INFO* o : {&row.tSource, &row.tBackground, &row.tPrepick, &row.tSleepMode}) *o = {1, nullptr, 0};
        g_tpDevCtlInfo = &row;
    }
    void TearDown() override {
        // The row is a member of the fixture, so the global must not keep pointing at it once the
        // test object is gone.
        g_tpDevCtlInfo = nullptr;
        g_ImgDataInfo[0] = g_ImgDataInfo[1] = {};
        g_BaseImgDataInfo[0] = g_BaseImgDataInfo[1] = {};
    }
    DEVICE_OPTION_CONTROL row;
};

// A case may alter the properties, the device row or both, and names the code that the property
// check must return. The device type stays 0 unless it is given.
struct PropCase {
    const char* name;
    std::function<void(QOR_PROP_INFO&, DEVICE_OPTION_CONTROL&)> change;
    uint32_t code;
    int32_t devType = 0;
};

// Mostly pairs of the last accepted and the first refused value. The smallest side is 26 mm, or
// 1228.3 units, so 1228 fails and 1229 passes; it is measured between the corners, so 100 to 1328
// fails as well. The longest page depends on resolution and model: 40805 at 300 dpi, 150019 at 200
// dpi, 16821 on type 33.
TEST_F(GenericControllerTest, PropertyLimitsAtTheirBoundaries) {
    const uint32_t PAPER = QX_ERR_CTL_PAPER_SIZE;
    // Several limits apply under a condition. An option the row does not support is not checked,
    // automatic size lifts the minimum area, and the emphasis values depend on the scan mode: 0x80
    // is refused for lineart and accepted for colour. Device imaging limits the resolution by
    // model, so automatic size at 300 dpi fails on type 8 and passes on type 11. With two bad
    // values the first check decides, here the resolution before the gamma.
    const std::vector<PropCase> cases = {
        {"valid", [](QOR_PROP_INFO&, DEVICE_OPTION_CONTROL&) {}, QX_OK},
        {"width 26 mm less a unit", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dBottomRightX = 1228; }, PAPER},
        {"width 1229", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dBottomRightX = 1229; }, QX_OK},
        {"width from an offset corner", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dTopLeftX = 100; p.dBottomRightX = 1328; }, PAPER},
        {"length 1228", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dBottomRightY = 1228; }, PAPER},
        {"length 1229", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dBottomRightY = 1229; }, QX_OK},
        {"small area with automatic size",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.dBottomRightX = 10; p.iPaperSize = QX_PAPER_SIZE_AUTO; }, QX_OK},
        {"source 4 where the model has sources", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSource = 4; }, QX_ERR_CTL_SCAN_FACE},
        {"source 4 where it has none",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL& d) { p.ucSource = 4; d.tSource.iSupport = 0; }, QX_OK},
        {"scan mode 4", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 4; }, QX_ERR_CTL_SCAN_MODO},
        {"scan mode 5", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 5; }, QX_ERR_CTL_SCAN_MODO},
        // Not a property limit: the option list does not offer it.
        {"rotation Auto", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.usRotation = 4; }, QX_OK},
        {"x 49 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_X = 49; }, QX_ERR_CTL_RES_X},
        {"x 50 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_X = 50; }, QX_OK},
        {"x 600 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_X = 600; }, QX_OK},
        {"x 601 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_X = 601; }, QX_ERR_CTL_RES_X},
        {"y 49 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_Y = 49; }, QX_ERR_CTL_RES_Y},
        {"y 50 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_Y = 50; }, QX_OK},
        {"y 601 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_Y = 601; }, QX_ERR_CTL_RES_Y},
        {"first failure wins", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.SCAN_RES_X = 10; p.usGamma = 1; }, QX_ERR_CTL_RES_X},
        {"page width 10206", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_WIDTH = 10206; }, QX_OK},
        {"page width 10207", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_WIDTH = 10207; }, PAPER},
        {"page width 10207 on the flatbed",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_WIDTH = 10207; p.ucSource = QX_SOURCE_FLATBED; }, QX_OK},
        {"page width 10207 of a standard size", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_WIDTH = 10207; p.iPaperSize = 2; }, QX_OK},
        {"page length 40805 at 300 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 40805; }, QX_OK},
        {"page length 40806 at 300 dpi", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 40806; }, PAPER},
        {"page length 150019 at 200 dpi",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 150019; p.SCAN_RES_X = 200; }, QX_OK},
        {"page length 150020 at 200 dpi",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 150020; p.SCAN_RES_X = 200; }, PAPER},
        {"page length 16821 on type 33",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 16821; p.SCAN_RES_X = 200; }, QX_OK, 33},
        {"page length 16822 on type 33",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.CUST_PAGE_LENGTH = 16822; p.SCAN_RES_X = 200; }, PAPER, 33},
        {"brightness -127", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.sBrightness = -127; }, QX_OK},
        {"brightness -128", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.sBrightness = -128; }, QX_ERR_CTL_BRIGHTNESS},
        {"brightness 128", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.sBrightness = 128; }, QX_ERR_CTL_BRIGHTNESS},
        {"contrast 127", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.sContrast = 127; }, QX_OK},
        {"contrast -128", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.sContrast = -128; }, QX_ERR_CTL_CONTRAST},
        {"JPEG type 0x80", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegType = 0x80; }, QX_ERR_CTL_JPEG_TYPE},
        {"JPEG type 0x83", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegType = 0x83; }, QX_OK},
        {"JPEG type 0x84", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegType = 0x84; }, QX_ERR_CTL_JPEG_TYPE},
        {"JPEG quality 0", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegQuality = 0; }, QX_ERR_CTL_JPEG_QUALITY},
        {"JPEG quality 7", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegQuality = 7; }, QX_OK},
        {"JPEG quality 8", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucJpegQuality = 8; }, QX_ERR_CTL_JPEG_QUALITY},
        {"double feed 2", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucMultifeedDetection = 2; }, QX_ERR_CTL_DF},
        {"background 2", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucBackground = 2; }, QX_ERR_CTL_BG_COLOR},
        {"background 255 without the option",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL& d) { p.ucBackground = 255; d.tBackground.iSupport = 0; }, QX_OK},
        {"paper protection 3", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucPaperProtection = 3; }, QX_ERR_CTL_PAPER_PROTECTION_MODE},
        {"dropout 0", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucDropoutColor = 0; }, QX_ERR_CTL_DROPOUT_COLOR},
        {"dropout 5", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucDropoutColor = 5; }, QX_OK},
        {"dropout 6", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucDropoutColor = 6; }, QX_ERR_CTL_DROPOUT_COLOR},
        {"sleep 4 minutes", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSleepMinutes = 4; }, QX_ERR_CTL_SLEEP_TIMER},
        {"sleep 60 minutes", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSleepMinutes = 60; }, QX_OK},
        {"sleep 61 minutes", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSleepMinutes = 61; }, QX_ERR_CTL_SLEEP_TIMER},
        {"no sleep timer",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL& d) { p.ucSleepMinutes = 255; d.tSleepMode.iSupport = 0; }, QX_OK},
        {"lineart emphasis 0xA0",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 0; p.ucCleanupSharpness = 0xA0; }, QX_OK},
        {"lineart emphasis 0x60",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 0; p.ucCleanupSharpness = 0x60; }, QX_OK},
        {"lineart emphasis 0x80",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 0; p.ucCleanupSharpness = 0x80; }, QX_ERR_CTL_EMPHASIS},
        {"colour emphasis 0x80", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucCleanupSharpness = 0x80; }, QX_OK},
        {"colour emphasis 0xE0", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucCleanupSharpness = 0xE0; }, QX_OK},
        {"colour emphasis 0x81", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucCleanupSharpness = 0x81; }, QX_ERR_CTL_EMPHASIS},
        {"grey emphasis unchecked",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucScanMode = 2; p.ucCleanupSharpness = 0x81; }, QX_OK},
        {"page-auto priority 2 with automatic size",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.iPaperSize = QX_PAPER_SIZE_AUTO; p.ucPageAutoPriority = 2; },
         QX_ERR_CTL_PAGE_AUTO_PRIORITY},
        {"page-auto priority 2 with a fixed size", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucPageAutoPriority = 2; }, QX_OK},
        {"punch-hole mode 2", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucHolePunchMode = 2; }, QX_OK},
        {"punch-hole mode 3", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucHolePunchMode = 3; }, QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE},
        {"punch-hole removal flag is not the mode",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucHolePunchRemoval = 3; p.ucHolePunchMode = 0; }, QX_OK},
        {"blank sensitivity -2", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.cBlankPageSensitivity = -2; }, QX_OK},
        {"blank sensitivity -3",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.cBlankPageSensitivity = -3; }, QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY},
        {"blank sensitivity 3",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.cBlankPageSensitivity = 3; }, QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY},
        {"black dots 4", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucBlackDotsRatio = 4; }, QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO},
        {"white dots 4", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucWhiteDotsRatio = 4; }, QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO},
        {"variance 96", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSqvrVariance = 96; }, QX_OK},
        {"variance 192", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSqvrVariance = 192; }, QX_OK},
        {"variance 2", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucSqvrVariance = 2; }, QX_ERR_CTL_BW_SQVR_VARIANCE},
        {"device imaging above 200 dpi on type 8",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.HW_PROCESSING = 1; p.iPaperSize = QX_PAPER_SIZE_AUTO; }, PAPER, 8},
        {"device imaging at 200 dpi on type 21",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.HW_PROCESSING = 1; p.iPaperSize = QX_PAPER_SIZE_AUTO; p.SCAN_RES_X = 200; },
         QX_OK, 21},
        {"device colour detection above 300 dpi on type 3",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.HW_PROCESSING = 1; p.ucHwColorDetect = 1; p.SCAN_RES_X = 400; }, PAPER, 3},
        {"device imaging at 300 dpi on type 11",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.HW_PROCESSING = 1; p.iPaperSize = QX_PAPER_SIZE_AUTO; }, QX_OK, 11},
        {"host imaging above 300 dpi on type 3",
         [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.iPaperSize = QX_PAPER_SIZE_AUTO; p.SCAN_RES_X = 600; }, QX_OK, 3},
        {"shadow 255", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucShadow = 255; }, QX_ERR_CTL_SHADOW},
        {"shadow equals highlight", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucShadow = 100; p.ucHighlight = 100; }, QX_ERR_CTL_SHADOW},
        {"shadow below highlight", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.ucShadow = 99; p.ucHighlight = 100; }, QX_OK},
        {"gamma 99", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.usGamma = 99; }, QX_ERR_CTL_GAMMA},
        {"gamma 100", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.usGamma = 100; }, QX_OK},
        {"gamma 10000", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.usGamma = 10000; }, QX_OK},
        {"gamma 10001", [](QOR_PROP_INFO& p, DEVICE_OPTION_CONTROL&) { p.usGamma = 10001; }, QX_ERR_CTL_GAMMA},
    };
    for (const PropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs again for each case, because the previous one may have cleared an option in the
        // row. It also sets the device type to 0, so the case's own type has to follow it.
        SetUp();
        g_iDevType = c.devType;
        FakePort port;
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo = ValidProperties();
        c.change(ctl.m_PropInfo, row);
        EXPECT_EQ(ctl.DoCheckPropList(), c.code);
        // The check works on the values alone; nothing may reach the device before they are
        // accepted.
        EXPECT_TRUE(port.transfers.empty());
    }
}

// One entry without lines is enough to refuse the scan, although the other entry is untouched.
// Automatic size lifts this check, shown on the same controller by changing the paper size alone.
TEST_F(GenericControllerTest, AnEmptyFrameFailsUnlessTheSizeIsAutomatic) {
    FakePort port;
    QorDevCtlQxzavrin ctl(&port);
    ctl.m_PropInfo = ValidProperties();
    ctl.m_BaseFrameParam[1].iLines = 0;
    EXPECT_EQ(ctl.DoCheckPropList(), QX_ERR_CTL_PAPER_SIZE);
    ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
    EXPECT_EQ(ctl.DoCheckPropList(), QX_OK);
}

// The descriptor of one window record, as MakeWindowDescriptor fills it.
Bytes Descriptor(QorDevCtlQxzavrin& ctl, QX_WINDOW_INFO w) {
    // Starts from zeros, so a byte that the controller does not write compares as 0. The window
    // record is passed by value, which leaves the caller's copy alone.
    char desc[64] = {};
    ctl.MakeWindowDescriptor(desc, &w);
    return Bytes(desc, desc + 64);
}

// Values are chosen to be recognisable in the descriptor: the corner coordinates have a different
// value in each of their lower three bytes, so swapped or shifted bytes show up at once.
QX_WINDOW_INFO SampleWindow(uint8_t composition, uint16_t bits) {
    QX_WINDOW_INFO w = {};
    w.usXRes = 300;
    w.usYRes = 200;
    w.ulULX = 0x010203;
    w.ulULY = 0x040506;
    w.ulWidth = 9921;
    w.ulLength = 14031;
    w.usThreshold = 0x7F;
    w.ucComposition = composition;
    w.usBitsPerPixel = bits;
    w.usPattern1 = 2;
    w.ucJpegType = 0x82;
    w.ucJpegQuality = 4;
    w.ucEmphasisBW = 0x20;
    w.ucEmphasisColor = 0x80;
    w.ulPageWidth = 10206;
    w.ulPageLength = 16000;
    w.bDescFlag = 1;
    w.ucVariance = 96;
    return w;
}

// Two-byte resolutions start at offset 2, then four-byte fields follow for the corner, the width
// and the length: 300 is 01 2C, 9921 is 00 00 26 C1 and 14031 is 00 00 36 CF. The page size
// follows at 54 in the same form, 10206 as 00 00 27 DE and 16000 as 00 00 3E 80.
TEST_F(GenericControllerTest, DescriptorGeometryIsBigEndian) {
    FakePort port;
    QorDevCtlQxzavrin ctl(&port);
    const Bytes d = Descriptor(ctl, SampleWindow(5, 8));
    const Bytes head = {0x00, 0x00, 0x01, 0x2C, 0x00, 0xC8, 0x00, 0x01, 0x02, 0x03, 0x00,
                        0x04, 0x05, 0x06, 0x00, 0x00, 0x26, 0xC1, 0x00, 0x00, 0x36, 0xCF};
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 22), head);
    EXPECT_EQ(d[25], 5);
    EXPECT_EQ(d[26], 8);
    EXPECT_EQ(d[32], 0x82);
    EXPECT_EQ(d[33], 4);
    EXPECT_EQ(d[53], 0xC0);
    EXPECT_EQ(Bytes(d.begin() + 54, d.begin() + 62), Bytes({0x00, 0x00, 0x27, 0xDE, 0x00, 0x00, 0x3E, 0x80}));
}

// One combination of imaging side, colour detection, scan mode, window composition and model, with
// the vendor bytes expected for it. The field noImageLibrary is stored in HW_PROCESSING.
struct VendorCase {
    const char* name;
    uint8_t noImageLibrary, hwColorDetect, scanMode, composition;
    int32_t devType;
    std::vector<std::pair<int, uint8_t>> bytes;  // every byte not listed (beyond the geometry) is 0
};

// With host imaging the colour bytes are sent even when lineart was asked for, and the model
// alters them: type 70 leaves byte 43 at 0, type 85 adds a 4 at byte 34. With device imaging the
// bytes follow the kind of scan; lineart carries the threshold 0x7F at 23, halftone and grey the
// pattern 2 at 27. Under colour detection the window's composition decides and not the scan mode,
// so a colour window gets the colour bytes although the mode says 0.
TEST_F(GenericControllerTest, DescriptorVendorBytes) {
    const std::vector<VendorCase> cases = {
        {"host imaging", 0, 0, 3, 5, 0, {{40, 0xC1}, {41, 0x80}, {42, 0x01}, {43, 5}}},
        {"host imaging, lineart asked", 0, 0, 0, 5, 0, {{40, 0xC1}, {41, 0x80}, {42, 0x01}, {43, 5}}},
        {"host imaging on a Fendri model", 0, 0, 3, 5, 70, {{40, 0xC1}, {41, 0x80}, {42, 0x01}}},
        {"host imaging on a Pellax model", 0, 0, 3, 5, 85,
         {{34, 4}, {40, 0xC1}, {41, 0x80}, {42, 0x01}, {43, 5}}},
        {"device colour", 1, 0, 3, 5, 0, {{40, 0xC1}, {41, 0x80}, {42, 0x01}, {43, 5}, {46, 0x80}}},
        {"device lineart", 1, 0, 0, 0, 0, {{23, 0x7F}, {40, 0x00}, {41, 0x80}, {43, 0x20}, {46, 96}, {62, 0x80}}},
        {"device halftone", 1, 0, 1, 1, 0, {{27, 2}, {41, 0x80}}},
        {"device grey", 1, 0, 2, 2, 0, {{27, 2}, {41, 0x80}}},
        {"detection, colour window", 1, 1, 0, 5, 0, {{40, 0xC1}, {41, 0x80}, {42, 0x01}, {43, 5}, {46, 0x80}}},
        {"detection, lineart window", 1, 1, 3, 0, 0, {{23, 0x7F}, {41, 0x80}, {43, 0x20}, {46, 96}, {62, 0x80}}},
    };
    for (const VendorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the controller is constructed, as in the other tests that choose a model.
        g_iDevType = c.devType;
        FakePort port;
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo.HW_PROCESSING = c.noImageLibrary;
        ctl.m_PropInfo.ucHwColorDetect = c.hwColorDetect;
        ctl.m_PropInfo.ucScanMode = c.scanMode;
        // Compositions 5 and 2 are sampled with 8 bits per pixel, the others with 1.
        const Bytes d = Descriptor(ctl, SampleWindow(c.composition, c.composition == 5 || c.composition == 2 ? 8 : 1));
        Bytes expected(d.begin(), d.end());
        // The expectation starts as a copy of the result, has these ten positions zeroed and then
        // takes the listed bytes. The comparison therefore judges just these ten; the geometry is
        // judged by the test before.
        for (int i : {23, 27, 28, 34, 40, 41, 42, 43, 46, 62}) expected[i] = 0;
        for (const auto& [at, value] : c.bytes) expected[at] = value;
        EXPECT_EQ(d, expected);
    }
}

// The mode pages written for a set of properties, as "code b2 b3 b4 b5".
std::vector<std::string> ModePages(const QOR_PROP_INFO& props) {
    // Runs the whole mode setting against a port that answers with good statuses and turns what
    // was written into short text lines, in the order of sending. A new controller is made per
    // call, so nothing carries over between two sets of properties.
    FakePort port;
    for (int i = 0; i < 16; ++i) port.AnswerStatus(0);
    QorDevCtlQxzavrin ctl(&port);
    ctl.m_PropInfo = props;
    EXPECT_EQ(ctl.DoScanModeSetting(), QX_OK);
    std::vector<std::string> pages;
    const auto writes = port.Writes();
    // A command and its data are two writes in a row, so the loop looks at a pair and stops one
    // short of the end. Adding to i, and not subtracting from the size, keeps an empty list from
    // wrapping around.
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        const Bytes& block = writes[i].bytes;
        // Other writes are passed over: a page command is recognised by its 31 bytes and the 0x15
        // at offset 19.
        if (block.size() != 31 || block[19] != 0x15) continue;
        const Bytes& list = writes[i + 1].bytes;
        char text[64];
        // Four bytes precede the page, so list[4] is its byte 0, the code, and list[6] to list[9]
        // are its bytes 2 to 5. Byte 1 is left out of the text.
        std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X", list[4], list[6], list[7], list[8], list[9]);
        pages.push_back(text);
    }
    return pages;
}

// Compares the complete list of pages in three steps, so a page that is missing, added or out of
// order fails as well as a wrong byte. The properties build up from step to step; the later
// settings change the earlier ones and do not start afresh.
TEST_F(GenericControllerTest, ModePageBytesFollowTheSettings) {
    QOR_PROP_INFO p = ValidProperties();
    EXPECT_EQ(ModePages(p), std::vector<std::string>({"32 A0 00 00 00", "3C 00 00 00 00", "38 C0 00 00 00",
                                                      "35 00 81 00 00", "3A 80 00 00 00", "37 80 00 00 00",
                                                      "33 80 00 00 00"}));

    // From here on the page bytes depend on the model as well; the second list also has a page 39
    // that the first does not send.
    g_iDevType = 7;
    p.ucMultifeedDetection = 1;
    p.ucMfOverlapping = 1;
    p.ucMfLength = 1;
    p.ucPaperProtection = 1;
    p.ucAutofeed = 1;
    p.ucBackground = 1;
    p.ucPrepick = 1;
    p.iPaperSize = QX_PAPER_SIZE_AUTO;
    p.HW_PROCESSING = 1;
    p.ucScanMode = QX_SCAN_MODE_LINEART;
    p.ucDropoutColor = 4;
    EXPECT_EQ(ModePages(p), std::vector<std::string>({"32 A0 00 00 00", "3C 81 80 80 00", "38 98 C0 00 00",
                                                      "35 00 81 00 00", "3A C0 00 00 00", "37 B0 00 00 00",
                                                      "39 BB 00 00 00", "33 C0 00 00 00"}));

    // This step leaves lineart for colour and withdraws the support for prepick. Pages 39 and 33,
    // both present in the second list, are then not sent.
    p.ucPageAutoPriority = 1;
    p.ucBackground = 0;
    p.ucPaperProtection = 0;
    p.ucScanMode = QX_SCAN_MODE_COLOR;
    // The property still asks for prepick at this point, so the device row has the last word on
    // it.
    row.tPrepick.iSupport = 0;
    EXPECT_EQ(ModePages(p), std::vector<std::string>({"32 A0 00 00 00", "3C 00 80 00 C0", "38 98 80 00 00",
                                                      "35 00 81 00 00", "3A C0 00 00 00", "37 84 00 00 00"}));
}

// The first command of the mode setting is the scanner control, F1, and its second byte tells the
// flatbed, 1, from the feeder, 0.
TEST_F(GenericControllerTest, ScannerControlFollowsTheSource) {
    for (uint8_t source : {QX_SOURCE_FLATBED, QX_SOURCE_ADF_DUPLEX}) {
        FakePort port;
        // More answers than this test looks at; the mode setting has to run to its end for the
        // ASSERT below to hold.
        for (int i = 0; i < 16; ++i) port.AnswerStatus(0);
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo = ValidProperties();
        ctl.m_PropInfo.ucSource = source;
        ASSERT_EQ(ctl.DoScanModeSetting(), QX_OK);
        EXPECT_EQ(port.Cdb(0, 2), Bytes({0xF1, static_cast<uint8_t>(source == QX_SOURCE_FLATBED ? 1 : 0)}));
    }
}

// The first two commands succeed and the third gets no status. The caller must receive the status
// error, and no fourth command may follow, so asking for its bytes yields an empty result.
TEST_F(GenericControllerTest, AFailingModePageStopsTheRest) {
    FakePort port;
    port.AnswerStatus(0);  // scanner control
    port.AnswerStatus(0);  // colour detection page
    port.FailRead();       // page length: no status block
    QorDevCtlQxzavrin ctl(&port);
    ctl.m_PropInfo = ValidProperties();
    EXPECT_EQ(ctl.DoScanModeSetting(), QX_ERR_CTL_STATUS);
    EXPECT_EQ(port.Cdb(3, 1), Bytes());
}

// The size is judged before the first transfer, so a refused one, negative numbers included,
// leaves the port untouched.
TEST_F(GenericControllerTest, RefusedPaperSizesSendNoWindow) {
    for (int32_t size : {1, 5, 8, 9, 17, -1}) {
        FakePort port;
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo = ValidProperties();
        ctl.m_PropInfo.iPaperSize = size;
        EXPECT_EQ(ctl.DoSetWindowInfo(), QX_ERR_CTL_ILLEGAL_PARAM) << size;
        EXPECT_TRUE(port.transfers.empty());
    }
}

// The expected width and length are the whole numbers put into the window; storedLength is the
// value that stays in the properties, where the fraction is kept.
struct AutoSizeCase {
    uint8_t source;
    uint16_t dpi;
    uint8_t detection;
    int32_t devType;
    uint32_t width, length;
    double storedLength;
};

// Automatic size replaces the area asked for with the largest one for the situation. The feeder
// gets 42304 at 300 dpi and 151504 at 200 dpi, the flatbed 14032, and both colour detection and
// type 33 get other lengths. Type 33 is also narrower, 10432 instead of 10624.
TEST_F(GenericControllerTest, AutomaticSizeWindows) {
    const AutoSizeCase cases[] = {
        {QX_SOURCE_ADF_FRONT, 300, 0, 0, 10624, 42304, 42304},
        {QX_SOURCE_ADF_FRONT, 200, 0, 0, 10624, 151504, 151504},
        {QX_SOURCE_FLATBED, 300, 0, 0, 10624, 14032, 14032},
        {QX_SOURCE_ADF_DUPLEX, 300, 1, 0, 10624, 16802, 16802.16409516943},
        {QX_SOURCE_ADF_BACK, 600, 0, 33, 10432, 17445, 17445.064167267483},
    };
    for (const AutoSizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << " at " << c.dpi);
        g_iDevType = c.devType;
        FakePort port;
        for (int i = 0; i < 2; ++i) port.AnswerStatus(0);
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo = ValidProperties();
        ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
        ctl.m_PropInfo.ucSource = c.source;
        ctl.m_PropInfo.SCAN_RES_X = c.dpi;
        ctl.m_PropInfo.ucHwColorDetect = c.detection;
        ctl.m_PropInfo.ucJpegTransfer = 1;  // automatic size is never widened
        // A corner away from zero is set so that the reset to 0, in the window and in the
        // properties, can be seen.
        ctl.m_PropInfo.dTopLeftX = 500;
        ctl.m_PropInfo.dTopLeftY = 700;
        ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
        EXPECT_EQ(ctl.m_WindowInfo.ulULX, 0u);
        EXPECT_EQ(ctl.m_WindowInfo.ulULY, 0u);
        EXPECT_EQ(ctl.m_WindowInfo.ulWidth, c.width);
        EXPECT_EQ(ctl.m_WindowInfo.ulPageWidth, c.width);
        // The fraction is cut off for the window: 16802.164 is sent as 16802.
        EXPECT_EQ(ctl.m_WindowInfo.ulLength, c.length);
        EXPECT_EQ(ctl.m_WindowInfo.ulPageLength, c.length);
        EXPECT_EQ(ctl.m_PropInfo.dTopLeftX, 0);
        EXPECT_EQ(ctl.m_PropInfo.dTopLeftY, 0);
        EXPECT_EQ(ctl.m_PropInfo.dBottomRightX, c.width);
        // An exact comparison of doubles, so even a reordering of the calculation that changes the
        // last digit fails here.
        EXPECT_EQ(ctl.m_PropInfo.dBottomRightY, c.storedLength);
    }
}

// Widths and lengths are in 1/1200 inch, as in the properties; the sent values are what the window
// must hold after widening.
struct JpegCase {
    uint8_t type;
    uint16_t xdpi, ydpi;
    uint32_t width, length;
    uint32_t sentWidth, sentLength;
};

// The size is turned into pixels, raised to a whole number of blocks and turned back. For type
// 0x82, 2480 x 300 / 1200 is 620 pixels, raised to 624, which is 2496 units. The last row shows
// why the way back rounds up: 304 pixels at 350 dpi are 1042.3 units, and 1042 would come out as
// 303 pixels, less than whole blocks.
TEST_F(GenericControllerTest, JpegWindowsAreWidenedToWholeBlocks) {
    const JpegCase cases[] = {
        {0x82, 300, 300, 2480, 3508, 2496, 3520},  // 620 px -> 624; 877 lines -> 880
        {0x81, 300, 300, 2464, 3504, 2464, 3520},  // 616 px is whole; 876 lines -> 880
        {0x83, 300, 300, 2480, 3508, 2560, 3520},  // 620 px -> 640
        {0x82, 350, 150, 1000, 1000, 1043, 1024},  // 291 px -> 304, 1042.3 up; 125 lines -> 128
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type) << std::dec << " width " << c.width);
        FakePort port;
        port.AnswerStatus(0);
        QorDevCtlQxzavrin ctl(&port);
        ctl.m_PropInfo = ValidProperties();
        ctl.m_PropInfo.ucJpegTransfer = 1;
        ctl.m_PropInfo.ucJpegType = c.type;
        ctl.m_PropInfo.SCAN_RES_X = c.xdpi;
        ctl.m_PropInfo.SCAN_RES_Y = c.ydpi;
        // The page takes the same size as the scan area, so both are expected to widen alike. The
        // last case is narrower than the 1229 units that DoCheckPropList demands; setting the
        // window does not apply that limit.
        ctl.m_PropInfo.dBottomRightX = ctl.m_PropInfo.CUST_PAGE_WIDTH = c.width;
        ctl.m_PropInfo.dBottomRightY = ctl.m_PropInfo.CUST_PAGE_LENGTH = c.length;
        ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
        EXPECT_EQ(ctl.m_WindowInfo.ulWidth, c.sentWidth);
        EXPECT_EQ(ctl.m_WindowInfo.ulPageWidth, c.sentWidth);
        EXPECT_EQ(ctl.m_WindowInfo.ulLength, c.sentLength);
        EXPECT_EQ(ctl.m_WindowInfo.ulPageLength, c.sentLength);
    }
}

// Either window may belong to one side, but with neither given there is nothing to send, and both
// calls refuse before any transfer.
TEST_F(GenericControllerTest, WindowsOfNoSideAreRefused) {
    FakePort port;
    QorDevCtlQxzavrin ctl(&port);
    EXPECT_EQ(ctl.SetWindow(nullptr, nullptr), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(ctl.SetAutoColorDetectWindow(nullptr, nullptr), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_TRUE(port.transfers.empty());
}

// Names are padded with blanks to sixteen characters, nine and seven for type 33, so a caller can
// compare a field of fixed width. A type that has no name, such as 25, gives an empty string and
// not a null pointer.
TEST_F(GenericControllerTest, ProductNamesAreSixteenCharacters) {
    for (int32_t type = 0; type <= 24; ++type)
        EXPECT_EQ(std::string(QorDevCtlQxzavrin::ExpectedProductName(type)).size(), 16u) << type;
    EXPECT_STREQ(QorDevCtlQxzavrin::ExpectedProductName(33), "qx-3774wu       ");
    EXPECT_STREQ(QorDevCtlQxzavrin::ExpectedProductName(25), "");
}

}  // namespace

namespace {

// The root's table ends at slot 40, DoDeviceReserving, so the first virtual member this family
// adds lands at 41. A virtual member added to the root would push it further.
TEST(GenericControllerSlots, ImageStepIsTheSlotAfterTheRoots) {
    auto member = &QorDevCtlQxzavrin::DoImageProc;
    uintptr_t raw;
    // A member pointer cannot be cast to an integer, so its first word is copied out.
    std::memcpy(&raw, &member, sizeof raw);
    EXPECT_EQ((raw - 1) / sizeof(void*), 41u);  // Itanium ABI: 1 + byte offset in the primary table
}

}  // namespace

// Both imprinter hooks have to be overridden for ScanPrepare to reach them, and still do nothing
// on a model that has no imprinter.
TEST_F(GenericControllerTest, ImprinterSlotsReachTheImprinter) {
    FakePort port;
    QorDevCtlQxzavrin ctl(&port);
    EXPECT_TRUE(ctl.IsSlotOverridden(QorDevSlot::DoImprinterEndorser));
    EXPECT_TRUE(ctl.IsSlotOverridden(QorDevSlot::SC_SupportEndoCounterType));
    // A model without an imprinter row reports no counter type and sends nothing.
    ctl.m_iDevType = 0;
    ctl.SetDeviceType(0);
    // Starts at a value other than 0, so the expectation below proves that the call wrote its
    // result.
    unsigned short type = 7;
    EXPECT_EQ(ctl.SC_SupportEndoCounterType(type), QX_OK);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(port.transfers.empty());
}
