/*
 * Trims, tests and extends the ordered point lists that trace a sheet's four sides, so that
 * neighbouring lists can be joined at the corners. Points hold image columns and rows, while the
 * side lines have y pointing upwards, so a row is the negated line value. The neighbour searches
 * offer candidates for a trace's next step. The inertial extension instead fits a line to the
 * trace and walks along its slope until it meets the other list, which it may shorten, or leaves
 * the image. Front and back of a list stand for its left and right, or top and bottom, ends.
 */
#include "torn_edge_lists.h"

#include <math.h>
#include <stdlib.h>

#include <iterator>
#include <type_traits>

#include "edge_search.h"
#include "line_geometry.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::TruncSaturating;

namespace {

// A point farther than this from its side line counts as too deep; TooDeepEdgesExist converts it
// to pixels.
constexpr double kDepthLimitMm = 40.0;

// The column of a slanted or vertical line at row y.
int ColumnAt(const _LINE& l, int y) {
  // Solves -y = dSlope * x + dIntercept for x: slope -4 and intercept 0 give column 5 at row 20. A
  // line that is not vertical needs a nonzero slope here.
  return l.bVertical ? TruncSaturating<int>(l.dX) : TruncSaturating<int>((-y - l.dIntercept) / l.dSlope);
}

int CornerRow(const _LINE& a, const _LINE& b) {
  _EDGE v{};
  GetVertex(a, b, &v);
  // The vertex has y upwards like the lines, so the sign is turned to get an image row.
  return -v.y;
}

int CornerColumn(const _LINE& a, const _LINE& b) {
  _EDGE v{};
  GetVertex(a, b, &v);
  return v.x;
}

template <typename Outside>
void RemoveIf(EdgeList* list, Outside outside) {
  list->remove_if([&](const _EDGE& e) { return outside(e); });
}

// The strongest |gradient| above t at positions from..to; -1 when none.
int StrongestAbove(const int* gradient, int from, int to, int t, int* strength) {
  // Both comparisons are strict: a gradient equal to t does not count, and the first of equal
  // peaks wins. With t = 5, the values 5, -9, 9 give the second position and strength 9.
  int best = -1;
  *strength = 0;
  for (int c = from; c <= to; ++c) {
    const int g = abs(gradient[c]);
    if (g > t && g > *strength) {
      *strength = g;
      best = c;
    }
  }
  return best;
}

void Clear(unsigned* profile, int* gradient, int from, int to) {
  for (int i = from; i <= to; ++i) {
    profile[i] = 0;
    gradient[i] = 0;
  }
}

// Bit i stands for candidate i, so candidates 0 and 2 together give 5. The value -1 is free to
// mark a failed search because the margin tests in NeighbourSearch keep real positions well above
// it.
int FoundBits(const _EDGE* c) {
  int bits = 0;
  for (int i = 0; i < 3; ++i)
    if (c[i].x != -1 && c[i].y != -1) bits |= 1 << i;
  return bits;
}

// The neighbour search with the axes named along (the search steps) and
// across (the straight candidate's search) the edge; `vertical` when the
// edge runs along the rows.
int NeighbourSearch(const I3ipImageInfo* image, unsigned* profile, int* gradient, _EDGE point, bool forward,
                    _EDGE* c, int* strengths, const EXT_CROP_INFO& ext, bool vertical) {
  const int t = EdgeThreshold(ext);
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  const int across = vertical ? point.x : point.y, acrossLimit = vertical ? width : height;
  // Already one step ahead of the point, so the windows below are centred on the next row or
  // column, not on the point's own.
  const int along = (vertical ? point.y : point.x) + (forward ? 1 : -1), alongLimit = vertical ? height : width;
  auto make = [&](int a, int b) { return vertical ? _EDGE{a, b, point.nFlag} : _EDGE{b, a, point.nFlag}; };
  // These positions are written before the margin tests. After an early return of 0 they look
  // valid although nothing was measured, and the strengths are untouched, so a caller has to go by
  // the returned bits.
  c[0] = make(across, along);
  c[1] = make(across - 1, along);
  c[2] = make(across + 1, along);
  // The means reach two positions out and their 3 x 3 neighbourhood one more, hence the margin of
  // 3. In an image 100 wide, columns 3 to 96 pass.
  if (across - 3 < 0 || across + 3 >= acrossLimit) return 0;
  // The turning candidates' bound test, made first so that the straight
  // candidate's 3 x 3 means never read outside the image.
  if (along - 3 < 0 || along + 3 >= alongLimit) return 0;

  // The buffers are indexed by image column or row, so they must cover the longer image side.
  // Clearing seven entries removes what an earlier search left around the five means and three
  // gradients computed next.
  Clear(profile, gradient, across - 3, across + 3);
  if (vertical)
    GetLocalAverageRow(image, along, 3, across - 2, across + 2, profile);
  else
    GetLocalAverageColumn(image, along, 3, across - 2, across + 2, profile);
  GetLocalGradient(profile, across - 1, across + 1, gradient);
  const int straight = StrongestAbove(gradient, across - 1, across + 1, t, &strengths[0]);
  if (vertical)
    c[0].x = straight;
  else
    c[0].y = straight;

  // The turning candidates fix the line beside the point and search along the edge. From column
  // 100, row 200, going forward on a vertical edge, the straight search covers columns 99 to 101
  // of row 201, and these cover rows 200 to 202 of columns 99 and 101.
  for (int side = 1; side <= 2; ++side) {
    const int line = across + (side == 1 ? -1 : 1);
    Clear(profile, gradient, along - 3, along + 3);
    if (vertical)
      GetLocalAverageColumn(image, line, 3, along - 2, along + 2, profile);
    else
      GetLocalAverageRow(image, line, 3, along - 2, along + 2, profile);
    GetLocalGradient(profile, along - 1, along + 1, gradient);
    const int at = StrongestAbove(gradient, along - 1, along + 1, t, &strengths[side]);
    if (vertical)
      c[side].y = at;
    else
      c[side].x = at;
  }
  return FoundBits(c);
}

enum class Toward { kTop, kBottom, kLeft, kRight };

// True when the start is already level with the goal or past it in the direction of travel, and
// has not passed it along the other list. No walk is needed then, only the fill.
bool EarlyArrival(Toward to, _EDGE s, _EDGE g, bool fromFront) {
  switch (to) {
    case Toward::kTop: return s.y <= g.y && (fromFront ? s.x <= g.x : g.x <= s.x);
    case Toward::kBottom: return g.y <= s.y && (fromFront ? s.x <= g.x : g.x <= s.x);
    case Toward::kLeft: return fromFront ? (s.y <= g.y && s.x <= g.x) : (g.y <= s.y && s.x <= g.x);
    case Toward::kRight: return fromFront ? (s.y <= g.y && g.x <= s.x) : (g.y <= s.y && g.x <= s.x);
  }
  return false;
}

bool AlongRow(Toward to) { return to == Toward::kTop || to == Toward::kBottom; }

// Tests for the goal's exact row or column. The walk changes either coordinate by at most one per
// step, so it cannot jump over that row or column.
bool Arrival(Toward to, _EDGE p, _EDGE g, bool fromFront) {
  if (AlongRow(to)) return p.y == g.y && (fromFront ? p.x < g.x : p.x > g.x);
  return p.x == g.x && (fromFront ? p.y < g.y : p.y > g.y);
}

// The points of G's row (column) strictly between p and G, from p towards G.
void FillToGoal(Toward to, _EDGE p, _EDGE g, int mark, EdgeList* trace) {
  if (AlongRow(to)) {
    const int step = g.x > p.x ? 1 : -1;
    // Both ends are left out: from column 10 to a goal at 14 this adds 11, 12 and 13. The test of
    // p.x against g.x stops the case of equal columns, where x would start beyond the goal and
    // move away from it.
    for (int x = p.x + step; x != g.x && p.x != g.x; x += step) trace->push_back(_EDGE{x, g.y, mark});
  } else {
    const int step = g.y > p.y ? 1 : -1;
    for (int y = p.y + step; y != g.y && p.y != g.y; y += step) trace->push_back(_EDGE{g.x, y, mark});
  }
}

// Returns true once the trace has met the other list or reached the goal's row or column. On
// false, the points added so far stay in the trace, so the caller has to deal with them.
bool ExtendInertially(Toward to, const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                      EdgeList* trace) {
  if (other->empty()) return false;  // nothing to meet: it can only leave the image
  _LINE line{};
  GetLineWithLeastSquares(trace, &line);
  const double slope = line.dSlope;
  // Only the slope comes from the fit. The intercept is recomputed so that the walk carries on
  // from the start point, within a pixel of truncation, and not from the fitted line.
  const int b = TruncSaturating<int>(-static_cast<double>(start.y) - start.x * slope);
  // Steep lines are walked by rows and shallow ones by columns, so the dependent coordinate moves
  // by at most one per step and the chain has no gaps. It also keeps the division by the slope
  // away from zero.
  const bool steep = line.bVertical || fabs(slope) >= 1.0;
  const _EDGE goal = fromFront ? other->front() : other->back();
  if (EarlyArrival(to, start, goal, fromFront)) {
    FillToGoal(to, start, goal, start.nFlag, trace);
    return true;
  }
  int rowStep = 0, columnStep = 0;
  switch (to) {
    case Toward::kTop:
      rowStep = -1;
      // With y upwards, a line of positive slope climbs to the right, so going up means going
      // right; towards the bottom the sign is reversed.
      columnStep = slope >= 0 ? 1 : -1;
      break;
    case Toward::kBottom:
      rowStep = 1;
      columnStep = slope >= 0 ? -1 : 1;
      break;
    case Toward::kLeft:
      rowStep = fromFront ? 1 : -1;
      columnStep = -1;
      break;
    case Toward::kRight:
      rowStep = fromFront ? 1 : -1;
      columnStep = 1;
      break;
  }
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  int x = start.x, y = start.y;
  for (;;) {
    if (steep) {
      y += rowStep;
      if (!line.bVertical) x = TruncSaturating<int>((-static_cast<double>(y) - b) / slope);
    } else {
      x += columnStep;
      y = -TruncSaturating<int>(x * slope + b);
    }
    // Tested before the point is added, so the walk puts no position outside the image into the
    // trace. One coordinate moves steadily in one direction, so the loop must end here if nothing
    // is met.
    if (x < 0 || x >= width || y < 0 || y >= height) return false;
    const _EDGE p{x, y, start.nFlag};
    trace->push_back(p);
    // Contact with any point of the other list ends the walk, and this call also cuts the part of
    // that list lying before the contact.
    if (IsFullyCloseTo(p, other, fromFront)) return true;
    if (Arrival(to, p, goal, fromFront)) {
      FillToGoal(to, p, goal, start.nFlag, trace);
      return true;
    }
  }
}

// Corner trimming: scan the horizontal list from its corner end and, for
// each point, the vertical list from its corner end for a neighbour.
template <typename HIt, typename VIt>
void TrimToFirstNeighbours(EdgeList* horizontal, HIt hBegin, HIt hEnd, EdgeList* vertical, VIt vBegin, VIt vEnd) {
  for (HIt a = hBegin; a != hEnd; ++a) {
    for (VIt b = vBegin; b != vEnd; ++b) {
      if (!IsNeighbor(*a, *b)) continue;
      // The distances are taken before anything is erased, because erasing invalidates the
      // iterators. The neighbouring pair itself stays: a match at the third horizontal point
      // removes two points.
      const auto hBefore = std::distance(hBegin, a), vBefore = std::distance(vBegin, b);
      auto eraseFromEnd = [](EdgeList* list, bool front, long count) {
        for (long i = 0; i < count; ++i) front ? list->pop_front() : list->pop_back();
      };
      // The iterator type tells which end to cut: a plain iterator means the front, a reverse one
      // the back. Passing const iterators would select the back by mistake.
      constexpr bool hFront = std::is_same<HIt, EdgeList::iterator>::value;
      constexpr bool vFront = std::is_same<VIt, EdgeList::iterator>::value;
      eraseFromEnd(horizontal, hFront, hBefore);
      eraseFromEnd(vertical, vFront, vBefore);
      return;
    }
  }
}

}  // namespace

