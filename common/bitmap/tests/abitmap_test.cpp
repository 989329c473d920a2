/*
 * Checks bitmap allocation, pixel access, clipping, inversion, buffer ownership and the bit tables
 * against values worked out by hand. Many checks read raw bytes through row() or pixels() besides
 * calling pget, because a layout mistake shared by pset and pget would cancel out in a round trip.
 * Bitmaps either own a block from alloc or view a local buffer given to set(), and such a buffer
 * has to outlive its use through the view. The table-driven suites pair a case struct with a
 * PrintTo, which GoogleTest calls to name the failing case.
 */
#include "bitmap/abitmap.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace abmp {
namespace {

using test::draw;
using test::Rows;
using test::text;

struct AllocCase {
    int bpp;
    int expectedBpl;  // -1: refused
};

void PrintTo(AllocCase const& c, std::ostream* os) { *os << "bpp " << c.bpp; }

class AbmpAllocRule : public ::testing::TestWithParam<AllocCase> {};

// Width 9 is one pixel past a whole byte at 1 bpp, so rounding of the line length shows up. The
// argument 0 selects the default rule.
TEST_P(AbmpAllocRule, PicksBytesPerLineForWidthNine)
{
    const AllocCase c = GetParam();
    ABITMAP rec{};
    rec.width = 777;  // a refusal must leave the record alone
    uint8_t* block = abmp_alloc(&rec, 9, 3, c.bpp, 0);
    if (c.expectedBpl < 0) {
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(rec.width, 777);
        return;
    }
    // Fatal on null, because the lines below read through the block.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(rec.pixels, block);
    EXPECT_EQ(rec.bpl, c.expectedBpl);
    EXPECT_EQ(rec.size, 3 * c.expectedBpl);
    EXPECT_EQ(rec.width, 9);
    EXPECT_EQ(rec.height, 3);
    EXPECT_EQ(rec.bpp, c.bpp);
    // The whole block is checked, padding included: callers that only set black bits depend on a
    // zero-filled start.
    for (int64_t i = 0; i < rec.size; ++i)
        EXPECT_EQ(block[i], 0);
    // The block belongs to the caller and is released with free.
    std::free(block);
}

// Nine pixels need 2, 5, 9, 18 and 27 bytes at 1, 4, 8, 16 and 24 bpp. The expected lengths at 4
// and 16 bpp are rounded up to a multiple of 4, giving 8 and 20; the others stay as they are.
INSTANTIATE_TEST_SUITE_P(Depths, AbmpAllocRule,
                         ::testing::Values(AllocCase{1, 2}, AllocCase{4, 8}, AllocCase{8, 9},
                                           AllocCase{16, 20}, AllocCase{24, 27}, AllocCase{32, -1},
                                           AllocCase{2, -1}));

TEST(AbmpAlloc, ExplicitBytesPerLineReplacesTheRule)
{
    ABITMAP rec{};
    uint8_t* block = abmp_alloc(&rec, 9, 2, 8, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(rec.bpl, 16);
    EXPECT_EQ(rec.size, 32);
    std::free(block);
    // 40 bytes would hold nine 4-byte pixels, so the refusal comes from the depth and not from the
    // line length.
    EXPECT_EQ(abmp_alloc(&rec, 9, 2, 32, 40), nullptr);
    EXPECT_EQ(abmp_alloc(&rec, -1, 2, 8, 0), nullptr);
}

// written and read differ where the value has more bits than the depth can store, or where 1 bpp
// returns a mask.
struct PixelCase {
    int bpp;
    int x;
    unsigned long written;
    std::vector<uint8_t> bytes;  // row bytes from byte 0 after the write
    unsigned long read;
};

void PrintTo(PixelCase const& c, std::ostream* os) { *os << "bpp " << c.bpp << " x " << c.x; }

class PixelAccess : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelAccess, WritesAndReadsThePixelLayout)
{
    const PixelCase c = GetParam();
    std::vector<uint8_t> buf(2 * 16, 0);  // a view: 32 bpp has no allocation rule
    CABitmap bmp;
    bmp.set(4, 2, c.bpp, 16, buf.data());
    // Row 1 is written rather than row 0, so that a wrong row offset is noticed by the check of
    // row 0 below.
    bmp.pset(c.x, 1, c.written);
    for (size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(bmp.row(1)[i], c.bytes[i]) << "byte " << i;
    for (int i = 0; i < bmp.bytesPerLine(); ++i)
        EXPECT_EQ(bmp.row(0)[i], 0) << "row 0 must stay untouched";
    // The start value matches none of the expected results, so a pget that leaves v alone fails
    // the check.
    unsigned long v = 12345;
    EXPECT_EQ(bmp.pget(c.x, 1, v), 0);
    EXPECT_EQ(v, c.read);
}

// Excess high bits are dropped: 0x1A at 4 bpp keeps 0xA, and even x uses the high nibble, hence
// 0xA0. At 16 bpp 0x11234 becomes 0x1234, stored low byte first as 34 12, while 24 and 32 bpp
// store the high byte first.
INSTANTIATE_TEST_SUITE_P(
    Depths, PixelAccess,
    ::testing::Values(
        PixelCase{1, 1, 7, {0x40}, 0x40},   // black pixel reads as its mask, not 1
        PixelCase{1, 3, 1, {0x10}, 0x10},
        PixelCase{4, 0, 0x1A, {0xA0, 0x00}, 0xA},
        PixelCase{4, 3, 0x5, {0x00, 0x05}, 0x5},
        PixelCase{8, 2, 0x1FE, {0x00, 0x00, 0xFE}, 0xFE},
        PixelCase{16, 1, 0x11234, {0x00, 0x00, 0x34, 0x12}, 0x1234},
        PixelCase{24, 1, 0x223344, {0, 0, 0, 0x22, 0x33, 0x44}, 0x223344},
        PixelCase{32, 0, 0x11223344, {0x11, 0x22, 0x33, 0x44}, 0x11223344}));

// Both pixels share one byte: 0x9C becomes 0x3C when pixel 0 is set to 3, then 0x37 when pixel 1
// is set to 7.
TEST(PixelAccess, FourBitWriteKeepsTheOtherNibble)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(4, 1, 4, 0), 0);
    bmp.pixels()[0] = 0x9C;
    bmp.pset(0, 0, 0x3UL);
    EXPECT_EQ(bmp.pixels()[0], 0x3C);
    bmp.pset(1, 0, 0x7UL);
    EXPECT_EQ(bmp.pixels()[0], 0x37);
}

