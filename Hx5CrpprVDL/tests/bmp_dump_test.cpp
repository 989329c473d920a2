// BMP writer and reader, and the drawn dumps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bmp_dump.h"
#include "params.h"
#include "test_images.h"

namespace {

using vdltest::MakeImage;
using vdltest::OwnedImage;

// Reads four bytes at `at` as a little-endian number, as BMP headers store them: 56 00 00 00 gives
// 86. Going through uint8_t keeps a char of 0x80 or more from being sign-extended over the higher
// bytes, and the top byte is widened before the shift so that it can't reach an int's sign bit.
// The caller makes sure that at + 3 lies inside the string.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

class BmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vdl-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The Log functions get a bare file name and put this prefix in front of it, so the trailing
    // slash is needed for their dumps to land where Path() looks.
    snprintf(vdl::g_szLogPath, sizeof vdl::g_szLogPath, "%s/", dir_.c_str());
  }
  void TearDown() override {
    std::string cmd;
    // rmdir only removes an empty folder, so a test that writes under a new name has to add that
    // name here.
    for (const char* name : {"a.bmp", "b.bmp", "edge.bmp", "007quad.bmp", "multi.bmp", "lines.bmp"})
      unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
    vdl::g_szLogPath[0] = '\0';
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // The dump read back (24-bit, R, G, B in memory).
  OwnedImage ReadBack(const char* name) {
    _HX5IMG in{};
    // EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_EQ(vdl::BmpRead(&in, Path(name)), 1);
    OwnedImage o;
    o.img = in;
    o.bytes.assign(in.pData, in.pData + in.nImageSize);
    // The pixels now belong to the vector, so the image must point there before the reader's
    // malloc'ed buffer is freed.
    o.img.pData = o.bytes.data();
    free(in.pData);
    return o;
  }

  std::string dir_;
};

TEST_F(BmpFiles, ColourRowsArePaddedReversedAndLastRowFirst) {
  OwnedImage o = MakeImage(5, 2, 24, 300, 200);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t* p = o.At(x, y);
      // Row and column are both coded in the first byte (row 1, column 4 gives 14), so a swapped
      // row or pixel shows up in the file.
      p[0] = static_cast<uint8_t>(10 * y + x);
      p[1] = 0x80;
      p[2] = 0xF0;
    }
  ASSERT_EQ(vdl::BmpWrite(&o.img, Path("a.bmp")), 1);
  const std::string b = vdltest::ReadFile(Path("a.bmp"));
  // 5 pixels of 3 bytes make 15, padded to 16 per row; with the 54 header bytes the file has 86.
  ASSERT_EQ(b.size(), 54u + 2 * 16);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), 86u);
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 5u);
  EXPECT_EQ(U32(b, 22), 2u);
  EXPECT_EQ(U32(b, 34), 32u);
  // Resolution is stored in pixels per metre: 300 / 0.0254 is 11811.02, and 200 / 0.0254 is
  // 7874.02.
  EXPECT_EQ(U32(b, 38), 11811u);  // 300 dpi
  EXPECT_EQ(U32(b, 42), 7874u);   // 200 dpi
  EXPECT_EQ(U32(b, 46), 0u);
  // First file row: image row 1, pixel bytes reversed, one padding byte.
  EXPECT_EQ(static_cast<uint8_t>(b[54]), 0xF0);
  EXPECT_EQ(static_cast<uint8_t>(b[55]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(b[56]), 10);
  // Offset 14 is the last byte of the fifth pixel, which reversed is its first byte in memory: 10
  // * 1 + 4.
  EXPECT_EQ(static_cast<uint8_t>(b[54 + 14]), 14);
  EXPECT_EQ(b[54 + 15], 0);
  EXPECT_EQ(static_cast<uint8_t>(b[70 + 2]), 0);  // image row 0, pixel 0
}

TEST_F(BmpFiles, OneBitRowsAndPalette) {
  OwnedImage o = MakeImage(33, 3, 1, 100, 100, 0xA5);
  ASSERT_EQ(vdl::BmpWrite(&o.img, Path("a.bmp")), 1);
  const std::string b = vdltest::ReadFile(Path("a.bmp"));
  // The two palette entries of 4 bytes each move the pixels from 54 to 62.
  EXPECT_EQ(U32(b, 10), 62u);
  EXPECT_EQ(U32(b, 46), 2u);
  EXPECT_EQ(U32(b, 54), 0x00FFFFFFu);  // white
  EXPECT_EQ(U32(b, 58), 0u);           // black
  // 33 pixels take 5 bytes, and rows are padded to a multiple of 4, hence 8.
  ASSERT_EQ(b.size(), 62u + 3 * 8);
  // 5 bytes of the line copied, the rest of the 8-byte row zero.
  EXPECT_EQ(b.substr(62, 8), std::string("\xA5\xA5\xA5\xA5\xA5\0\0\0", 8));
}

