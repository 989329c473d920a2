// The recognizer entry: language and request checks, tiles, blank tiles and
// the colour-to-gray conversion.
#include <gtest/gtest.h>

#include <vector>

#include "Muki/hx5cmuki.h"
#include "Muki/muki_alloc.h"
#include "Muki/recog_entry.h"
#include "muki_test_support.h"

namespace {

using mukitest::HxPage;
using mukitest::TileRecorder;

// A small gray text page: one tile, not blank.
HxPage SmallTextPage() {
    // GeneratePage runs once, for the static. The return copies it, and HxPage's copy constructor
    // points img.pData at the copy's own bytes, so a test may change its page without altering the
    // next one's.
    static const HxPage page = [] {
        testkit::PageSpec s = mukitest::PaperSpec(100, 80, 300, 8);
        s.text_lines = 6;
        return mukitest::FromTestkit(testkit::GeneratePage(s));
    }();
    return page;
}

// One call of the entry: the code list and request bits that go in, and the return value that must
// come back. For Japanese, reachesTiles does not yet mean an examined tile; the loop narrows it.
struct LanguageCase {
    const char* name;
    std::vector<int32_t> languages;
    uint16_t requests;
    int32_t result;
    bool reachesTiles;
};

TEST(RecogEntry, LanguagesAndRequests) {
    // Code 10 alone is accepted and examined in the first row of the table, so the length of the
    // list is what keeps this case from its tile.
    const std::vector<int32_t> fifteen(15, 10);
    const LanguageCase cases[] = {
        {"english with bit 0", {10}, 1, 0, true},
        {"latin list with bit 0", {12, 11, 0, 17}, 1, 0, true},
        {"first code 0", {0}, 1, 0, false},
        {"a 5 anywhere", {10, 5}, 1, 0, false},
        {"fifteen codes", fifteen, 1, 0, false},
        {"russian with bit 0", {16}, 1, MUKI_ERR_ARGUMENT, false},
        {"russian with bit 1", {16}, 2, 0, false},
        {"latin without bit 0", {10}, 2, 0, false},
        {"no request bit", {10}, 8, MUKI_ERR_ARGUMENT, false},
        {"japanese", {1}, 1, 0, true},
        {"japanese then english", {1, 10}, 1, 0, true},
    };
    for (LanguageCase const& c : cases) {
        SCOPED_TRACE(c.name);
        HxPage page = SmallTextPage();
        // An answer of 1 for the page's single tile becomes direction 1. The starting value 77 is
        // neither expected result, so the last check shows that the entry wrote the direction in
        // each case, refused calls included.
        TileRecorder recorder(1);
        int32_t direction = 77;
        uint16_t requests = c.requests;
        std::vector<int32_t> languages = c.languages;
        EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, languages.data(), static_cast<int16_t>(languages.size()),
                                 &requests),
                  c.result);
        // The CJK groups prepare tiles but never examine them.
        const bool examined = c.reachesTiles && c.languages[0] >= 10;
        EXPECT_EQ(recorder.tiles().size(), examined ? 1u : 0u);
        EXPECT_EQ(direction, examined ? 1 : 0);
    }
}

TEST(RecogEntry, MissingArgumentsAndPixels) {
    HxPage page = SmallTextPage();
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 5;
    EXPECT_EQ(HX5CMUKI_recog(&page.img, nullptr, &lang, 1, &req), MUKI_ERR_ARGUMENT);
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, nullptr, 1, &req), MUKI_ERR_ARGUMENT);
    // The refusal for the missing language list has already turned 5 into 0: the caller does not
    // keep its old direction.
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 0, &req), MUKI_ERR_ARGUMENT);
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, nullptr), MUKI_ERR_ARGUMENT);

    // No pixels: -1003, and the region fix-up stays in the caller's record.
    page.img.pData = nullptr;
    // Right 0 and bottom -4 are both replaced by the last column and row although the call ends in
    // an error, so the caller's record can change even when no page was read.
    page.img.nRoiRight = 0;
    page.img.nRoiBottom = -4;
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), MUKI_ERR_IMAGE);
    EXPECT_EQ(page.img.nRoiRight, page.img.nWidth - 1);
    EXPECT_EQ(page.img.nRoiBottom, page.img.nHeight - 1);
}

TEST(RecogEntry, SixteenBitPageIsUndetermined) {
    HxPage page = mukitest::Filled(400, 300, 16, 300, 0x40);
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 3;
    // The recorder would answer 1 for any tile, so direction 0 and an empty list show that a
    // 16-bit page succeeds without a tile reaching the engine.
    TileRecorder recorder(1);
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
    EXPECT_EQ(direction, 0);
    EXPECT_TRUE(recorder.tiles().empty());
}

