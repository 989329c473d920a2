// Crop, rotation and edge filling of small synthetic pages with known pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "page/qx_page_steps.h"
#include "wire/qx_result_codes.h"
#include "testkit/simd_levels.h"

namespace {

// Values run from 1 to 251, so a pattern byte can never be mistaken for a black (0) or white (255)
// fill. They repeat only after 251 bytes, which makes a shift by a few bytes or a row visible.
// Byte 36, for example, is 252 % 251 + 1 = 2.
uint8_t Pattern(size_t i) { return static_cast<uint8_t>(i * 7 % 251 + 1); }

// The memory comes from malloc because steps that take the buffer by address may replace it, and
// the tests release whatever pointer is left with std::free.
char* PatternBuffer(size_t size) {
    char* p = static_cast<char*>(std::malloc(size));
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>(Pattern(i));
    return p;
}

QX_IMAGEDATA_PARAMETERS Geometry(int32_t pixels, int32_t lines, int32_t bits) {
    QX_IMAGEDATA_PARAMETERS g{};
    g.iColor = bits == 24 ? 1 : 0;
    g.iPixelsPerLine = pixels;
    g.iLines = lines;
    // Rows are packed without alignment padding, and one-bit rows are rounded up to whole bytes:
    // 11 pixels take (11 + 7) / 8 = 2 bytes. A 24-bit page is described as colour with 8 bits per
    // sample.
    g.iBytesPerLine = bits == 24 ? pixels * 3 : bits == 8 ? pixels : (pixels + 7) / 8;
    g.iBitsPerSample = bits == 24 ? 8 : bits;
    return g;
}

// The member order matters: steps is built from props, so props has to be initialised first. Tests
// change props after construction and rely on the steps seeing the new values.
struct Steps {
    QOR_PROP_INFO props{};
    QxPageSteps steps{props};
    Steps() {
        props.SCAN_RES_X = 300;
        props.SCAN_RES_Y = 200;
        props.ucScanMode = 3;
        props.ucSource = 1;
    }
};

// A page record that frees itself.
struct Page {
    IMAGEDATA* data = AllocImageData();
    ~Page() { FreeImageData(data); }
    char** Front() { return reinterpret_cast<char**>(&data->FrontImageData); }
    char** Back() { return reinterpret_cast<char**>(&data->BackImageData); }
};

TEST(ImageCrop, ModeThreeCentresTheFrameOnThreeBytePixels) {
    Steps s;
    for (int mode : {3, 2}) {
        QX_IMAGEDATA_PARAMETERS in = Geometry(1000, 4, 24), out = Geometry(800, 3, 24);
        char* image = PatternBuffer(3000 * 4);
        ASSERT_EQ(s.steps.ImageCrop(image, &in, &out, mode), 0);
        // Mode 3 skips (1000 - 800) / 2 = 100 pixels, or 300 bytes, at the left; mode 2 cuts from
        // the left edge. Lines are taken from the top in both modes.
        const size_t start = mode == 3 ? 300 : 0;
        for (size_t y = 0; y < 3; ++y)
            for (size_t k = 0; k < 2400; ++k)
                ASSERT_EQ(static_cast<uint8_t>(image[y * 2400 + k]), Pattern(y * 3000 + start + k)) << mode;
        std::free(image);
    }
}

TEST(ImageCrop, RefusesAFrameLargerThanThePage) {
    Steps s;
    struct Case {
        QX_IMAGEDATA_PARAMETERS out;
    } cases[] = {{Geometry(11, 2, 8)}, {Geometry(10, 3, 8)}};
    for (const Case& c : cases) {
        QX_IMAGEDATA_PARAMETERS in = Geometry(10, 2, 8), out = c.out;
        char* image = PatternBuffer(20);
        EXPECT_EQ(s.steps.ImageCrop(image, &in, &out, 3), -2);
        for (size_t i = 0; i < 20; ++i) ASSERT_EQ(static_cast<uint8_t>(image[i]), Pattern(i));
        std::free(image);
    }
}

TEST(ImageCropOfOverscan, CutsTheCentreOfAWiderPageAndFillsWhatANarrowerLacks) {
    Steps s;
    // Wider input: the centred area of each row.
    {
        QX_IMAGEDATA_PARAMETERS in = Geometry(10, 4, 24), out = Geometry(6, 3, 24);
        char* image = PatternBuffer(30 * 4);
        ASSERT_EQ(s.steps.ImageCropOfOverscan(&image, &in, &out, 0x80), 0);
        // The cut starts (10 - 6) / 2 = 2 pixels, or 6 bytes, into each 30-byte row. Only the
        // width is centred; the surplus fourth line is lost at the bottom.
        for (size_t y = 0; y < 3; ++y)
            for (size_t k = 0; k < 18; ++k) ASSERT_EQ(static_cast<uint8_t>(image[y * 18 + k]), Pattern(y * 30 + 6 + k));
        std::free(image);
    }
    // Narrower and shorter input: rows at the start, the rest in the fill.
    {
        // The result needs 18 * 3 = 54 bytes but the input has only 24, which is why the step
        // takes the address of the buffer pointer. The caller frees the pointer it finds there
        // afterwards.
        QX_IMAGEDATA_PARAMETERS in = Geometry(4, 2, 24), out = Geometry(6, 3, 24);
        char* image = PatternBuffer(12 * 2);
        ASSERT_EQ(s.steps.ImageCropOfOverscan(&image, &in, &out, 0xEE), 0);
        for (size_t y = 0; y < 3; ++y)
            for (size_t k = 0; k < 18; ++k) {
                // A narrower page is not centred: its 12 bytes stay at the left of each row, and
                // the fill covers the right side and the whole third line.
                const uint8_t expected = y < 2 && k < 12 ? Pattern(y * 12 + k) : 0xEE;
                ASSERT_EQ(static_cast<uint8_t>(image[y * 18 + k]), expected) << y << "," << k;
            }
        std::free(image);
    }
    QX_IMAGEDATA_PARAMETERS in = Geometry(4, 2, 24), out = Geometry(6, 3, 24);
    char* none = nullptr;
    EXPECT_EQ(s.steps.ImageCropOfOverscan(&none, &in, &out, 0), -2);
}

// Independent reading of pixel (x, y) of a packed image.
std::vector<uint8_t> PixelAt(const unsigned char* data, const QX_IMAGEDATA_PARAMETERS& g, int bits, int x, int y) {
    const unsigned char* row = data + static_cast<size_t>(y) * g.iBytesPerLine;
    // The leftmost pixel is the highest bit of its byte: x = 9 is bit 6 of the second byte.
    if (bits == 1) return {static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1)};
    const int n = bits / 8;
    return std::vector<uint8_t>(row + x * n, row + x * n + n);
}

