/*
 * Grows a byte map of dark pixels outward from a box, smooths it and measures its shape. The map
 * is three boxes wide and three high with the box in the middle, so there is one box of room on
 * every side. CreateFillMap clears it, GrowFillMap spreads from cells already set on the box's
 * border, and ErodeFillMap followed by DilateFillMap removes parts too thin for a 5 x 5 disc.
 * CountSpillOver and IsCompactFill then only read the map. Growth addresses cells by image
 * position, the other steps by map row and column.
 */
#include "fill_maps.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace keztcrp {

namespace {

// The 5 x 5 disc: rows -2 and +2 span columns -1..+1, the middle rows -2..+2.
constexpr int kDiscHalfWidth[5] = {1, 2, 2, 2, 1};

// The centre is skipped because the caller has already found it set. The disc reaches two cells
// past the box, which stays inside the map when w and h are at least 2.
bool DiscAllSet(const FillMap& m, int row, int col) {
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = -kDiscHalfWidth[dr + 2]; dc <= kDiscHalfWidth[dr + 2]; ++dc)
      if ((dr || dc) && !m.At(row + dr, col + dc)) return false;
  return true;
}

bool AllocateLike(const FillMap& like, FillMap* out) {
  out->x0 = like.x0, out->y0 = like.y0;
  out->w = like.w, out->h = like.h, out->stride = like.stride, out->rows = like.rows;
  out->cells.reset(new (std::nothrow) uint8_t[like.size()]());
  return out->cells != nullptr;
}

// A position off the image counts as not dark, so growth can probe past the border without a test
// of its own. In colour, every channel must be below kDarkLevel.
bool IsDark(const _HX5IMG* img, int64_t x, int64_t y, int bytes) {
  if (x < 0 || y < 0 || x >= img->nWidth || y >= img->nHeight) return false;
  const uint8_t* p = img->pData + static_cast<int64_t>(img->nBytesPerLine) * y + x * bytes;
  for (int k = 0; k < bytes; ++k)
    if (p[k] >= kDarkLevel) return false;
  return true;
}

// The growth of one edge pixel; see the header.
int Extend(const _HX5IMG* img, FillMap* map, int64_t x, int64_t y, const GrowthDirs& d, const GrowthLimits& lim,
           int bytes) {
  // t counts pixels outward and s sideways, a negative s going to the opposite side. With main
  // (-1, 0) and side (0, -1), t = 3 and s = 2 lead to (x - 3, y - 2).
  auto dark = [&](int t, int s) { return IsDark(img, x + t * d.mainX + s * d.sideX, y + t * d.mainY + s * d.sideY, bytes); };
  auto cell = [&](int t, int s) -> uint8_t& { return map->Of(x + t * d.mainX + s * d.sideX, y + t * d.mainY + s * d.sideY); };

  if (!dark(1, 0)) return 0;
  int k = 0, t = 1;
  for (; t < lim.N; ++t) {
    if (!dark(t, 0)) break;
    cell(t, 0) = 1;
    k = t;
  }
  // The run is dark right up to the limit. If the map sets that limit (b1), the area is too large
  // and growth is refused; if the image does, the last pixel is simply marked.
  if (t == lim.N && dark(lim.N, 0)) {
    if (lim.b1) return -1;
    cell(lim.N, 0) = 1;
    k = lim.N;
  }
  // The + side faces the edge pixels already visited, whose last run covered steps up to S, so
  // only the steps beyond it are filled. With S = 3 and k = 7, j runs from 4 to 8, one step past
  // the run.
  if (lim.S < k && lim.P > 0) {
    for (int j = lim.S + 1; j <= k + 1; ++j)
      for (int s = 1; s <= lim.P; ++s) {
        if (!dark(j, s)) break;
        if (s == lim.P && lim.b2) return -2;
        cell(j, s) = 1;
      }
  }
  if (lim.Q > 0) {
    for (int j = 1; j <= k + 1; ++j)
      for (int s = 1; s <= lim.Q; ++s) {
        // A cell already set ends this sideways run, so ground covered earlier is not walked
        // again.
        if (cell(j, -s)) break;
        if (!dark(j, -s)) break;
        if (s == lim.Q && lim.R <= lim.Q) return -4;
        cell(j, -s) = 1;
      }
  }
  return k;
}

