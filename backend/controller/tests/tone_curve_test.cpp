// Tone tables: the curve arithmetic, the device's lineart tables, the
// presets and the histogram-driven automatic table.
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"
#include "page/qx_tone_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "testkit/simd_levels.h"

namespace {

// Arguments are brightness, contrast, highlight, shadow and gamma in thousandths. Highlight comes
// before shadow, which is easy to swap: Table(0, 0, 230, 10, 1600) maps levels 10 to 230 onto the
// full range.
std::vector<uint8_t> Table(long b, long c, long h, long s, long g) {
    std::vector<uint8_t> lut(256);
    ApplyLutContrastBrightness(b, c, h, s, g, lut.data());
    return lut;
}

// Reads 256 entries, so `lut` must hold a full table.
bool IsIdentity(const uint8_t* lut) {
    for (int i = 0; i < 256; ++i)
        if (lut[i] != i) return false;
    return true;
}

TEST(ToneCurve, NeutralSettingsGiveTheIdentity) {
    EXPECT_TRUE(IsIdentity(Table(0, 0, 255, 0, 1000).data()));
}

TEST(ToneCurve, BrightnessAndContrastCodes) {
    struct Case { long v; int code; };
    // The scale -127 to 127 maps onto codes 1 to 100 with 0 at 50, and values outside are limited
    // first, so 200 gives 100. There are 49 codes below the middle and 50 above it, which is why
    // full negative brightness shifts slightly less than full positive.
    for (Case c : {Case{-127, 1}, Case{0, 50}, Case{127, 100}, Case{-200, 1}, Case{200, 100}}) {
        EXPECT_EQ(BrightnessCode(c.v), c.code) << c.v;
        EXPECT_EQ(ContrastCode(c.v), c.code) << c.v;
    }
}

TEST(ToneCurve, BrightnessAndContrastAtTheEndsOfTheirRange) {
    // Brightness shifts every level alike: at 127 the shift is 96, so 128 gives 224 and 192 is
    // limited to 255; at -127 it is 94, so 128 gives 34. Contrast instead turns the curve around
    // level 128 and keeps both ends: level 64 falls to 18 at the steepest setting but rises to 90
    // at the flattest.
    struct Case { long b, c; int at0, at32, at64, at128, at192, at255; };
    const Case cases[] = {
        {127, 0, 96, 128, 160, 224, 255, 255},   // up by 0.375 of the range, limited
        {-127, 0, 0, 0, 0, 34, 98, 161},         // code 1: down by 0.3675 of the range
        {0, 127, 0, 9, 18, 128, 238, 255},       // steepest contrast
        {0, -127, 0, 45, 90, 128, 166, 255},     // flattest contrast
        {200, 0, 96, 128, 160, 224, 255, 255},   // out of range: treated as 127
    };
    for (const Case& c : cases) {
        // Highlight, shadow and gamma are neutral, so the rows show brightness and contrast alone.
        const auto lut = Table(c.b, c.c, 255, 0, 1000);
        EXPECT_EQ(lut[0], c.at0) << c.b << "," << c.c;
        EXPECT_EQ(lut[32], c.at32) << c.b << "," << c.c;
        EXPECT_EQ(lut[64], c.at64) << c.b << "," << c.c;
        EXPECT_EQ(lut[128], c.at128) << c.b << "," << c.c;
        EXPECT_EQ(lut[192], c.at192) << c.b << "," << c.c;
        EXPECT_EQ(lut[255], c.at255) << c.b << "," << c.c;
    }
}

TEST(ToneCurve, ShadowHighlightAndGammaInThousandths) {
    // Level 120 lies halfway between shadow and highlight: (120 - 10) / (230 - 10) = 0.5. Raised
    // to 1/1.6 that is about 0.648, which gives 165.
    const auto lut = Table(0, 0, 230, 10, 1600);
    EXPECT_EQ(lut[10], 0);
    EXPECT_EQ(lut[230], 255);
    // (110/220)^(1/1.6) of the range: a gamma of 16 would give almost black.
    EXPECT_EQ(lut[120], int(std::pow(0.5, 1 / 1.6) * 255 + 0.5));
    // Shadow equal to highlight: a step at that level.
    const auto step = Table(0, 0, 100, 100, 1000);
    // Only levels clearly on either side are checked; where exactly between 99 and 102 the step
    // falls is left open.
    EXPECT_EQ(step[99], 0);
    EXPECT_EQ(step[102], 255);
    // With limits 10 and 200, level 5 lies below the range and gets the lowest output, while 200
    // reaches the upper limit and gets the highest. Equal limits leave a range of no width, and
    // the result is then 0.
    EXPECT_EQ(GetLUTData(5, true, 200, 10, 50, 50, 0, 255, 1000), 0);
    EXPECT_EQ(GetLUTData(200, true, 200, 10, 50, 50, 0, 255, 1000), 255);
    EXPECT_EQ(GetLUTData(100, false, 10, 10, 50, 50, 0, 255, 1000), 0) << "lower >= upper";
}

TEST(ToneCurve, DeviceLineartTablesHoldTheirKnownRows) {
    EXPECT_TRUE(IsIdentity(DevInternalLUT(0)));
    struct Row { int table, in, out; };
    const Row rows[] = {{1, 10, 8},   {1, 64, 104}, {1, 128, 140}, {1, 192, 176}, {1, 255, 253},
                        {2, 10, 1},   {2, 64, 79},  {2, 128, 144}, {2, 192, 218}, {2, 255, 250}};
    for (const Row& r : rows) EXPECT_EQ(DevInternalLUT(r.table)[r.in], r.out) << r.table << ":" << r.in;
    // Both tables hold the first ten levels at black and never fall from one level to the next, so
    // a darker input cannot come out lighter than a brighter one.
    for (int t : {1, 2}) {
        const uint8_t* lut = DevInternalLUT(t);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(lut[i], 0) << t;
        for (int i = 1; i < 256; ++i) EXPECT_LE(lut[i - 1], lut[i]) << t << ":" << i;
    }
    // A number without a table gives a null pointer, so the result has to be checked before it is
    // indexed.
    EXPECT_EQ(DevInternalLUT(10), nullptr);
}

TEST(ToneCurve, AnalysisSkipsTheFirstLevelAndStopsWhenEveryPixelIsCounted) {
    // 50 pixels at 50 and 50 at 200: the first level only starts the scan,
    // the next bin already passes 5 %, the level 200 passes 60 %, 85 % is
    // never reached.
    std::vector<uint8_t> pixels(100, 50);
    // Two levels with half the pixels each. The running count stands at 50 % from level 50 on and
    // reaches 100 % at level 200.
    std::fill(pixels.begin() + 50, pixels.end(), 200);
    I3ipImageInfo image{};
    image.bitsPerPixel = 8;
    image.width = 10;
    image.height = 10;
    image.bytesPerLine = 10;
    image.dataSize = 100;
    image.data = pixels.data();
    Oh_ALut_ctl ctl;
    SetupAutoLutParams(&ctl, false, false, false);
    Oh_ALut_out out{};
    ASSERT_EQ(Oh_do_ALUT(&image, &ctl, nullptr, &out), 0);
    // The count of level 50 is not tested itself. At 51 the running total is already 50 %, past
    // the 5 % mark, so the low level becomes 51.
    EXPECT_EQ(out.iShadow, 33);      // lo 51
    EXPECT_EQ(out.iHighlight, 108);  // hi 0
    // The high level stays 0 because the scan ends at 200 with every pixel counted. The quotient
    // is 149 / -51, about -2.92, and the gamma comes out near 12.6: the analysis returns it
    // without limiting it.
    EXPECT_DOUBLE_EQ(out.dGamma, 1.9 - 3 * ((200.0 - 51) / (0.0 - 51) - 0.65));

    // Only the depth changes, so the -2 is the refusal of a 1-bit image.
    image.bitsPerPixel = 1;
    EXPECT_EQ(Oh_do_ALUT(&image, &ctl, nullptr, &out), -2);
}

// The page's bytes through the tone table at each level give the plain byte
// loop's result for every length (tails of 0 to 63 bytes and buffers not
// aligned) and tables whose halves differ.
class ToneTableMapping : public testkit::AtSimdLevel {};

TEST_P(ToneTableMapping, GivesThePlainLoopsResult) {
    uint8_t table[256];
    // The table has no simple pattern, so a lookup that uses only part of the index, or takes one
    // half of the table for the other, gives wrong bytes.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 151 + 17) ^ (i >> 3));
    // 639 bytes, while the largest case ends at 5 + 529 = 534, so there are always bytes behind
    // the mapped range to check.
    std::vector<uint8_t> page(64 * 9 + 63);
    // Adding i >> 8 keeps the data from repeating every 256 bytes, so a block read from the wrong
    // place can show.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 97 + (i >> 8));
    for (size_t start : {size_t(0), size_t(1), size_t(5)}) {
        // Lengths on both sides of one 64-byte block, and 529 for eight blocks with a tail of 17.
        // Zero must change nothing.
        for (size_t count : {size_t(0), size_t(1), size_t(31), size_t(63), size_t(64), size_t(65), size_t(64 * 8 + 17)}) {
            const auto map = [&] {
                // The mapping works in place, so each run starts from its own copy of the page.
                std::vector<uint8_t> mapped = page;
                MapBytesThroughTable(mapped.data() + start, count, table);
                return mapped;
            };
            const std::vector<uint8_t> plain = testkit::AtPlainLevel(map);
            ASSERT_EQ(map(), plain) << "start " << start << " count " << count;
            // The plain result is checked against the table itself; two levels that agreed on the
            // same wrong bytes would otherwise pass.
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(plain[start + i], table[page[start + i]]);
            EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + start, page.begin())) << "nothing before";
            EXPECT_TRUE(std::equal(plain.begin() + start + count, plain.end(), page.begin() + start + count))
                << "nothing after";
        }
    }
}

