// Helpers of the classic cropper's tests: images with their own pixels, tone
// blocks, and records that pass the input checks.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "KeztCrp/geometry.h"
#include "KeztCrp/side_lines.h"
#include "records/kezt_records.h"
#include "testkit/page_generator.h"

namespace croptest {

// A copy of a field: packed records hold members at unaligned offsets, to
// which no reference may bind.
template <typename T>
T Val(T value) {
  return value;
}

// A vertical side at x.
inline _STRTLINE V(double x) { return keztcrp::VerticalLine(x); }

// The paper's level in an edge-search profile (gray level * 256).
constexpr uint32_t kPaper = 230 * 256;

// An 8- or 24-bit image (or 1-bit, packed) with its own buffer.
struct Image {
  std::vector<uint8_t> pixels;
  _HX5IMG hx5{};
  Image(int width, int height, int bitsPerPixel, int dpi, uint8_t fill = 0);
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * hx5.nBytesPerLine; }
  uint8_t& At(int x, int y, int channel = 0) { return Row(y)[x * (hx5.nBitsPerPixel == 24 ? 3 : 1) + channel]; }
  KEZT_S_IMAGEINFO_EX Record() const;
};

// A test-kit page as the cropper takes it. 1-bit pages are inverted, as the
// pipeline does: the cropper reads a set bit as 255 (paper).
Image FromPage(const testkit::Page& page);
// Sets every byte to 255 - value (the scanner's inverted pixel sense).
void Invert(Image& image);

// The truth's sides as lines (left, bottom, right, top; line frame).
void TruthLines(const testkit::PageTruth& truth, _STRTLINE sl[4]);
// The truth's skew as the cropper reports it: radians, clockwise positive.
double CropperSkew(const testkit::PageTruth& truth);

// A tone block: 10-byte header, then `levels` entries (identity by default).
std::vector<uint8_t> ToneBlock(int levels = 256, uint8_t format = 0x10);

// Records that pass every check.
KEZT_CRP_S_CRPALL GoodCropAll(const uint8_t* block);
KEZT_CRP_S_CRPALL2 GoodCropAll2(const uint8_t* block);
KEZT_CRP_S_PHRMV GoodPunchHole(const uint8_t* block);
KEZT_CRPWB_S_CRPALL GoodCropWB();
KEZT_CRP_S_PAPER_LAYOUT AxisLayout(int left, int top, int right, int bottom);

// The output callback of the tests: allocates what the record asks for.
int AllocateOutput(KEZT_S_IMAGEINFO_EX* out, void* user);
// An output callback that refuses every output with 7.
int Refuses(KEZT_S_IMAGEINFO_EX* out, void* user);

// Distance in pixels from (x, y) to the nearest punch-hole centre of the truth.
double NearestHole(const testkit::Page& page, double x, double y);

// A private log folder with ProcLog switched on; restores the paths after.
class ProcLogFolder {
 public:
  ProcLogFolder();
  ~ProcLogFolder();
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
  bool savedSwitch_;
};

}  // namespace croptest
