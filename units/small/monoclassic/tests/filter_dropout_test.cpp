/*
 * Covers the legacy image filter and the two dropout calls that reduce a colour page to one grey
 * channel. kezt_ImageFilter writes to an output record or, when that is null, back into the input
 * page; several cases use this to compare two pages filtered in different ways. Its results are
 * checked against the kezttone converter and against keztfilter::ImageFilter. The dropout calls
 * differ in ownership: kezt_DropoutColorEx allocates its image, while kezt_DropoutColor fills a
 * buffer supplied by the caller.
 */
#include "legacy_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Filter/image_filter.h"
#include "Tone/conv.h"
#include "kezt_image.h"

namespace {

using namespace monoclassic;

// The record points at the emphasis member beside it, so the object must outlive the call and
// should not be copied. In the flag word, bit 1 asks for the emphasis and bit 4 for gamma; 0 asks
// for a plain copy.
struct Filter {
    Filter(uint32_t word, uint32_t code = 2) {
        emphasis.dwCode = code;
        record.cbSize = 72;
        record.dwFlags = word;
        record.pEmphasis = &emphasis;
    }
    KEZT_S_IMAGEEMPHASIS emphasis{};
    KEZT_S_IMAGEFILTER record{};
};

// A light page with a darker square: the emphasis has edges to work on.
KeztImage SquarePage(int depth, uint32_t sequence = 1) {
    KeztImage page(24, 24, depth, 200, 0, sequence);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            if (depth == 8)
                *page.At(x, y) = 90;
            else
                page.SetRgb(x, y, 150, 80, 60);
        }
    // A colour page gets a tinted surround in place of the even 200, so its colour differences are
    // not neutral. The condition leaves out the square, which would otherwise be overwritten.
    if (depth == 24)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (x < 8 || x >= 16 || y < 8 || y >= 16) page.SetRgb(x, y, 170, 190, 210);
    return page;
}

TEST(LegacyImageFilter, WordZeroCopiesIntoTheOutput) {
    KeztImage page = SquarePage(24);
    KeztImage out(24, 24, 24, 0);
    // Only the pixel pointer is given. The size and layout checked below must therefore have been
    // written by the call: 24 rows of 24 * 3 = 72 bytes.
    out.info = KEZT_S_IMAGEINFO{};
    out.info.pImageData = out.pixels.data();
    Filter filter(0);
    ASSERT_EQ(kezt_ImageFilter(&page.info, &filter.record, &out.info, nullptr), 0);
    EXPECT_EQ(out.pixels, page.pixels);
    EXPECT_EQ(out.info.cbSize, 56u);
    EXPECT_EQ(out.info.nWidth, 24);
    EXPECT_EQ(out.info.nImageSize, 24 * 72);
}

TEST(LegacyImageFilter, RefusalsBeforeAnythingIsCopied) {
    KeztImage page = SquarePage(8);
    KeztImage out(24, 24, 8, 0x33);
    Filter gamma(4);  // gamma bit without a gamma record
    EXPECT_EQ(kezt_ImageFilter(&page.info, &gamma.record, &out.info, nullptr), -2);
    // The fill value 0x33 is still everywhere, so the missing gamma record was noticed before any
    // pixel was written.
    EXPECT_EQ(out.pixels, std::vector<uint8_t>(out.pixels.size(), 0x33));
    Filter plain(1);
    page.info.nPixelType = 0;
    EXPECT_EQ(kezt_ImageFilter(&page.info, &plain.record, &out.info, nullptr), -3);
    // The pixel type is put back first, so that -4 can come only from the colour sequence.
    page.info.nPixelType = 1;
    page.info.nColorSeq = 3;
    EXPECT_EQ(kezt_ImageFilter(&page.info, &plain.record, &out.info, nullptr), -4);
    page.info.nColorSeq = 0;
    EXPECT_EQ(kezt_ImageFilter(&page.info, nullptr, &out.info, nullptr), -2);
    EXPECT_EQ(kezt_ImageFilter(nullptr, &plain.record, &out.info, nullptr), -2);
}