bool TooDeepEdgesExist(const EdgeList* list, const _LINE& line, double pixelsPerMm) {
  // Rounded to the nearest pixel: at 200 dpi, about 7.874 pixels per mm, the limit is 315, and
  // only a distance above it counts.
  const int limit = TruncSaturating<int>(pixelsPerMm * kDepthLimitMm + 0.5);
  for (const _EDGE& e : *list)
    if (GetDistance_New(e, line) > limit) return true;
  return false;
}

bool SomeEdgesExistOutside(const EdgeList* list, const _LINE* sides, int side) {
  const _LINE& l = sides[side];
  for (const _EDGE& e : *list) {
    // One pixel of tolerance on each side: with a left line at column 100, column 99 still passes
    // and 98 is outside. Left and right compare columns at the point's row, bottom and top compare
    // rows at its column.
    switch (side) {
      case kLeft:
        if (e.x < ColumnAt(l, e.y) - 1) return true;
        break;
      case kBottom:
        if (e.y > 1 - TruncSaturating<int>(l.dSlope * e.x + l.dIntercept)) return true;
        break;
      case kRight:
        if (e.x > ColumnAt(l, e.y) + 1) return true;
        break;
      case kTop:
        if (e.y < -TruncSaturating<int>(l.dSlope * e.x + l.dIntercept) - 1) return true;
        break;
      default: return false;
    }
  }
  return false;
}

