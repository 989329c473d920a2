/*
 * Samples rows and columns of a page, collects points where the brightness departs sharply from a
 * reference level, then moves each point onto a gradient peak near a side line. GetEdgeH and
 * GetEdgeV append the raw points, RemoveNoiseEdge thins them, and GetEdgeH2 and GetEdgeV2 refine
 * them once the caller has lines for the sides. The peak pickers GetEdgeFwd and GetEdgeBck serve
 * both refining passes. The three globals steer the search for the whole process, so calls with
 * different settings must not overlap. Functions that return int give -2 when a work buffer cannot
 * be allocated.
 */
#include "edge_search.h"

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "image_prep.h"
#include "line_helpers.h"

namespace hx5crppr {

signed char gcEdgeBckLevel = -32;
// Stays 0 until GetEdgeV2 sets it, so GetEdgeBck's fallback offset has no effect before that.
int gn1500um = 0;
int gbTatesujiJudge = 0;

namespace {

constexpr int kLevelMargin = 6;
constexpr int kSteepness = 4;

using hx5::BytesPerPixel;

// Truncates where RoundedPixels rounds: 1.5 mm at 300 dpi is 17.7 pixels, giving 17 here and 18
// there.
int Pixels(int resolution, double mm) { return static_cast<int>(resolution * mm / 25.4); }
int RoundedPixels(int resolution, double mm) { return static_cast<int>(resolution * mm / 25.4 + 0.5); }

// A zero-filled work buffer, or null when memory runs out.
template <typename T>
std::unique_ptr<T[]> Buffer(size_t n) {
  // The nothrow form turns an allocation failure into a null that callers test, and the trailing
  // () zero-fills the array. At least one element is allocated, so a size of 0 still gives a
  // non-null pointer.
  return std::unique_ptr<T[]>(new (std::nothrow) T[std::max<size_t>(n, 1)]());
}

// Reads both neighbours, so i must lie in 1 to n - 2. With a reference of 200 the sample must be
// at least 207 or at most 193, and its neighbours must differ by at least 5.
bool Candidate(const uint8_t* p, int i, int reference) {
  const int v = p[i];
  return (v > reference + kLevelMargin || v < reference - kLevelMargin) && abs(p[i + 1] - p[i - 1]) > kSteepness;
}

bool Contains(const PositionList& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// The pitch in millimetres of the coarse pass's rows and columns.
int Pitch(int coarse, bool secondSeries) {
  if (secondSeries) return coarse != 0 ? 2 : 1;
  return coarse != 0 ? 4 : 2;
}

// Colour planes can each report slightly different positions for the same side, so only the
// outermost two survive: 118, 120, 652 and 655 give 118 and 655. A single distinct position gives
// one point.
void AddExtremes(const PositionList& found, bool horizontal, int at, PointList* points) {
  if (found.empty()) return;
  const auto [lo, hi] = std::minmax_element(found.begin(), found.end());
  points->push_back(horizontal ? tagPOINT{*lo, at} : tagPOINT{at, *lo});
  if (*hi != *lo) points->push_back(horizontal ? tagPOINT{*hi, at} : tagPOINT{at, *hi});
}

// The index counts within one plane, not across the three-plane buffer, so peaks of different
// planes can be compared directly. The kind comes from the peak test and matters only to the
// reverse-step rule in GetEdgeBck.
struct Peak {
  int value;
  int index;
  int kind;
};

// The peaks of every plane; with signed peaks and `stopEarly` a value of 6
// or more ends the collection with that index.
template <typename Indices>
std::vector<Peak> CollectPeaks(const int* g, int n, int colour, bool signedPeaks, bool stopEarly, int* early,
                               Indices indices) {
  std::vector<Peak> peaks;
  *early = -1;
  const int planes = colour != 0 ? 3 : 1;
  for (int c = 0; c < planes; ++c) {
    const int* plane = g + c * n;
    // The order of the indices decides which peak an early stop returns: the forward picker passes
    // them rising, the backward one falling. Planes are searched one after another, so a
    // qualifying step in the first plane wins over a nearer one in the second.
    for (int i : indices) {
      int kind;
      const bool peak = signedPeaks ? IsPeak_NV(plane, i, &kind) : IsPeak_1(plane, i, &kind);
      if (!peak) continue;
      peaks.push_back(Peak{plane[i], i, kind});
      if (signedPeaks && stopEarly && plane[i] >= 6) {
        *early = i;
        return peaks;
      }
    }
  }
  return peaks;
}

// Both ends are included. The result is empty when the start is already past the end, as for 2 to
// n - 3 with n = 4.
std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int i = from; step > 0 ? i <= to : i >= to; i += step) v.push_back(i);
  return v;
}

// Runs the fine pass only on images larger than the window plus two lines.
bool RoomFor(int window, int length) { return window >= 3 && length > window + 2; }

}  // namespace

