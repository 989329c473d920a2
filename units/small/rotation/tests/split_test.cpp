/*
 * Checks the page split on row counts, pixel copies, header fields, empty images, a failed
 * allocation and null records. Input builds an image whose bytes tell their row, so a misplaced
 * row shows up as a wrong value. Halves frees the two output buffers when a case ends, also when
 * an assertion leaves the test early.
 */
#include "split.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using rotation_unit::SplitImage;

// An input whose row r is filled with the byte r + 1 (padding included).
struct Input {
    Input(uint32_t height, uint32_t bytesPerLine, uint8_t bits = 8, uint32_t width = 0)
        : pixels(size_t(height) * bytesPerLine) {
        // With 12 bytes per line, byte 25 belongs to row 2 and gets the value 3. A line length of
        // 0 leaves the vector empty, so the division is not reached.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / bytesPerLine + 1);
        info.size = 40;
        info.reserved1 = 7;
        info.bitsPerPixel = bits;
        info.outputFlag = 1;
        info.formatCode = 3;
        info.resolution = 300;
        info.extra = 0xABCD;
        info.width = width ? width : bytesPerLine;
        info.height = height;
        info.bytesPerLine = bytesPerLine;
        info.dataSize = 0xDEAD;  // not read
        // Points into this object's own vector, which therefore has to outlive each use of the
        // record.
        info.data = pixels.empty() ? nullptr : pixels.data();
    }
    std::vector<uint8_t> pixels;
    I3ipImageInfo info{};
};

struct Halves {
    ~Halves() {
        std::free(upper.data);
        std::free(lower.data);
    }
    I3ipImageInfo upper{};
    I3ipImageInfo lower{};
};

// Height, data size and pixel pointer are left out, since each half has its own; the caller checks
// those.
void ExpectHeaderCopied(const I3ipImageInfo& in, const I3ipImageInfo& out) {
    EXPECT_EQ(out.size, in.size);
    EXPECT_EQ(out.reserved1, in.reserved1);
    EXPECT_EQ(out.bitsPerPixel, in.bitsPerPixel);
    EXPECT_EQ(out.outputFlag, in.outputFlag);
    EXPECT_EQ(out.formatCode, in.formatCode);
    EXPECT_EQ(out.resolution, in.resolution);
    EXPECT_EQ(out.extra, in.extra);
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.bytesPerLine, in.bytesPerLine);
}

TEST(Split, HalvesTakeTheirRowsAndTheInputHeader) {
    struct Case {
        const char* name;
        uint32_t height, bytesPerLine;
        uint8_t bits;
        uint32_t width;
        uint32_t upperRows, lowerRows;
    } cases[] = {
        {"seven rows", 7, 12, 8, 12, 3, 4},
        {"even rows", 8, 9, 24, 3, 4, 4},
        {"one row", 1, 5, 8, 5, 0, 1},
        {"1-bit rows with padding", 5, 4, 1, 10, 2, 3},  // 10 pixels use 2 of the 4 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in(c.height, c.bytesPerLine, c.bits, c.width);
        const std::vector<uint8_t> before = in.pixels;
        // A copy taken before the call, so that a change to any field of the input record is
        // noticed afterwards.
        const I3ipImageInfo record = in.info;
        Halves out;
        ASSERT_EQ(SplitImage(&in.info, &out.upper, &out.lower), 0);
        ExpectHeaderCopied(in.info, out.upper);
        ExpectHeaderCopied(in.info, out.lower);
        EXPECT_EQ(out.upper.height, c.upperRows);
        EXPECT_EQ(out.lower.height, c.lowerRows);
        EXPECT_EQ(out.upper.dataSize, c.upperRows * c.bytesPerLine);
        EXPECT_EQ(out.lower.dataSize, c.lowerRows * c.bytesPerLine);
        // The one-row case has no upper rows, so its upper pointer must be null.
        EXPECT_EQ(out.upper.data == nullptr, c.upperRows == 0);
        for (uint32_t i = 0; i < out.upper.dataSize; ++i)
            ASSERT_EQ(out.upper.data[i], in.pixels[i]) << "upper byte " << i;
        // The lower half continues where the upper one ends: for 7 rows of 12 bytes its byte 0 is
        // input byte 36.
        for (uint32_t i = 0; i < out.lower.dataSize; ++i)
            ASSERT_EQ(out.lower.data[i], in.pixels[out.upper.dataSize + i]) << "lower byte " << i;
        // The lower half starts with input row floor(height / 2).
        EXPECT_EQ(out.lower.data[0], c.upperRows + 1);
        EXPECT_EQ(in.pixels, before);
        EXPECT_EQ(std::memcmp(&record, &in.info, sizeof record), 0) << "input record unchanged";
    }
}

TEST(Split, NothingToCopyGivesNullHalves) {
    // The first pair has no rows at all; the second splits into 3 and 3 rows that hold no bytes.
    for (auto [height, bytesPerLine] : {std::pair<uint32_t, uint32_t>{0, 10}, {6, 0}}) {
        Input in(height, bytesPerLine);
        I3ipImageInfo upper{}, lower{};
        // A non-null mark that is not dereferenced: the null checks below pass only if the call
        // wrote both pointers.
        upper.data = lower.data = reinterpret_cast<uint8_t*>(&in);  // overwritten on success
        ASSERT_EQ(SplitImage(&in.info, &upper, &lower), 0);
        EXPECT_EQ(upper.data, nullptr);
        EXPECT_EQ(lower.data, nullptr);
        EXPECT_EQ(upper.dataSize, 0u);
        EXPECT_EQ(lower.dataSize, 0u);
    }
}

int g_allocations = 0;
// Fails the second request since the counter was reset. SplitImage asks for the upper buffer
// first, so with both halves non-empty the lower one is refused after the upper one was granted.
void* FailSecond(size_t count, size_t size) {
    return ++g_allocations == 2 ? nullptr : std::calloc(count, size);
}

TEST(Split, FailingSecondBufferLeavesBothOutputsAndLeaksNothing) {
    Input in(7, 12);
    I3ipImageInfo upper{}, lower{};
    // Marks that differ from the 3 and 4 rows a successful split would write.
    upper.height = 111;
    lower.height = 222;
    const I3ipImageInfo upperBefore = upper, lowerBefore = lower;
    // The counter is shared by the whole file and has to start at 0 for the second call to be the
    // failing one.
    g_allocations = 0;
    EXPECT_EQ(SplitImage(&in.info, &upper, &lower, &FailSecond), 34);
    EXPECT_EQ(g_allocations, 2);
    EXPECT_EQ(std::memcmp(&upper, &upperBefore, sizeof upper), 0);
    EXPECT_EQ(std::memcmp(&lower, &lowerBefore, sizeof lower), 0);
    // The sanitizer build reports the upper buffer if it was not released.
}

TEST(Split, NullRecordsAreAParameterError) {
    Input in(4, 4);
    I3ipImageInfo a{}, b{};
    EXPECT_EQ(SplitImage(nullptr, &a, &b), 36);
    EXPECT_EQ(SplitImage(&in.info, nullptr, &b), 36);
    EXPECT_EQ(SplitImage(&in.info, &a, nullptr), 36);
    // Each refused call had at least one usable output, which must still be as it was initialized.
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(b.data, nullptr);
}

}  // namespace