// The plain level needs no entry of its own, since each run computes it as the reference.
INSTANTIATE_TEST_SUITE_P(Levels, ToneTableMapping,
                         testkit::SimdLevels({rowcode::SimdLevel::kAvx2, rowcode::SimdLevel::kAvx512}),
                         testkit::SimdLevelName);

TEST(ToneCurve, LevelCountsMatchAPlainCountAtEveryRowShape) {
    // Odd lengths and widths end the interleaved gray counting between tables
    // and leave a colour row a last pixel outside its pairs;
    // colour padding is never counted, and a page cut mid-row stops at its
    // data.
    struct Shape {
        uint8_t bits;
        uint32_t width, height, bytesPerLine, dataSize;
    };
    // Some shapes are cut short. In {24, 5, 3, 16, 40} the third row starts at byte 32 and has 8
    // bytes left: two whole pixels count and the last two bytes do not. The gray shape {8, 5, 5,
    // 8, 38} counts all 38 bytes, although its rows are only 5 pixels wide.
    const Shape shapes[] = {{8, 7, 3, 7, 21},  {8, 5, 5, 8, 38},   {8, 4, 1, 4, 4},   {24, 5, 3, 16, 48},
                            {24, 4, 3, 12, 36}, {24, 5, 3, 16, 40}, {24, 1, 2, 4, 8}, {24, 6, 2, 20, 31},
                            {24, 11, 3, 35, 105}, {24, 13, 2, 40, 70}, {24, 37, 4, 114, 450}, {24, 35, 2, 105, 210}};
    for (const Shape& shape : shapes) {
        std::vector<uint8_t> pixels(shape.dataSize);
        // Every fifth byte is 255, so the top level of the table is counted as well.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 5 == 0 ? 255 : i * 37);
        I3ipImageInfo image{};
        image.bitsPerPixel = shape.bits;
        image.width = shape.width;
        image.height = shape.height;
        image.bytesPerLine = shape.bytesPerLine;
        image.dataSize = shape.dataSize;
        image.data = pixels.data();
        uint64_t want[3][256] = {};
        if (shape.bits == 8) {  // gray counts every byte it holds, padding too
            for (uint8_t v : pixels) ++want[0][v];
        } else {
            for (uint32_t y = 0; y < shape.height; ++y)
                for (uint32_t x = 0; x < shape.width && (x + 1) * 3 <= shape.bytesPerLine; ++x) {
                    const size_t at = size_t(y) * shape.bytesPerLine + x * 3;
                    // Leaves only the current row, but each later row starts even further past the
                    // data and stops at its first pixel.
                    if (at + 3 > shape.dataSize) break;
                    for (int c = 0; c < 3; ++c) ++want[c][pixels[at + c]];
                }
        }
        uint64_t got[3][256] = {};
        CountChannelLevels(image, got);
        for (int c = 0; c < 3; ++c)
            for (int level = 0; level < 256; ++level)
                ASSERT_EQ(got[c][level], want[c][level])
                    << int(shape.bits) << " bits, " << shape.width << "x" << shape.height << " channel " << c
                    << " level " << level;
    }
}

