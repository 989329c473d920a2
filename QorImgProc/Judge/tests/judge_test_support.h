// Small hand-made pages and a private log folder for the judgement tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "records/kezt_records.h"

namespace judgetest {

// An 8-bit (or 24-bit, R,G,B) page filled with one value, rows padded to 4 bytes.
struct Page {
  Page(int width, int height, int dpi, int depth, uint8_t fill = 255);
  int width, height, dpi, depth, bytesPerLine;
  std::vector<uint8_t> pixels;

  uint8_t* At(int x, int y) { return &pixels[static_cast<size_t>(y) * bytesPerLine + x * (depth / 8)]; }
  void SetGray(int x, int y, uint8_t v);
  void SetRgb(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  void FillRgb(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b);

  _HX5IMG Hx5() ;
  KEZT_S_IMAGEINFO_EX Info();
};

// Sample points of the white-paper grid of a page of this width and height
// (margin, step), in reading order.
std::vector<std::pair<int, int>> SamplePoints(int width, int height, int dpi, int count);

// A temporary folder used as the log folder and holding kezt.conf; the
// library's paths point there while it lives.
class LogFolder {
 public:
  explicit LogFolder(const std::string& conf = std::string());
  ~LogFolder();
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;
  const std::string& path() const { return path_; }
  void WriteConf(const std::string& text);
  std::string Read(const std::string& name) const;
  std::vector<std::string> Files() const;  // names, sorted

 private:
  std::string path_;
};

// A page of 150 mm x 200 mm at 300 dpi.
constexpr int kW = 1772;
constexpr int kH = 2362;

}  // namespace judgetest