TEST(LegacyImageFilter, ColourEmphasisChangesLuminanceOnly) {
    // Expected: the luminance plane filtered as a grey page, the colour
    // differences of the input, put back together.
    KeztImage page = SquarePage(24);
    // Kept to show that the filter changed the page; comparing with the expected page alone would
    // not tell that.
    const std::vector<uint8_t> before = page.pixels;
    kezttone::CConv conv(24, 24);
    conv.SetBoundaryMode(1, 1);
    // Must match the page's colour sequence, 1 for R, G, B, or the luminance would be computed
    // from swapped channels.
    conv.SetColorOrder(1);
    std::vector<uint8_t> y(24 * 24), cb(24 * 24), cr(24 * 24);
    ASSERT_EQ(conv.ConvertRGBtoYUV(&page.info, y.data(), cb.data(), cr.data()), 0);
    KeztImage luminance(24, 24, 8, 0);
    luminance.pixels = y;
    // Assigning a vector may move its storage, so the record's pointer is set again.
    luminance.info.pImageData = luminance.pixels.data();
    Filter filter(1);
    // The null output makes the call filter the plane in place, so luminance.pixels is the
    // filtered plane from here on, while y keeps the unfiltered one.
    ASSERT_EQ(kezt_ImageFilter(&luminance.info, &filter.record, nullptr, nullptr), 0);
    KeztImage expected(24, 24, 24, 0);
    // The colour planes go back in unfiltered, and only the luminance is replaced.
    ASSERT_EQ(conv.ConvertYUVtoRGB(luminance.pixels.data(), cb.data(), cr.data(), 24, 24, &expected.info), 0);

    ASSERT_EQ(kezt_ImageFilter(&page.info, &filter.record, nullptr, nullptr), 0) << "in place";
    EXPECT_NE(page.pixels, before) << "the emphasis sharpened the square's edges";
    // If the filter had left the plane alone, the equality below would prove only the colour
    // conversion.
    EXPECT_NE(luminance.pixels, y);
    EXPECT_EQ(page.pixels, expected.pixels);
}

TEST(LegacyImageFilter, PaddedGreyRowsAreNotShifted) {
    // The same grey page unpadded and with rows of 28 bytes filters alike.
    KeztImage tight = SquarePage(8);
    // Four bytes of 0x5A follow the 24 pixels of each row. A filter that took the width for the
    // row length would read them as pixels and slip further with every row.
    KeztImage padded(24, 24, 8, 0x5A, 28);
    for (int y = 0; y < 24; ++y) std::memcpy(padded.At(0, y), tight.At(0, y), 24);
    Filter filter(1);
    ASSERT_EQ(kezt_ImageFilter(&tight.info, &filter.record, nullptr, nullptr), 0);
    ASSERT_EQ(kezt_ImageFilter(&padded.info, &filter.record, nullptr, nullptr), 0);
    // Only the 24 pixels are compared; the padding bytes are not part of the picture.
    for (int y = 0; y < 24; ++y) EXPECT_EQ(std::memcmp(padded.At(0, y), tight.At(0, y), 24), 0) << y;
}

TEST(LegacyImageFilter, ScannerTypeComesFromTheConvertersLists) {
    // An unlisted model is type 0 for the converter but type 2 for the image
    // library's own filter; the legacy filter follows the converter.
    auto filtered = [](const char* model, size_t length, int coreType) {
        // A negative coreType runs the legacy filter, which finds the scanner type from the name.
        // Any other value runs the image library's filter with that type given, as the reference.
        KeztImage page = SquarePage(8);
        Filter filter(1);
        // Filling the field with 'x' first means that the name ends only where the copied bytes
        // end it. Length 8 brings the terminator of "qx-0000" along; length 7 leaves "qx-3774"
        // followed directly by 'x'.
        std::memset(filter.record.szScanner, 'x', sizeof filter.record.szScanner);
        std::memcpy(filter.record.szScanner, model, length);
        if (coreType < 0)
            EXPECT_EQ(kezt_ImageFilter(&page.info, &filter.record, nullptr, nullptr), 0);
        else
            EXPECT_EQ(keztfilter::ImageFilter(&page.info, &filter.record, nullptr, coreType), 0);
        return page.pixels;
    };
    const auto legacyUnlisted = filtered("qx-0000", 8, -1);
    EXPECT_EQ(legacyUnlisted, filtered("qx-0000", 8, 0));
    KeztImage core = SquarePage(8);
    Filter filter(1);
    std::strcpy(filter.record.szScanner, "qx-0000");
    // No type is passed here, so the library makes its own choice for the unlisted name.
    ASSERT_EQ(keztfilter::ImageFilter(&core.info, &filter.record, nullptr), 0);
    EXPECT_NE(legacyUnlisted, core.pixels) << "the image library's filter takes type 2 here";
    // A name of the converter's first list, its field without a terminator.
    EXPECT_EQ(filtered("qx-3774", 7, -1), filtered("qx-3774", 7, 2));
}

