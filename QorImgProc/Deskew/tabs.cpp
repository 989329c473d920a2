/*
 * Slides the sides of the document rectangle outwards, parallel to themselves, by bisection. A
 * probe asks whether the stretch between the two adjacent sides is empty, so the result depends on
 * where those sides stand and on the order of the moves. CheckTabs and GetBestRect accept a move
 * just when it exceeds 2 mm. Lines use a y axis pointing up, so image rows are negated y values.
 */
#include "tabs.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "document_rect.h"
#include "edge_search.h"
#include "line_geometry.h"
#include "numeric/pi.h"
#include "virtual_sides.h"

namespace deskew {
namespace {

using dravo::kPi;
constexpr int kRangeMargin = 16;
constexpr double kTabMinimumMm = 2.0;

int Crossing(const _LINE& line, const _LINE& side, bool byColumns) {
  tagPOINT p;
  GetVertex(line, side, &p);
  // Nearly parallel lines cross very far away; stopping at 2^30 leaves room to add the range
  // margin without int overflow.
  return static_cast<int>(std::clamp<int64_t>(byColumns ? p.x : -p.y, -(1 << 30), 1 << 30));
}

// The value a probe moves: dX of a vertical side, else its intercept.
double& Moving(_LINE& l, bool vertical) { return vertical ? l.dX : l.dIntercept; }

// Bisection between the side and `target` (a dX or an intercept): the side
// ends at the outermost probe that met an object.
void MoveSide(const I3ipImageInfo* img, _LINE* sides, int side, int crossA, int crossB, bool byColumns,
              bool vertical, double target, unsigned* profile, int* gradient, int n, const EXT_CROP_INFO& ext) {
  _LINE r = sides[side];
  double t = target;
  // r is the last place that met an object, or the start, and t the nearest place taken as empty.
  // From dX 100 towards 0: 50 hits, 25 is empty, 37.5 comes next, until less than a pixel
  // separates them.
  while (fabs(t - Moving(r, vertical)) >= 1.0) {
    _LINE probe = r;
    Moving(probe, vertical) = (Moving(r, vertical) + t) * 0.5;
    // The probes share the buffers, so the samples of the last one are cleared first.
    memset(profile, 0, sizeof(unsigned) * n);
    memset(gradient, 0, sizeof(int) * n);
    if (NoObjectOnTheLine(img, profile, gradient, n, probe, sides[crossA], sides[crossB], byColumns, ext)) {
      t = Moving(probe, vertical);
    } else {
      r = probe;
    }
  }
  sides[side] = r;
}

// Distance of a line from the origin, negative for a falling line above it.
double SignedDistance(const _LINE& l) {
  // Without the sign, a falling line sliding across the origin could seem not to move: slope -1
  // with intercepts -10 and 10 is 7.07 away both times, but signed the two differ by 14.14.
  const double d = GetDistance_New(tagPOINT{0, 0}, l);
  return l.dSlope < 0 && l.dIntercept > 0 ? -d : d;
}

double Width(const I3ipImageInfo* img) { return static_cast<double>(img->width) - 1; }
double Height(const I3ipImageInfo* img) { return static_cast<double>(img->height) - 1; }

}  // namespace

bool NoObjectOnTheLine(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, _LINE& line,
                       _LINE& sideA, _LINE& sideB, bool byColumns, EXT_CROP_INFO ext) {
  const int c1 = Crossing(line, sideA, byColumns), c2 = Crossing(line, sideB, byColumns);
  // Widens outwards whichever crossing is larger: 5 and 100 become -11 and 116.
  const int b1 = c1 < c2 ? c1 - kRangeMargin : c1 + kRangeMargin;
  const int b2 = c1 < c2 ? c2 + kRangeMargin : c2 - kRangeMargin;
  const int lo = std::min(b1, b2), hi = std::max(b1, b2);
  int start = b1, end = b2;
  GetAverageAlongLine(img, line, 3, &start, &end, profile);
  if (start == -1) return true;
  GetGradient(profile, n, gradient);
  // The two samples next to an image border stay out of the test.
  if (start != lo) start += 2;
  if (end != hi) end -= 2;
  return IsSolid(profile, gradient, n, start, end, ext);
}

void MoveLeftLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext) {
  const _LINE& l = sides[kLeft];
  // The offset at which the line just touches an image corner: top left when it rises, bottom left
  // when it falls.
  const double target = l.bVertical ? 0 : l.dSlope > 0 ? 0 : -Height(img);
  MoveSide(img, sides, kLeft, kTop, kBottom, false, l.bVertical, target, profile, gradient, n, ext);
}

void MoveRightLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                              EXT_CROP_INFO ext) {
  const _LINE& l = sides[kRight];
  // Solves y = slope * x + b for the bottom right corner of a rising line and the top right corner
  // of a falling one.
  const double target = l.bVertical     ? Width(img)
                        : l.dSlope > 0 ? -Height(img) - l.dSlope * Width(img)
                                       : -l.dSlope * Width(img);
  MoveSide(img, sides, kRight, kTop, kBottom, false, l.bVertical, target, profile, gradient, n, ext);
}

void MoveTopLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                            EXT_CROP_INFO ext) {
  const _LINE& l = sides[kTop];
  // A falling top line ends at the top right corner: slope -0.1 and last column 1000 give 100.
  const double target = l.dSlope >= 0 ? 0 : -l.dSlope * Width(img);
  MoveSide(img, sides, kTop, kLeft, kRight, true, false, target, profile, gradient, n, ext);
}

void MoveBottomLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                               EXT_CROP_INFO ext) {
  const _LINE& l = sides[kBottom];
  const double target = l.dSlope >= 0 ? -Height(img) - l.dSlope * Width(img) : -Height(img);
  MoveSide(img, sides, kBottom, kLeft, kRight, true, false, target, profile, gradient, n, ext);
}

void MoveLinesToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                          EXT_CROP_INFO ext) {
  // Left and right go first, so top and bottom are probed over a width that already takes in tabs
  // at the sides.
  MoveLeftLineToLeaveTabs(img, sides, profile, gradient, n, ext);
  MoveRightLineToLeaveTabs(img, sides, profile, gradient, n, ext);
  MoveTopLineToLeaveTabs(img, sides, profile, gradient, n, ext);
  MoveBottomLineToLeaveTabs(img, sides, profile, gradient, n, ext);
}

bool CheckTabs(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, const _LINE* lines, int count,
               _LINE* result, EXT_CROP_INFO ext) {
  const double mm = img->resolution / 25.4;
  _LINE rect[kSides];
  std::copy(lines, lines + kSides, rect);
  MakeRect(rect, false);
  int conversion[kSides];
  MakeConvertList(lines, rect, conversion);
  // The rectangle served to tell which line lies on which side; its slots now take the original
  // lines, conversion[s] being the index of side s in lines.
  for (int s = 0; s < kSides; ++s) rect[s] = lines[conversion[s]];

  MoveLinesToLeaveTabs(img, rect, profile, gradient, n, ext);
  // Two adjacent sides found: both others are virtual and the first pass may
  // have moved their crossings.
  if (count == 2 && IsOrthogonal_New(LineAngle(lines[0]), LineAngle(lines[1])))
    MoveLinesToLeaveTabs(img, rect, profile, gradient, n, ext);

  bool moved = false;
  for (int s = 0; s < kSides; ++s) {
    const _LINE& original = lines[conversion[s]];
    // At 200 dpi the threshold is about 15.7 pixels; smaller moves are given up.
    if (fabs(SignedDistance(rect[s]) - SignedDistance(original)) > kTabMinimumMm * mm) {
      result[conversion[s]] = rect[s];
      moved = true;
    } else {
      result[conversion[s]] = original;
    }
  }
  return moved;
}

void GetBestRect(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, _LINE* sides, EXT_CROP_INFO ext) {
  const double mm = img->resolution / 25.4;
  // A slot starts from the opposite side's line, so its search sweeps across the sheet towards its
  // own border.
  _LINE swapped[kSides] = {sides[kRight], sides[kTop], sides[kLeft], sides[kBottom]};
  MoveLinesToLeaveTabs(img, swapped, profile, gradient, n, ext);
  for (int s = 0; s < kSides; ++s)
    if (fabs(SignedDistance(swapped[s]) - SignedDistance(sides[s])) > kTabMinimumMm * mm) sides[s] = swapped[s];
}

void MoveLines(_LINE* sides, double dpi, const _OVERCROP_INFO* margins) {
  const int32_t values[kSides] = {margins->nLeft, margins->nBottom, margins->nRight, margins->nTop};
  for (int s = 0; s < kSides; ++s) {
    _LINE& l = sides[s];
    // A margin of 100 (1 mm) at 254 dpi is 10 pixels.
    double m = values[s] * dpi / 2540;
    if (l.bVertical) {
      l.dX += s == kLeft ? -m : m;
    } else if (IsEqual(l.dSlope, 0)) {
      l.dIntercept += s == kBottom ? -m : m;
    } else {
      // The margin is measured at right angles to the side, but the intercept moves vertically. At
      // slope 1, 10 pixels become 14.14.
      m /= sin(kPi / 2 - fabs(atan(l.dSlope)));
      switch (s) {
        case kBottom: l.dIntercept -= m; break;
        case kTop: l.dIntercept += m; break;
        // Moving right lowers the intercept of a rising line and raises that of a falling one; the
        // left side is the reverse.
        case kRight: l.dIntercept += l.dSlope > 0 ? -m : m; break;
        default: l.dIntercept += l.dSlope > 0 ? m : -m; break;
      }
    }
  }
}

}  // namespace deskew
