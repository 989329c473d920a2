/*
 * Writes generated pages to disk and reads them back, comparing both the raw file bytes and the
 * decoded pictures. Each test gets a temporary folder from the fixture, which is emptied by file
 * name and removed afterwards. Failed writes and reads are expected to show in the return value.
 */
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testkit/image_compare.h"
#include "testkit/page_generator.h"

namespace testkit {
namespace {

// Binary mode keeps the bytes as stored; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/testkit-io-XXXXXX";
    // mkdtemp fills in the X's in place, so the name must be a writable array and is copied only
    // afterwards.
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so a test that writes a new file name must add it here.
    for (const char* f : {"p.pbm", "p.pgm", "p.ppm", "p.png", "q.ppm", "bad.pgm"}) std::remove((dir_ + "/" + f).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  static Page Make(int depth, ChannelOrder order = ChannelOrder::RGB) {
    PageSpec spec;
    spec.width_mm = 40;
    spec.height_mm = 30;
    spec.dpi = 100;
    spec.depth = depth;
    spec.order = order;
    spec.skew_deg = 4;
    spec.content = Content::Mixed;
    spec.text_lines = 3;
    return GeneratePage(spec);
  }

  std::string dir_;
};

TEST_F(ImageIo, PbmHoldsThePackedBitsVerbatim) {
  const Page page = Make(1);
  ASSERT_TRUE(WritePnm(Path("p.pbm"), page));
  const std::string bytes = Slurp(Path("p.pbm"));
  const std::string header = "P4\n" + std::to_string(page.image.cols) + " " + std::to_string(page.image.rows) + "\n";
  // The exact size rules out trailing bytes before header and bits are compared separately.
  ASSERT_EQ(bytes.size(), header.size() + page.packed.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.substr(header.size()), std::string(page.packed.begin(), page.packed.end()));
  EXPECT_TRUE(ImagesNear(ReadImage(Path("p.pbm")), page.image));

  struct stat st;
  ASSERT_EQ(::stat(Path("p.pbm").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ImageIo, GrayAndColourRoundTrip) {
  const Page gray = Make(8);
  ASSERT_TRUE(WritePnm(Path("p.pgm"), gray));
  EXPECT_TRUE(ImagesNear(ReadImage(Path("p.pgm")), gray.image));

  for (ChannelOrder order : {ChannelOrder::RGB, ChannelOrder::BGR}) {
    const Page colour = Make(24, order);
    ASSERT_TRUE(WritePnm(Path("p.ppm"), colour));
    ASSERT_TRUE(WritePng(Path("p.png"), colour));
    // Reading in the page's own order puts the channels where colour.image has them.
    EXPECT_TRUE(ImagesNear(ReadImage(Path("p.ppm"), order), colour.image));
    EXPECT_TRUE(ImagesNear(ReadImage(Path("p.png"), order), colour.image));
  }
  // A PPM is RGB on disk whatever order the page holds in memory.
  ASSERT_TRUE(WritePnm(Path("p.ppm"), Make(24, ChannelOrder::RGB)));
  ASSERT_TRUE(WritePnm(Path("q.ppm"), Make(24, ChannelOrder::BGR)));
  // Comparing the files catches a swapped order that a matching swap in the reader would hide.
  EXPECT_EQ(Slurp(Path("p.ppm")), Slurp(Path("q.ppm")));
}

TEST_F(ImageIo, FailuresAreReportedNotThrown) {
  EXPECT_FALSE(WritePnm(Path("bad.pgm"), cv::Mat(2, 2, CV_16UC1)));
  EXPECT_FALSE(WritePnm(dir_ + "/missing/x.pgm", cv::Mat(2, 2, CV_8UC1)));
  EXPECT_FALSE(WritePng(Path("p.png"), cv::Mat()));
  EXPECT_TRUE(ReadImage(dir_ + "/none.png").empty());
}

}  // namespace
}  // namespace testkit
