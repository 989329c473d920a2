/*
 * Judges whether an 8-bit gray page is blank by sampling a grid inside its margins and comparing
 * each sample with up to four neighbours. Both public judgements go through one helper, which
 * checks the image, settles who makes the rows, fills a JudgeWork record and runs the sampling
 * core on the region of interest. The core counts down a budget of dark points and stops at the
 * first one beyond it. Threshold, distance factor, logging and row supply reach it through the
 * record, which must therefore be filled first.
 */
#include "white_paper.h"

#include <algorithm>
#include <new>

#include "judge_log.h"

namespace hx5judge {
namespace {

constexpr int kMinResolution = 25;
constexpr int kWideRegionMm = 158;

struct RegionView {
  const uint8_t* first;
  int width;
  int height;
};

// Region bounds are inclusive, hence the plus one: columns 0 to 99 give a width of 100.
RegionView RegionOf(const _HX5IMG& image) {
  RegionView r;
  r.first = image.pData + static_cast<int64_t>(image.nRoiTop) * image.nBytesPerLine + image.nRoiLeft;
  r.width = image.nRoiRight - image.nRoiLeft + 1;
  r.height = image.nRoiBottom - image.nRoiTop + 1;
  return r;
}

// CheckGrayImage comes first because the later steps read the image's fields without testing them.
// The result stays kJudgeUnsupported unless both resolutions reach kMinResolution, which also
// keeps dots per millimetre at 1 or more.
int Judge(const _HX5IMG* image, const int32_t* level, const uint8_t* wideNeighbours, bool withLog,
          const RowSupply* rows = nullptr) {
  const int rc = CheckGrayImage(image);
  if (rc != 0) return rc;
  const bool dump = ReadConfInt("SaveBitmap", 0) != 0;
  // Rows made on demand are counted from the region's first row: a region
  // lower down, or a dump of the whole image, takes every row at once.
  if (rows != nullptr && (dump || image->nRoiTop != 0)) {
    rows->ready(rows->context, 0, image->nHeight - 1);
    // With rows cleared, the core does not ask for them again, which for a lower region would use
    // numbers off by nRoiTop.
    rows = nullptr;
  }
  if (dump) Hx5Bmp(image);
  JudgeWork* work = new (std::nothrow) JudgeWork;
  if (work == nullptr) return kNoWorkRecord;
  const int x = image->nXResolution;
  const int y = image->nYResolution;
  int result = kJudgeUnsupported;
  if (x >= kMinResolution && y >= kMinResolution) {
    work->dotsPerMm = x / 25;
    const Sensitivity s = SensitivityOf(level != nullptr ? *level : 0, false);
    work->threshold = s.threshold;
    work->distanceFactor = wideNeighbours != nullptr && *wideNeighbours != 0 ? 2 : 1;
    work->log = withLog && ReadConfInt("ProcLog", 0) != 0;
    work->rows = rows;
    const RegionView r = RegionOf(*image);
    result = img_gray2mono_imgall_uragami(r.first, image->nBytesPerLine, r.width, r.height, image->nImageSize, x,
                                          y, 0, 0, r.width - 1, r.height - 1, s.budgetFactor, work);
  }
  delete work;
  return result;
}

}  // namespace

Sensitivity SensitivityOf(int level, bool third) {
  static const Sensitivity kFirst[5] = {{30, 20}, {35, 20}, {40, 24}, {45, 24}, {45, 30}};
  static const Sensitivity kThird[5] = {{15, 20}, {20, 20}, {25, 24}, {30, 24}, {30, 30}};
  // Level -2 maps to row 0 and level 2 to row 4. Level 7 falls back to row 2, so the first table
  // gives threshold 40 and factor 24.
  const int row = level >= -2 && level <= 2 ? level + 2 : 2;
  return third ? kThird[row] : kFirst[row];
}

int MarginPixels(int length, int dotsPerMm) {
  return length / dotsPerMm < kWideRegionMm ? dotsPerMm * 4 : dotsPerMm * 16;
}

int NeighbourDistance(int xResolution) {
  if (xResolution < 300) return 2;
  if (xResolution < 600) return 4;
  return 6;
}

int img_gray2mono_imgall_uragami(const uint8_t* data, int bytesPerLine, int width, int height, int /*imageSize*/,
                                 int xResolution, int yResolution, int left, int top, int right, int bottom,
                                 int budgetFactor, const JudgeWork* work) {
  const bool log = work->log;
  if (log) WhitePaperLog("----HX5jugWhitePaper Begin---------\n");
  const int mx = xResolution / 25;
  const int my = yResolution / 25;
  if (mx <= 0 || my <= 0) return kJudgeUnsupported;
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  const int sx = left + MarginPixels(w, mx);
  const int ex = right - MarginPixels(w, mx);
  const int sy = top + MarginPixels(h, my);
  const int ey = bottom - MarginPixels(h, my);
  // A region with no room between its margins counts as not blank: 96 pixels at 12 dots per
  // millimetre give sx 48 and ex 47.
  if (sx >= ex || sy >= ey) {
    if (log) WhitePaperLog("----(sxg1 >= exg1) || (syg1 >= eyg1)---------\n");
    return kNotBlank;
  }
  const int d = NeighbourDistance(xResolution) * work->distanceFactor;
  if (log) WhitePaperLog("---tmp1:%d---tmp2:%d---tmp3:%d---\n", ey - sy + 1, ex - sx + 1, d);
  const int step = mx / 2 + 1;
  // At 300 dpi mx is 12 and step is 7, so factor 24 gives 288 / 7 = 41 in integer division.
  int budget = mx * budgetFactor / step;
  const int t = work->threshold;
  for (int y = sy; y <= ey; y += step) {
    if (work->rows != nullptr) {
      // Only the sample row and its upper and lower neighbour rows are read.
      const RowSupply& rows = *work->rows;
      if (y - d >= 0) rows.ready(rows.context, y - d, y - d);
      rows.ready(rows.context, y, y);
      if (y + d < height) rows.ready(rows.context, y + d, y + d);
    }
    const uint8_t* row = data + static_cast<int64_t>(y) * bytesPerLine;
    for (int x = sx; x <= ex; x += step) {
      const int c = row[x];
      int darker = 0;
      // Neighbours outside the image are not looked at.
      if (x - d >= 0) darker = std::max(darker, row[x - d] - c);
      if (x + d < width) darker = std::max(darker, row[x + d] - c);
      if (y - d >= 0) darker = std::max(darker, row[x - static_cast<int64_t>(d) * bytesPerLine] - c);
      if (y + d < height) darker = std::max(darker, row[x + static_cast<int64_t>(d) * bytesPerLine] - c);
      // The budget drops only when the difference is over the threshold. Starting from 41, the
      // 41st dark point leaves 0, and the 42nd gives -1 and ends the scan.
      if (darker > t && --budget < 0) {
        if (log) WhitePaperLog("----Is Not Blank Page----\n");
        return kNotBlank;
      }
    }
  }
  if (log) {
    WhitePaperLog("----Is Blank Page----\n");
    WhitePaperLog("----HX5jugWhitePaper end---------\n");
  }
  return kBlank;
}

int CheckGrayImage(const _HX5IMG* image) {
  if (image == nullptr || image->pData == nullptr || image->nBitsPerPixel != 8) return kJudgeUnsupported;
  const int64_t w = image->nWidth;
  const int64_t h = image->nHeight;
  const int64_t bpl = image->nBytesPerLine;
  // The last row needs its pixels but not its padding: 100 x 100 with 104 bytes per line needs 99
  // * 104 + 100 = 10396 bytes. The 64-bit values keep the product from overflowing.
  if (w <= 0 || h <= 0 || bpl < w || int64_t{image->nImageSize} < (h - 1) * bpl + w) return kJudgeUnsupported;
  // The region must lie inside the image.
  if (image->nRoiLeft < 0 || image->nRoiTop < 0 || image->nRoiLeft > image->nRoiRight ||
      image->nRoiTop > image->nRoiBottom || image->nRoiRight >= w || image->nRoiBottom >= h)
    return kJudgeUnsupported;
  return 0;
}

int JugWhitePaper(const _HX5IMG* image, const int32_t* level, const RowSupply* rows) {
  return Judge(image, level, nullptr, true, rows);
}

// Passes no row supply, so the image's rows must already be present, and keeps the log off
// whatever ProcLog says.
int JugWhitePaper2(const _HX5IMG* image, const int32_t* level, const uint8_t* wideNeighbours) {
  return Judge(image, level, wideNeighbours, false);
}

}  // namespace hx5judge