void RemoveNoiseEdgesLeft(EdgeList* list, const _LINE* sides) {
  // The rows of the two corners bound the side; points on the corner rows themselves are kept.
  const int first = CornerRow(sides[kLeft], sides[kTop]), second = CornerRow(sides[kLeft], sides[kBottom]);
  RemoveIf(list, [&](const _EDGE& e) { return e.y < first || e.y > second; });
}

void RemoveNoiseEdgesRight(EdgeList* list, const _LINE* sides) {
  const int first = CornerRow(sides[kRight], sides[kTop]), second = CornerRow(sides[kRight], sides[kBottom]);
  RemoveIf(list, [&](const _EDGE& e) { return e.y < first || e.y > second; });
}

void RemoveNoiseEdgesBottom(EdgeList* list, const _LINE* sides) {
  // For the flat sides the corner columns are the bounds, again inclusive.
  const int first = CornerColumn(sides[kBottom], sides[kLeft]), second = CornerColumn(sides[kBottom], sides[kRight]);
  RemoveIf(list, [&](const _EDGE& e) { return e.x < first || e.x > second; });
}

void RemoveNoiseEdgesTop(EdgeList* list, const _LINE* sides) {
  const int first = CornerColumn(sides[kTop], sides[kLeft]), second = CornerColumn(sides[kTop], sides[kRight]);
  RemoveIf(list, [&](const _EDGE& e) { return e.x < first || e.x > second; });
}

