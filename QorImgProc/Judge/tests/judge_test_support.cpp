/*
 * Builds test pages in memory and gives the library a private place for its settings and logs. A
 * page owns its pixels and hands out image records that point into them, so it must outlive those
 * records, while later painting shows through them. Sample positions are computed apart from the
 * library, letting tests put dark dots exactly where the judgement looks. The log folder redirects
 * the library's paths for as long as it lives, so it has to be created before the calls whose
 * files are to be read.
 */
#include "judge_test_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "QorKeztCtl/kezt_paths.h"

namespace judgetest {

// Rows are rounded up to a multiple of 4 bytes: 30 gray pixels take 32 bytes, 30 colour pixels 92.
// bits / 8 is a whole division, so depths below 8 would give rows of no bytes. pixels uses the
// member bytesPerLine, which must stay declared before it.
Page::Page(int w, int h, int d, int bits, uint8_t fill)
    : width(w), height(h), dpi(d), depth(bits), bytesPerLine((w * (bits / 8) + 3) / 4 * 4),
      pixels(static_cast<size_t>(bytesPerLine) * h, fill) {}

void Page::SetGray(int x, int y, uint8_t v) { *At(x, y) = v; }

void Page::SetRgb(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = At(x, y);
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

// Nothing is clipped: the rectangle must lie inside a 24-bit page.
void Page::FillRgb(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) SetRgb(x, y, r, g, b);
}

_HX5IMG Page::Hx5() {
  _HX5IMG img{};
  img.pData = pixels.data();
  img.nBitsPerPixel = static_cast<uint32_t>(depth);
  img.nWidth = width;
  img.nHeight = height;
  img.nBytesPerLine = bytesPerLine;
  img.nImageSize = static_cast<int32_t>(pixels.size());
  img.nXResolution = dpi;
  img.nYResolution = dpi;
  img.nRoiRight = width - 1;
  img.nRoiBottom = height - 1;
  return img;
}

KEZT_S_IMAGEINFO_EX Page::Info() {
  KEZT_S_IMAGEINFO_EX info{};
  info.cbSize = sizeof info;
  info.pImageData = pixels.data();
  info.nPixelType = depth == 24 ? 2 : 1;
  info.nDepth = static_cast<uint32_t>(depth);
  info.nColorSeq = depth == 24 ? 1 : 0;
  info.nWidth = width;
  info.nHeight = height;
  info.nBytesPerLine = bytesPerLine;
  info.nImageSize = static_cast<int32_t>(pixels.size());
  info.nXResolution = dpi;
  info.nYResolution = dpi;
  return info;
}

// For 1772 x 2362 at 300 dpi, m is 12 and the step 7. 1772 / 12 = 147 is below 158, so mx is 48;
// 2362 / 12 = 196 is not, so my is 192. dpi must be at least 25, or m is 0 and the divisions fail.
std::vector<std::pair<int, int>> SamplePoints(int width, int height, int dpi, int count) {
  const int m = dpi / 25;
  const int mx = width / m < 158 ? 4 * m : 16 * m;
  const int my = height / m < 158 ? 4 * m : 16 * m;
  const int step = m / 2 + 1;
  std::vector<std::pair<int, int>> points;
  for (int y = my; y <= height - 1 - my; y += step)
    for (int x = mx; x <= width - 1 - mx; x += step) {
      if (static_cast<int>(points.size()) == count) return points;
      points.emplace_back(x, y);
    }
  // Throws rather than returning fewer points, since a short list would quietly change what a test
  // proves.
  if (static_cast<int>(points.size()) < count) throw std::runtime_error("page too small for the points");
  return points;
}

// mkdtemp writes the final name into tmpl, which therefore has to be a writable array. The
// settings file exists before the library is pointed at it.
LogFolder::LogFolder(const std::string& conf) {
  char tmpl[] = "/tmp/judgetest.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  WriteConf(conf);
  keztctl::testing::SetPathsForTest(path_ + "/kezt.conf", path_);
}

// The library's paths are moved away before the folder goes. rmdir removes only an empty folder,
// so the files are unlinked first.
LogFolder::~LogFolder() {
  keztctl::testing::SetPathsForTest(std::string(), std::string());
  for (const std::string& name : Files()) unlink((path_ + "/" + name).c_str());
  rmdir(path_.c_str());
}

// Replaces the old text. The temporary stream closes at the end of the statement, so the settings
// are written out before the next library call.
void LogFolder::WriteConf(const std::string& text) { std::ofstream(path_ + "/kezt.conf") << text; }

// A file that does not exist reads as an empty string, so a missing log shows up as a failed
// search.
std::string LogFolder::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// readdir promises no order, hence the sort. kezt.conf is in the list too, and a folder that
// cannot be opened gives an empty one.
std::vector<std::string> LogFolder::Files() const {
  std::vector<std::string> names;
  DIR* dir = opendir(path_.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace judgetest
