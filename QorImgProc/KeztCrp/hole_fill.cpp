/*
 * Paints holes over in the image buffer, one hole after another. CoverPHs picks one method for the
 * whole list from bWhiteBG, the global gbInv, the low four bits of dwPHMode and the pixel size.
 * For each hole a colour is fixed or measured on a ring around it before its own pixels change,
 * and its corners are turned from the line frame into image rows. The quadrilateral fills then
 * paint row spans directly, while the others mark cells in a FillMap that has a margin around the
 * hole's box and paint the cells that are set.
 */
#include "hole_fill.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "crop_state.h"
#include "geometry.h"
#include "working_images.h"

namespace keztcrp {

namespace {

// Ring pixels at or below this level are taken for the hole itself and left out of the colour
// count; in the inverted sense those at or above 191, that is 255 - 64, are left out.
constexpr int kRingLevel = 64;
constexpr int kRingLevelInverted = 191;
constexpr int kSimpleFillBelow = 192;
constexpr int kInvertedFillAbove = 64;
constexpr int kSpillWindow = 10;
constexpr int kOvalThreshold = 20;
constexpr int kOvalInset = 8;
// The fill maps need room for the 5 x 5 disc.
constexpr int kMinFillBox = 3;

// Bytes in pixel order.
struct FillColour {
  uint8_t b[3];
};

FillColour Fixed(uint8_t level) { return {{level, level, level}}; }

uint8_t* PixelAt(const _HX5IMG* img, int64_t x, int64_t y) {
  return img->pData + static_cast<int64_t>(img->nBytesPerLine) * y + x * BytesPerPixel(img);
}

bool Inside(const _HX5IMG* img, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < img->nWidth && y < img->nHeight;
}

void Paint(const _HX5IMG* img, int64_t x, int64_t y, const FillColour& c) {
  uint8_t* p = PixelAt(img, x, y);
  for (int k = 0; k < BytesPerPixel(img); ++k) p[k] = c.b[k];
}

// The hole's corners in the image frame, ordered TL, BL, BR, TR.
void ImageCorners(const _PHLID& hole, tagPOINT pts[4]) {
  for (int i = 0; i < 4; ++i) pts[i] = {hole.ptCorner[i].x, -hole.ptCorner[i].y};
  SortXPts(pts);
}

using Histogram = std::unique_ptr<uint16_t[]>;

Histogram NewHistogram(size_t n) { return Histogram(new (std::nothrow) uint16_t[n]()); }

// The colour a hole is painted with: measured when asked and the histogram
// could be had, else `fixed`.
FillColour HoleColour(const _HX5IMG* img, const _PHLID& hole, uint32_t type, uint16_t* histogram, size_t bins,
                      uint8_t fixed, bool countAll) {
  // The type is compared as a whole, so a value with further bits set besides
  // kFillWithSurroundings gets the fixed colour.
  if (type != kFillWithSurroundings || !histogram) return Fixed(fixed);
  // One histogram serves all holes and the measuring functions only add to it, so it is cleared
  // for each hole.
  memset(histogram, 0, bins * sizeof(uint16_t));
  if (BytesPerPixel(img) == 3) {
    RGBQUAD q{};
    GetPHLidClr_C3(img, hole, histogram, &q, countAll);
    // The first pixel byte was stored in the red field, so red goes first again and the bytes keep
    // their order.
    return {{q.rgbRed, q.rgbGreen, q.rgbBlue}};
  }
  uint8_t g = 0;
  GetPHLidClr_C1(img, hole, histogram, &g, countAll);
  return Fixed(g);
}

// Visits every ring pixel inside the image.
template <typename Visit>
void ForEachRingPixel(const _HX5IMG* img, const _PHLID& hole, Visit visit) {
  // The radius reaches to a box corner, which puts the ring outside the hole: a 20 x 20 box gives
  // about 14, while a round hole in it ends at 10.
  const int r = GetDistance(hole.ptCorner[0], hole.ptCenter);
  const int64_t cx = hole.ptCenter.x, cy = -hole.ptCenter.y;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int t = static_cast<int>(sqrtf(static_cast<float>(dx * dx + dy * dy)));
      // t is truncated, so the ring holds true distances from r - 1 up to just under r + 2; for r
      // = 14 that is 13 to below 16.
      if (abs(r - t) >= 2) continue;
      if (Inside(img, cx + dx, cy + dy)) visit(PixelAt(img, cx + dx, cy + dy));
    }
}

size_t MostFrequent(const uint16_t* histogram, size_t bins) {
  size_t best = 0;
  for (size_t i = 1; i < bins; ++i)
    if (histogram[i] > histogram[best]) best = i;
  return best;
}

// ---- The quadrilateral fills ----

enum class QuadTest { kInverted, kSimple };

bool PassesQuadTest(const _HX5IMG* img, const uint8_t* p, QuadTest test) {
  // Each byte has to pass: under the simple test (200, 50, 50) is left alone because of its first
  // byte, while (100, 50, 50) is painted.
  for (int k = 0; k < BytesPerPixel(img); ++k) {
    if (test == QuadTest::kInverted ? p[k] <= kInvertedFillAbove : p[k] >= kSimpleFillBelow) return false;
  }
  return true;
}

void FillRowSpan(const _HX5IMG* img, int64_t y, int64_t from, int64_t to, QuadTest test, const FillColour& c) {
  if (y < 0 || y >= img->nHeight) return;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, img->nWidth - 1);
  for (int64_t x = from; x <= to; ++x)
    if (PassesQuadTest(img, PixelAt(img, x, y), test)) Paint(img, x, y, c);
}