TEST(DoRotate, QuarterAndHalfTurnsOfColourGrayAndOneBitPages) {
    struct Depth {
        int bits;
        uint8_t scanMode;
    } depths[] = {{24, 3}, {8, 2}, {1, 0}};
    for (const Depth& d : depths) {
        for (int rotation : {1, 2, 3}) {
            Steps s;
            s.props.ucScanMode = d.scanMode;
            Page page;
            // One-bit rows are 2 bytes long before a quarter turn and 1 byte after it. The unused
            // bits of the input rows hold pattern values, and PixelAt does not look at them.
            const int w = 11, h = 3;  // neither a multiple of 8
            page.data->BackParam = Geometry(w, h, d.bits);
            // Both the geometry and the pixels are copied first, because DoRotate updates the
            // record and its buffer.
            const QX_IMAGEDATA_PARAMETERS before = page.data->BackParam;
            const size_t size = static_cast<size_t>(before.iBytesPerLine) * h;
            page.data->BackImageData = reinterpret_cast<unsigned char*>(PatternBuffer(size));
            std::vector<unsigned char> original(page.data->BackImageData, page.data->BackImageData + size);
            // The pair is indexed by side, front then back. Side 1 is turned here, and the front
            // buffer stays empty.
            char** pair[2] = {page.Front(), page.Back()};
            ASSERT_EQ(s.steps.DoRotate(static_cast<QOR_SCAN_ROTATION>(rotation), 1, pair, true, page.data, true,
                                       true, MULTI_IMAGE_COLOR),
                      0);
            const QX_IMAGEDATA_PARAMETERS& after = page.data->BackParam;
            const bool quarter = rotation != 2;
            ASSERT_EQ(after.iPixelsPerLine, quarter ? h : w);
            ASSERT_EQ(after.iLines, quarter ? w : h);
            ASSERT_EQ(after.iBytesPerLine, Geometry(after.iPixelsPerLine, 1, d.bits).iBytesPerLine);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Code 1 turns clockwise, 2 by half and 3 counter-clockwise. The pixel at (0,
                    // 0) of the 11 x 3 page goes to (2, 0), (10, 2) and (0, 10) in that order.
                    const int tx = rotation == 1 ? h - 1 - y : rotation == 2 ? w - 1 - x : y;
                    const int ty = rotation == 1 ? x : rotation == 2 ? h - 1 - y : w - 1 - x;
                    ASSERT_EQ(PixelAt(page.data->BackImageData, after, d.bits, tx, ty),
                              PixelAt(original.data(), before, d.bits, x, y))
                        << d.bits << " bits, rotation " << rotation << " at " << x << "," << y;
                }
        }
    }
}

