/*
 * Finds the corners of a document from its side lines, each given as Y = slope * x + intercept or,
 * with the vertical flag, as x = dX. GetXPoint intersects two lines and the rest builds on it:
 * SortStraightLine compares crossings with row 0 to tell left from right, and GetAllXPoints4
 * intersects one pair of sides with the other and refuses shapes that cannot be a page.
 * GetAllXPoints4 does its own pairing, so the lines need no sorting beforehand.
 */
#include "corner_geometry.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "hx5geom/hx5_helpers.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Truncation toward zero; nearly parallel lines meet far away, where the
// value is held at a bound instead of overflowing the 64-bit field.
int64_t Truncated(double v) {
  // An int64_t reaches about 9.2e18, so even the difference of two values held at opposite bounds,
  // 8e18, still fits.
  constexpr double kLimit = 4.0e18;
  if (std::isnan(v)) return 0;
  if (v > kLimit) return static_cast<int64_t>(kLimit);
  if (v < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}

bool InBand(double slope, double low, double high) { return slope > low && slope < high; }

// Near 45 degrees the test in IsVerticalIsh says little: slopes 1.1 and -1.05 both count as
// vertical-ish although the lines are almost perpendicular. Such a pair must not pass as opposite
// sides.
bool OppositeDiagonals(const _STRTLINE& a, const _STRTLINE& b) {
  if (a.bVertical || b.bVertical) return false;
  const auto rising = [](double s) { return InBand(s, 0.839, 1.1918); };
  const auto falling = [](double s) { return InBand(s, -1.1918, -0.839); };
  return (rising(a.dSlope) && falling(b.dSlope)) || (falling(a.dSlope) && rising(b.dSlope));
}

// Points 0 and 1 lie on the first line, 2 and 3 on its partner, with 0 and 2 on the same crossing
// line. The shape is twisted when the two pairs run in opposite directions: 0 to 10 on one side
// but 12 to 3 on the other. Equal coordinates do not count as twisted.
bool Twisted(const tagPOINT* o, bool alongY) {
  const auto along = [&](int i) { return alongY ? o[i].y : o[i].x; };
  const auto across = [&](int i) { return alongY ? o[i].x : o[i].y; };
  if ((along(1) < along(0) && along(2) < along(3)) || (along(0) < along(1) && along(3) < along(2))) return true;
  return (across(2) < across(0) && across(1) < across(3)) || (across(0) < across(2) && across(3) < across(1));
}

}  // namespace

bool IsVerticalIsh(const _STRTLINE& line) { return line.bVertical != 0 || std::fabs(line.dSlope) > 1.0; }

int GetXPoint(_STRTLINE l1, _STRTLINE l2, tagPOINT* out) {
  double x = 0.0;
  double y = 0.0;
  // A flagged line is located by dX alone, so it is handled before any slope is used.
  if (l1.bVertical) {
    if (l2.bVertical) return 1;
    x = l1.dX;
    y = l2.dSlope * x + l2.dIntercept;
  } else if (l1.dSlope != 0.0) {
    if (l2.bVertical) {
      x = l2.dX;
      y = l1.dSlope * x + l1.dIntercept;
    } else {
      if (l2.dSlope == l1.dSlope) return 1;
      // For Y = 0.5x + 10 and Y = -2x + 60 this gives x = 50 / 2.5 = 20, and then Y = 20.
      x = (l2.dIntercept - l1.dIntercept) / (l1.dSlope - l2.dSlope);
      y = l2.dSlope * x + l2.dIntercept;
    }
  } else {
    if (l2.bVertical) {
      x = l2.dX;
      y = l1.dIntercept;
    } else {
      if (l2.dSlope == 0.0) return 1;
      x = (l1.dIntercept - l2.dIntercept) / l2.dSlope;
      y = l1.dIntercept;
    }
  }
  *out = tagPOINT{Truncated(x), Truncated(y)};
  return 0;
}

int SortStraightLine(_STRTLINE* lines) {
  int v[2] = {-1, -1};
  int h[2] = {-1, -1};
  int nv = 0;
  int nh = 0;
  for (int i = 0; i < 4; ++i) {
    // Once two vertical-ish lines are found, a third one goes into the other group. With four
    // lines, both groups are therefore full whenever nv reaches 2.
    if (nv < 2 && IsVerticalIsh(lines[i])) {
      v[nv++] = i;
    } else if (nh < 2) {
      h[nh++] = i;
    }
  }
  // This test has to come before h is used as an index, and before anything in the array changes.
  if (nv < 2) return HX5_ERR_FEW_EDGES;
  _STRTLINE h1 = lines[h[0]];
  _STRTLINE h2 = lines[h[1]];
  // With Y pointing up the larger intercept is the upper line: -20 lies above -500. After the swap
  // h1 is the top side.
  if (h1.dIntercept < h2.dIntercept) std::swap(h1, h2);
  // The horizontal line Y = 0. A vertical-ish line is never parallel to it, so the results of the
  // two calls below need no check.
  const _STRTLINE topRow{0.0, 0.0, 0, 0.0};
  tagPOINT p1{};
  tagPOINT p2{};
  GetXPoint(lines[v[0]], topRow, &p1);
  GetXPoint(lines[v[1]], topRow, &p2);
  const bool swapped = p2.x < p1.x;
  // Both sides are copied out before the array is rewritten, because they are read from that same
  // array.
  const _STRTLINE left = swapped ? lines[v[1]] : lines[v[0]];
  const _STRTLINE right = swapped ? lines[v[0]] : lines[v[1]];
  lines[0] = left;
  lines[1] = h2;
  lines[2] = right;
  lines[3] = h1;
  return HX5_OK;
}

int GetAllXPoints4(const _STRTLINE* lines, tagPOINT* out) {
  const bool vertical = IsVerticalIsh(lines[0]);
  int partner = -1;
  for (int i = 1; i < 4 && partner < 0; ++i) {
    if (IsVerticalIsh(lines[i]) == vertical) partner = i;
  }
  if (partner < 0) return HX5_ERR_FEW_EDGES;
  if (OppositeDiagonals(lines[0], lines[partner])) return HX5_ERR_FEW_EDGES;
  int others[2];
  int n = 0;
  for (int i = 1; i < 4; ++i) {
    if (i != partner) others[n++] = i;
  }
  // The order of these four calls sets the point layout that Twisted expects.
  if (GetXPoint(lines[0], lines[others[0]], &out[0]) != 0 || GetXPoint(lines[0], lines[others[1]], &out[1]) != 0 ||
      GetXPoint(lines[partner], lines[others[0]], &out[2]) != 0 ||
      GetXPoint(lines[partner], lines[others[1]], &out[3]) != 0) {
    return HX5_ERR_FEW_EDGES;
  }
  if (Twisted(out, vertical)) return HX5_ERR_FEW_EDGES;
  // The sort gets rows pointing down, as it does in the adjust step; the second negation restores
  // the Y-up frame.
  for (int i = 0; i < 4; ++i) out[i].y = -out[i].y;
  hx5::SortXPoints(out);
  for (int i = 0; i < 4; ++i) out[i].y = -out[i].y;
  return HX5_OK;
}

}  // namespace vdl