TEST(PixelAccess, OneBitZeroClearsTheBit)
{
    CABitmap bmp;
    draw(bmp, {"########"});
    bmp.pset(2, 0, 0UL);
    // Pixel 2 has the mask 0x20, and 0xFF without that bit is 0xDF.
    EXPECT_EQ(bmp.pixels()[0], 0xDF);
}

TEST(PixelAccess, OutsideCoordinatesAreRefused)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(3, 2, 8, 0), 0);
    unsigned long v = 99;
    // Each pair lies one step beyond a different edge of the 3 by 2 bitmap. In packed rows, x = 3
    // in row 0 would otherwise land on the first byte of row 1.
    for (auto xy : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
        EXPECT_EQ(bmp.pget(xy.first, xy.second, v), -1);
        bmp.pset(xy.first, xy.second, 0xFFUL);
        unsigned char c1 = 0, c2 = 0, c3 = 0;
        EXPECT_EQ(bmp.pget(xy.first, xy.second, c1, c2, c3), -1);
    }
    EXPECT_EQ(v, 99u);
    for (int64_t i = 0; i < bmp.size(); ++i)
        EXPECT_EQ(bmp.pixels()[i], 0);
}

// A result of 0 means that the coordinates were accepted, not that v was written, so callers have
// to initialise v themselves.
TEST(PixelAccess, UnknownDepthReadsNothingButSucceeds)
{
    uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CABitmap bmp;
    bmp.set(4, 1, 2, 4, buf);
    unsigned long v = 42;
    EXPECT_EQ(bmp.pget(1, 0, v), 0);
    EXPECT_EQ(v, 42u);
    bmp.pset(1, 0, 0UL);
    EXPECT_EQ(buf[0], 0xFF);
}

struct RoundCase {
    double x;
    double y;
    int px;  // -1: nothing written
    int py;
};

void PrintTo(RoundCase const& c, std::ostream* os) { *os << c.x << "," << c.y; }

class FloatPset : public ::testing::TestWithParam<RoundCase> {};

