/*
 * Judges a page by the same kind of dark-point grid as the plain core, but also returns the number
 * of points and can disregard small specks. One entry checks an image, reduces it to a quarter
 * from 600 dpi and sets up the work record; the other takes an explicit region and record and
 * turns slicing off. Both end in ExtendedCore. With slicing on, it derives a gray slice from a
 * histogram, labels the dark regions and builds a noise mask before sampling, then skips dark
 * samples that fall on the mask.
 */
#include "white_paper3.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bitmap/label.h"
#include "judge_log.h"

namespace hx5judge {
namespace {

constexpr int kReduceFromDpi = 600;
constexpr int kLabelLimit = 32768;  // the labelling's coordinate limit

int g_otsuDumpNumber = 0;
int g_markedDumpNumber = 0;

struct Window {
  int sx, sy, ex, ey;
  int width() const { return ex - sx + 1; }
  int height() const { return ey - sy + 1; }
};

// Dark pixels of the window at or below the slice, one bit each, MSB first.
struct SliceImage {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  std::vector<uint8_t> bits;
  // Pixel 10 of a row sits in byte 1 under mask 0x80 >> 2 = 0x20, which Get reads by shifting
  // right by 5. There is no bounds check, so x and y must lie inside the window.
  bool Get(int x, int y) const { return (bits[static_cast<size_t>(y) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1; }
  void Set(int x, int y) { bits[static_cast<size_t>(y) * bytesPerLine + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
};

SliceImage MakeSliceImage(const uint8_t* data, int bpl, const Window& w, int slice) {
  SliceImage s;
  s.width = w.width();
  s.height = w.height();
  s.bytesPerLine = (s.width + 7) / 8;
  s.bits.assign(static_cast<size_t>(s.bytesPerLine) * s.height, 0);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = data + static_cast<int64_t>(w.sy + y) * bpl + w.sx;
    for (int x = 0; x < s.width; ++x)
      if (row[x] <= slice) s.Set(x, y);
  }
  return s;
}

// Boxes of the dark regions smaller than the noise size, painted into a mask
// of the window. False when the labelling runs out of memory.
bool MarkNoise(SliceImage& slice, int noisePx, bool log, SliceImage* noise) {
  noise->width = slice.width;
  noise->height = slice.height;
  noise->bytesPerLine = slice.bytesPerLine;
  noise->bits.assign(slice.bits.size(), 0);
  // A window too large for labelling keeps its cleared mask and reports success, so no sample is
  // treated as noise.
  if (slice.width >= kLabelLimit || slice.height >= kLabelLimit) return true;
  abmp::LBL_DATA labels{};
  if (abmp::img_mono2label(slice.bits.data(), slice.bytesPerLine, slice.width, slice.height, 0, 0, slice.width - 1,
                           slice.height - 1, &labels) < 0) {
    abmp::img_mono2label_free(&labels);
    return false;
  }
  for (int64_t i = 1; i <= labels.count; ++i) {
    const abmp::KRECT& r = labels.labels[i];
    const int w = r.x2 - r.x1 + 1;
    const int h = r.y2 - r.y1 + 1;
    // Both sides must be under the limit: with a noise size of 18, a 17 x 17 box is noise but a 2
    // x 18 stroke is not.
    const bool isNoise = w < noisePx && h < noisePx;
    if (log) WhitePaperLog(isNoise ? "------> NOISE\n\n" : "------> NOT_NOISE\n\n");
    if (!isNoise) continue;
    // The full box is painted, including lighter pixels inside it, so a sample beside a speck but
    // within its box is masked too.
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) noise->Set(x, y);
  }
  abmp::img_mono2label_free(&labels);
  return true;
}

void DumpSlice(const SliceImage& s) {
  char header[64];
  snprintf(header, sizeof header, "P4\n%d %d\n", s.width, s.height);
  WriteNumberedDump("hx5jdgwp_OtsuImg%d.pnm", &g_otsuDumpNumber, header, s.bits.data(), s.bits.size());
}

// Marks go into this copy, so they cannot disturb the gray values still being compared. Rows have
// no padding, as binary PPM requires.
std::vector<uint8_t> ColourCopy(const uint8_t* data, int bpl, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t v = data[static_cast<int64_t>(y) * bpl + x];
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  return rgb;
}

void Mark(std::vector<uint8_t>& rgb, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

void DumpMarked(const std::vector<uint8_t>& rgb, int width, int height) {
  char header[64];
  snprintf(header, sizeof header, "P6\n%d %d\n%d\n", width, height, 255);
  WriteNumberedDump("dbgImg%03d.pnm", &g_markedDumpNumber, header, rgb.data(), rgb.size());
}

// Tells how much darker the pixel is than its lightest neighbour at distance d: 200 beside 240
// gives 40. The result is 0 when no neighbour is lighter, and neighbours outside width x height
// are left out.
int LargestDifference(const uint8_t* row, int64_t bpl, int x, int y, int d, int width, int height) {
  const int c = row[x];
  int darker = 0;
  if (x - d >= 0) darker = std::max(darker, row[x - d] - c);
  if (x + d < width) darker = std::max(darker, row[x + d] - c);
  if (y - d >= 0) darker = std::max(darker, row[x - d * bpl] - c);
  if (y + d < height) darker = std::max(darker, row[x + d * bpl] - c);
  return darker;
}

// Reduces to a quarter each way: the sum of each 4 x 4 block shifted right by 4.
uint8_t* ReduceByFour(const _HX5IMG& in, _HX5IMG* out) {
  const int w = in.nWidth / 4;
  const int h = in.nHeight / 4;
  if (w <= 0 || h <= 0) return nullptr;
  uint8_t* buf = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h];
  if (buf == nullptr) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int j = 0; j < 4; ++j) {
        const uint8_t* row = in.pData + static_cast<int64_t>(4 * y + j) * in.nBytesPerLine + 4 * x;
        sum += row[0] + row[1] + row[2] + row[3];
      }
      // Sixteen pixels of 255 sum to 4080, and 4080 >> 4 is 255, so the cast loses nothing.
      buf[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum >> 4);
    }
  *out = in;
  out->pData = buf;
  out->nWidth = w;
  out->nHeight = h;
  out->nBytesPerLine = w;
  out->nImageSize = w * h;
  out->nXResolution = in.nXResolution / 4;
  out->nYResolution = in.nYResolution / 4;
  out->nRoiLeft = 0;
  out->nRoiTop = 0;
  out->nRoiRight = w - 1;
  out->nRoiBottom = h - 1;
  return buf;
}

}  // namespace

// Samples every fourth pixel in both directions and stores percentages, so the result does not
// depend on the size of the area. An 8 x 8 area has 4 samples, and one of them at value 10 makes
// hist[10] 25. Without samples the histogram is zero throughout.
void img_hist_make(const uint8_t* data, int bytesPerLine, int sx, int sy, int ex, int ey, double hist[256]) {
  long counts[256] = {};
  long samples = 0;
  for (int y = sy; y <= ey; y += 4) {
    const uint8_t* row = data + static_cast<int64_t>(y) * bytesPerLine;
    for (int x = sx; x <= ex; x += 4) {
      ++counts[row[x]];
      ++samples;
    }
  }
  for (int g = 0; g < 256; ++g) hist[g] = samples > 0 ? 100.0 * counts[g] / samples : 0.0;
}

// Tries each split t from 10 to 239 and keeps the one with the least squared error when levels
// below t are replaced by t / 2 and the others by (255 + t) / 2. With 10 percent at 20 and 90
// percent at 240, t = 100 costs 9000 + 357210, while t = 200 costs 64000 + 15210 and beats it.
int img_hist_bw(const double hist[256]) {
  int best = 10;
  double bestError = -1.0;
  for (int t = 10; t <= 239; ++t) {
    const int dark = t / 2;
    const int light = (255 + t) / 2;
    double error = 0.0;
    for (int g = 0; g < 256; ++g) {
      const int c = g < t ? dark : light;
      error += hist[g] * (c - g) * (c - g);
    }
    // A negative bestError means nothing is recorded yet. The strict comparison keeps the lowest t
    // among equals, so an empty histogram gives 10.
    if (bestError < 0.0 || error < bestError) {
      bestError = error;
      best = t;
    }
  }
  return best;
}

int img_slice_make(const uint8_t* data, int bytesPerLine, int sx, int sy, int ex, int ey) {
  double hist[256];
  img_hist_make(data, bytesPerLine, sx, sy, ex, ey, hist);
  return std::min(std::max(img_hist_bw(hist), kSliceMin), kSliceMax);
}

// Scales the full budget by the share of an A4 page covered. At 300 dpi A4 counts as 2481 x 3508,
// so 2481 x 1754 turns a budget of 41 into 20.5, truncated to 20.
int ScaledBudget(int width, int height, int xResolution, int yResolution, int budgetFactor) {
  const int m = xResolution / 25;
  const int step = m / 2 + 1;
  const double a4 = (static_cast<int64_t>(xResolution * 210 / 25.4) + 1.0) *
                    (static_cast<int64_t>(yResolution * 297 / 25.4) + 1.0);
  const double ratio = static_cast<double>(width) * height / a4;
  return static_cast<int>(ratio * (m * budgetFactor / step));
}

// Scans the whole window without stopping at the budget, because the count is part of the result.
// The pointer data must be the region's first pixel, and work and notWhiteIndex must not be null.
// The index is cleared first, so early returns leave 0, even the not-blank one for a region
// without room between its margins.
int ExtendedCore(const uint8_t* data, int bytesPerLine, int width, int height, int xResolution, int yResolution,
                 int budgetFactor, const JudgeWork* work, const ExtendedCoreOptions& options,
                 uint32_t* notWhiteIndex) {
  const bool log = work->log;
  *notWhiteIndex = 0;
  if (log) WhitePaperLog("----- HX5JDGWP start-----\n");
  const int mx = xResolution / 25;
  const int my = yResolution / 25;
  if (mx <= 0 || my <= 0) return kJudgeUnsupported;
  const Window win{MarginPixels(width, mx), MarginPixels(height, my), width - 1 - MarginPixels(width, mx),
                   height - 1 - MarginPixels(height, my)};
  if (win.sx >= win.ex || win.sy >= win.ey) {
    if (log) WhitePaperLog("----(sxg1 >= exg1) || (syg1 >= eyg1)---------\n");
    return kNotBlank;
  }
  const int d = NeighbourDistance(xResolution) * work->distanceFactor;
  const int step = mx / 2 + 1;
  const int budget = ScaledBudget(width, height, xResolution, yResolution, budgetFactor);
  if (log) WhitePaperLog("---tmp1:%d---tmp2:%d---tmp3:%d---budget:%d---\n", win.height(), win.width(), d, budget);

  SliceImage noise;
  if (options.sliceAndLabels) {
    const int slice = img_slice_make(data, bytesPerLine, win.sx, win.sy, win.ex, win.ey);
    if (log) WhitePaperLog("---slice:%d---\n", slice);
    SliceImage dark = MakeSliceImage(data, bytesPerLine, win, slice);
    if (!MarkNoise(dark, std::max(1, kNoiseSizeMm * mx), log, &noise)) return kJudgeOutOfMemory;
    if (options.saveBitmap) DumpSlice(dark);
  }

  // On a small page, samples outside the middle half of the window in each direction need a larger
  // difference. For 472 pixels at 150 dpi the window runs from 24 to 447 and its inner columns
  // from 130 to 341.
  const bool smallPage = width / mx <= kSmallPageMm || height / my <= kSmallPageMm;
  const int innerX0 = win.sx + win.width() / 4;
  const int innerX1 = win.sx + 3 * win.width() / 4;
  const int innerY0 = win.sy + win.height() / 4;
  const int innerY1 = win.sy + 3 * win.height() / 4;
  std::vector<uint8_t> marked;
  if (options.saveBitmap) marked = ColourCopy(data, bytesPerLine, width, height);

  uint32_t count = 0;
  for (int y = win.sy; y <= win.ey; y += step) {
    const uint8_t* row = data + static_cast<int64_t>(y) * bytesPerLine;
    for (int x = win.sx; x <= win.ex; x += step) {
      const bool inner = x >= innerX0 && x < innerX1 && y >= innerY0 && y < innerY1;
      const int t = smallPage && !inner ? work->threshold + kEdgeThresholdRise : work->threshold;
      if (LargestDifference(row, bytesPerLine, x, y, d, width, height) <= t) continue;
      // The mask uses window coordinates, hence the offsets. The option is tested first because
      // the mask has no bits when slicing is off.
      if (options.sliceAndLabels && noise.Get(x - win.sx, y - win.sy)) {
        if (options.saveBitmap) Mark(marked, width, x, y, 0, 0, 255);
        continue;
      }
      ++count;
      if (options.saveBitmap) Mark(marked, width, x, y, 255, 0, 0);
    }
  }
  if (options.saveBitmap) DumpMarked(marked, width, height);

  // With a budget of 41, count2 is 42: 41 points give index 0 and blank, while 42 points give
  // index 42 and not blank.
  const uint32_t count2 = static_cast<uint32_t>(budget) + 1;
  *notWhiteIndex = count;
  if (log) WhitePaperLog("---count:%u---count2:%u---\n", count, count2);
  if (*notWhiteIndex < count2) {
    *notWhiteIndex = 0;
    if (log) WhitePaperLog("(*pDwNotWPIndex < count2) => (*pDwNotWPIndex = 0)\n");
  }
  const int result = count > static_cast<uint32_t>(budget) ? kNotBlank : kBlank;
  if (log) {
    WhitePaperLog(result == kBlank ? "----Is Blank Page----\n" : "----Is Not Blank Page----\n");
    WhitePaperLog("----- HX5JDGWP end-----\n");
  }
  return result;
}

// The region is passed on as if it were an image of its own, so neighbours beyond its edges are
// ignored and the budget follows the region's size.
int img_gray2mono_imgall_uragami(const uint8_t* data, int bytesPerLine, int /*width*/, int /*height*/,
                                 int /*imageSize*/, int xResolution, int yResolution, int left, int top, int right,
                                 int bottom, int budgetFactor, const JudgeWork* work, uint32_t* notWhiteIndex) {
  uint32_t ignored = 0;
  if (notWhiteIndex == nullptr) notWhiteIndex = &ignored;
  if (data == nullptr || work == nullptr || left < 0 || top < 0 || right < left || bottom < top) {
    *notWhiteIndex = 0;
    return kJudgeUnsupported;
  }
  ExtendedCoreOptions options;
  options.sliceAndLabels = false;
  options.saveBitmap = ReadConfInt("SaveBitmap", 0) != 0;
  const uint8_t* first = data + static_cast<int64_t>(top) * bytesPerLine + left;
  return ExtendedCore(first, bytesPerLine, right - left + 1, bottom - top + 1, xResolution, yResolution,
                      budgetFactor, work, options, notWhiteIndex);
}

int JugWhitePaper3(const _HX5IMG* image, const int32_t* level, const uint8_t* wideNeighbours,
                   uint32_t* notWhiteIndex) {
  uint32_t ignored = 0;
  if (notWhiteIndex == nullptr) notWhiteIndex = &ignored;
  *notWhiteIndex = 0;
  int rc = CheckGrayImage(image);
  if (rc != 0) return rc;
  _HX5IMG reduced{};
  // Owns the pixels that reduced.pData points to, so it must outlive the ExtendedCore call.
  std::unique_ptr<uint8_t[]> reducedPixels;
  if (image->nXResolution >= kReduceFromDpi) {
    reducedPixels.reset(ReduceByFour(*image, &reduced));
    if (!reducedPixels) return kJudgeUnsupported;
    image = &reduced;
  }
  const bool saveBitmap = ReadConfInt("SaveBitmap", 0) != 0;
  if (saveBitmap) Hx5Bmp(image);
  std::unique_ptr<JudgeWork> work(new (std::nothrow) JudgeWork);
  if (!work) return kNoWorkRecord;
  const int x = image->nXResolution;
  const int y = image->nYResolution;
  // Tested after the reduction, so a page of 600 x 96 dpi arrives here as 150 x 24 and is refused.
  if (x < 25 || y < 25) return kJudgeUnsupported;
  const Sensitivity s = SensitivityOf(level != nullptr ? *level : 0, true);
  work->dotsPerMm = x / 25;
  work->threshold = s.threshold;
  work->distanceFactor = wideNeighbours != nullptr && *wideNeighbours != 0 ? 2 : 1;
  work->log = ReadConfInt("ProcLog", 0) != 0;
  ExtendedCoreOptions options;
  options.saveBitmap = saveBitmap;
  const uint8_t* first = image->pData + static_cast<int64_t>(image->nRoiTop) * image->nBytesPerLine + image->nRoiLeft;
  return ExtendedCore(first, image->nBytesPerLine, image->nRoiRight - image->nRoiLeft + 1,
                      image->nRoiBottom - image->nRoiTop + 1, x, y, s.budgetFactor, work.get(), options,
                      notWhiteIndex);
}

}  // namespace hx5judge