// The column where a y-up line meets image row y.
int64_t ColumnAt(const _STRTLINE& l, int64_t y) {
  // Solves -y = slope * x + intercept, so the line must be neither level nor vertical. Slope -2
  // and intercept 10 put row 30 at column 20.
  return static_cast<int64_t>((static_cast<double>(-y) - l.dIntercept) / l.dSlope + 0.5);
}

_STRTLINE EdgeLine(tagPOINT a, tagPOINT b) {
  _STRTLINE l;
  GetSLfm2Pts({a.x, -a.y}, {b.x, -b.y}, &l);
  return l;
}

void FillQuad(const _HX5IMG* img, const _PHLID& hole, QuadTest test, const FillColour& c) {
  tagPOINT p[4];
  ImageCorners(hole, p);
  const tagPOINT TL = p[0], BL = p[1], BR = p[2], TR = p[3];
  int upright = 0;
  IsUpright(&upright, hole, p);
  const _STRTLINE A = EdgeLine(TL, TR), B = EdgeLine(TL, BL), C = EdgeLine(BL, BR), D = EdgeLine(BR, TR);
  auto noColumnFormula = [](const _STRTLINE& l) { return l.bVertical || l.dSlope == 0; };
  // An edge without a column formula (a left or right edge lying flat) only
  // comes from a shape that is no rectangle: its bounding rectangle is used.
  if (upright || noColumnFormula(A) || noColumnFormula(B) || noColumnFormula(C) || noColumnFormula(D)) {
    const int64_t y0 = std::max<int64_t>(TL.y, 0), y1 = std::min<int64_t>(BR.y, img->nHeight - 1);
    for (int64_t y = y0; y <= y1; ++y) FillRowSpan(img, y, TL.x, BR.x, test, c);
    return;
  }
  auto span = [&](int64_t y, const _STRTLINE& left, const _STRTLINE& right, int64_t lo, int64_t hi) {
    // The clamp to lo and hi keeps an edge's line, which runs on past its corners, from widening
    // the span beyond the hole's extent.
    FillRowSpan(img, y, std::max(ColumnAt(left, y), lo), std::min(ColumnAt(right, y), hi), test, c);
  };
  // Rows above or below the image paint nothing: the walk starts and ends there.
  auto last = [&](int64_t y) { return std::min<int64_t>(y, img->nHeight); };
  // Three bands share y, so no row is painted twice. For TL (10, 20), TR (50, 10), BR (60, 50), BL
  // (20, 60) the slope of A is 0.25: rows 10 to 19 run from A to D, 20 to 49 from B to D, 50 to 60
  // from B to C. Row 15 gets columns 30 to 51.
  if (A.dSlope > 0) {  // TR is the topmost corner
    int64_t y = std::max<int64_t>(TR.y, -1);
    for (; y < last(TL.y); ++y) span(y, A, D, TL.x, BR.x);
    for (; y < last(BR.y); ++y) span(y, B, D, TL.x, BR.x);
    for (; y <= last(BL.y); ++y) span(y, B, C, TL.x, BR.x);
  } else {
    int64_t y = std::max<int64_t>(TL.y, -1);
    for (; y < last(TR.y); ++y) span(y, B, A, BL.x, TR.x);
    for (; y < last(BL.y); ++y) span(y, B, D, BL.x, TR.x);
    for (; y <= last(BR.y); ++y) span(y, C, D, BL.x, TR.x);
  }
}