TEST(ToneCurve, LevelCountsOfRunsOfOneColourMatchAPlainCount) {
    // Paper is runs of one pixel, counted sixteen pixels at once: a run
    // broken at the first, a middle or the last byte of such a step, runs
    // of two colours in a row and a run through the row's end all count
    // each pixel once.
    const uint32_t width = 101, height = 3;
    // The rows have no padding. 101 pixels are six steps of sixteen and five over, so each row
    // also ends outside a full step.
    std::vector<uint8_t> pixels(size_t(width) * 3 * height);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        // Pixel 60 lies inside the fourth step of sixteen (48 to 63), so the change of colour
        // falls within a step and not between two.
        const bool second = (i / 3) % width >= 60;
        pixels[i] = second ? 10 : 240;
        pixels[i + 1] = second ? 20 : 241;
        pixels[i + 2] = second ? 30 : 242;
    }
    // A step of sixteen pixels is 48 bytes: 0, 22 and 47 are the first, a middle and the last byte
    // of the first step, 48 and 95 the ends of the second. Byte 400 lies in the second row. Each
    // change alters one channel of one pixel, for example 240 to 225 at byte 0.
    for (size_t at : {size_t(0), size_t(22), size_t(44), size_t(47), size_t(48), size_t(95), size_t(400)})
        pixels[at] ^= 0x11;
    I3ipImageInfo image{};
    image.bitsPerPixel = 24;
    image.width = width;
    image.height = height;
    image.bytesPerLine = width * 3;
    image.dataSize = static_cast<uint32_t>(pixels.size());
    image.data = pixels.data();
    uint64_t want[3][256] = {};
    // With no padding, the position modulo 3 is the channel through the whole buffer, across row
    // ends too.
    for (size_t i = 0; i < pixels.size(); ++i) ++want[i % 3][pixels[i]];
    uint64_t got[3][256] = {};
    CountChannelLevels(image, got);
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 256; ++level)
            ASSERT_EQ(got[c][level], want[c][level]) << "channel " << c << " level " << level;
}

