/*
 * Exercises kezt_Binarization, which turns an 8-bit grey page into a 1-bit image, through its
 * return codes, its packed output bytes and the ownership of its output. Each case describes the
 * output with MonoOutput without pixels, lets the call allocate them, and leaves an Owned to free
 * them even where the call is refused. The record from Record carries the method, the row-end
 * padding and a row of the threshold table. Further cases cover the optional filter before the
 * binarization, calls from two threads at once, and kezt_Binarization2.
 */
#include "legacy_binarization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "kezt_image.h"
#include "sqvr_parameters.h"

namespace {

using namespace monoclassic;

// The low bits of control pick the method and 0x1000 adds the pre-filter, so callers may pass both
// in one word. The default padding of 1 leaves the unused bits at a row's end zero. Row 30 is
// level 0 of group 5 in the band up to 300 dpi: 0 + 6 * 5 + 0.
LegacyBinarization Record(uint32_t method, uint32_t padding = 1) {
    LegacyBinarization r{};
    r.control = method;
    r.fixedThreshold = 128;
    r.padding = padding;
    r.row = &SQVR_param_pattern[30];
    return r;
}

TEST(LegacyBinarization, RefusalsBeforeAndAfterTheOutputIsAllocated) {
    KeztImage colour(8, 2, 24, 0);
    LegacyBinarization record = Record(0);
    {
        Owned o;
        o.out = MonoOutput(8, 2);
        EXPECT_EQ(kezt_Binarization(&colour.info, &record, &o.out, nullptr), -3);
        EXPECT_EQ(Pixels(o.out), nullptr) << "nothing allocated";
    }
    KeztImage gray(8, 2, 8, 0);
    // A grey page normally has colour sequence 0. Here the depth is accepted, so the sequence
    // alone brings the refusal, with -4 instead of -3.
    gray.info.nColorSeq = 6;
    {
        Owned o;
        o.out = MonoOutput(8, 2);
        EXPECT_EQ(kezt_Binarization(&gray.info, &record, &o.out, nullptr), -4);
        EXPECT_EQ(Pixels(o.out), nullptr);
    }
    gray.info.nColorSeq = 0;
    // An unsupported method is noticed only after the pixels have been allocated, so a failing
    // return code does not mean that there is nothing to free.
    for (uint32_t method : {1u, 4u}) {
        Owned o;
        o.out = MonoOutput(8, 2);
        record.control = method;
        EXPECT_EQ(kezt_Binarization(&gray.info, &record, &o.out, nullptr), -2) << method;
        EXPECT_NE(Pixels(o.out), nullptr) << "the output stays with the record; the test frees it";
    }
    Owned o;
    o.out = MonoOutput(8, 2);
    // A missing record is also refused after the allocation, unlike the wrong depth or sequence
    // above.
    EXPECT_EQ(kezt_Binarization(&gray.info, nullptr, &o.out, nullptr), -2);
    EXPECT_NE(Pixels(o.out), nullptr);
    EXPECT_EQ(kezt_Binarization(&gray.info, &record, nullptr, nullptr), -2);
    EXPECT_EQ(kezt_Binarization(nullptr, &record, &o.out, nullptr), -2);
}

TEST(LegacyBinarization, MethodsAndRowEnds) {
    // Left half 30, right half 220, 10 pixels wide.
    KeztImage gray(10, 4, 8, 30);
    // Pixels 0 to 4 stay dark and 5 to 9 become light, so the first byte is 00000111 = 0x07.
    // Pixels 8 and 9 are the top two bits of the second byte, which leaves six padding bits: 0xC0
    // with zeros, 0xFF with ones.
    for (int y = 0; y < 4; ++y)
        for (int x = 5; x < 10; ++x) *gray.At(x, y) = 220;
    struct Case {
        uint32_t method, padding;
        uint8_t first, second;
    } cases[] = {
        {0, 0x100, 0x07, 0xFF},  // fixed 128, row end filled with ones
        {0, 1, 0x07, 0xC0},      // ... with zeros
        {3, 1, 0x07, 0xC0},      // threshold curve: flat halves fall either side of 152
        {2, 1, 0x07, 0xC0},      // error diffusion clips below 40 and above 200: no noise here
    };
    for (const Case& c : cases) {
        Owned o;
        o.out = MonoOutput(10, 4);
        LegacyBinarization record = Record(c.method, c.padding);
        ASSERT_EQ(kezt_Binarization(&gray.info, &record, &o.out, nullptr), 0) << c.method;
        EXPECT_EQ(o.out.nPixelType, 0u);
        EXPECT_EQ(o.out.nDepth, 1u);
        // Ten pixels take (10 + 7) / 8 = 2 bytes, so row y starts at byte 2 * y.
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(o.out.pImageData[2 * y], c.first) << "method " << c.method << " row " << y;
            EXPECT_EQ(o.out.pImageData[2 * y + 1], c.second) << "method " << c.method << " row " << y;
        }
    }
}