TEST(Hx5Rotate, QuarterTurnOfATwoByThreeGrayImage) {
    unsigned char pixels[] = {1, 2, 3, 4, 5, 6};  // rows {1,2} {3,4} {5,6}
    _HX5IMG in{};
    in.pData = pixels;
    in.nBitsPerPixel = 8;
    in.nWidth = 2;
    in.nHeight = 3;
    in.nBytesPerLine = 2;
    in.nXResolution = 300;
    in.nYResolution = 150;
    // The output record starts as a copy, so its data pointer is still the input's. Hx5Rotate
    // replaces it with a new buffer that the caller frees, and leaves the input as it was.
    _HX5IMG out = in;
    ASSERT_EQ(Hx5Rotate(&in, 1, &out), 0);
    EXPECT_EQ(out.nWidth, 3);
    EXPECT_EQ(out.nHeight, 2);
    // A quarter turn exchanges the two resolutions together with the width and height.
    EXPECT_EQ(out.nXResolution, 150);
    EXPECT_EQ(out.nYResolution, 300);
    // The left column read from the bottom up, 5 3 1, becomes the first row, and the right column,
    // 6 4 2, the second.
    const unsigned char expected[] = {5, 3, 1, 6, 4, 2};
    EXPECT_EQ(0, std::memcmp(out.pData, expected, 6));
    EXPECT_EQ(pixels[0], 1);
    std::free(out.pData);

    // Any other code copies unchanged.
    out = in;
    ASSERT_EQ(Hx5Rotate(&in, 7, &out), 0);
    EXPECT_EQ(0, std::memcmp(out.pData, pixels, 6));
    std::free(out.pData);
}

