// The generic coarse scanners.
#include <algorithm>
#include <cstdlib>

#include "edge_generic.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Both conditions must hold, so a level stretch away from the reference does not count. With ref
// 200, a sample of 192 between 197 and 188 hits: it is 8 off the level with a slope of 9. The
// neighbours are read, so i must stay within 1 .. length - 2.
bool Hit(const unsigned char* prof, int i, int ref) {
  return std::abs(prof[i] - ref) > 6 && std::abs(prof[i + 1] - prof[i - 1]) >= 5;
}

bool Contains(const PositionList& list, int x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// Positions m * step mm (m = 1, 2, ...) in pixels at `resolution`, with
// the row counter of GetEdgeH1 (every position counts).
template <typename Visit>
int ForEachGridLine(int resolution, int coarse, int limit, Visit visit) {
  const double step = coarse != 0 ? 4.0 : 2.0;
  if (resolution <= 0) return HX5_OK;
  int k = 1;
  for (int m = 1;; ++m, ++k) {
    // Computed from m each time rather than by adding a pixel step, so rounding errors do not add
    // up.
    const int at = MmToPx(resolution, step * m);
    // Visited lines end at limit - 3, and the next test drops 0 and 1, so the 5 x 5 window fits
    // around each of them. A dropped line still advances k.
    if (at >= limit - 2) return HX5_OK;
    if (at <= 1) continue;
    const int result = visit(at, k);
    if (result != HX5_OK) return result;
  }
}

}  // namespace

void MakeStdData(const _HX5IMG* img, unsigned char* std) {
  for (int c = 0; c < BytesPerPixel(*img); ++c) GetStDevH(img, 2, c, std + c * img->nWidth);
}

// Appends without clearing, so a caller can pool several channels in one list. A sample met from
// both ends is listed once.
void GetEdgeVSub(int length, const unsigned char* prof, unsigned char ref, PositionList* out) {
  if (length < 3) return;
  int first = -1;
  for (int i = 1; i <= length - 2; ++i) {
    if (Hit(prof, i, ref)) {
      first = i;
      out->push_back(i);
      break;
    }
  }
  if (first < 0) return;
  for (int j = length - 2; j >= 1; --j) {
    if (Hit(prof, j, ref)) {
      if (j != first) out->push_back(j);
      return;
    }
  }
}

int is_point_edge(const _HX5IMG* img, const unsigned char* ref, int x, int ch, PositionList* streaks, int k,
                  int dir) {
  if (Contains(*streaks, x)) return 2;
  if (k % 3 != 1) return 1;
  std::unique_ptr<unsigned char[]> column = WorkBuffer<unsigned char>(img->nHeight);
  if (!column) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  // Looks 4 and 8 pixels inward: columns 104 and 108 for x = 100 from the left. An inner column
  // without a hit over the full height shows no page there, so x is recorded and later rows reject
  // it at once.
  for (int d : {4, 8}) {
    const int inner = dir == 0 ? x + d : x - d;
    // Too close to the border for the 5 x 5 window: refused, but not recorded.
    if (inner < 2 || inner >= img->nWidth - 2) return 2;
    GetStDevV(img, inner, ch, column.get());
    PositionList hits;
    GetEdgeVSub(img->nHeight, column.get(), ref[inner], &hits);
    if (hits.empty()) {
      streaks->push_back(x);
      return 2;
    }
  }
  return 1;
}

int GetEdgeHSub(const _HX5IMG* img, const unsigned char* prof, const unsigned char* ref, int len, int ch,
                PositionList* hits, PositionList* leftStreaks, PositionList* rightStreaks, int k) {
  const bool streakTest = gbTatesujiJudge != 0;
  int first = -1;
  for (int i = 1; i <= len - 2 && first < 0; ++i) {
    if (!Hit(prof, i, ref[i])) continue;
    if (streakTest) {
      const int r = is_point_edge(img, ref, i, ch, leftStreaks, k, 0);
      if (r < 0) return r;
      if (r != 1) continue;
    }
    first = i;
    hits->push_back(i);
  }
  // Without the streak test both directions apply the same check, so an empty left scan settles
  // the right one. With it the right scan tests other inner columns and must still run.
  if (!streakTest && first < 0) return HX5_OK;
  for (int j = len - 2; j >= 1; --j) {
    if (!Hit(prof, j, ref[j])) continue;
    if (streakTest) {
      const int r = is_point_edge(img, ref, j, ch, rightStreaks, k, 1);
      if (r < 0) return r;
      if (r != 1) continue;
    }
    if (j != first) hits->push_back(j);
    break;
  }
  return HX5_OK;
}

int GetEdgeV1(const _HX5IMG* img, const unsigned char* std, int coarse, PointList* list) {
  std::unique_ptr<unsigned char[]> column = WorkBuffer<unsigned char>(img->nHeight);
  if (!column) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  return ForEachGridLine(img->nXResolution, coarse, img->nWidth, [&](int x, int) -> int {
    PositionList hits;
    for (int c = 0; c < BytesPerPixel(*img); ++c) {
      GetStDevV(img, x, c, column.get());
      GetEdgeVSub(img->nHeight, column.get(), std[c * img->nWidth + x], &hits);
    }
    // The outermost hits of all channels win: 40 and 300 in one plane with 38 and 305 in another
    // give top 38 and bottom 305. A single hit becomes a top point only.
    if (!hits.empty()) {
      const auto [low, high] = std::minmax_element(hits.begin(), hits.end());
      list->push_back({x, *low, kSideTop, 0});
      if (*high != *low) list->push_back({x, *high, kSideBottom, 0});
    }
    return HX5_OK;
  });
}

int GetEdgeH1(const _HX5IMG* img, const unsigned char* std, int coarse, PointList* list) {
  std::unique_ptr<unsigned char[]> row = WorkBuffer<unsigned char>(img->nWidth);
  if (!row) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  // The streak lists live for the whole scan, shared by all channels.
  PositionList leftStreaks;
  // Kept apart by direction, because a left candidate is tested to its right and a right candidate
  // to its left.
  PositionList rightStreaks;
  return ForEachGridLine(img->nYResolution, coarse, img->nHeight, [&](int y, int k) -> int {
    PositionList hits;
    for (int c = 0; c < BytesPerPixel(*img); ++c) {
      GetStDevH(img, y, c, row.get());
      const int r = GetEdgeHSub(img, row.get(), std + c * img->nWidth, img->nWidth, c, &hits, &leftStreaks,
                                &rightStreaks, k);
      if (r != HX5_OK) return r;
    }
    if (!hits.empty()) {
      const auto [low, high] = std::minmax_element(hits.begin(), hits.end());
      list->push_back({*low, y, kSideLeft, 0});
      if (*high != *low) list->push_back({*high, y, kSideRight, 0});
    }
    return HX5_OK;
  });
}

}  // namespace vdl
