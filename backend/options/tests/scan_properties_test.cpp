// The scan-property block, the overscan frame limits and the imprinter
// records.
#include <cmath>
#include <cstdlib>

#include "dravo_process.h"
#include "endorser_info.h"
#include "option_test_support.h"
#include "scanner_table.h"

namespace {

TEST_F(OptionsTest, OverscanFrameLimits) {
    struct Case {
        int devType;
        int pixels;
        int lines;
    };
    // 210 mm x 5000 mm from the origin at 600 dpi: the width cap and the
    // height cap of the resolution band both apply.
    const Case cases[] = {{30, 5312, 64980}, {70, 5713, 12384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devType);
        // Each case opens another device on the same globals, so the previous case's selections
        // have to go first.
        ResetOptionStateForTesting();
        ASSERT_EQ(Open(c.devType), SANE_STATUS_GOOD);
        g_OptSelected[OPTION_QOR_CROPPING] = 3;
        g_OptSelected[OPTION_RESOLUTION] = 600;
        g_OptSelected[OPTION_TL_X] = 0;
        g_OptSelected[OPTION_TL_Y] = 0;
        g_OptSelected[OPTION_BR_X] = QOR_MM(210);
        g_OptSelected[OPTION_BR_Y] = QOR_MM(5000);
        // The values above are stored straight into g_OptSelected, bypassing SetControlOption, so
        // the derived image sizes must be recomputed here before they are checked.
        GetSelectedInfo();
        EXPECT_EQ(g_ImgDataInfo[0].iLines, c.lines);
        EXPECT_EQ(g_ImgDataInfo[0].iPixelsPerLine, c.pixels);
        EXPECT_EQ(g_BaseImgDataInfo[1].iLines, c.lines);
    }
}

// The page is 100 mm wide while the selected corner lies at 50 mm. The expected width is built
// from the 100 alone, so a frame computed from the selection would fail.
TEST_F(OptionsTest, OverscanOnCustomPaperStartsFromThePageSize) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    g_OptSelected[OPTION_QOR_CROPPING] = 3;
    g_OptSelected[OPTION_PAGE_AUTO] = 0;
    g_OptSelected[OPTION_PAPER_SIZE] = 0;
    g_OptSelected[OPTION_PAGE_WIDTH] = QOR_MM(100);
    g_OptSelected[OPTION_PAGE_HEIGHT] = QOR_MM(100);
    g_OptSelected[OPTION_BR_X] = QOR_MM(50);
    g_OptSelected[OPTION_BR_Y] = QOR_MM(50);
    GetSelectedInfo();
    // The quotient is cut to an integer before 1504 is added, and the division by 1200 below
    // truncates again. Rounding at either step could move the expected pixel count by one.
    const int width = static_cast<int>(QOR_MM(100) / 1387.0) + 1504;
    EXPECT_EQ(g_ImgDataInfo[0].iPixelsPerLine, 200 * width / 1200);
}

TEST_F(OptionsTest, PropertyBlockConversions) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // A reference to the global block, so the later checks see what each SetWord or Open has
    // changed without fetching it again.
    const QOR_PROP_INFO& p = g_PropInfo;
    EXPECT_EQ(p.usGamma, 1600);
    EXPECT_EQ(p.ucSleepMinutes, 15);
    EXPECT_EQ(p.usPowerOffMinutes, 240);  // default "4 hours"
    EXPECT_EQ(p.ucSource, 3);
    EXPECT_EQ(p.SCAN_RES_X, 200);
    EXPECT_EQ(p.iPaperSize, 15);
    EXPECT_EQ(p.cBlankPageSensitivity, 0);
    EXPECT_EQ(p.ucJpegType, 129);
    EXPECT_EQ(p.ucBackground, 1);
    EXPECT_EQ(p.ucEdgeRepair, 1);
    EXPECT_DOUBLE_EQ(p.CUST_PAGE_WIDTH, QOR_MM(210) / 1387.0);
    EXPECT_EQ(p.HW_PROCESSING, 0);
    // No explicit GetSelectedInfo follows: setting the option must by itself refresh the block,
    // moving the paper size from 15 to 2 and switching edge repair from 1 to 0.
    ASSERT_EQ(SetWord("page-auto", 0), SANE_STATUS_GOOD);
    EXPECT_EQ(p.iPaperSize, 2);
    EXPECT_EQ(p.ucEdgeRepair, 0);
    ASSERT_EQ(Open(24), SANE_STATUS_GOOD);  // option set 3: no background option
    // An option that the opened device's set lacks is expected to read 255 rather than keep the 1
    // left by the previous device.
    EXPECT_EQ(p.ucBackground, 255);
    ASSERT_EQ(Open(33), SANE_STATUS_GOOD);  // option set 5: no sleep timer
    EXPECT_EQ(p.ucSleepMinutes, 255);
    EXPECT_EQ(p.ucHolePunchMode, 0);
}