void GetEdge(const uint8_t* profile, uint8_t level, const uint8_t*, uint8_t, int n, PositionList* positions) {
  int first = -1;
  for (int i = 1; i <= n - 2; ++i)
    if (Candidate(profile, i, level)) {
      first = i;
      break;
    }
  if (first < 0) return;
  positions->push_back(first);
  // This scan needs no failure case, because it stops at the first candidate at the latest. When
  // both scans meet on the same sample, it is stored once.
  for (int i = n - 2; i >= 1; --i)
    if (Candidate(profile, i, level)) {
      if (i != first) positions->push_back(i);
      return;
    }
}

int is_point_edge(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int column, int channel,
                  PositionList* rejected, int k, int direction) {
  if (Contains(*rejected, column)) return 2;
  // Only rows 1, 4, 7 and so on pay for the column probes. On other rows a column is accepted
  // unless an earlier probe has already put it on the rejected list.
  if (k % 3 != 1) return 1;
  const int h = image->nHeight;
  auto dev = Buffer<uint8_t>(h), mean = Buffer<uint8_t>(h);
  if (!dev || !mean) return -2;
  for (int offset : {4, 8}) {
    const int probe = direction == 0 ? column + offset : column - offset;
    // A probe too close to the image border rejects the candidate for this row only; the column is
    // not remembered, unlike one whose probe finds no edge.
    if (probe < 2 || probe >= image->nWidth - 2) return 2;
    GetStDevV(image, probe, channel, dev.get(), mean.get());
    PositionList found;
    // The reference row supplies one level for the whole probed column, so the column's mean
    // profile is compared with the background at that same x.
    GetEdge(mean.get(), refMean[probe], dev.get(), refDev[probe], h, &found);
    if (found.empty()) {
      rejected->push_back(column);
      return 2;
    }
  }
  return 1;
}

int GetEdge(const _HX5IMG* image, const uint8_t* profile, const uint8_t* refMean, const uint8_t* refDev, int n,
            int channel, PositionList* positions, PositionList* rejectedForward, PositionList* rejectedBackward,
            int k) {
  // The accepted candidate of one scan, or -1; a negative check result ends all.
  auto scan = [&](int from, int to, int step, PositionList* rejected, int direction, int* found) {
    *found = -1;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
      if (!Candidate(profile, i, refMean[i])) continue;
      if (!gbTatesujiJudge) {
        *found = i;
        return 0;
      }
      const int verdict = is_point_edge(image, refDev, refMean, i, channel, rejected, k, direction);
      if (verdict < 0) return verdict;
      if (verdict == 1) {
        *found = i;
        return 0;
      }
    }
    return 0;
  };
  int forward, backward;
  int result = scan(1, n - 2, 1, rejectedForward, 0, &forward);
  if (result < 0) return result;
  if (forward >= 0) positions->push_back(forward);
  // Without the streak check both scans use the same test, so a failed forward scan means the
  // backward one would fail too. With the check they probe in opposite directions and keep
  // separate rejected lists, so the backward scan can still succeed.
  if (forward < 0 && !gbTatesujiJudge) return 0;
  result = scan(n - 2, 1, -1, rejectedBackward, 1, &backward);
  if (result < 0) return result;
  if (backward >= 0 && backward != forward) positions->push_back(backward);
  return 0;
}