void QuadFills(_HX5IMG* img, const HoleList* holes, uint32_t type, QuadTest test, int* result) {
  const size_t bins = BytesPerPixel(img) == 3 ? 4096 : 16;
  Histogram histogram = NewHistogram(bins);
  // The inverted fill leaves the result alone, so the kCoverNotReported written by CoverPHs
  // stands.
  if (test == QuadTest::kSimple) *result = kCoverNothingPainted;
  for (const _PHLID& hole : *holes) {
    // The fixed colour is white in the normal sense and black in the inverted one. The colour
    // argument is evaluated before the call, so the ring is read before this hole is painted.
    FillQuad(img, hole, test, HoleColour(img, hole, type, histogram.get(), bins, gbInv ? 0 : 255, false));
    if (test == QuadTest::kSimple) *result = kCoverPainted;
  }
}

// ---- The map fills ----

bool BoxWithRoom(const _PHLID& hole, tagPOINT box[4]) {
  tagPOINT p[4];
  ImageCorners(hole, p);
  SetPointCoordinates(box, p);
  return box[2].x - box[0].x + 1 >= kMinFillBox && box[2].y - box[0].y + 1 >= kMinFillBox;
}

// Paints the image pixels of map rows r0..r1 and columns c0..c1 whose cell is set.
void PaintMapped(const _HX5IMG* img, const FillMap& map, int r0, int r1, int c0, int c1, const FillColour& c) {
  for (int r = r0; r <= r1; ++r)
    for (int col = c0; col <= c1; ++col) {
      // The box starts one box size into the map: with x0 = 100 and w = 20, column 20 is x = 100
      // and column 0 is x = 80.
      const int64_t x = map.x0 + col - map.w, y = map.y0 + r - map.h;
      if (map.At(r, col) && Inside(img, x, y)) Paint(img, x, y, c);
    }
}

// Sets the disc around every cell of rows r0..r1, columns c0..c1 that is set
// in a copy of the map taken first.
bool DilateFromCopy(FillMap* map, int r0, int r1, int c0, int c1) {
  // Reading the map while writing it would let freshly set cells spread again along the scan.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[map->size()]);
  if (!copy) return false;
  memcpy(copy.get(), map->cells.get(), map->size());
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (copy[static_cast<size_t>(r) * map->stride + c]) MapDilate5x5(&map->At(r, 0), c, map->stride);
  return true;
}