TEST_P(FloatPset, RoundsByTruncatingHalfShiftedCoordinates)
{
    const RoundCase c = GetParam();
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(4, 4, 8, 0), 0);
    bmp.pset(c.x, c.y, 9UL);
    // Scanning the full bitmap also catches a write to a wrong pixel; with px = -1 no pixel
    // matches and all of them must be 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned long v = 0;
            bmp.pget(x, y, v);
            EXPECT_EQ(v, (x == c.px && y == c.py) ? 9u : 0u) << x << "," << y;
        }
}

// 0.6 + 0.5 truncates to 1 and 2.49 + 0.5 to 2. -0.7 + 0.5 = -0.2 truncates toward zero and hits
// pixel 0, where rounding down would give -1; -1.6 gives -1 and is refused. 1e12 and NaN have no
// int value, and converting them would be undefined, so they must be rejected beforehand.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatPset,
    ::testing::Values(RoundCase{0.6, 0.4, 1, 0}, RoundCase{-0.7, 0.0, 0, 0},
                      RoundCase{2.49, 3.2, 2, 3}, RoundCase{-1.6, 0.0, -1, -1},
                      RoundCase{1e12, 0.0, -1, -1}, RoundCase{-1e12, 0.0, -1, -1},
                      RoundCase{std::numeric_limits<double>::quiet_NaN(), 0.0, -1, -1}));

TEST(PixelAccess, ThreeByteAccessorsUseTheByteOrderOfThePixel)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(2, 1, 24, 0), 0);
    bmp.pset(1, 0, 0x223344UL);
    EXPECT_EQ(bmp.row(0)[3], 0x22);
    EXPECT_EQ(bmp.row(0)[4], 0x33);
    EXPECT_EQ(bmp.row(0)[5], 0x44);
    unsigned char c1 = 0, c2 = 0, c3 = 0;
    // c1 is the low byte of the value and lies last in memory, so the three arguments run opposite
    // to the byte order in the row.
    EXPECT_EQ(bmp.pget(1, 0, c1, c2, c3), 0);
    EXPECT_EQ(c1, 0x44);
    EXPECT_EQ(c2, 0x33);
    EXPECT_EQ(c3, 0x22);
    bmp.pset(0, 0, 0x01, 0x02, 0x03);
    EXPECT_EQ(bmp.row(0)[0], 0x03);
    EXPECT_EQ(bmp.row(0)[1], 0x02);
    EXPECT_EQ(bmp.row(0)[2], 0x01);
}

TEST(PixelAccess, ThreeByteAccessorsStayInsideANarrowerRow)
{
    // A 1-bit row of 16 pixels holds 2 bytes: pixel 1 would need bytes 3..5.
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(16, 2, 1, 0), 0);
    unsigned char c1 = 0, c2 = 0, c3 = 0;
    EXPECT_EQ(bmp.pget(1, 1, c1, c2, c3), -1);
    // Pixel (1, 1) is inside the bitmap, so a coordinate check alone would let it pass. Row 1
    // starts at byte 2, and the write would reach bytes 5..7 of a 4-byte block.
    bmp.pset(1, 1, 0xFF, 0xFF, 0xFF);
    for (int64_t i = 0; i < bmp.size(); ++i)
        EXPECT_EQ(bmp.pixels()[i], 0);
}

struct Clip2Case {
    ARECT2 in;
    ARECT2 out;
};

void PrintTo(Clip2Case const& c, std::ostream* os) { *os << c.in.x1 << "," << c.in.y1 << "," << c.in.x2 << "," << c.in.y2; }

class ClipCorners : public ::testing::TestWithParam<Clip2Case> {};

TEST_P(ClipCorners, ClipsAgainstATenByFiveBitmap)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(10, 5, 1, 0), 0);
    // No expected corner is -9, so a field that clip leaves unwritten is noticed.
    ARECT2 out{-9, -9, -9, -9};
    bmp.clip(out, GetParam().in);
    const ARECT2 e = GetParam().out;
    EXPECT_EQ(out.x1, e.x1);
    EXPECT_EQ(out.y1, e.y1);
    EXPECT_EQ(out.x2, e.x2);
    EXPECT_EQ(out.y2, e.y2);
    ARECT2 inPlace = GetParam().in;
    bmp.clip(inPlace);
    EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof out), 0);
}