void GetEdgeNV(const uint8_t* p, uint8_t level, const uint8_t*, uint8_t, int n, PositionList* positions) {
  const int hi = level + 6, lo = level - 6;
  int first = -1;
  for (int i = 1; i <= n - 2; ++i) {
    const int step = p[i + 1] - p[i - 1];
    // Going forward, a bright sample needs a rising step, while a dark one may step either way.
    // The backward scan below accepts both directions for both. With a level of 200, a sample of
    // 210 between 212 and 204 is passed over here but accepted there.
    if ((p[i] > hi && step >= 5) || (p[i] < lo && abs(step) >= 5)) {
      first = i;
      break;
    }
  }
  if (first < 0) return;
  positions->push_back(first);
  for (int j = n - 2; j >= 1; --j)
    if ((p[j] > hi || p[j] < lo) && abs(p[j + 1] - p[j - 1]) >= 5) {
      if (j != first) positions->push_back(j);
      return;
    }
}

int GetEdgeH(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int coarse, PointList* points,
             bool secondSeries) {
  const int w = image->nWidth, h = image->nHeight;
  auto work = Buffer<uint8_t>(6 * static_cast<size_t>(std::max(w, 0)));
  if (!work) return -2;
  uint8_t* dev = work.get();
  uint8_t* mean = work.get() + w;
  // These lists live across all rows and planes, so a column rejected once as a streak stays
  // rejected for the rest of the pass in that scan direction.
  PositionList rejectedForward, rejectedBackward;
  const int pitch = Pitch(coarse, secondSeries), planes = BytesPerPixel(image);
  for (int m = pitch, k = 1;; m += pitch, ++k) {
    // The row is computed afresh from the millimetre count, so truncation does not add up: at 300
    // dpi a 4 mm pitch gives rows 47, 94 and 141, where repeated steps of 47.24 pixels are meant.
    const int y = Pixels(image->nYResolution, m);
    if (y >= h - 2) break;
    if (y < 2) continue;
    PositionList found;
    for (int c = 0; c < planes; ++c) {
      GetStDevH(image, y, c, dev, mean);
      const int result = GetEdge(image, mean, refMean + c * w, refDev + c * w, w, c, &found, &rejectedForward,
                                 &rejectedBackward, k);
      if (result < 0) return result;
    }
    if (planes == 1) {
      for (int x : found) points->push_back(tagPOINT{x, y});
    } else {
      AddExtremes(found, true, y, points);
    }
  }
  return 0;
}

int GetEdgeV(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int coarse, PointList* points,
             bool secondSeries) {
  const int w = image->nWidth, h = image->nHeight;
  auto work = Buffer<uint8_t>(6 * static_cast<size_t>(std::max(h, 0)));
  if (!work) return -2;
  uint8_t* dev = work.get();
  uint8_t* mean = work.get() + h;
  auto gradient = Buffer<int>(h);
  if (!gradient) return -2;
  const int pitch = Pitch(coarse, secondSeries), planes = BytesPerPixel(image);
  for (int m = pitch;; m += pitch) {
    const int x = Pixels(image->nXResolution, m);
    if (x >= w - 2) break;
    if (x <= 1) continue;
    PositionList found;
    for (int c = 0; c < planes; ++c) {
      GetStDevV(image, x, c, dev, mean);
      GetGrad(dev, gradient.get(), h);
      // The reference arrays hold one row of w entries per plane, so a column takes its single
      // level from entry x of its plane.
      const uint8_t level = refMean[c * w + x], devLevel = refDev[c * w + x];
      if (secondSeries) {
        GetEdgeNV(mean, level, dev, devLevel, h, &found);
      } else {
        GetEdge(mean, level, dev, devLevel, h, &found);
      }
    }
    if (planes == 1) {
      for (int y : found) points->push_back(tagPOINT{x, y});
    } else {
      AddExtremes(found, false, x, points);
    }
  }
  return 0;
}

void RemoveNoiseEdge(const _HX5IMG* image, PointList* byColumn, PointList* byRow, double cellMm) {
  const int cw = std::max(1, RoundedPixels(image->nXResolution, cellMm));
  const int ch = std::max(1, RoundedPixels(image->nYResolution, cellMm));
  // The cell counts are rounded up so that a partial last cell is still covered: a width of 1000
  // with cells of 47 gives 22 cells, the last one 13 pixels wide.
  RemoveNoiseEdgeH(byColumn, cw, (image->nWidth + cw - 1) / cw);
  RemoveNoiseEdgeV(byRow, ch, (image->nHeight + ch - 1) / ch);
}