int GetNeighboringEdgesVert(const I3ipImageInfo* image, unsigned* profile, int* gradient, int /*n*/, _EDGE point,
                            bool forward, _EDGE* candidates, int* strengths, EXT_CROP_INFO ext) {
  return NeighbourSearch(image, profile, gradient, point, forward, candidates, strengths, ext, true);
}

int GetNeighboringEdgesHorz(const I3ipImageInfo* image, unsigned* profile, int* gradient, int /*n*/, _EDGE point,
                            bool forward, _EDGE* candidates, int* strengths, EXT_CROP_INFO ext) {
  return NeighbourSearch(image, profile, gradient, point, forward, candidates, strengths, ext, false);
}

bool IsFullyCloseTo(_EDGE point, EdgeList* list, bool fromFront) {
  auto removeFromEnd = [&](long count) {
    for (long i = 0; i < count; ++i) fromFront ? list->pop_front() : list->pop_back();
  };
  // Counts the points passed before the match. A match at the very end of the list removes
  // nothing; one at the third point removes three, the match included. The return must follow at
  // once, since the iterator's element is gone.
  long k = 0;
  if (fromFront) {
    for (auto it = list->begin(); it != list->end(); ++it, ++k)
      if (IsNeighbor(point, *it)) {
        if (k > 0) removeFromEnd(k + 1);
        return true;
      }
  } else {
    for (auto it = list->rbegin(); it != list->rend(); ++it, ++k)
      if (IsNeighbor(point, *it)) {
        if (k > 0) removeFromEnd(k + 1);
        return true;
      }
  }
  return false;
}

void GetLineWithLeastSquares(const EdgeList* list, _LINE* line) {
  *line = _LINE{false, 0, 0, 0};
  // Integer sums keep the zero test on d exact. Rows are negated to match the line form: points
  // (0, 10) and (2, 6) give slope 2 and intercept -10.
  int64_t n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const _EDGE& e : *list) {
    const int64_t x = e.x, y = -static_cast<int64_t>(e.y);
    ++n;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  // Zero when all points share one column, which includes a single point; the line is then
  // vertical through the first point. An empty list gives a vertical line at 0.
  const int64_t d = n * sxx - sx * sx;
  if (n == 0 || d == 0) {
    line->bVertical = true;
    line->dX = n == 0 ? 0 : list->front().x;
    return;
  }
  const double dd = static_cast<double>(d);
  line->dSlope = (static_cast<double>(n) * sxy - static_cast<double>(sx) * sy) / dd;
  line->dIntercept = (static_cast<double>(sxx) * sy - static_cast<double>(sx) * sxy) / dd;
}

bool ExtendDocEdgesToTopInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                   EdgeList* trace) {
  return ExtendInertially(Toward::kTop, image, start, other, fromFront, trace);
}
bool ExtendDocEdgesToBottomInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                      EdgeList* trace) {
  return ExtendInertially(Toward::kBottom, image, start, other, fromFront, trace);
}
bool ExtendDocEdgesToLeftInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                    EdgeList* trace) {
  return ExtendInertially(Toward::kLeft, image, start, other, fromFront, trace);
}
bool ExtendDocEdgesToRightInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                     EdgeList* trace) {
  return ExtendInertially(Toward::kRight, image, start, other, fromFront, trace);
}

void RemoveSurplusesUL(EdgeList* horizontal, EdgeList* vertical) {
  if (horizontal->empty() || vertical->empty()) return;
  const _EDGE h = horizontal->front(), v = vertical->front();
  // Trims only if the ends overshoot each other: the horizontal list must start at or left of the
  // vertical one's top, and not above it. Ends at (10, 50) and (14, 46) qualify.
  if (h.y < v.y || v.x < h.x) return;
  TrimToFirstNeighbours(horizontal, horizontal->begin(), horizontal->end(), vertical, vertical->begin(),
                        vertical->end());
}

void RemoveSurplusesLL(EdgeList* horizontal, EdgeList* vertical) {
  if (horizontal->empty() || vertical->empty()) return;
  const _EDGE h = horizontal->front(), v = vertical->back();
  // At the lower left the vertical list is cut from its back, so its end has to be at or below the
  // horizontal list's start.
  if (v.y < h.y || v.x < h.x) return;
  TrimToFirstNeighbours(horizontal, horizontal->begin(), horizontal->end(), vertical, vertical->rbegin(),
                        vertical->rend());
}

void RemoveSurplusesLR(EdgeList* horizontal, EdgeList* vertical) {
  if (horizontal->empty() || vertical->empty()) return;
  const _EDGE h = horizontal->back(), v = vertical->back();
  // Both lists end at this corner, so both are scanned and cut from the back.
  if (v.y < h.y || h.x < v.x) return;
  TrimToFirstNeighbours(horizontal, horizontal->rbegin(), horizontal->rend(), vertical, vertical->rbegin(),
                        vertical->rend());
}

void RemoveSurplusesUR(EdgeList* horizontal, EdgeList* vertical) {
  if (horizontal->empty() || vertical->empty()) return;
  const _EDGE h = horizontal->back(), v = vertical->front();
  if (h.y < v.y || h.x < v.x) return;
  TrimToFirstNeighbours(horizontal, horizontal->rbegin(), horizontal->rend(), vertical, vertical->begin(),
                        vertical->end());
}

namespace {

// The list's first point, or the point before its last one.
bool LimitReference(const EdgeList* list, bool fromFront, _EDGE* ref) {
  if (list->empty()) return false;
  if (fromFront) {
    *ref = list->front();
    return true;
  }
  // The back reference is the point before the last, so one point is not enough, while from the
  // front it is.
  if (list->size() < 2) return false;
  *ref = *std::prev(list->end(), 2);
  return true;
}

bool AlongLimit(int value, int reference, bool fromFront) {
  // At or beyond the reference on the chosen end's outer side: smaller values at the front, larger
  // ones at the back.
  return fromFront ? value <= reference : value >= reference;
}

}  // namespace

// An empty list gives false, so no limit is reported when there is nothing to compare with. A
// point level with the reference counts as having reached it.
bool IsBottomLimit(_EDGE point, const EdgeList* list, bool fromFront) {
  _EDGE ref{};
  return LimitReference(list, fromFront, &ref) && AlongLimit(point.x, ref.x, fromFront) && point.y >= ref.y;
}

bool IsTopLimit(_EDGE point, const EdgeList* list, bool fromFront) {
  _EDGE ref{};
  return LimitReference(list, fromFront, &ref) && AlongLimit(point.x, ref.x, fromFront) && point.y <= ref.y;
}

bool IsLeftLimit(_EDGE point, const EdgeList* list, bool fromFront) {
  _EDGE ref{};
  return LimitReference(list, fromFront, &ref) && AlongLimit(point.y, ref.y, fromFront) && point.x <= ref.x;
}

bool IsRightLimit(_EDGE point, const EdgeList* list, bool fromFront) {
  _EDGE ref{};
  return LimitReference(list, fromFront, &ref) && ref.x <= point.x;
}

}  // namespace deskew