// The dark-area fill of one hole; true when it was painted.
bool DarkAreaFill(_HX5IMG* img, const _PHLID& hole, const FillColour& colour) {
  // Each check below returns before anything is painted, so a refused hole leaves the image as it
  // was.
  tagPOINT box[4];
  if (!BoxWithRoom(hole, box)) return false;
  FillMap map;
  if (CreateFillMap(box, &map) != kFillMapDone) return false;
  const int w = map.w, h = map.h;
  for (int64_t y = box[0].y; y <= box[2].y; ++y)
    for (int64_t x = box[0].x; x <= box[2].x; ++x)
      if (IsDarkPixel(img, x, y)) map.Of(x, y) = 1;
  FillMap eroded;
  // Eroding and then dilating drops specks and thin strokes while larger dark areas keep about
  // their size.
  if (ErodeFillMap(&map, &eroded) != kFillMapDone) return false;
  DilateFillMap(&map, eroded);
  eroded.cells.reset();
  int crossings = 0;
  CountSpillOver(map, &crossings, kSpillWindow);
  // No crossings keep the fill inside the box, one to three let it grow beyond, four or more give
  // the hole up.
  if (crossings >= 4) return false;
  if (!IsCompactFill(map, true)) return false;
  if (crossings > 0 && !GrowFillMap(img, &map)) return false;
  if ((BytesPerPixel(img) == 1 || crossings > 0) && !IsCompactFill(map, false)) return false;
  if (crossings == 0) {
    // The disc reaches two cells each way, so the rows and columns read stay two short of the
    // box's ends: with h = 10, rows 12 to 17 set rows 10 to 19.
    if (!DilateFromCopy(&map, h + 2, 2 * h - 3, w + 2, 2 * w - 3)) return false;
    PaintMapped(img, map, h, 2 * h - 1, w, 2 * w - 1, colour);
  } else {
    MapEdgeRecover_3x3cross(map.cells.get(), w, h, map.stride);
    if (!DilateFromCopy(&map, 2, 3 * h - 3, 2, 3 * w - 3)) return false;
    PaintMapped(img, map, 0, map.rows - 1, 0, map.stride - 1, colour);
  }
  return true;
}

void DarkAreaFills(_HX5IMG* img, const HoleList* holes, uint32_t type, int* result) {
  const size_t bins = BytesPerPixel(img) == 3 ? 4096 : 16;
  Histogram histogram = NewHistogram(bins);
  *result = kCoverNothingPainted;
  for (const _PHLID& hole : *holes)
    if (DarkAreaFill(img, hole, HoleColour(img, hole, type, histogram.get(), bins, 255, false)))
      *result = kCoverPainted;
}

}  // namespace

void GetPHLidClr_C1(const _HX5IMG* img, _PHLID hole, uint16_t* histogram, uint8_t* gray, bool countAll) {
  ForEachRingPixel(img, hole, [&](const uint8_t* p) {
    // Bands are 16 levels wide: 200 falls in band 12, which gives back 12 * 16 + 8 = 200.
    if (countAll || (gbInv ? p[0] < kRingLevelInverted : p[0] > kRingLevel)) ++histogram[p[0] >> 4];
  });
  *gray = static_cast<uint8_t>(MostFrequent(histogram, 16) * 16 + 8);
}