// A4 at 300 dpi: 2480 x 3508 pixels, 2 x 2 tiles of 1240 x 1754.
TEST(RecogEntry, A4PageIsVisitedAsFourTilesColumnByColumn) {
    testkit::PageSpec spec = mukitest::PaperSpec(210, 297, 300, 8);
    spec.text_lines = 32;
    HxPage page = mukitest::FromTestkit(testkit::GeneratePage(spec));
    ASSERT_EQ(page.img.nWidth, 2480);
    ASSERT_EQ(page.img.nHeight, 3508);
    TileRecorder recorder;
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 7;
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
    EXPECT_EQ(direction, 0);
    ASSERT_EQ(recorder.tiles().size(), 4u);
    // Tile i sits in column i / 2 and row i % 2: tile 1 is at (0, 1754), below tile 0, and tile 2
    // starts the right column at (1240, 0).
    const int expectedLeft[4] = {0, 0, 1240, 1240};
    const int expectedTop[4] = {0, 1754, 0, 1754};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        mukitest::SeenTile const& t = recorder.tiles()[i];
        EXPECT_EQ(t.tile.width, 1240);
        EXPECT_EQ(t.tile.height, 1754);
        EXPECT_EQ(t.tile.bitsPerPixel, 1);
        EXPECT_EQ(t.tile.xResolution, 300);
        // tileRegion counts from the tile's own corner, while pageRegion gives the same pixels in
        // page coordinates. Right and bottom are inclusive, so a width of 1240 ends at 1239.
        EXPECT_EQ(t.tileRegion.left, 0);
        EXPECT_EQ(t.tileRegion.right, 1239);
        EXPECT_EQ(t.tileRegion.bottom, 1753);
        EXPECT_EQ(t.pageRegion.left, expectedLeft[i]);
        EXPECT_EQ(t.pageRegion.top, expectedTop[i]);
        EXPECT_EQ(t.pageRegion.right, expectedLeft[i] + 1239);
        EXPECT_EQ(t.pageRegion.bottom, expectedTop[i] + 1753);
        EXPECT_EQ(t.page.width, 2480);
        EXPECT_EQ(t.page.bitsPerPixel, 8);
        EXPECT_GT(mukitest::CountBlack(t.pixels.data(), t.tile.width, t.tile.height, t.tile.bytesPerLine), 1000);
    }
}

TEST(RecogEntry, NarrowPageIsOneColumn) {
    // 158 x (300 / 25) = 1896 pixels: one pixel less is one column.
    HxPage narrow = mukitest::Filled(1895, 2000, 1, 300, 0x00);
    // All bytes are zero, yet these 1-bit pages deliver their tiles, unlike the light gray page of
    // BlankTilesAreNeitherKeptNorExamined. The tile counts below rely on that.
    HxPage wide = mukitest::Filled(1896, 2000, 1, 300, 0x00);
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 0;
    {
        TileRecorder recorder;
        EXPECT_EQ(HX5CMUKI_recog(&narrow.img, &direction, &lang, 1, &req), 0);
        ASSERT_EQ(recorder.tiles().size(), 2u);  // one column, two rows
        EXPECT_EQ(recorder.tiles()[0].tile.width, 1895);
    }
    {
        TileRecorder recorder;
        EXPECT_EQ(HX5CMUKI_recog(&wide.img, &direction, &lang, 1, &req), 0);
        ASSERT_EQ(recorder.tiles().size(), 4u);
        EXPECT_EQ(recorder.tiles()[0].tile.width, 948);
    }
}

// 1-bit pages are tiled bit for bit, the second column shifted from an odd
// pixel; colour order 1 reverses the rows of every tile.
TEST(RecogEntry, BitPageTilesCopyTheirPixels) {
    // The odd pixel at the right edge belongs to no tile: 3803 / 2 = 1901 with one left over. The
    // second column starts at pixel 1901 = 237 x 8 + 5, inside a byte, so its bits must be shifted
    // to reach the tile's first byte.
    const int width = 2 * 1901 + 1;  // two columns of 1901 pixels
    const int height = 1000;
    for (uint32_t order : {0u, 1u}) {
        SCOPED_TRACE(order);
        HxPage page = mukitest::Filled(width, height, 1, 300, 0);
        uint32_t v = 12345;
        // The fixed start gives the same noise in both rounds; unsigned arithmetic wraps. In
        // noise, a misplaced row or bit shows up as mismatches, which a regular pattern could
        // hide.
        for (uint8_t& b : page.bytes) b = static_cast<uint8_t>((v = v * 1103515245u + 12345u) >> 16);
        page.img.nColorOrder = order;
        TileRecorder recorder;
        int32_t lang = 10;
        uint16_t req = 1;
        int32_t direction = 0;
        ASSERT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
        ASSERT_EQ(recorder.tiles().size(), 2u);
        for (int c = 0; c < 2; ++c) {
            mukitest::SeenTile const& t = recorder.tiles()[c];
            ASSERT_EQ(t.tile.width, 1901);
            ASSERT_EQ(t.tile.bytesPerLine, 240);  // rows rounded to four bytes
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 1901; ++x) {
                    const int py = order == 1 ? height - 1 - y : y;
                    const int px = c * 1901 + x;
                    const int want = (page.bytes[py * page.img.nBytesPerLine + px / 8] >> (7 - px % 8)) & 1;
                    const int got = (t.pixels[y * 240 + x / 8] >> (7 - x % 8)) & 1;
                    mismatches += want != got;
                }
            EXPECT_EQ(mismatches, 0) << "column " << c;
        }
    }
}