TEST(LegacyBinarization, PreFilterSkippedForTheLightEmphasisFlag) {
    KeztImage gray(16, 16, 8, 200);
    for (int x = 0; x < 16; ++x) *gray.At(x, 8) = 40;  // a dark line
    KEZT_S_IMAGEEMPHASIS emphasis{};
    emphasis.dwCode = 1;
    KEZT_S_IMAGEFILTER filter{};
    filter.dwFlags = 1;
    filter.pEmphasis = &emphasis;
    // Method 3 with the pre-filter bit set. Emphasis code 1 makes the call skip the filter, so the
    // result must equal that of plain method 3.
    LegacyBinarization record = Record(3 | 0x1000);
    record.preFilter = &filter;
    Owned plain, skipped;
    plain.out = MonoOutput(16, 16);
    skipped.out = MonoOutput(16, 16);
    LegacyBinarization unfiltered = Record(3);
    ASSERT_EQ(kezt_Binarization(&gray.info, &unfiltered, &plain.out, nullptr), 0);
    ASSERT_EQ(kezt_Binarization(&gray.info, &record, &skipped.out, nullptr), 0);
    // Sixteen pixels fill two bytes a row exactly, so no padding bits enter the comparison.
    EXPECT_EQ(std::memcmp(plain.out.pImageData, skipped.out.pImageData, 2 * 16), 0);

    // With the pre-filter bit set, the filter record and its emphasis record are both required;
    // either one missing gives -2.
    record.preFilter = nullptr;
    Owned refused;
    refused.out = MonoOutput(16, 16);
    EXPECT_EQ(kezt_Binarization(&gray.info, &record, &refused.out, nullptr), -2);
    filter.pEmphasis = nullptr;
    record.preFilter = &filter;
    EXPECT_EQ(kezt_Binarization(&gray.info, &record, &refused.out, nullptr), -2);
}

TEST(LegacyBinarization, PreFilterRunsTheFilterOnACopy) {
    KeztImage gray(32, 32, 8, 180);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) *gray.At(x, y) = 120;
    // A copy of the vector, since the call receives a pointer to the page's own pixels and a
    // filter working in place would change them.
    const std::vector<uint8_t> before = gray.pixels;
    KEZT_S_IMAGEEMPHASIS emphasis{};
    emphasis.dwCode = 2;  // emphasis
    KEZT_S_IMAGEFILTER filter{};
    filter.dwFlags = 1;
    filter.pEmphasis = &emphasis;
    LegacyBinarization record = Record(0 | 0x1000);
    record.preFilter = &filter;
    Owned o;
    o.out = MonoOutput(32, 32);
    ASSERT_EQ(kezt_Binarization(&gray.info, &record, &o.out, nullptr), 0);
    EXPECT_EQ(gray.pixels, before) << "the input is not filtered in place";
}

// The padding choice must hold per call. If it passed through state shared between threads, a row
// end asked for by one thread could show up in the other's image. Both threads read the same page,
// which is not written meanwhile.
TEST(LegacyBinarization, ConcurrentCallsWithOtherRowEndsDoNotMix) {
    KeztImage gray(10, 64, 8, 220);
    auto run = [&](uint32_t padding, uint8_t expected, int* wrong) {
        for (int i = 0; i < 200; ++i) {
            Owned o;
            o.out = MonoOutput(10, 64);
            LegacyBinarization record = Record(0, padding);
            if (kezt_Binarization(&gray.info, &record, &o.out, nullptr) != 0) ++*wrong;
            // All pixels are 220, above the fixed threshold of 128, so the second byte of a row
            // differs between the threads only in its six padding bits.
            for (int y = 0; y < 64; ++y) *wrong += o.out.pImageData[2 * y + 1] != expected;
        }
    };
    // One counter per thread, read only after both joins, so the counting itself needs no lock.
    int wrongOnes = 0, wrongZeros = 0;
    std::thread ones(run, 0x100u, uint8_t{0xFF}, &wrongOnes);
    std::thread zeros(run, 1u, uint8_t{0xC0}, &wrongZeros);
    ones.join();
    zeros.join();
    EXPECT_EQ(wrongOnes, 0);
    EXPECT_EQ(wrongZeros, 0);
}

TEST(LegacyBinarization, ExtendedBinarizationDoesNothing) {
    KeztImage gray(8, 1, 8, 7);
    EXPECT_EQ(kezt_Binarization2(&gray.info, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(gray.pixels, std::vector<uint8_t>(8, 7));
}

}  // namespace