// One side of the box, walked pixel by pixel while growth goes outward from it.
struct Pass {
  // Edge pixel i of the pass.
  int64_t x, y;
  int stepX, stepY;  // to edge pixel i + 1
  GrowthDirs dirs;
  int64_t A, B, C;   // image room ahead, on the + side, on the - side
  int M, Mside;      // map room ahead and on the + side
  int count;
};

}  // namespace

// The corners may come in any order. The result is top left, bottom left, bottom right, top right,
// and CreateFillMap relies on entries 0 and 2 being the extremes. (5,9), (2,3), (8,4), (6,1) give
// a box from (2,1) to (8,9).
void SetPointCoordinates(tagPOINT box[4], const tagPOINT corners[4]) {
  int64_t x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, corners[i].x), x1 = std::max(x1, corners[i].x);
    y0 = std::min(y0, corners[i].y), y1 = std::max(y1, corners[i].y);
  }
  box[0] = {x0, y0}, box[1] = {x0, y1}, box[2] = {x1, y1}, box[3] = {x1, y0};
}

int CreateFillMap(const tagPOINT box[4], FillMap* map) {
  map->x0 = box[0].x, map->y0 = box[0].y;
  // Both corners belong to the box: x from 10 to 19 gives w = 10 and a stride of 30.
  const int64_t w = box[2].x - box[0].x + 1, h = box[2].y - box[0].y + 1;
  // The map's size is a 32-bit count: a box beyond it is refused as unallocatable.
  if (w <= 0 || h <= 0 || w > INT32_MAX / 9 || 9 * w * h > INT32_MAX) {
    map->cells.reset();
    return kFillMapOutOfMemory;
  }
  map->w = static_cast<int>(w);
  map->h = static_cast<int>(h);
  map->stride = 3 * map->w, map->rows = 3 * map->h;
  map->cells.reset(new (std::nothrow) uint8_t[map->size()]());
  return map->cells ? kFillMapDone : kFillMapOutOfMemory;
}

int ErodeFillMap(FillMap* map, FillMap* eroded) {
  if (!AllocateLike(*map, eroded)) {
    map->cells.reset();
    return kFillMapOutOfMemory;
  }
  // Starting from a copy keeps the cells outside the middle box as they are. The disc is tested on
  // the untouched map, so a cell cleared here does not clear its neighbours in turn.
  memcpy(eroded->cells.get(), map->cells.get(), map->size());
  for (int r = map->h; r < 2 * map->h; ++r)
    for (int c = map->w; c < 2 * map->w; ++c)
      if (map->At(r, c)) eroded->At(r, c) = DiscAllSet(*map, r, c) ? 1 : 0;
  return kFillMapDone;
}

void DilateFillMap(FillMap* map, const FillMap& eroded) {
  memcpy(map->cells.get(), eroded.cells.get(), map->size());
  // Reading the eroded map, not the one being written, keeps newly set cells from spreading
  // further.
  for (int r = map->h; r < 2 * map->h; ++r)
    for (int c = map->w; c < 2 * map->w; ++c)
      if (eroded.At(r, c)) MapDilate5x5(&map->At(r, 0), c, map->stride);
}

// row points at column 0 of the centre's row, and two rows on either side of it are written. The
// centre itself is left to the caller.
void MapDilate5x5(uint8_t* row, int column, int stride) {
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = -kDiscHalfWidth[dr + 2]; dc <= kDiscHalfWidth[dr + 2]; ++dc)
      if (dr || dc) row[dr * stride + column + dc] = 1;
}

void MapEdgeRecover_3x3cross(uint8_t* map, int w, int h, int stride) {
  const int corners[4][2] = {{h, w}, {h, 2 * w - 1}, {2 * h - 1, w}, {2 * h - 1, 2 * w - 1}};
  for (const auto& rc : corners) {
    uint8_t* c = map + rc[0] * stride + rc[1];
    // A corner of the box is set again only when all four direct neighbours are set.
    if (c[-1] && c[1] && c[stride] && c[-stride]) *c = 1;
  }
}