// Runs DoToneAdjustment on a page built by hand. The settings in `tone` carry over from one Run to
// the next within a test, including the ones the call writes back.
class ToneAdjustment : public ::testing::Test {
protected:
    void SetUp() override {
        tone.prop = {};
        tone.prop.ucHighlight = 255;
        tone.prop.usGamma = 1000;
        tone.prop.SCAN_RES_X = 200;
        // A marker that shows whether a call built a table at all.
        std::fill(std::begin(tone.lut), std::end(tone.lut), 0xAA);
        page = static_cast<IMAGEDATA*>(std::calloc(1, sizeof(IMAGEDATA)));
        // These point at the page's own image pointers and not at the pixels, so an image
        // allocated later by GrayFront is seen without setting them again.
        images[0] = reinterpret_cast<char**>(&page->FrontImageData);
        images[1] = reinterpret_cast<char**>(&page->BackImageData);
    }
    void TearDown() override {
        FreeImageData(page);
        // The path is set outside the fixture's own members, so it has to be reset or the next
        // test would still read this one's preset file.
        SetPresetLutPathForTesting(nullptr);
    }
    // A gray front page of one level.
    void GrayFront(int width, int height, uint8_t level) {
        // Allocated with malloc because the page owns the buffer and is released as a whole in
        // TearDown. Call this once per test, since the pointer is overwritten without freeing an
        // earlier buffer.
        page->FrontImageData = static_cast<unsigned char*>(std::malloc(size_t(width) * height));
        std::fill_n(page->FrontImageData, size_t(width) * height, level);
        page->FrontParam = {0, 1, width, height, width, 8, 0};
    }
    // Sets only the scan mode and the kind of adjustment; a test puts any other setting in
    // tone.prop before the call.
    uint32_t Run(uint8_t scanMode, uint8_t toneAdjustment) {
        tone.prop.ucScanMode = scanMode;
        tone.prop.ucToneAdjustment = toneAdjustment;
        return ctl.DoToneAdjustment(0, images, page, &tone);
    }