namespace {

// Points outside the cells are left alone.
template <typename Coordinate>
void RemoveSparse(PointList* points, int cell, int cells, Coordinate coordinate) {
  if (cell <= 0 || cells <= 0) return;
  auto histogram = Buffer<int>(cells);
  // Without memory for the histogram the points simply stay as they are; the caller is not told.
  if (!histogram) return;
  auto bin = [&](const tagPOINT& p) -> int64_t {
    const int64_t v = coordinate(p);
    // Division truncates toward zero, so without this test a coordinate of -3 would be counted in
    // cell 0.
    return v < 0 ? -1 : v / cell;
  };
  for (const tagPOINT& p : *points) {
    const int64_t b = bin(p);
    if (b >= 0 && b < cells) ++histogram[b];
  }
  // All points are counted before any is removed, so the outcome does not depend on list order.
  points->remove_if([&](const tagPOINT& p) {
    const int64_t b = bin(p);
    return b >= 0 && b < cells && histogram[b] < 2;
  });
}

}  // namespace

void RemoveNoiseEdgeH(PointList* points, int cell, int cells) {
  RemoveSparse(points, cell, cells, [](const tagPOINT& p) { return p.x; });
}

void RemoveNoiseEdgeV(PointList* points, int cell, int cells) {
  RemoveSparse(points, cell, cells, [](const tagPOINT& p) { return p.y; });
}

// Picks the strongest peak by magnitude, the higher index on a tie, but a signed peak of 6 or more
// ends the search at once, even inside the excluded zone. With n = 76, restricted mode ignores
// indices below 15 + 19 = 34 and, when weak peaks are not kept, falls back to 25 + 19 = 44.
// Otherwise the position stays -1 when nothing qualifies. The result is true in every case.
bool GetEdgeFwd(const int* g, int n, int colour, int keepWeak, int* position, bool signedPeaks, bool restricted) {
  int early;
  const std::vector<Peak> peaks = CollectPeaks(g, n, colour, signedPeaks, true, &early, Range(2, n - 3, 1));
  if (early >= 0) {
    *position = early;
    return true;
  }
  *position = -1;
  int best = -1;
  for (const Peak& p : peaks) {
    const int v = abs(p.value);
    if (restricted && (p.index < n / 5 + n / 4 || (keepWeak == 0 && v < 5))) continue;
    if (v > best) {
      *position = p.index;
      best = v;
    } else if (v == best && p.index > *position) {
      *position = p.index;
    }
  }
  if (keepWeak != 0 || !restricted) return true;
  if (best < 0) *position = n / 3 + n / 4;
  return true;
}

// Mirrors GetEdgeFwd from the far end: with n = 76, restricted mode ignores indices above 42 and
// falls back to 32. The early stop applies only when weak peaks are kept, and in that mode the
// result is always true. False can come back only when weak peaks are not kept and the search is
// unrestricted.
bool GetEdgeBck(const int* g, int n, int colour, int keepWeak, int* position, bool signedPeaks, bool restricted) {
  int early;
  std::vector<Peak> peaks =
      CollectPeaks(g, n, colour, signedPeaks, keepWeak != 0, &early, Range(n - 3, 2, -1));
  if (early >= 0) {
    *position = early;
    return true;
  }
  *position = -1;
  const int fallback = n - (n / 3 + n / 4);
  if (peaks.empty()) {
    if (keepWeak != 0) return true;
    if (!restricted) return false;
    *position = fallback;
    return true;
  }
  int best = -1;
  for (const Peak& p : peaks) {
    const int v = abs(p.value);
    if (restricted && p.index > n - (n / 5 + n / 4)) continue;
    if (restricted && keepWeak == 0 && v < 5) continue;
    // Peaks arrive with falling indices within a plane, so accepting equals gives a tie there to
    // the lower index.
    if (v >= best) {
      *position = p.index;
      best = v;
    }
  }
  if (keepWeak != 0) return true;
  if (restricted) {
    if (best < 0) *position = fallback;
    return true;
  }
  // Reverse-step rule: the deepest falling step and the rise beyond it.
  bool deep = false;
  // The first decisive peak in collection order settles the matter: a signed rise of 6 or more is
  // taken as the edge, while a fall below the level leads to the search underneath. With neither,
  // the strongest peak found above is discarded and the result is false.
  for (const Peak& p : peaks) {
    if (p.value < gcEdgeBckLevel) {
      deep = true;
      break;
    }
    if (signedPeaks && p.value >= 6) {
      *position = p.index;
      return true;
    }
  }
  if (!deep) return false;
  // The planes were collected one after another, so they are merged here into one sequence of
  // falling indices. The search then takes the fall with the highest index, and the first rise of
  // kind 1 at or below that index. A fall of -40 at 50 and such a rise at 42 give 42; with no rise
  // and an offset of 17 the result is 33.
  std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.index > b.index; });
  auto q = std::find_if(peaks.begin(), peaks.end(), [](const Peak& p) { return p.value < gcEdgeBckLevel; });
  auto r = std::find_if(std::next(q), peaks.end(), [](const Peak& p) { return p.value > 0 && p.kind == 1; });
  *position = r != peaks.end() ? r->index : q->index - gn1500um;
  return true;
}