// For kezt_DropoutColorEx only, which allocates the pixels. The older dropout writes into memory
// owned by a vector, which must not be freed here. After a refusal the pointer is null and free
// does nothing.
struct GreyOut {
    ~GreyOut() { std::free(info.pImageData); }
    KEZT_S_IMAGEINFO info{};
};

TEST(LegacyDropout, KindsAndRefusals) {
    // SetRgb stores its values in byte order whatever the sequence, so in this B, G, R page 11 is
    // blue and 33 is red.
    KeztImage page(5, 3, 24, 0, 0, 6);  // B, G, R
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) page.SetRgb(x, y, 11, 22, 33);
    KEZT_S_DROPOUTCOLOREX record{};
    record.cbSize = 36;
    record.wKind = 4;  // blue
    record.nOutputMode = 0;  // not consulted: always grey
    GreyOut out;
    ASSERT_EQ(kezt_DropoutColorEx(&page.info, &record, &out.info, nullptr), 0);
    EXPECT_EQ(out.info.nDepth, 8u);
    EXPECT_EQ(out.info.nPixelType, 1u);
    EXPECT_EQ(out.info.nBytesPerLine, 5);
    EXPECT_EQ(out.info.nImageSize, 15);
    EXPECT_EQ(out.info.pImageData[0], 11) << "blue is the first byte in B, G, R";

    // One record serves all the refusals; its pointer is still null at the end, so none of them
    // allocated an image.
    GreyOut refused;
    record.wKind = 7;
    EXPECT_EQ(kezt_DropoutColorEx(&page.info, &record, &refused.info, nullptr), -2);
    record.wKind = 6;  // no table record
    EXPECT_EQ(kezt_DropoutColorEx(&page.info, &record, &refused.info, nullptr), -2);
    record.wKind = 1;
    KeztImage gray(5, 3, 8, 0);
    EXPECT_EQ(kezt_DropoutColorEx(&gray.info, &record, &refused.info, nullptr), -2);
    page.info.reserved[3] = 1;
    EXPECT_EQ(kezt_DropoutColorEx(&page.info, &record, &refused.info, nullptr), -2);
    EXPECT_EQ(Pixels(refused.info), nullptr);
}

TEST(LegacyDropout, OlderDropoutWritesTheCallersBufferOfFourByteRows) {
    KeztImage page(5, 2, 24, 0, 16);  // rows of 15 bytes padded to 16
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) page.SetRgb(x, y, 90, 40, 200);
    KEZT_S_DROPOUTCOLOR record{};
    record.wKind = 5;  // darkest channel
    record.nOutputMode = 1;
    // Five grey pixels are rounded up to a row of 8 bytes, so two rows need 16. The caller has to
    // size the buffer by this rule, not by width * height = 10.
    std::vector<uint8_t> buffer(16, 0xEE);
    KEZT_S_IMAGEINFO out{};
    out.pImageData = buffer.data();
    ASSERT_EQ(kezt_DropoutColor(&page.info, &record, &out, nullptr), 0);
    // The call keeps the caller's pointer and does not put an allocation of its own in its place.
    EXPECT_EQ(Pixels(out), buffer.data());
    EXPECT_EQ(out.nBytesPerLine, 8);
    EXPECT_EQ(out.nImageSize, 16);
    // The smallest of (90, 40, 200), once at the start of each row; the second row begins at byte
    // 8.
    EXPECT_EQ(buffer[0], 40);
    EXPECT_EQ(buffer[8], 40);

    record.nOutputMode = 0;
    KEZT_S_IMAGEINFO untouched{};
    // A marker value: the refusal with -4 must leave the output record as it was, its width
    // included.
    untouched.nWidth = 99;
    EXPECT_EQ(kezt_DropoutColor(&page.info, &record, &untouched, nullptr), -4);
    EXPECT_EQ(untouched.nWidth, 99);
    EXPECT_EQ(Pixels(untouched), nullptr);
    record.nOutputMode = 1;
    // The older call refuses kind 2, here with the output mode and the buffer that worked above.
    record.wKind = 2;
    EXPECT_EQ(kezt_DropoutColor(&page.info, &record, &out, nullptr), -2);
    record.wKind = 1;
    KEZT_S_IMAGEINFO noBuffer{};
    EXPECT_EQ(kezt_DropoutColor(&page.info, &record, &noBuffer, nullptr), -2) << "no buffer to write into";
}

}  // namespace