// Every turn of 8- and 24-bit pages of odd sizes with padded input rows gives
// the pixel-by-pixel placement, also in a reused (uncleared) pool block, at
// the plain level and the best this CPU has.
TEST(Hx5Rotate, EveryTurnPlacesEachPixelWhereItBelongs) {
    PageBufferPool pool;
    for (const bool plain : {true, false})
    for (uint32_t bits : {8u, 24u})
        for (int rotation : {0, 1, 2, 3, 7})
            for (const auto& size : {std::pair<int, int>{1, 1}, {5, 3}, {9, 14}, {67, 130}, {130, 67}}) {
                const int w = size.first, h = size.second, bytes = bits / 8;
                // Three padding bytes end each input row, so code that takes the row length to be
                // width times pixel size reads the wrong pixels from the second row on.
                const int stride = w * bytes + 3;
                std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h);
                // The shifted term changes the sequence every 128 bytes; without it the values
                // would repeat every 256 bytes and rows that far apart could be confused.
                for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 31 + (i >> 7));
                _HX5IMG in{};
                in.pData = pixels.data();
                in.nBitsPerPixel = bits;
                in.nWidth = w;
                in.nHeight = h;
                in.nBytesPerLine = stride;
                // The pool gets a block large enough for the result and filled with 0xEE, so
                // pixels that the turn fails to write do not pass as zeros.
                pool.Release(std::memset(std::malloc(size_t(w) * h * 3 + 64), 0xEE, size_t(w) * h * 3 + 64));
                _HX5IMG out = in;
                if (plain) rowcode::ChooseSimdLevel(rowcode::SimdLevel::kPlain);
                const int turned = Hx5Rotate(&in, rotation, &out, &pool);
                // The level is reset before the first assertion, since a failed ASSERT leaves the
                // test at once and would keep the plain level for the tests that follow.
                rowcode::ResetSimdLevel();
                ASSERT_EQ(turned, 0);
                const bool quarter = rotation == 1 || rotation == 3;
                ASSERT_EQ(out.nWidth, quarter ? h : w);
                // Output rows are packed even though the input rows are padded.
                ASSERT_EQ(out.nBytesPerLine, out.nWidth * bytes);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Codes 0 and 7 fall through to the last branch: the pixel keeps its place
                        // and only the row padding is dropped.
                        const int tx = rotation == 1 ? h - 1 - y : rotation == 2 ? w - 1 - x : rotation == 3 ? y : x;
                        const int ty = rotation == 1 ? x : rotation == 2 ? h - 1 - y : rotation == 3 ? w - 1 - x : y;
                        ASSERT_EQ(0, std::memcmp(out.pData + ty * out.nBytesPerLine + tx * bytes,
                                                 pixels.data() + y * stride + x * bytes, bytes))
                            << (plain ? "plain, " : "") << bits << " bits, rotation " << rotation << ", " << w
                            << " x " << h;
                    }
                std::free(out.pData);
            }
}

// The quarter and half turns of 24-bit pages at each level give the plain
// level's bytes: sizes with and without whole 4 x 4 blocks (heights one and
// two rows past them), 16-pixel runs and 64-pixel tiles, rows padded or not,
// the output in an uncleared block.
class Hx5RotateLevels : public testkit::AtSimdLevel {};

TEST_P(Hx5RotateLevels, TurnsGiveThePlainBytes) {
    for (int rotation : {1, 2, 3})
        for (const int padding : {0, 5})
        for (const auto& size : {std::pair<int, int>{1, 1}, {4, 4}, {3, 5}, {8, 4}, {16, 2}, {17, 3}, {9, 13},
                                 {9, 14}, {67, 130}, {130, 67}, {128, 64}}) {
            const int w = size.first, h = size.second;
            const int stride = w * 3 + padding;
            std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 29 + (i >> 6));
            _HX5IMG in{};
            in.pData = pixels.data();
            in.nBitsPerPixel = 24;
            in.nWidth = w;
            in.nHeight = h;
            in.nBytesPerLine = stride;
            // The same turn runs once at the plain level and once at the level under test, each
            // with its own pool and 0xEE block. The checks are EXPECT because ASSERT cannot be
            // used in a function that returns a value.
            const auto turn = [&] {
                PageBufferPool pool;
                pool.Release(std::memset(std::malloc(size_t(w) * h * 3), 0xEE, size_t(w) * h * 3));
                _HX5IMG out = in;
                EXPECT_EQ(Hx5Rotate(&in, rotation, &out, &pool), 0);
                // The bytes are copied out so that the buffer can be freed before the two results
                // are compared.
                std::vector<unsigned char> bytes(out.pData, out.pData + size_t(w) * h * 3);
                std::free(out.pData);
                return bytes;
            };
            const std::vector<unsigned char> plain = testkit::AtPlainLevel(turn);
            EXPECT_EQ(turn(), plain) << "rotation " << rotation << ", " << w << " x " << h << ", padding " << padding;
        }
}