int GetEdgeH2(const _HX5IMG* image, PointList* points, _STRTLINE left, _STRTLINE right, bool signedPeaks,
              bool restricted) {
  const int n = Pixels(image->nXResolution, 6.0), w = image->nWidth, planes = BytesPerPixel(image);
  auto bytes = Buffer<uint8_t>(static_cast<size_t>(std::max(n, 0)) * planes);
  auto ints = Buffer<int>(static_cast<size_t>(std::max(n, 0)) * planes);
  if (!bytes || !ints) return -2;
  // Besides skipping tiny images, this guarantees that a window of n samples fits between the
  // border pixels, which the clamping below relies on.
  if (!RoomFor(n, w)) return 0;
  for (tagPOINT& p : *points) {
    if (p.y < 1 || p.y > image->nHeight - 2) continue;  // no 3 x 3 means there
    const bool leftSide = GetDistance_1(p, left) < GetDistance_1(p, right);
    // A quarter of the window lies on the outer side of the point and the rest reaches into the
    // page. With n = 70 and x = 500, a left point gets 483 to 552 and a right point 447 to 516.
    int start = static_cast<int>(leftSide ? p.x - (n >> 2) : p.x + (n >> 2) - n);
    if (start <= 0) start = 1;
    // Together the two clamps keep the window within columns 1 to w - 2, so the 3 x 3 means never
    // reach past the image.
    if (start + n >= w - 1) start = w - 1 - n;
    GetAveH(image, static_cast<int>(p.y), start, n, bytes.get());
    int pos;
    if (leftSide) {
      GetGradFwd(bytes.get(), n, planes == 3, ints.get());
      GetEdgeFwd(ints.get(), n, planes == 3, 1, &pos, signedPeaks, restricted);
    } else {
      GetGradBck(bytes.get(), n, planes == 3, ints.get());
      GetEdgeBck(ints.get(), n, planes == 3, 1, &pos, signedPeaks, restricted);
    }
    // Peak positions count from the window start, so the start must be the clamped one.
    p.x = pos + start;
  }
  return 0;
}