    QorDevCtlQxzavrin ctl{nullptr};
    QxPageTone tone;
    IMAGEDATA* page = nullptr;
    char** images[2] = {};
};

TEST_F(ToneAdjustment, CustomWithNeutralSettingsIsTheIdentity) {
    GrayFront(4, 4, 30);
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 5), QX_OK);
    EXPECT_TRUE(IsIdentity(tone.lut));
}

TEST_F(ToneAdjustment, AutomaticOnAUniformGrayPageTakesTheDefaults) {
    GrayFront(16, 8, 200);
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 0), QX_OK);
    // The chosen values are written back to the settings as well as built into the table, so both
    // are checked.
    EXPECT_EQ(tone.prop.ucShadow, 15);
    EXPECT_EQ(tone.prop.ucHighlight, 215);
    EXPECT_EQ(tone.prop.usGamma, 1900);
    EXPECT_EQ(std::vector<uint8_t>(tone.lut, tone.lut + 256), Table(0, 0, 215, 15, 1900));
}

TEST_F(ToneAdjustment, AutomaticParameterSetsOfLineart) {
    GrayFront(16, 8, 200);
    struct Case { uint8_t method; int shadow, highlight, gamma; };
    // In automatic lineart mode ucBwMode selects the parameter set. The order shows that each run
    // replaces the values left by the one before.
    for (Case c : {Case{3, 5, 245, 1800}, Case{1, 20, 240, 1350}, Case{0, 15, 215, 1900}}) {
        tone.prop.ucBwMode = c.method;
        ASSERT_EQ(Run(QX_SCAN_MODE_LINEART, 0), QX_OK);
        EXPECT_EQ(tone.prop.ucShadow, c.shadow) << int(c.method);
        EXPECT_EQ(tone.prop.ucHighlight, c.highlight) << int(c.method);
        EXPECT_EQ(tone.prop.usGamma, c.gamma) << int(c.method);
    }
}

TEST_F(ToneAdjustment, AutomaticFixedThresholdLooksAtNoPage) {
    GrayFront(8, 1, 0);
    // One row of eight pixels in a single byte. The buffer still has its eight bytes, so the
    // description fits inside it.
    page->FrontParam = {0, 1, 8, 1, 1, 1, 0};  // a 1-bit page the analysis refuses
    tone.prop.ucBwMode = 2;
    // Must have no effect: the table is the identity despite a brightness of 40.
    tone.prop.sBrightness = 40;
    ASSERT_EQ(Run(QX_SCAN_MODE_LINEART, 0), QX_OK);
    EXPECT_TRUE(IsIdentity(tone.lut));
    // The same page with a method that does analyse it now fails, which shows that the success
    // above did not come from an analysis.
    tone.prop.ucBwMode = 0;
    EXPECT_EQ(Run(QX_SCAN_MODE_LINEART, 0), QX_ERR_CTL_ILLEGAL_PARAM);
}

TEST_F(ToneAdjustment, AutomaticWithoutTheSideFails) {
    // GrayFront was not called, so the front image pointer is still null.
    EXPECT_EQ(Run(QX_SCAN_MODE_GRAY, 0), QX_ERR_CTL_ILLEGAL_PARAM);
    EXPECT_EQ(ctl.DoToneAdjustment(0, images, nullptr, &tone), QX_ERR_CTL_ILLEGAL_PARAM);
}

