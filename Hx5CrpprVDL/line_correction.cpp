/*
 * Fits four straight lines around a document's edge points and moves single lines onto chosen
 * points. GetSkewAngle tries a range of angles: GetEdgePnt finds the extreme points of the turned
 * lists, TrialLines lays lines through them, Cost sums the distances, and the cheapest angle wins.
 * ModOutLine1 and ModSkewLine1 each shift one line without turning it, through MoveLineOnPnt, and
 * overwrite the mark of the points they measure. Points have y growing downwards while lines use Y
 * = -y, so the line formulas negate y.
 */
#include "line_correction.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "corner_geometry.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

tagPOINT ImagePoint(const _POINTP& p) { return tagPOINT{p.x, p.y}; }

// Truncation to 32 bits, held at the bounds for far-away intersections.
double Truncated32(double v) {
  // Written as a negated comparison so that NaN also ends at the lower bound. The bounds matter
  // because casting a double outside the 32-bit range is undefined; 3000000000.0 gives 2147483647
  // and -2.7 gives -2.
  if (!(v > -2147483648.0)) return -2147483648.0;
  if (v > 2147483647.0) return 2147483647.0;
  return static_cast<int32_t>(v);
}

// The four trial lines through the extremes: left and right at slope
// -cos/sin (vertical when sin is 0), bottom and top at slope sin/cos.
void TrialLines(const tagPOINT* h, const tagPOINT* v, double sinA, double cosA, _STRTLINE* lines) {
  if (sinA == 0.0) {
    lines[0] = _STRTLINE{0.0, 0.0, 1, static_cast<double>(v[0].x)};
    lines[2] = _STRTLINE{0.0, 0.0, 1, static_cast<double>(v[2].x)};
  } else {
    const double m = -cosA / sinA;
    // The intercept is Y - m * x with Y = -y. For m = -1 and the point (10, 20) it is 10 - 20 =
    // -10, and the line gives Y = -20 at x = 10.
    lines[0] = _STRTLINE{m, -m * v[0].x - v[0].y, 0, 0.0};
    lines[2] = _STRTLINE{m, -m * v[2].x - v[2].y, 0, 0.0};
  }
  // Dividing by cosA needs angles away from 90 degrees; the wide search stays between -45 and 43.
  const double t = sinA / cosA;
  lines[1] = _STRTLINE{t, -t * h[1].x - h[1].y, 0, 0.0};
  lines[3] = _STRTLINE{t, -t * h[3].x - h[3].y, 0, 0.0};
}

int64_t Cost(const PointList& list, const _STRTLINE* lines) {
  int64_t sum = 0;
  for (const _POINTP& p : list) {
    int best = std::numeric_limits<int>::max();
    for (int i = 0; i < 4; ++i) {
      const int d = static_cast<int>(GetDistance(ImagePoint(p), lines[i]) + 0.5);
      if (d < best) best = d;
    }
    sum += best;
  }
  return sum;
}

}  // namespace

// Turns the points by the angle and keeps those with the least u, greatest v, greatest u and least
// v, in that order. The start values lie beyond 32 bits, so the first point replaces all four. On
// a tie the earlier point stays. An empty list leaves ext untouched, so callers must preset it.
int GetEdgePnt(const PointList* list, tagPOINT* ext, tagPOINT* rot, double sinA, double cosA) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  rot[0] = tagPOINT{kMax, 0};
  rot[1] = tagPOINT{0, kMin};
  rot[2] = tagPOINT{kMin, 0};
  rot[3] = tagPOINT{0, kMax};
  for (const _POINTP& p : *list) {
    const double x = static_cast<double>(p.x);
    const double y = static_cast<double>(p.y);
    // At 30 degrees the point (100, 50) turns to 61.6 and 93.3, truncated to u = 61 and v = 93.
    const int32_t u = static_cast<int32_t>(x * cosA - y * sinA);
    const int32_t v = static_cast<int32_t>(x * sinA + y * cosA);
    const tagPOINT turned{u, v};
    if (u < rot[0].x) rot[0] = turned, ext[0] = ImagePoint(p);
    if (v > rot[1].y) rot[1] = turned, ext[1] = ImagePoint(p);
    if (u > rot[2].x) rot[2] = turned, ext[2] = ImagePoint(p);
    if (v < rot[3].y) rot[3] = turned, ext[3] = ImagePoint(p);
  }
  return 0;
}