// The plain level is not in the list because it is the reference that the others are compared
// with.
INSTANTIATE_TEST_SUITE_P(Levels, Hx5RotateLevels,
                         testkit::SimdLevels({rowcode::SimdLevel::kAvx2, rowcode::SimdLevel::kAvx512}),
                         testkit::SimdLevelName);

TEST(Hx5Rotate, OneBitRowsArePaddedToWholeBytes) {
    unsigned char pixels[3] = {0x80, 0x00, 0x40};  // 2 x 3: (0,0) and (1,2) set
    _HX5IMG in{};
    in.pData = pixels;
    in.nBitsPerPixel = 1;
    in.nWidth = 2;
    in.nHeight = 3;
    in.nBytesPerLine = 1;
    _HX5IMG out = in;
    ASSERT_EQ(Hx5Rotate(&in, 3, &out), 0);
    EXPECT_EQ(out.nBytesPerLine, 1);
    // Two rows of one byte each; 3 pixels need only one byte.
    EXPECT_EQ(out.nImageSize, 2);
    // Counter-clockwise: (x, y) -> (y, W - 1 - x).
    EXPECT_EQ(out.pData[0], 0x20);  // (1,2) -> (2,0)
    EXPECT_EQ(out.pData[1], 0x80);  // (0,0) -> (0,1)
    std::free(out.pData);
}

// An image record over `data` (which may be null where no pixel is read).
_HX5IMG Described(unsigned char* data, uint32_t bits, int32_t width, int32_t height, int32_t bytesPerLine) {
    _HX5IMG image{};
    image.pData = data;
    image.nBitsPerPixel = bits;
    image.nWidth = width;
    image.nHeight = height;
    image.nBytesPerLine = bytesPerLine;
    return image;
}

// Turns of long pages: their sizes in 64 bits, past 2^31 and 2^32 bytes,
// worked out without allocating the page.
TEST(Hx5Rotate, SizesOfPagesPast2And4GiBAreNotWrapped) {
    // Each case gives the input size and turn, then the expected result code, output row length
    // and total bytes. In the third, a 100000 x 50000 gray page turned by a quarter has 100000
    // rows of 50000 bytes, 5000000000 in all.
    const struct {
        uint32_t bits;
        int32_t width, height;
        int rotation;
        int rc;
        int64_t rowBytes;
        size_t bytes;
    } cases[] = {
        {24, 30000, 30000, 1, 0, 90000, size_t{2700000000}},      // past 2^31
        {24, 40000, 40000, 2, 0, 120000, size_t{4800000000}},     // past 2^32
        {8, 100000, 50000, 3, 0, 50000, size_t{5000000000}},
        {1, INT32_MAX, 100, 2, 0, 268435456, size_t{26843545600}},  // the padding would wrap in 32 bits
        {8, 1, INT32_MAX, 1, 0, INT32_MAX, size_t{INT32_MAX}},
        {24, 1, 800000000, 1, -2, 0, 0},                          // a turned row of 2.4e9 bytes
    };
    for (const auto& c : cases) {
        // The record has no pixel data, so this works only as long as Hx5RotatedFrame computes
        // sizes from the header fields alone.
        const _HX5IMG in = Described(nullptr, c.bits, c.width, c.height,
                                     static_cast<int32_t>(Hx5RowBytes(c.bits, c.width)));
        _HX5IMG out = in;
        size_t bytes = 0;
        ASSERT_EQ(Hx5RotatedFrame(&in, c.rotation, &out, &bytes), c.rc) << c.width << " x " << c.height;
        // A refused case has no output sizes to compare.
        if (c.rc != 0) continue;
        EXPECT_EQ(out.nBytesPerLine, c.rowBytes) << c.width << " x " << c.height;
        EXPECT_EQ(bytes, c.bytes) << c.width << " x " << c.height;
        // The image size field has 32 bits, so it is capped at INT32_MAX, while the separate byte
        // count keeps the true size to allocate.
        EXPECT_EQ(out.nImageSize, static_cast<int32_t>(std::min<size_t>(c.bytes, INT32_MAX)));
    }
    EXPECT_EQ(Hx5RowBytes(24, INT32_MAX), int64_t{INT32_MAX} * 3);
    EXPECT_EQ(Hx5RecordSize(3, 1000), 3000);
    // 90000 * 30000 is 2700000000, above INT32_MAX = 2147483647, so the cap applies instead of a
    // negative number.
    EXPECT_EQ(Hx5RecordSize(90000, 30000), INT32_MAX);
    EXPECT_EQ(Hx5RecordSize(INT32_MAX, INT32_MAX), INT32_MAX);

    // Refused before a pixel is read or a buffer asked for.
    unsigned char pixel[3] = {};
    // The record claims 800 million rows over a 3-byte array, so reading a second row would leave
    // the array. Turned, one row would need 2.4e9 bytes, more than the 32-bit row length can hold.
    const _HX5IMG in = Described(pixel, 24, 1, 800000000, 3);
    _HX5IMG out = in;
    EXPECT_EQ(Hx5Rotate(&in, 1, &out), -2);
}