// The largest valid corner is (9, 4). A rectangle that starts past the right or bottom edge
// becomes all zeros. One that ends left of and above the bitmap has just its first corner raised,
// giving x2 < x1, which callers must test for as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipCorners,
    ::testing::Values(Clip2Case{{12, 0, 20, 3}, {0, 0, 0, 0}},
                      Clip2Case{{-3, -2, 20, 20}, {0, 0, 9, 4}},
                      Clip2Case{{2, 1, 4, 3}, {2, 1, 4, 3}},
                      Clip2Case{{0, 5, 3, 6}, {0, 0, 0, 0}},
                      Clip2Case{{-8, -8, -4, -4}, {0, 0, -4, -4}}));

struct ClipCase {
    ARECT in;
    ARECT out;
};

void PrintTo(ClipCase const& c, std::ostream* os) { *os << c.in.x << "," << c.in.y << "," << c.in.width << "," << c.in.height; }

class ClipSized : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipSized, ClipsAgainstATenByFiveBitmap)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(10, 5, 1, 0), 0);
    ARECT out{};
    bmp.clip(out, GetParam().in);
    const ARECT e = GetParam().out;
    EXPECT_EQ(out.x, e.x);
    EXPECT_EQ(out.y, e.y);
    EXPECT_EQ(out.width, e.width);
    EXPECT_EQ(out.height, e.height);
}

// Moving x from -5 to 0 takes 5 from the width: 3 - 5 = -2, so a negative width means that nothing
// is left. At x = 8 the width 10 shrinks to 10 - 8 = 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipSized,
    ::testing::Values(ClipCase{{-5, 1, 3, 2}, {0, 1, -2, 2}}, ClipCase{{12, 0, 3, 3}, {0, 0, 0, 0}},
                      ClipCase{{8, 3, 10, 10}, {8, 3, 2, 2}}, ClipCase{{1, 1, 2, 2}, {1, 1, 2, 2}},
                      ClipCase{{0, 0, std::numeric_limits<int32_t>::max(), 1}, {0, 0, 10, 1}}));

TEST(Donot, InvertsExactlyTheRectanglePixels)
{
    CABitmap bmp;
    draw(bmp, {"..........", ".........."});
    // Corners are inclusive, so 3..4 covers two pixels. Inverting the same rectangle again
    // restores the row.
    ASSERT_EQ(bmp.donot(CARect2(3, 0, 4, 0)), 0);
    EXPECT_EQ(text(bmp), (Rows{"...##.....", ".........."}));
    ASSERT_EQ(bmp.donot(CARect2(3, 0, 4, 0)), 0);
    EXPECT_EQ(text(bmp), (Rows{"..........", ".........."}));
}

TEST(Donot, SpansSeveralBytesAndLeavesPaddingAlone)
{
    CABitmap bmp;
    draw(bmp, {"#.#.#.#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.#.#.#"});
    bmp.row(1)[2] |= 0x07;  // padding bits beyond pixel 20
    // x2 = 30 is clipped to 20, the last pixel. Byte 2 holds pixels 16..20 and three padding bits,
    // which must not be inverted along with them.
    ASSERT_EQ(bmp.donot(CARect2(5, 1, 30, 1)), 0);
    EXPECT_EQ(text(bmp), (Rows{"#.#.#.#.#.#.#.#.#.#.#", "#.#.##.#.#.#.#.#.#.#.", "#.#.#.#.#.#.#.#.#.#.#"}));
    EXPECT_EQ(bmp.row(1)[2] & 0x07, 0x07);
}

TEST(Donot, RefusesOtherDepthsAndInvertsWholeBuffers)
{
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(3, 2, 8, 0), 0);
    EXPECT_EQ(bmp.donot(CARect2(0, 0, 2, 1)), -1);
    EXPECT_EQ(bmp.pixels()[0], 0);
    // Without a rectangle the call flips the bytes of the buffer regardless of depth, whereas the
    // rectangle form accepts 1 bpp but not 8.
    EXPECT_EQ(bmp.donot(), 0);
    for (int64_t i = 0; i < bmp.size(); ++i)
        EXPECT_EQ(bmp.pixels()[i], 0xFF);
}

TEST(Ownership, CopyOfAViewOwnsItsOwnPixels)
{
    uint8_t* src = static_cast<uint8_t*>(std::calloc(12, 1));
    for (int i = 0; i < 12; ++i)
        src[i] = static_cast<uint8_t>(i + 1);
    CABitmap view;
    view.set(5, 3, 8, 4, src);
    EXPECT_FALSE(view.owns());
    CABitmap copy(view);
    EXPECT_TRUE(copy.owns());
    EXPECT_NE(copy.pixels(), src);
    EXPECT_EQ(copy.bytesPerLine(), 4);
    EXPECT_EQ(copy.size(), 12);
    // Free on a view leaves src allocated, so the test still has to free it. The copy is read
    // after that to prove that it doesn't share the block.
    view.Free();
    std::free(src);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy.pixels()[i], i + 1);
}