// Angles are counted in tenths of a degree. The wide search runs from -45.0 to 43.0 in steps of
// 2.0. Mode 1 refines the estimate that *angle must already hold, in steps of 0.2: from 3.0 it
// tries 1.0 to 4.8. If either list is empty, lines and *angle stay unchanged.
int GetSkewAngle(const _HX5IMG* /*img*/, const PointList* vertical, const PointList* horizontal, int mode,
                 _STRTLINE* lines, double* angle) {
  if (vertical->empty() || horizontal->empty()) return HX5_ERR_FEW_EDGES;
  int first = -450;
  int count = 45;
  int step = 20;
  if (mode == 1) {
    first = static_cast<int>(*angle * 10.0) - 20;
    count = 20;
    step = 2;
  }
  int64_t bestCost = 0;
  int bestK = first;
  for (int n = 0; n < count; ++n) {
    const int k = first + n * step;
    const double r = k / 10.0 * kPiNineDigits / 180.0;
    const double sinA = std::sin(r);
    const double cosA = std::cos(r);
    tagPOINT h[4] = {};
    tagPOINT v[4] = {};
    tagPOINT turned[4];
    // Both lists are searched for four extremes, but TrialLines takes the bottom and top from the
    // horizontal list and the left and right from the vertical one.
    GetEdgePnt(horizontal, h, turned, sinA, cosA);
    GetEdgePnt(vertical, v, turned, sinA, cosA);
    _STRTLINE trial[4];
    TrialLines(h, v, sinA, cosA, trial);
    const int64_t cost = Cost(*horizontal, trial) + Cost(*vertical, trial);
    // The first trial is accepted whatever it costs, so lines is filled in any case; on equal
    // costs the smaller angle stays.
    if (n == 0 || cost < bestCost) {
      bestCost = cost;
      bestK = k;
      for (int i = 0; i < 4; ++i) lines[i] = trial[i];
    }
  }
  *angle = bestK / 10.0;
  return HX5_OK;
}

double GetDistance(tagPOINT p, _STRTLINE line) {
  const double px = static_cast<double>(p.x);
  const double Y = -static_cast<double>(p.y);
  double d = 0.0;
  if (line.bVertical) {
    d = std::fabs(px - line.dX);
  } else if (line.dSlope == 0.0) {
    d = std::fabs(Y - line.dIntercept);
  } else {
    // The perpendicular through the point has slope -1/m and intercept Y + px/m; the distance is
    // then measured to where it crosses the line.
    const _STRTLINE perpendicular{-1.0 / line.dSlope, Y + px / line.dSlope, 0, 0.0};
    tagPOINT q{};
    GetXPoint(line, perpendicular, &q);
    const double dX = Truncated32(px - static_cast<double>(q.x));
    const double dY = Truncated32(Y - static_cast<double>(q.y));
    d = std::sqrt(dX * dX + dY * dY);
  }
  // The cap lets callers cast the result to int, even after Cost has added 0.5.
  return d > 2147483647.0 ? 2147483647.0 : d;
}

// Signed distance, truncated to whole pixels: positive when the point lies outside the line as
// seen from the document, negative when inside. For a left line at x = 100, a point at x = 90
// gives 10 and one at x = 130 gives -30.
int GetDistance2(tagPOINT p, _STRTLINE line, int side) {
  _STRTLINE perpendicular{};
  if (line.bVertical) {
    perpendicular = _STRTLINE{0.0, -static_cast<double>(p.y), 0, 0.0};
  } else if (line.dSlope == 0.0) {
    perpendicular = _STRTLINE{0.0, 0.0, 1, static_cast<double>(p.x)};
  } else {
    perpendicular = _STRTLINE{-1.0 / line.dSlope, -static_cast<double>(p.y) + p.x / line.dSlope, 0, 0.0};
  }
  // Starts at the point itself in upward Y, the form that GetXPoint's result is read in below,
  // where y is negated back.
  tagPOINT q{p.x, -p.y};
  GetXPoint(line, perpendicular, &q);
  const int64_t qy = -q.y;
  const int64_t dy = qy - p.y;
  const int64_t dx = q.x - p.x;
  const int d = static_cast<int>(std::sqrt(static_cast<double>(dy * dy + dx * dx)));
  switch (side) {
    case kSideLeft: return q.x < p.x ? -d : d;
    case kSideBottom: return p.y < qy ? -d : d;
    case kSideRight: return p.x < q.x ? -d : d;
    case kSideTop: return qy < p.y ? -d : d;
    default: return d;
  }
}