// Walks the box's border down the left side, along the bottom, up the right and back along the
// top, adding to *count at each change from clear to set. A change fewer than window steps after
// the last one is not counted but restarts the window: with window 3 and a change at step 10, one
// at step 12 is merged and one at step 13 is counted.
void CountSpillOver(const FillMap& map, int* count, int window) {
  const int top = map.h, bottom = 2 * map.h - 1, left = map.w, right = 2 * map.w - 1;
  int g = 0;
  uint8_t previous = map.At(top, left);
  auto visit = [&](int r, int c) {
    const uint8_t v = map.At(r, c);
    if (g > 0) --g;
    if (!previous && v) {
      if (g == 0) ++*count;
      g = window;
    }
    previous = v;
  };
  visit(top, left);
  for (int r = top + 1; r <= bottom; ++r) visit(r, left);
  for (int c = left + 1; c <= right; ++c) visit(bottom, c);
  if (right > left)
    for (int r = bottom - 1; r >= top; --r) visit(r, right);
  if (bottom > top)
    for (int c = right - 1; c >= left; --c) visit(top, c);
}

bool IsCompactFill(const FillMap& map, bool boxPartOnly) {
  const int r0 = boxPartOnly ? map.h : 0, r1 = boxPartOnly ? 2 * map.h : map.rows;
  const int c0 = boxPartOnly ? map.w : 0, c1 = boxPartOnly ? 2 * map.w : map.stride;
  int64_t n = 0, border = 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) {
      if (!map.At(r, c)) continue;
      ++n;
      // Neighbours are read from the whole map even for the box part, so an area that crosses the
      // box's border is not treated as cut there.
      const bool open = (c == 0 || !map.At(r, c - 1)) || (c + 1 == map.stride || !map.At(r, c + 1)) ||
                        (r == 0 || !map.At(r - 1, c)) || (r + 1 == map.rows || !map.At(r + 1, c));
      border += open;
    }
  if (n == 0) return !boxPartOnly;
  // Equivalent to border <= 4.7 * sqrt(n). A 10 x 10 square has 36 border cells of 100, and 0.36
  // is below 0.47; a 2 x 50 strip is all border, and 1.0 fails.
  return static_cast<double>(border) / static_cast<double>(n) <= 4.7 / sqrt(static_cast<double>(n));
}

int ExtpandPHArea_C1(const _HX5IMG* img, FillMap* map, int64_t x, int64_t y, const GrowthDirs& dirs,
                     const GrowthLimits& limits) {
  return Extend(img, map, x, y, dirs, limits, 1);
}

int ExtpandPHArea_C3(const _HX5IMG* img, FillMap* map, int64_t x, int64_t y, const GrowthDirs& dirs,
                     const GrowthLimits& limits) {
  return Extend(img, map, x, y, dirs, limits, 3);
}