int GetEdgeV2(const _HX5IMG* image, PointList* points, _STRTLINE top, _STRTLINE bottom, bool signedPeaks,
              int brightClass, bool restricted) {
  // Must be set before the loop, because GetEdgeBck subtracts it when it finds a deep fall without
  // a matching rise.
  gn1500um = Pixels(image->nXResolution, 1.5);
  const int n = Pixels(image->nYResolution, 6.5), ns = Pixels(image->nYResolution, 4.8);
  const int h = image->nHeight, planes = BytesPerPixel(image), colour = planes == 3;
  auto bytes = Buffer<uint8_t>(static_cast<size_t>(std::max(n, 0)) * planes);
  auto ints = Buffer<int>(static_cast<size_t>(std::max(n, 0)) * planes);
  if (!bytes || !ints) return -2;
  // The longer window is the one tested, so the shorter one used for unrestricted top points fits
  // as well.
  if (!RoomFor(n, h) || ns < 3) return 0;
  for (auto it = points->begin(); it != points->end();) {
    tagPOINT& p = *it;
    if (p.x < 1 || p.x > image->nWidth - 2) {  // no 3 x 3 means there
      ++it;
      continue;
    }
    const int x = static_cast<int>(p.x);
    int pos;
    if (GetDistance_1(p, top) < GetDistance_1(p, bottom)) {
      const int length = restricted ? n : ns, lead = length >> 2;
      int start = static_cast<int>(p.y) - lead;
      if (start <= 0) start = 1;
      if (start + length >= h - 1) start = h - 1 - length;
      GetAveV(image, x, start, length, bytes.get());
      GetGradFwd(bytes.get(), length, colour, ints.get());
      GetEdgeFwd(ints.get(), length, colour, 0, &pos, signedPeaks, restricted);
      // A run of very bright samples overrides the peak: the point moves from its old row by a
      // fixed distance, 18 or 24 rows at 300 dpi.
      if (TooBright(bytes.get(), length, colour, brightClass)) {
        p.y += RoundedPixels(image->nYResolution, signedPeaks ? 1.5 : 2.0);
      } else {
        p.y = pos + start;
      }
      ++it;
      continue;
    }
    int start = static_cast<int>(p.y) + (n >> 2) - n;
    if (start <= 0) start = 1;
    if (start + n >= h - 1) start = h - 1 - n;
    GetAveV(image, x, start, n, bytes.get());
    GetGradBck(bytes.get(), n, colour, ints.get());
    if (!signedPeaks) {
      // Only here can a point be dropped: without signed peaks, a bottom point with no convincing
      // step is erased, and erase already yields the next element.
      if (!GetEdgeBck(ints.get(), n, colour, 0, &pos, false, restricted)) {
        it = points->erase(it);
        continue;
      }
    } else if (!GetEdgeBck(ints.get(), n, colour, 0, &pos, true, false)) {
      // The second try keeps weak peaks and always succeeds, so signed mode never removes a point.
      GetEdgeBck(ints.get(), n, colour, 1, &pos, true, false);
    }
    p.y = pos + start;
    ++it;
  }
  return 0;
}

bool TooBright(const uint8_t* profile, int n, int colour, int brightClass) {
  static const int kLevel[5] = {0, 224, 242, 253, 251};
  static const int kRun[5] = {0, 2, 2, 3, 3};
  if (brightClass < 1 || brightClass > 4) return false;
  // With colour only the second plane is examined.
  const uint8_t* p = colour != 0 ? profile + n : profile;
  int run = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] >= kLevel[brightClass]) {
      ++run;
      continue;
    }
    if (run >= kRun[brightClass]) return true;
    run = 0;
  }
  // Catches a run that reaches the end of the profile, which the loop checks only when a darker
  // sample follows.
  return run >= kRun[brightClass];
}

// There is no bounds check: the caller must keep columns x to x + 2 and rows y to y + 2, or y - 2
// when going up, inside the image. The mean is truncated.
unsigned AveColor(const _HX5IMG* image, int x, int y, int channel, int upward) {
  const int d = upward != 0 ? -1 : 1;
  const int bytesPerPixel = static_cast<int>(image->nBitsPerPixel / 8);
  unsigned sum = 0;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      sum += image->pData[static_cast<int64_t>(y + row * d) * image->nBytesPerLine +
                          static_cast<int64_t>(x + column) * bytesPerPixel + channel];
  return sum / 9;
}

// The lines must already be sorted by side, since they are picked by side index. Columns exactly
// on either corner count as inside.
bool IsTopSnsEnb(const _STRTLINE* lines, unsigned column) {
  tagPOINT upperLeft, upperRight;
  GetXPoint(lines[kSideLeft], lines[kSideTop], &upperLeft);
  GetXPoint(lines[kSideRight], lines[kSideTop], &upperRight);
  return static_cast<uint32_t>(upperLeft.x) <= column && column <= static_cast<uint32_t>(upperRight.x);
}

}  // namespace hx5crppr