// Keeps the slope and changes the offset alone. With slope 0.5 and the point (10, 20) the
// intercept becomes -5 - 20 = -25.
void MoveLineOnPnt(tagPOINT p, _STRTLINE* line) {
  if (line->bVertical) {
    line->dX = static_cast<double>(p.x);
  } else if (line->dSlope == 0.0) {
    line->dIntercept = -static_cast<double>(p.y);
  } else {
    line->dIntercept = -line->dSlope * p.x - p.y;
  }
}

// Moves the line out to the farthest point when enough points lie outside it, and returns 1 if
// moved, 0 if not. Both lists need at least 5 points more than 5 mm outside, and together at least
// 5 beyond one inch. At 300 dpi these limits are 59 and 300 pixels. The marks are overwritten in
// either case.
int ModOutLine1(const _HX5IMG* img, PointList* vertical, PointList* horizontal, _STRTLINE* line, int side) {
  const int r = img->nXResolution;
  const int d5 = static_cast<int>(r * 0.1968503937007874);
  int far = 0;
  struct Candidates {
    int count = 0;
    const _POINTP* outermost = nullptr;
    int64_t outermostDistance = 0;
  } found[2];
  PointList* lists[2] = {vertical, horizontal};
  for (int l = 0; l < 2; ++l) {
    for (_POINTP& p : *lists[l]) {
      const int s = GetDistance2(ImagePoint(p), *line, side);
      p.mark = s;
      if (s > d5) {
        ++found[l].count;
        if (found[l].outermost == nullptr || s > found[l].outermostDistance) {
          // Pointers into the lists stay valid because nothing is added or removed before the line
          // is moved.
          found[l].outermost = &p;
          found[l].outermostDistance = s;
        }
      }
      if (s > r) ++far;
    }
  }
  if (found[0].count < 5 || found[1].count < 5 || far < 5) return 0;
  // A left or right line takes its new place from the vertical list, a bottom or top line from the
  // horizontal one. The counts tested above ensure that the outermost point is set.
  const Candidates& chosen = (side == kSideLeft || side == kSideRight) ? found[0] : found[1];
  MoveLineOnPnt(ImagePoint(*chosen.outermost), line);
  return 1;
}

// Moves the line onto the most common distance of the points within 2 mm of it. Distances are
// unsigned, so points on both sides share a counter: with 0, 3, 3 and 7 the band is 3, and the
// line goes through the first listed point with mark 3.
int ModSkewLine1(const _HX5IMG* img, PointList* list, _STRTLINE* line) {
  const int w = MmToPxRounded(img->nXResolution, 2.0);
  // The trailing parentheses set the counters to zero, and at least one is allocated even when the
  // width is 0. A failed allocation gives null here and becomes an error code, not an exception.
  std::unique_ptr<int[]> counters(new (std::nothrow) int[w > 0 ? w : 1]());
  if (!counters) {
    Trace("[ERROR]", kSourceCore, __LINE__, "MemoryAllocate");
    return HX5_ERR_MEMORY;
  }
  bool kept = false;
  for (_POINTP& p : *list) {
    const int m = static_cast<int>(GetDistance(ImagePoint(p), *line));
    p.mark = m;
    if (m < w) {
      ++counters[m];
      kept = true;
    }
  }
  // With no point inside the band width the counters say nothing, so the line stays where it is.
  if (!kept) return HX5_OK;
  int band = 0;
  for (int m = 1; m < w; ++m) {
    // On equal counts the smaller distance wins, which moves the line less.
    if (counters[m] > counters[band]) band = m;
  }
  for (const _POINTP& p : *list) {
    if (p.mark == band) {
      MoveLineOnPnt(ImagePoint(p), line);
      break;
    }
  }
  return HX5_OK;
}

}  // namespace vdl