bool GrowFillMap(const _HX5IMG* img, FillMap* map) {
  const int64_t W = img->nWidth, H = img->nHeight;
  const int64_t x0 = map->x0, y0 = map->y0, x1 = x0 + map->w - 1, y1 = y0 + map->h - 1;
  const int w = map->w, h = map->h;
  // Left, bottom, right and top side in turn, each starting at the corner where the one before
  // ended.
  const Pass passes[4] = {
      {x0, y0, 0, 1, {-1, 0, 0, -1}, x0, y0, H - 1 - y0, w, h, h},
      {x0, y1, 1, 0, {0, 1, -1, 0}, H - 1 - y1, x0, W - 1 - x0, h, w, w},
      {x1, y1, 0, -1, {1, 0, 0, 1}, W - 1 - x1, H - 1 - y1, y1, w, h, h},
      {x1, y0, -1, 0, {0, -1, 1, 0}, y0, W - 1 - x1, x1, h, w, w},
  };
  const bool colour = img->nBitsPerPixel == 24;
  for (const Pass& p : passes) {
    if (p.A < 2) continue;
    // b1 tells whether the map or the image runs out first. With M = 20, A = 50 gives N = 18 with
    // b1 set, and A = 12 gives N = 10 without it.
    const bool b1 = p.A >= p.M;
    const int N = static_cast<int>(b1 ? p.M - 2 : p.A - 2);
    if (N <= 0) continue;
    int S = 0;
    for (int i = 0; i < p.count; ++i) {
      const int64_t x = p.x + i * p.stepX, y = p.y + i * p.stepY;
      if (!map->Of(x, y)) {
        // After a gap there is no neighbouring run to build on, so the next pixel fills its + side
        // from the first step.
        S = 0;
        continue;
      }
      GrowthLimits lim{};
      lim.N = N, lim.b1 = b1;
      // Pixel i lies i steps from the starting corner, so its reach back past that corner grows by
      // i. With Mside = 30 and i = 5, B = 50 gives P = 33 and B = 10 gives P = 13.
      if (p.B < 2) {
        lim.P = i, lim.b2 = false;
      } else if (p.B < p.Mside) {
        lim.P = static_cast<int>(p.B - 2 + i), lim.b2 = false;
      } else {
        lim.P = p.Mside - 2 + i, lim.b2 = true;
      }
      // The reach ahead shrinks as i advances: Mside = 30, C = 100 and i = 5 give min(58, 98) - 5
      // = 53.
      lim.Q = static_cast<int>(std::min<int64_t>(2 * (p.Mside - 1), p.C - 2) - i);
      lim.R = p.Mside - 2;
      lim.S = S;
      const int k = colour ? ExtpandPHArea_C3(img, map, x, y, p.dirs, lim) : ExtpandPHArea_C1(img, map, x, y, p.dirs, lim);
      // One refusal ends all passes and leaves the map partly grown.
      if (k < 0) return false;
      S = k;
    }
  }
  return true;
}

bool IsDarkPixel(const _HX5IMG* img, int64_t x, int64_t y) {
  return IsDark(img, x, y, img->nBitsPerPixel == 24 ? 3 : 1);
}

// No bounds are checked here; IsPixelByteInside is the matching test. At 24 bits, x = 10 starts at
// byte 30 of the row.
uint8_t GetPixelValue(const _HX5IMG* img, int x, int y, int k) {
  return img->pData[static_cast<int64_t>(img->nBytesPerLine) * y + (static_cast<int64_t>(img->nBitsPerPixel) * x) / 8 + k];
}

uint8_t GetPixelValue(const _HX5IMG* img, tagPOINT p, int k) {
  return GetPixelValue(img, static_cast<int>(p.x), static_cast<int>(p.y), k);
}

bool IsPixelByteInside(const _HX5IMG* img, int64_t x, int64_t y, int k) {
  if (x < 0 || y < 0 || x >= img->nWidth || y >= img->nHeight) return false;
  // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. Row padding beyond that counts as
  // outside.
  const int64_t rowBytes = (static_cast<int64_t>(img->nBitsPerPixel) * img->nWidth + 7) / 8;
  return (static_cast<int64_t>(img->nBitsPerPixel) * x) / 8 + k < rowBytes;
}

tagPOINT GetMidPoint(tagPOINT a, tagPOINT b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

bool JudgeDifferenceBetweenLineAndCorner(const _HX5IMG* img, tagPOINT p1, tagPOINT p2, int threshold, int k) {
  if (!IsPixelByteInside(img, p1.x, p1.y, k) || !IsPixelByteInside(img, p2.x, p2.y, k)) return false;
  const int8_t d = static_cast<int8_t>(static_cast<uint8_t>(GetPixelValue(img, p1, k) - 20 - GetPixelValue(img, p2, k)));
  return abs(d) > threshold;
}

// One exactly axis-parallel side is enough. The pairs compared fit the corner order that
// SetPointCoordinates writes: 0-1 and 2-3 share x, 0-3 and 1-2 share y.
void IsUpright(int* result, const _PHLID& hole, const tagPOINT pts[4]) {
  *result = hole.slCenter.bVertical || hole.slCenter.dSlope == 0.0 || pts[0].x == pts[1].x || pts[0].y == pts[3].y ||
            pts[1].y == pts[2].y || pts[2].x == pts[3].x;
}

}  // namespace keztcrp