TEST_F(BmpFiles, RoundTripAt300Dpi) {
  for (int depth : {8, 24}) {
    OwnedImage o = MakeImage(7, 4, depth, 300, 300);
    // 37 is odd, so the pattern repeats only after 256 bytes and misplaced bytes are noticed.
    for (size_t i = 0; i < o.bytes.size(); ++i) o.bytes[i] = static_cast<uint8_t>(i * 37);
    ASSERT_EQ(vdl::BmpWrite(&o.img, Path("b.bmp")), 1);
    _HX5IMG in{};
    ASSERT_EQ(vdl::BmpRead(&in, Path("b.bmp")), 1);
    EXPECT_EQ(in.nBitsPerPixel, static_cast<uint32_t>(depth));
    EXPECT_EQ(in.nWidth, 7);
    EXPECT_EQ(in.nHeight, 4);
    // 300 dpi is stored as 11811 per metre, which converts back to 299.9994; cutting off the
    // fraction would give 299.
    EXPECT_EQ(in.nXResolution, 300);
    EXPECT_EQ(in.nYResolution, 300);
    EXPECT_EQ(in.nRoiRight, 6);
    ASSERT_EQ(in.nImageSize, o.img.nImageSize);
    EXPECT_EQ(std::memcmp(in.pData, o.bytes.data(), o.bytes.size()), 0) << depth;
    free(in.pData);
  }
}

TEST_F(BmpFiles, OtherDepthsAndBadFilesAreRefused) {
  OwnedImage o = MakeImage(4, 4, 8, 100, 100);
  o.img.nBitsPerPixel = 4;
  EXPECT_EQ(vdl::BmpWrite(&o.img, Path("a.bmp")), 0);
  _HX5IMG in{};
  EXPECT_EQ(vdl::BmpRead(&in, Path("a.bmp")), 0);  // empty file
  EXPECT_EQ(vdl::BmpRead(&in, Path("missing.bmp")), 0);
  // At 62 bytes the file is longer than the 54 header bytes, so it isn't refused merely for being
  // short.
  vdltest::WriteFile(Path("b.bmp"), "XM" + std::string(60, '\0'));
  EXPECT_EQ(vdl::BmpRead(&in, Path("b.bmp")), 0);
  EXPECT_EQ(in.pData, nullptr);
}

TEST_F(BmpFiles, EdgePointOnTheBorderRowDrawsOnlyInnerNeighbours) {
  OwnedImage o = MakeImage(8, 6, 8, 100, 100, 50);
  vdl::PointList top = {{3, 0, vdl::kSideTop, 0}};
  vdl::PointList right = {{4, 3, vdl::kSideRight, 0}};
  ASSERT_EQ(vdl::LogImageEdge(&o.img, nullptr, &top, &right, nullptr, "edge.bmp"), 1);
  OwnedImage d = ReadBack("edge.bmp");
  int coloured = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) coloured += d.At(x, y)[0] != 50 || d.At(x, y)[1] != 50 || d.At(x, y)[2] != 50;
  // The point at (3, 0) colours only (3, 1), since its other neighbours lie on row 0 or above it.
  // The point at (4, 3) colours all four of its neighbours.
  EXPECT_EQ(coloured, 1 + 4);
  EXPECT_EQ(d.At(3, 1)[1], 255);  // list 2: green
  EXPECT_EQ(d.At(3, 1)[0], 0);
  EXPECT_EQ(d.At(5, 3)[2], 255);  // list 3: blue
  EXPECT_EQ(d.At(4, 3)[2], 50);   // the point itself stays
  EXPECT_EQ(o.bytes[3], 50);      // the image itself is not drawn on
}

TEST_F(BmpFiles, QuadrilateralWithACornerOutsideDrawsTheInsideParts) {
  OwnedImage o = MakeImage(20, 20, 24, 100, 100, 255);
  // The counter becomes the three-digit prefix of the dump's name, 007quad.bmp; it is global, so
  // it is put back to 0 afterwards.
  vdl::g_iLogCount = 7;
  // Y-up corners; the upper-left lies left of the image.
  const tagPOINT corners[4] = {{-10, -2}, {2, -15}, {15, -15}, {15, -2}};
  ASSERT_EQ(vdl::LogImagePoint(&o.img, corners, "quad.bmp"), 1);
  vdl::g_iLogCount = 0;
  OwnedImage d = ReadBack("007quad.bmp");
  // The background is white and has red at 255 too, so only green and blue at 0 tell a drawn pixel
  // apart.
  const auto red = [&](int x, int y) { return d.At(x, y)[0] == 255 && d.At(x, y)[1] == 0 && d.At(x, y)[2] == 0; };
  EXPECT_TRUE(red(15, 2));   // upper-right corner
  EXPECT_TRUE(red(15, 10));  // right side
  EXPECT_TRUE(red(8, 15));   // bottom side
  EXPECT_TRUE(red(0, 2));    // top side where it enters the image
  EXPECT_FALSE(red(10, 10));
}

TEST_F(BmpFiles, SideLinesOfEveryKind) {
  OwnedImage o = MakeImage(30, 20, 8, 100, 100, 0);
  // In order: the vertical X = 5, the horizontal Y = -12 (row 12), the slanted Y = -X - 3, and the
  // vertical X = 0, which lies wholly on the border.
  const _STRTLINE lines[] = {{0, 0, 1, 5}, {0, -12, 0, 0}, {-1.0, -3.0, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(vdl::LogImageLine(&o.img, lines, 4, "lines.bmp"), 1);
  OwnedImage d = ReadBack("lines.bmp");
  EXPECT_EQ(d.At(5, 1)[0], 255);
  EXPECT_EQ(d.At(5, 0)[0], 0);   // vertical lines stop one row short of the border
  EXPECT_EQ(d.At(20, 12)[0], 255);
  EXPECT_EQ(d.At(4, 7)[0], 255);  // Y = -X - 3: row 7 at column 4
  EXPECT_EQ(d.At(0, 10)[0], 0);   // column 0 is the border: not drawn
}

}  // namespace