void GetPHLidClr_C3(const _HX5IMG* img, _PHLID hole, uint16_t* histogram, RGBQUAD* colour, bool countAll) {
  ForEachRingPixel(img, hole, [&](const uint8_t* p) {
    const bool counted = countAll || (gbInv ? !(p[0] >= kRingLevelInverted && p[1] >= kRingLevelInverted &&
                                                 p[2] >= kRingLevelInverted)
                                            : !(p[0] <= kRingLevel && p[1] <= kRingLevel && p[2] <= kRingLevel));
    // Four bits per byte make the index: (250, 130, 20) gives 15, 8 and 1, so 3969, which decodes
    // to (248, 136, 24).
    if (counted) ++histogram[((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4)];
  });
  const size_t i = MostFrequent(histogram, 4096);
  colour->rgbRed = static_cast<uint8_t>((i >> 8) * 16 + 8);
  colour->rgbGreen = static_cast<uint8_t>(((i >> 4) & 15) * 16 + 8);
  colour->rgbBlue = static_cast<uint8_t>((i & 15) * 16 + 8);
  colour->rgbReserved = 0;
}

bool JudgeFillByOval(const _HX5IMG* img, const tagPOINT box[4]) {
  const int64_t x0 = box[0].x, y0 = box[0].y, x1 = box[2].x, y1 = box[2].y;
  const tagPOINT c0{x0 + kOvalInset, y0 + kOvalInset}, c1{x0 + kOvalInset, y1 - kOvalInset},
      c2{x1 - kOvalInset, y1 - kOvalInset}, c3{x1 - kOvalInset, y0 + kOvalInset};
  const tagPOINT m1 = GetMidPoint(c0, c3), m2 = GetMidPoint(c1, c2);
  for (int k = 0; k < 3; ++k) {
    if (JudgeDifferenceBetweenLineAndCorner(img, m1, c0, kOvalThreshold, k) ||
        JudgeDifferenceBetweenLineAndCorner(img, m1, c3, kOvalThreshold, k) ||
        JudgeDifferenceBetweenLineAndCorner(img, m2, c1, kOvalThreshold, k) ||
        JudgeDifferenceBetweenLineAndCorner(img, m2, c2, kOvalThreshold, k))
      return true;
  }
  return false;
}

void CalcFillMap(FillMap* map, const tagPOINT box[4], const _HX5IMG* img, bool& done) {
  done = true;
  const int64_t x0 = box[0].x, y0 = box[0].y, x1 = box[2].x, y1 = box[2].y;
  if (!JudgeFillByOval(img, box)) {
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) map->Of(x, y) = 1;
    return;
  }
  // 64-bit: (a * b)^2 leaves 32 bits once a hole box passes about 430 px.
  const int64_t a = (x1 - x0) / 2 + 1, b = (y1 - y0) / 2 + 1;
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      const int64_t dx = x - (x0 + a), dy = y - (y0 + b);
      // The ellipse equation is multiplied out to avoid division: with a = b = 11, offset (8, 7)
      // gives 13673, under 14641, and is set; (8, 8) gives 15488 and is not.
      if ((dx * b) * (dx * b) + (dy * a) * (dy * a) < (a * b) * (a * b)) map->Of(x, y) = 1;
    }
}

void CoverPHs_White(_HX5IMG* img, const HoleList* holes, uint32_t dwHoleRemoveType, int* result,
                    const _WHITE_PH_DETECTION_PARAM*) {
  Histogram histogram = NewHistogram(4096);
  const size_t bins = BytesPerPixel(img) == 3 ? 4096 : 16;
  *result = kCoverNothingPainted;
  for (const _PHLID& hole : *holes) {
    const FillColour colour =
        HoleColour(img, hole, dwHoleRemoveType, histogram.get(), bins, 255, BytesPerPixel(img) == 3);
    tagPOINT box[4];
    if (!BoxWithRoom(hole, box)) continue;
    FillMap map;
    if (CreateFillMap(box, &map) != kFillMapDone) continue;
    bool done = false;
    CalcFillMap(&map, box, img, done);
    // Pixel levels are not tested here: the whole marked shape is covered, whatever lies under it,
    // within the box part of the map.
    PaintMapped(img, map, map.h, 2 * map.h - 1, map.w, 2 * map.w - 1, colour);
    *result = kCoverPainted;
  }
}

void CoverPHs_C1_i3(_HX5IMG* img, const HoleList* holes, uint32_t dwHoleRemoveType, int* result) {
  DarkAreaFills(img, holes, dwHoleRemoveType, result);
}

void CoverPHs(_HX5IMG* img, HoleList* holes, uint32_t dwHoleRemoveType, int dwPHMode, int* result, uint8_t bWhiteBG,
              uint8_t /*byOption*/) {
  *result = kCoverNotReported;
  // The order decides: a white background wins over the inverted sense, and both win over the
  // mode.
  if (bWhiteBG == 1) {
    CoverPHs_White(img, holes, dwHoleRemoveType, result, nullptr);
  } else if (gbInv) {
    QuadFills(img, holes, dwHoleRemoveType, QuadTest::kInverted, result);
  } else if ((dwPHMode & 0xF) == 1) {
    QuadFills(img, holes, dwHoleRemoveType, QuadTest::kSimple, result);
  } else if (BytesPerPixel(img) == 1) {
    CoverPHs_C1_i3(img, holes, dwHoleRemoveType, result);
  } else {
    DarkAreaFills(img, holes, dwHoleRemoveType, result);
  }
}

}  // namespace keztcrp