TEST(RecogEntry, ColourOrderReversesGrayTileRows) {
    // A mark only in the top rows of the page ends at the bottom of the tile.
    HxPage page = mukitest::Filled(600, 600, 8, 300, 255);
    // Twenty stripes of 8 pixels, at x = 100, 120 and so on up to 480, over 30 rows make 4800
    // black pixels.
    for (int y = 60; y < 90; ++y)
        for (int x = 100; x < 500; x += 20)
            for (int k = 0; k < 8; ++k) page.bytes[y * 600 + x + k] = 0;
    page.img.nColorOrder = 1;
    TileRecorder recorder;
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 0;
    ASSERT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
    ASSERT_EQ(recorder.tiles().size(), 1u);
    mukitest::SeenTile const& t = recorder.tiles()[0];
    // Page rows 60..89 are tile rows 510..539.
    EXPECT_EQ(mukitest::CountBlack(t.pixels.data() + 510 * t.tile.bytesPerLine, 600, 30, t.tile.bytesPerLine),
              30 * 20 * 8);
    EXPECT_EQ(mukitest::CountBlack(t.pixels.data(), 600, 600, t.tile.bytesPerLine), 30 * 20 * 8);
}

TEST(RecogEntry, ColourPageWithoutMemoryForItsGrayCopy) {
    HxPage page = mukitest::Filled(300, 300, 24, 300, 200);
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 4;
    // The number picks the allocation that fails, here the first. The setting outlives the call,
    // so it has to be turned off with 0 before later tests allocate.
    muki::FailAllocation(1);
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), MUKI_ERR_MEMORY);
    muki::FailAllocation(0);
    EXPECT_EQ(direction, 0);
}

TEST(RecogEntry, BlankTilesAreNeitherKeptNorExamined) {
    HxPage page = mukitest::Filled(2480, 3508, 8, 300, 250);
    TileRecorder recorder;
    int32_t lang = 10;
    uint16_t req = 1;
    int32_t direction = 3;
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
    EXPECT_EQ(direction, 0);
    EXPECT_TRUE(recorder.tiles().empty());
}

// At 300 dpi: samples every 7 pixels, allowance 12 x 24 / 7 = 41 at level 0.
TEST(RecogEntry, BlankJudgementAllowance) {
    for (int marks : {0, 41, 42}) {
        SCOPED_TRACE(marks);
        HxPage page = mukitest::Filled(600, 600, 8, 300, 255);
        // The region is 50 mm wide: margins of 4 mm (48 pixels).
        int placed = 0;
        // One black pixel goes on each sampled point, from the margin at 48 to 551 = 599 - 48. The
        // step must match the sampling distance, or marks would fall between samples. A row holds
        // 72 points, so even 42 marks fit in the first.
        for (int y = 48; y <= 551 && placed < marks; y += 7)
            for (int x = 48; x <= 551 && placed < marks; x += 7, ++placed) page.bytes[y * 600 + x] = 0;
        int32_t level = 0;
        EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&page.img, &level, nullptr, nullptr), marks <= 41 ? 1 : 0);
    }
}

TEST(RecogEntry, BlankJudgementRefusals) {
    HxPage page = mukitest::Filled(600, 600, 8, 24, 255);
    int32_t level = 0;
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&page.img, &level, nullptr, nullptr), MUKI_ERR_IMAGE);
    page.img.nXResolution = 0;
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&page.img, &level, nullptr, nullptr), MUKI_ERR_IMAGE);
    HxPage colour = mukitest::Filled(600, 600, 24, 300, 255);
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&colour.img, &level, nullptr, nullptr), MUKI_ERR_IMAGE);
    // A region too small for its margins is not blank.
    HxPage tiny = mukitest::Filled(90, 90, 8, 300, 255);
    // The page is all white, so a result of 0 does not prove that marks were found.
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&tiny.img, &level, nullptr, nullptr), 0);
}