TEST_F(OptionsTest, WithoutImageLibraryLineartIsWholeBytes) {
    // Cleared before Open, because the property block checked right after it already has to
    // reflect the absent library.
    g_bImageLibraryLoaded = 0;
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_EQ(g_PropInfo.HW_PROCESSING, 1);
    ASSERT_EQ(SetText("mode", "Lineart"), SANE_STATUS_GOOD);
    EXPECT_EQ(g_PropInfo.ucJpegTransfer, 0);
    EXPECT_EQ(g_ImgDataInfo[0].iPixelsPerLine, 1656);  // 1653 rounded up to 8
    // One bit per pixel: 1656 / 8 = 207, with no partial byte at the end of the line.
    EXPECT_EQ(g_ImgDataInfo[0].iBytesPerLine, 207);
    // Stored directly to get a zero into the selection; the property block must raise it to 1.
    g_OptSelected[OPTION_THRESHOLD] = 0;
    GetSelectedInfo();
    EXPECT_EQ(g_PropInfo.ucThreshold, 1);
}

TEST(MakeJulianString, ExpandsTheDateAndKeepsDoublePercent) {
    char out[251];
    ASSERT_EQ(MakeJulianString("ABC%J", out, sizeof out), QOR_VDL_OK);
    ASSERT_EQ(std::strncmp(out, "ABC", 3), 0);
    char* end = nullptr;
    const double date = std::strtod(out + 3, &end);
    // strtod stops at the first character that is not part of the number, so this proves that
    // nothing follows the expanded date.
    EXPECT_EQ(*end, '\0');
    // The clock is read once for the string and again here, so the two dates may differ slightly.
    EXPECT_NEAR(date, CTime::GetJulianDate(), 0.01);
    // The prefix holds no dot, so the first one found belongs to the number, which must carry six
    // decimals.
    const char* dot = std::strchr(out, '.');
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(std::strlen(dot + 1), 6u);
    // A doubled percent sign and an unknown placeholder both come through unchanged; only %J is
    // replaced.
    ASSERT_EQ(MakeJulianString("100%% %x", out, sizeof out), QOR_VDL_OK);
    EXPECT_STREQ(out, "100%% %x");
    EXPECT_EQ(MakeJulianString(nullptr, out, sizeof out), QOR_VDL_ERR_PARAM);
    EXPECT_EQ(MakeJulianString("x", nullptr, 1), QOR_VDL_ERR_PARAM);
}

TEST(MakeJulianString, StopsAfter81Characters) {
    std::string src(200, 'y');
    char out[251];
    // The buffer has room for all 200 characters, so the cut at 81 comes from the function's own
    // limit. The second half tests the other bound: ten bytes leave nine characters and the
    // terminator.
    ASSERT_EQ(MakeJulianString(src.c_str(), out, sizeof out), QOR_VDL_OK);
    EXPECT_EQ(std::strlen(out), 81u);
    char small[10];
    ASSERT_EQ(MakeJulianString("%J%J", small, sizeof small), QOR_VDL_OK);
    EXPECT_EQ(std::strlen(small), 9u);
}

TEST(GetImprinterMaxCounter, ByPlaceholder) {
    struct Case {
        const char* text;
        uint32_t max;
    };
    // Widths 3 to 8 give the largest number with that many digits, such as 999 for %03ud; widths 2
    // and 9 give 0. In "%03x %04ud" the malformed first placeholder decides, and the valid one
    // after it does not rescue the result. A cut-off placeholder and a null text also give 0.
    const Case cases[] = {{"A%03udB", 999},    {"%04ud", 9999},       {"x%05ud", 99999},
                          {"%06ud", 999999},   {"%07ud", 9999999},    {"%08ud", 99999999},
                          {"%09ud", 0},        {"%02ud", 0},          {"no counter", 0},
                          {"%03x %04ud", 0},   {"%0", 0},             {nullptr, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetImprinterMaxCounter(c.text), c.max) << (c.text ? c.text : "null");
    }
}