TEST_F(ToneAdjustment, PresetsOfTheManualTable) {
    GrayFront(4, 4, 30);
    // With no file to read, the normal preset falls back to its built-in values: shadow 10,
    // highlight 230, gamma 1600.
    SetPresetLutPathForTesting("/nonexistent/I3ipPresetLUT.ini");
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 1), QX_OK);
    EXPECT_EQ(std::vector<uint8_t>(tone.lut, tone.lut + 256), Table(0, 0, 230, 10, 1600));
    ASSERT_EQ(Run(QX_SCAN_MODE_LINEART, 1), QX_OK);
    EXPECT_TRUE(IsIdentity(tone.lut));

    // For lineart the presets are not computed: adjustment 1 gives the identity, while 2 and 3
    // copy device tables 1 and 2, one number lower.
    ASSERT_EQ(Run(QX_SCAN_MODE_LINEART, 2), QX_OK);
    EXPECT_EQ(0, std::memcmp(tone.lut, DevInternalLUT(1), 256));
    ASSERT_EQ(Run(QX_SCAN_MODE_LINEART, 3), QX_OK);
    EXPECT_EQ(0, std::memcmp(tone.lut, DevInternalLUT(2), 256));

    tone.prop.sBrightness = 50;
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 2), QX_OK);
    EXPECT_EQ(std::vector<uint8_t>(tone.lut, tone.lut + 256), Table(0, 0, 240, 10, 1800));
    // The preset overwrites the caller's brightness, so the 50 set above is gone after the call.
    EXPECT_EQ(tone.prop.sBrightness, 0) << "presets build with brightness 0";
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 4), QX_OK);
    EXPECT_EQ(std::vector<uint8_t>(tone.lut, tone.lut + 256), Table(0, 0, 215, 5, 1900));
}

TEST_F(ToneAdjustment, NormalPresetReadsThePresetFile) {
    GrayFront(4, 4, 30);
    // mkstemp replaces the six X characters in place, so this has to be a writable array and not a
    // string literal.
    char path[] = "/tmp/presetlutXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "[NORMAL]\nSHADOW=20\nHIGHLIGHT=220\nGAMMA=2000\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    SetPresetLutPathForTesting(path);
    ASSERT_EQ(Run(QX_SCAN_MODE_GRAY, 1), QX_OK);
    // All three values differ from the built-in 10, 230 and 1600, so they can only come from the
    // file.
    EXPECT_EQ(tone.prop.ucShadow, 20);
    EXPECT_EQ(tone.prop.ucHighlight, 220);
    EXPECT_EQ(tone.prop.usGamma, 2000);
    unlink(path);
}

// Mode 4 lets the detected kind of the page decide. Kind 4 returns QX_OK without touching the
// table, so success alone does not mean that `lut` was filled; kind 3 builds it as usual.
TEST_F(ToneAdjustment, AutomaticColourDetectionSkipsBlackAndWhitePages) {
    GrayFront(4, 4, 30);
    page->FrontParam.iDetectedKind = 4;
    ASSERT_EQ(Run(4, 5), QX_OK);
    EXPECT_EQ(tone.lut[0], 0xAA) << "no table built";
    page->FrontParam.iDetectedKind = 3;
    ASSERT_EQ(Run(4, 5), QX_OK);
    EXPECT_TRUE(IsIdentity(tone.lut));
}

}  // namespace

#include "fake_port.h"

namespace {

TEST(DeviceToneTables, GrayTableCarriesGammaInThousandthsAndAFailedSendIsReported) {
    qxtest::FakePort port;  // never answers: the command cannot complete
    QorDevCtlQxzavrin ctl(&port);
    ctl.m_PropInfo.HW_PROCESSING = 1;
    ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_GRAY;
    ctl.m_PropInfo.sBrightness = 0;
    ctl.m_PropInfo.sContrast = 0;
    // The table is built before it is sent, so the member holds the finished curve even though the
    // send fails.
    EXPECT_NE(ctl.DoSendLUTTable(), QX_OK);
    EXPECT_EQ(std::vector<uint8_t>(ctl.m_szLUTTable, ctl.m_szLUTTable + 256), Table(0, 0, 230, 10, 1600));
    // Level 128 is (128 - 10) / 220, about 0.536 of the range, which a gamma of 1.6 lifts to about
    // 173.
    EXPECT_GT(ctl.m_szLUTTable[128], 128) << "not the almost black table of a gamma of 16";
    ASSERT_GE(port.writes(), 1u);
    // The command block starts at byte 19 of the transfer, and 0x2A is the SCSI SEND(10) operation
    // code.
    EXPECT_EQ(port.transfers[0].bytes[19], 0x2A) << "Send LUT first";
}

}  // namespace
