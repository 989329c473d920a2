/*
 * Checks the bitmap bytes built from an image record and the files written from them. The layout
 * tests read header fields and pixels straight from the returned string. The file tests use a
 * fixture that points the log folder at a fresh temporary directory, so they can count and inspect
 * what a dump leaves behind.
 */
#include "Hx5Crppr/bmp_dump.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QorKeztCtl/kezt_paths.h"
#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::OwnedHx5;

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Bytes are stored lowest first, so the loop starts at the highest one. The cast keeps a byte
  // such as 0xC8 from being sign-extended.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(Hx5Bmp, EightBitLayout) {
  OwnedHx5 img(100, 50, 8, 300);
  for (int y = 0; y < 50; ++y) img.at(0, y) = static_cast<uint8_t>(y);
  const std::string b = Hx5BmpBytes(img.get());
  // The size is 54 header bytes, 256 palette entries of 4 bytes and 50 rows of 100, which need no
  // padding.
  EXPECT_EQ(b.size(), 6078u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), 6078u);
  EXPECT_EQ(U32(b, 10), 1078u);
  EXPECT_EQ(U32(b, 18), 100u);
  EXPECT_EQ(U32(b, 22), 50u);
  EXPECT_EQ(U32(b, 34), 5000u);
  // 300 dots per inch divided by 0.0254 is 11811 pixels per metre.
  EXPECT_EQ(U32(b, 38), 11811u);
  EXPECT_EQ(U32(b, 42), 11811u);
  EXPECT_EQ(U32(b, 54 + 4 * 200), 0x00C8C8C8u);  // grey ramp
  EXPECT_EQ(static_cast<uint8_t>(b[1078]), 49);  // bottom row first
  EXPECT_EQ(static_cast<uint8_t>(b[1078 + 49 * 100]), 0);
}

TEST(Hx5Bmp, RowPaddingAndByteOrders) {
  OwnedHx5 odd(101, 2, 8, 200, 9);
  const std::string b = Hx5BmpBytes(odd.get());
  // Rows are padded to a multiple of four, so 101 pixels take 104 bytes; the two checks below look
  // at the last pixel and the first padding byte.
  EXPECT_EQ(b.size(), 1078u + 2 * 104);
  EXPECT_EQ(static_cast<uint8_t>(b[1078 + 100]), 9);
  EXPECT_EQ(static_cast<uint8_t>(b[1078 + 101]), 0);

  OwnedHx5 rgb(1, 1, 24, 200);
  rgb.at(0, 0, 0) = 1;
  rgb.at(0, 0, 1) = 2;
  rgb.at(0, 0, 2) = 3;
  const std::string c = Hx5BmpBytes(rgb.get());
  // The pixel offset stays 1078 at 24 bits, and the single three-byte pixel is padded to four.
  EXPECT_EQ(c.size(), 1078u + 4);
  EXPECT_EQ(c.substr(1078, 3), std::string("\x03\x02\x01", 3));
  EXPECT_EQ(U32(c, 54), 0u);  // no palette colours at 24 bits

  OwnedHx5 quad(1, 1, 8, 200);
  // The record is rebuilt by hand as one 32-bit pixel. Assigning the vector may move its storage,
  // so pData has to be set again.
  quad.pixels = {10, 20, 30, 40};
  quad.img.pData = quad.pixels.data();
  quad.img.nBitsPerPixel = 32;
  quad.img.nBytesPerLine = 4;
  quad.img.nImageSize = 4;
  const std::string d = Hx5BmpBytes(quad.get());
  EXPECT_EQ(d[28], 24);  // written as 24 bits
  EXPECT_EQ(d.substr(1078, 3), std::string("\x28\x1e\x14", 3));  // bytes 3, 2, 1
}

class Hx5BmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, which therefore must be a writable array
    // and not a literal.
    char pattern[] = "/tmp/hx5bmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    keztctl::testing::SetPathsForTest("", folder_);
  }
  void TearDown() override {
    // The path setting outlives the test, so it is cleared before the folder it names is removed.
    keztctl::testing::SetPathsForTest("", "");
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so callers rely on the count and the name prefix only.
    for (const auto& e : std::filesystem::directory_iterator(folder_)) names.push_back(e.path().filename());
    return names;
  }
  std::string folder_;
};

TEST_F(Hx5BmpFiles, DumpsIntoTheLogFolderOwnerOnly) {
  OwnedHx5 img(8, 4, 8, 200, 77);
  ASSERT_EQ(Hx5Bmp(img.get()), 1);
  ASSERT_EQ(Hx5Bmp(img.get()), 1);  // a second dump gets its own name
  const std::vector<std::string> names = Files();
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& n : names) {
    EXPECT_EQ(n.rfind("QORBPD_", 0), 0u) << n;
    struct stat st {};
    ASSERT_EQ(stat((folder_ + "/" + n).c_str(), &st), 0);
    // The mask drops the file type but keeps the special bits, so the mode must be exactly read
    // and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "dumps hold the users' documents";
    EXPECT_EQ(st.st_size, 1078 + 4 * 8);
  }
}

TEST_F(Hx5BmpFiles, NeverWritesThroughALinkOrForOtherDepths) {
  const std::string target = folder_ + "/target", link = folder_ + "/dump.bmp";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  OwnedHx5 img(8, 4, 8, 200, 77);
  EXPECT_EQ(WriteHx5Bmp(img.get(), link), 0);
  std::ifstream in(target);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "keep");

  // Only the declared depth changes; the refusal must come from that field. The final count also
  // shows that no refused dump left an empty file.
  img.img.nBitsPerPixel = 16;
  EXPECT_EQ(Hx5Bmp(img.get()), 0);
  EXPECT_EQ(Hx5Bmp(nullptr), 0);
  EXPECT_EQ(Files().size(), 2u);  // only the target and the link
}

}  // namespace
}  // namespace hx5crppr