TEST_F(OptionsTest, EndorserRecordsFromTheProperties) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_NE(lpScannerTable, nullptr);
    // The properties are changed in place after Open, and SetEndorserInfo then builds the three
    // endorser records from them. Recomputing the options in between could overwrite these values.
    QOR_PROP_INFO& p = g_PropInfo;
    p.ucImprinter = 2;
    p.cCounterStep = -2;
    p.ucFontType = 4;
    p.ucFontDirection = 1;
    p.ulInitialCounter = 1234;
    p.dImprinterOffset = QOR_MM(100);
    std::strcpy(p.szImprinterString, "PAGE %05ud");
    ASSERT_EQ(SetEndorserInfo(), QOR_VDL_OK);
    // With imprinter 2 the capability column is expected unchanged in both records.
    EXPECT_EQ(extEndorser.usSide, lpScannerTable->wColumn[1]);
    EXPECT_EQ(qrEndorse.usEnable, lpScannerTable->wColumn[1]);
    EXPECT_EQ(extEndorser.ucX8, 1);
    EXPECT_EQ(extEndorser.ucX9, 2);
    EXPECT_EQ(extEndorser.ucFont, 0x81);
    EXPECT_EQ(extEndorser.ucPrintMode, 3);
    EXPECT_STREQ(extEndorser.szString, "PAGE %05ud");
    // The placeholder is stored unexpanded, so the length counts "PAGE " as five and "%05ud" as
    // another five characters.
    EXPECT_EQ(extEndorser.ucStringLength, 10);
    EXPECT_EQ(extEndorser32.ulCounter, 1234u);
    EXPECT_EQ(qrEndorse.lCounter, 1234);
    // The step of -2 is split into a sign of 1 and a magnitude of 2.
    EXPECT_EQ(qrEndorse.usStepSign, 1);
    EXPECT_EQ(qrEndorse.usStepMagnitude, 2);
    EXPECT_EQ(qrEndorse.lOffset, static_cast<int32_t>(QOR_MM(100) / 1387.0));
    EXPECT_EQ(qrEndorse.ucPrintMode, 3);
    EXPECT_EQ(qrEndorse.usStyle, 1);
    // The expectation is taken from the scanner's own table row, so it holds whether or not that
    // row has bit 0x4 set.
    EXPECT_EQ(qrEndorse.ucStyleFlag, (lpScannerTable->wColumn[4] & 0x4) ? 4 : 0);
    EXPECT_STREQ(qrEndorse.szEndorseString, "PAGE %05ud");

    // The second round reuses the records filled above, so it also proves that a side of 0
    // replaces the old value and that a 200-character text is cut to 80.
    p.ucImprinter = 0;
    p.ucFontDirection = 7;
    std::string longText(200, 'z');
    std::strcpy(p.szImprinterString, longText.c_str());
    ASSERT_EQ(SetEndorserInfo(), QOR_VDL_OK);
    EXPECT_EQ(extEndorser.usSide, 0);
    EXPECT_EQ(extEndorser.ucStringLength, 80);
    EXPECT_EQ(std::strlen(extEndorser.szString), 80u);
    EXPECT_EQ(qrEndorse.ucPrintMode, 1) << "no print mode becomes 1";
}

TEST_F(OptionsTest, EndorserSideFromTheCapabilityBits) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // A copy of the row lets the test vary the capability bits without altering the shared table.
    QOR_SCANNER_TABLE row = *lpScannerTable;
    row.wColumn[1] = 0x20;
    const QOR_SCANNER_TABLE* saved = lpScannerTable;
    lpScannerTable = &row;
    g_PropInfo.ucImprinter = 1;
    ASSERT_EQ(SetEndorserInfo(), QOR_VDL_OK);
    EXPECT_EQ(extEndorser.usSide, 2);
    row.wColumn[1] = 0x10;
    ASSERT_EQ(SetEndorserInfo(), QOR_VDL_OK);
    EXPECT_EQ(extEndorser.usSide, 1);
    // A single bit is translated, 0x20 to 2 and 0x10 to 1, but with both bits set the column value
    // 0x30 is expected as it is.
    row.wColumn[1] = 0x30;
    ASSERT_EQ(SetEndorserInfo(), QOR_VDL_OK);
    EXPECT_EQ(extEndorser.usSide, 0x30);
    lpScannerTable = saved;
}

TEST(IsColorDetectSupport, TheTestBinaryIsNotScanimage) { EXPECT_EQ(IsColorDetectSupport(), 0); }

}  // namespace