// Records whose rows or region reach past the pixels they describe are
// refused or kept inside the image, never read past.
TEST(RecogEntry, RecordsThatReachPastTheirPixels) {
    uint16_t req = 1;
    int32_t lang = 10;
    HxPage colour = mukitest::Filled(600, 400, 24, 300, 255, 3 * 600 - 1);  // rows a byte short
    _HX5IMG gray{};
    EXPECT_EQ(muki::ConvRGB2GrayN(&colour.img, &gray), MUKI_ERR_IMAGE);
    int32_t direction = 3;
    EXPECT_EQ(HX5CMUKI_recog(&colour.img, &direction, &lang, 1, &req), MUKI_ERR_IMAGE);
    EXPECT_EQ(direction, 0);

    int32_t level = 0;
    HxPage shortRows = mukitest::Filled(600, 600, 8, 300, 255, 599);
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&shortRows.img, &level, nullptr, nullptr), MUKI_ERR_IMAGE);
    // A region reaching beyond a white page on every side judges the page.
    HxPage page = mukitest::Filled(600, 600, 8, 300, 255);
    page.img.nRoiLeft = page.img.nRoiTop = -300;
    page.img.nRoiRight = page.img.nRoiBottom = 1500;
    EXPECT_EQ(Hx5JugWhitePaper_ForMUKI(&page.img, &level, nullptr, nullptr), 1);
}

TEST(RecogEntry, ColourToGrayWeights) {
    HxPage page = mukitest::Filled(3, 2, 24, 300, 0, 12);
    // The weights add up to 77 + 150 + 29 = 256, so white stays 255 after the shift. The fraction
    // is dropped: pure red gives 19635 >> 8 = 76, and {10, 200, 30} gives 31640 >> 8 = 123. The
    // first byte of a pixel takes the weight 77.
    const uint8_t pixels[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 200, 30}, {255, 255, 255}, {1, 2, 3}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) page.bytes[(i / 3) * 12 + (i % 3) * 3 + k] = pixels[i][k];
    page.img.nColorOrder = 1;  // not consulted
    _HX5IMG gray{};
    ASSERT_EQ(muki::ConvRGB2GrayN(&page.img, &gray), 0);
    EXPECT_EQ(gray.nBitsPerPixel, 8u);
    // Source rows of 9 pixel bytes padded to 12 become rows of 3 without padding. The image size
    // is a third of the source's 24 bytes, so it is 8 and exceeds the 6 pixels.
    EXPECT_EQ(gray.nBytesPerLine, 3);
    EXPECT_EQ(gray.nImageSize, 24 / 3);
    EXPECT_EQ(gray.nColorOrder, 1u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gray.pData[i], (77 * pixels[i][0] + 150 * pixels[i][1] + 29 * pixels[i][2]) >> 8) << i;
    // The conversion leaves its pixel buffer to the caller, who has to release it with free.
    free(gray.pData);
}

TEST(RecogEntry, LanguageTable) {
    muki::LANG_BOX table[muki::kLanguageTableRows];
    ASSERT_EQ(muki::get_lang_info_2(table), 0);
    // Rows are not indexed by code: the codes jump from 4 to 10, so 15 stands in row 9 and 16 in
    // row 10.
    const int codes[] = {1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 0};
    for (int i = 0; i < muki::kLanguageTableRows; ++i) EXPECT_EQ(table[i].code, codes[i]);
    EXPECT_STREQ(table[9].name, "PortugueseBrazilian");
    EXPECT_STREQ(table[10].name, "Russian");
}

// For codes 10 and 17 the mode is twice the request bits: 3 gives 6 and 7 gives 14. Code 16 loses
// bit 0, so 7 gives 12 and 1 alone is refused. Codes 1 and 4 give mode 1 for the bits tried here,
// and a refused row leaves the mode at 0.
TEST(RecogEntry, ModeFromFirstCodeAndRequests) {
    struct Case {
        int16_t code;
        int16_t requests;
        int result;
        int32_t mode;
    } const cases[] = {
        {10, 1, 0, 2}, {10, 3, 0, 6}, {10, 7, 0, 14}, {17, 4, 0, 8}, {16, 1, MUKI_ERR_ARGUMENT, 0},
        {16, 7, 0, 12}, {1, 1, 0, 1},  {4, 6, 0, 1},   {0, 1, MUKI_ERR_ARGUMENT, 0}, {18, 1, MUKI_ERR_ARGUMENT, 0},
        {10, 0, MUKI_ERR_ARGUMENT, 0},
    };
    for (Case const& c : cases) {
        int32_t mode = 0;
        char name[16] = {};
        EXPECT_EQ(muki::MUKIS_setting(&mode, name, &c.code, 1, nullptr, &c.requests), c.result) << c.code;
        EXPECT_EQ(mode, c.mode) << c.code << " " << c.requests;
        if (c.result == 0) {
            // The name is English for each accepted row, codes 1, 16 and 17 included, so it does
            // not follow the language code.
            EXPECT_STREQ(name, "English");
        }
    }
}

}  // namespace