TEST(Ownership, AssignmentReplacesAnOwnedBuffer)
{
    CABitmap a;
    draw(a, {"#..", ".#."});
    CABitmap b;
    // b starts with another size and depth, so the assignment has to replace its geometry as well
    // as its pixels.
    ASSERT_EQ(b.alloc(100, 100, 24, 0), 0);
    b = a;
    EXPECT_EQ(text(b), (Rows{"#..", ".#."}));
    b = b;  // self-assignment keeps the pixels
    EXPECT_EQ(text(b), (Rows{"#..", ".#."}));
    CABitmap empty;
    b = empty;  // an empty source cannot be copied: b is empty
    EXPECT_EQ(b.pixels(), nullptr);
    EXPECT_EQ(b.width(), 0);
}

TEST(Ownership, DetachHandsOverTheBlockAndKeepsTheView)
{
    uint8_t buf[2] = {1, 2};
    CABitmap view;
    view.set(2, 1, 8, 2, buf);
    // A view has no block to hand over, and the null result tells the caller that there is nothing
    // to free.
    EXPECT_EQ(view.Detach(), nullptr);
    EXPECT_EQ(view.pixels(), buf);

    CABitmap owner;
    ASSERT_EQ(owner.alloc(2, 1, 8, 0), 0);
    uint8_t* pixels = owner.pixels();
    uint8_t* block = owner.Detach();
    EXPECT_EQ(block, pixels);
    EXPECT_FALSE(owner.owns());
    EXPECT_EQ(owner.pixels(), pixels);
    owner.Free();
    std::free(block);  // still valid after Free: the bitmap no longer owned it
}

TEST(Ownership, SetOnAnOwnerReleasesTheOwnedBuffer)
{
    uint8_t buf[3] = {0};
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(10, 10, 8, 0), 0);
    bmp.set(3, 1, 8, 3, buf);  // the sanitizer build reports a leak otherwise
    EXPECT_FALSE(bmp.owns());
    EXPECT_EQ(bmp.pixels(), buf);
    EXPECT_EQ(bmp.size(), 3);
    ABITMAP rec{};
    bmp.getABITMAP(rec);
    EXPECT_EQ(rec.pixels, buf);
    EXPECT_EQ(rec.width, 3);
    EXPECT_EQ(rec.height, 1);
    EXPECT_EQ(rec.bpl, 3);
    EXPECT_EQ(rec.bpp, 8);
    EXPECT_EQ(rec.size, 3);
}

TEST(Ownership, AllocFromASourceKeepsItsPadding)
{
    CABitmap src;
    ASSERT_EQ(src.alloc(5, 2, 1, 4), 0);
    CABitmap dst;
    ASSERT_EQ(dst.alloc(src), 0);
    EXPECT_EQ(dst.bytesPerLine(), 4);
    // A refused alloc on a bitmap drops the buffer it held, unlike abmp_alloc, which leaves its
    // record as it was.
    EXPECT_EQ(dst.alloc(5, 2, 32, 0), -1);
    EXPECT_EQ(dst.pixels(), nullptr);
    EXPECT_FALSE(dst.owns());
}

TEST(Tables, MasksCountsAndReversal)
{
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(CABitmap::m_on_mask[k], 0x80 >> k);
        // The complement is computed as int and would be negative, so it is cut back to a byte
        // before comparing.
        EXPECT_EQ(CABitmap::m_off_mask[k], static_cast<uint8_t>(~(0x80 >> k)));
    }
    EXPECT_EQ(CABitmap::m_cbit[0x00], 0);
    EXPECT_EQ(CABitmap::m_cbit[0xFF], 8);
    EXPECT_EQ(CABitmap::m_cbit[0xA5], 4);
    EXPECT_EQ(CABitmap::m_rbit[0x01], 0x80);
    // 0xC2 is 11000010, which reads 01000011 from the other end, or 0x43.
    EXPECT_EQ(CABitmap::m_rbit[0xC2], 0x43);
}

}  // namespace
}  // namespace abmp