TEST(DoRotate, PicksTheGeometryOfTheHalfOrTheMultiImageOutput) {
    Steps s;
    s.props.ucSplitImage = 1;
    s.props.ucScanMode = 5;
    Page page;
    page.data->MultiHalfParam[0][1][1] = Geometry(4, 2, 8);
    page.data->MultiHalfImageData[0][1][1] = reinterpret_cast<unsigned char*>(PatternBuffer(8));
    // The slots point into the page record, so the turned buffer ends up in the record and is not
    // left in a local variable.
    unsigned char** slots[2] = {&page.data->MultiHalfImageData[0][1][1], &page.data->MultiHalfImageData[1][1][1]};
    char** pair[2] = {reinterpret_cast<char**>(slots[0]), reinterpret_cast<char**>(slots[1])};
    ASSERT_EQ(s.steps.DoRotate(QOR_ROTATION_CLOCKWISE, 0, pair, false, page.data, false, true, MULTI_IMAGE_GRAY), 0);
    // Only the record of the chosen half turns, from 4 x 2 to 2 x 4. The plain front geometry
    // stays zeroed, which shows that it was not the one picked.
    EXPECT_EQ(page.data->MultiHalfParam[0][1][1].iPixelsPerLine, 2);
    EXPECT_EQ(page.data->MultiHalfParam[0][1][1].iLines, 4);
    EXPECT_EQ(page.data->MultiHalfParam[0][1][1].iBytesPerLine, 2);
    EXPECT_EQ(page.data->FrontParam.iLines, 0);

    // The pointers to the slots are valid but the slots hold null, so there is no image to turn
    // and the result is -5.
    char* none[2] = {nullptr, nullptr};
    char** empty[2] = {&none[0], &none[1]};
    EXPECT_EQ(s.steps.DoRotate(QOR_ROTATION_HALF, 0, empty, true, page.data, true, true, MULTI_IMAGE_COLOR), -5);

    // Rows shorter than the width claims: refused, the page kept as it was.
    s.props.ucSplitImage = 0;
    s.props.ucScanMode = 3;
    page.data->FrontParam = Geometry(4, 2, 24);
    // Four 24-bit pixels need 12 bytes a row, but the record says 6, and the buffer holds just 6 *
    // 2 = 12 bytes. Trusting the width would read past its end.
    page.data->FrontParam.iBytesPerLine = 6;
    page.data->FrontImageData = reinterpret_cast<unsigned char*>(PatternBuffer(12));
    unsigned char* before = page.data->FrontImageData;
    char** front[2] = {page.Front(), page.Back()};
    EXPECT_EQ(s.steps.DoRotate(QOR_ROTATION_CLOCKWISE, 0, front, true, page.data, true, true, MULTI_IMAGE_COLOR), -5);
    EXPECT_EQ(page.data->FrontImageData, before);
    EXPECT_EQ(page.data->FrontParam.iPixelsPerLine, 4);
}

TEST(EdgeFiller, PaintsEachMarginInTheChosenColour) {
    // Each of the first four cases sets one margin alone; the last sets all four, so that the
    // corners where they overlap are covered too.
    struct Case {
        EDGEFILLERINFO margins;
        int white;
    } cases[] = {
        {{1, 0, 0, 0}, 1}, {{0, 2, 0, 0}, 0}, {{0, 0, 10, 0}, 1}, {{0, 0, 0, 3}, 0}, {{1, 1, 2, 2}, 1},
    };
    for (const Case& c : cases) {
        const QX_IMAGEDATA_PARAMETERS g = Geometry(20, 5, 24);
        char* image = PatternBuffer(60 * 5);
        ASSERT_EQ(EdgeFiller(&image, g, c.margins, c.white), 0);
        const uint8_t fill = c.white == 1 ? 255 : 0;
        for (int y = 0; y < 5; ++y)
            for (int k = 0; k < 60; ++k) {
                const int x = k / 3;
                const bool margin = y < c.margins.iTop || y >= 5 - c.margins.iBottom || x < c.margins.iLeft ||
                                    x >= 20 - c.margins.iRight;
                ASSERT_EQ(static_cast<uint8_t>(image[y * 60 + k]), margin ? fill : Pattern(y * 60 + k))
                    << "margins " << c.margins.iTop << c.margins.iBottom << c.margins.iLeft << c.margins.iRight
                    << " at " << k << "," << y;
            }
        std::free(image);
    }
}

TEST(EdgeFiller, MarginsLargerThanThePageLeaveItUnchanged) {
    // The margins are too large as pairs: 15 + 6 = 21 exceeds the 20 pixels of a row, and 3 + 3 =
    // 6 exceeds the 5 lines. The call still returns 0 and keeps the same buffer.
    for (EDGEFILLERINFO m : {EDGEFILLERINFO{0, 0, 15, 6}, EDGEFILLERINFO{3, 3, 0, 0}}) {
        char* image = PatternBuffer(20 * 5);
        char* before = image;
        ASSERT_EQ(EdgeFiller(&image, Geometry(20, 5, 8), m, 1), 0);
        EXPECT_EQ(image, before);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<uint8_t>(image[i]), Pattern(i));
        std::free(image);
    }
    char* none = nullptr;
    // A null image is an error, unlike margins that do not fit.
    EXPECT_EQ(EdgeFiller(&none, Geometry(20, 5, 8), {1, 1, 1, 1}, 1), -2);
}

TEST(DoEdgeFiller, ConvertsTheWidthsAtTheScanResolution) {
    Steps s;  // 300 x 200 dpi
    s.props.dEdgeFillerLeft = 40;   // 40 * 300 / 1200 = 10 pixels
    s.props.dEdgeFillerTop = 13;    // 13 * 200 / 1200 = 2.17 -> 2 lines
    // The colour codes run opposite ways: 1 means black in this property but white as the last
    // argument of EdgeFiller.
    s.props.ucEdgeFillerColor = 1;  // black
    Page page;
    page.data->FrontParam = Geometry(20, 6, 24);
    page.data->FrontImageData = reinterpret_cast<unsigned char*>(PatternBuffer(60 * 6));
    char** pair[2] = {page.Front(), page.Back()};
    ASSERT_EQ(s.steps.DoEdgeFiller(0, pair, page.data), QX_OK);
    const unsigned char* out = page.data->FrontImageData;
    for (int y = 0; y < 6; ++y)
        for (int k = 0; k < 60; ++k) {
            // Ten pixels of three bytes make the left margin 30 bytes wide.
            const bool margin = y < 2 || k < 30;
            ASSERT_EQ(out[y * 60 + k], margin ? 0 : Pattern(y * 60 + k)) << k << "," << y;
        }

    // No widths: nothing happens; a missing buffer is a parameter error.
    Steps none;
    // The back buffer is null in both calls. With all widths zero that goes unnoticed and the
    // result is QX_OK; with widths set the same side gives the parameter error.
    EXPECT_EQ(none.steps.DoEdgeFiller(1, pair, page.data), QX_OK);
    EXPECT_EQ(s.steps.DoEdgeFiller(1, pair, page.data), QX_ERR_CTL_ILLEGAL_PARAM);
}

}  // namespace
