/*
 * Grows a chain of edge points past its end until it meets the neighbouring side's chain, and
 * links sparse chain points along the contrast to see whether they form one edge. The extension
 * functions for the four directions share one routine, which tries a pixel trace, then an inertial
 * run from where the trace stopped, then a straight run. New points gather in a scratch list
 * behind two seed points and are spliced onto the chain at the end. The profile and gradient
 * buffers belong to the caller and are handed on to the neighbour searches.
 */
#include "side_extension.h"

#include <math.h>

#include <algorithm>
#include <iterator>

#include "edge_linking.h"
#include "line_geometry.h"
#include "torn_edge_lists.h"

namespace deskew {
namespace {

// A trace that would need a 257th point is dropped whole, which also ends one that wanders without
// meeting anything.
constexpr int kMaxTracedPoints = 256;
constexpr double kDepthLimitMm = 40.0;
constexpr int kSidewaysMargin = 8192;  // keep turning the same way unless the other is this much stronger

// The limit in pixels: at 200 dpi, 40 * 200 / 25.4 is about 315.
double DepthLimit(const I3ipImageInfo* image) { return kDepthLimitMm * image->resolution / 25.4; }

// Keeps the trace from stepping back onto its own points, seeds included, and so from running in
// circles.
bool Contains(const EdgeList& list, const _EDGE& p) {
  return std::any_of(list.begin(), list.end(), [&](const _EDGE& e) { return IsSamePoint(e, p); });
}

// The candidate to follow among the usable ones, or -1; `memory` is the
// sideways candidate chosen last (-1 before any choice, 0 once the straight
// one was chosen first).
int ChooseCandidate(const bool usable[3], const int strengths[3], int* memory) {
  if (usable[0]) {
    int chosen = 0;
    // Just the initial -1 becomes 0; a straight step later on leaves a remembered sideways choice
    // in place for the next fork.
    if (*memory == -1) *memory = 0;
    // The straight candidate gets a bonus of a fifth, cut to an int. With strengths 100 and 120
    // the straight one stays, since 120 is not above 120; with 121 the sideways one wins.
    const int straight = static_cast<int>(strengths[0] * 1.2);
    for (int side = 1; side <= 2; ++side)
      if (usable[side] && straight < strengths[side]) {
        chosen = side;
        *memory = side;
      }
    return chosen;
  }
  int chosen = -1;
  // No straight candidate is left here. After an earlier choice of 1, candidate 2 must be more
  // than 8192 stronger: 20000 against 28192 stays with 1, against 28193 turns to 2.
  if (usable[1] && usable[2]) {
    if (*memory == 1)
      chosen = strengths[2] > strengths[1] + kSidewaysMargin ? 2 : 1;
    else if (*memory == 2)
      chosen = 2;
    else
      chosen = strengths[2] > strengths[1] ? 2 : 1;
  } else if (usable[1]) {
    chosen = 1;
  } else if (usable[2]) {
    chosen = 2;
  }
  if (chosen > 0) *memory = chosen;
  return chosen;
}

enum class Toward { kLeft, kTop, kRight, kBottom };

// The extended chain grows at its first point (left, top) or its last.
bool GrowsAtFront(Toward to) { return to == Toward::kLeft || to == Toward::kTop; }

// Whether the chosen point c has not yet passed the approached chain's
// corner end e.
bool GoOn(Toward to, bool flag, _EDGE e, _EDGE c) {
  // The step is allowed while c is short of the corner end on at least one axis, and refused once
  // it has reached or passed it on both. Going left with flag set and e = (100, 50), c = (90, 60)
  // goes on because 60 > 50, while c = (90, 50) stops.
  switch (to) {
    case Toward::kLeft: return flag ? (e.y < c.y || e.x < c.x) : (c.y < e.y || e.x < c.x);
    case Toward::kRight: return flag ? (e.y < c.y || c.x < e.x) : (c.y < e.y || c.x < e.x);
    case Toward::kTop: return flag ? (e.x < c.x || e.y < c.y) : (c.x < e.x || e.y < c.y);
    case Toward::kBottom: return flag ? (e.x < c.x || c.y < e.y) : (c.x < e.x || c.y < e.y);
  }
  return false;
}

// One neighbour search from cur, chosen by the direction of the last step.
int Search(Toward to, const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, _EDGE prev, _EDGE cur,
           _EDGE* candidates, int* strengths, const EXT_CROP_INFO& ext) {
  // A last step that changed the coordinate along the travel, diagonals included, searches onward
  // in the travel direction. One that went purely across searches on across, the same way, so that
  // the trace can follow a jag in the edge: going left after (50, 20) to (50, 21), it searches
  // vertically with forward true.
  const bool sideways = (to == Toward::kLeft || to == Toward::kRight) ? prev.x != cur.x : prev.y != cur.y;
  switch (to) {
    case Toward::kLeft:
    case Toward::kRight:
      if (sideways)
        return GetNeighboringEdgesHorz(image, profile, gradient, n, cur, to == Toward::kRight, candidates, strengths,
                                       ext);
      return GetNeighboringEdgesVert(image, profile, gradient, n, cur, prev.y < cur.y, candidates, strengths, ext);
    case Toward::kTop:
    case Toward::kBottom:
      if (sideways)
        return GetNeighboringEdgesVert(image, profile, gradient, n, cur, to == Toward::kBottom, candidates,
                                       strengths, ext);
      return GetNeighboringEdgesHorz(image, profile, gradient, n, cur, prev.x < cur.x, candidates, strengths, ext);
  }
  return 0;
}

bool Inertially(Toward to, const I3ipImageInfo* image, _EDGE start, EdgeList* approached, bool flag, EdgeList* m) {
  switch (to) {
    case Toward::kLeft: return ExtendDocEdgesToLeftInertially(image, start, approached, flag, m);
    case Toward::kRight: return ExtendDocEdgesToRightInertially(image, start, approached, flag, m);
    case Toward::kTop: return ExtendDocEdgesToTopInertially(image, start, approached, flag, m);
    case Toward::kBottom: return ExtendDocEdgesToBottomInertially(image, start, approached, flag, m);
  }
  return false;
}

// Follows the paper edge from the last point of m; true when it met the
// approached chain. On false the last point of m is where the inertial
// extension starts.
bool Trace(Toward to, const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
           EdgeList* m, const _LINE& line, bool flag, const EXT_CROP_INFO& ext) {
  // Counts the points pushed here, so that abandon removes those and leaves what m held on entry.
  int memory = -1, added = 0;
  const double limit = DepthLimit(image);
  auto abandon = [&] {
    for (; added > 0; --added) m->pop_back();
  };
  for (;;) {
    // Tested before the search, so a chain that already meets the other one succeeds without a new
    // point.
    if (IsFullyCloseTo(m->back(), approached, flag)) return true;
    // Needs two points in m on entry: the last step gives the direction of the next search.
    const _EDGE cur = m->back(), prev = *std::prev(m->end(), 2);
    _EDGE candidates[3];
    int strengths[3] = {0, 0, 0};
    const int found = Search(to, image, profile, gradient, n, prev, cur, candidates, strengths, ext);
    // The points traced so far stay in m when the edge runs out, and the inertial extension
    // continues from the last of them.
    if (found == 0) return false;
    bool usable[3];
    // Bit i of found marks candidate i as filled in; it must also touch the current point and be
    // new to the list.
    for (int i = 0; i < 3; ++i)
      usable[i] = (found & (1 << i)) && IsNeighbor(candidates[i], cur) && !Contains(*m, candidates[i]);
    const int chosen = ChooseCandidate(usable, strengths, &memory);
    if (chosen < 0) return false;
    const _EDGE c = candidates[chosen];
    // A path too long or too far from the side's line is not trusted at all: its points are
    // removed, so the inertial extension starts from the chain's original end. The other failures
    // keep their points.
    if (added == kMaxTracedPoints || GetDistance_New(c, line) > limit) {
      abandon();
      return false;
    }
    // front() and back() below need at least one point.
    if (approached->empty()) return false;
    const _EDGE end = flag ? approached->front() : approached->back();
    if (!GoOn(to, flag, end, c)) return false;
    m->push_back(_EDGE{c.x, c.y, 1});
    ++added;
  }
}

// Left can share the Top run and Right the Bottom run, because the Left and Right versions forward
// to those.
void Lineary(Toward to, _EDGE start, const EdgeList* approached, bool flag, int width, int height, EdgeList* m) {
  if (GrowsAtFront(to))
    ExtendDocEdgesToTopLineary(start, approached, flag, width, height, m);
  else
    ExtendDocEdgesToBottomLineary(start, approached, flag, width, height, m);
}

// An empty chain is left alone, and line is read just for chains of two points or more.
void Extend(Toward to, const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
            EdgeList* extended, const _LINE* line, bool flag, const EXT_CROP_INFO& ext) {
  if (extended->empty()) return;
  const bool atFront = GrowsAtFront(to);
  const _EDGE end = atFront ? extended->front() : extended->back();
  EdgeList m;
  bool straight = extended->size() < 2;  // a one-point chain has no direction to follow
  if (!straight) {
    // The inner neighbour goes in first and the end second, so m runs outwards at either end of
    // the chain and its last step has the right direction.
    m.push_back(atFront ? *std::next(extended->begin()) : *std::prev(extended->end(), 2));
    m.push_back(end);
    // The order matters: the inertial run starts at the point where the trace left m, and is
    // skipped when the trace met the other chain.
    straight = !Trace(to, image, profile, gradient, n, approached, &m, *line, flag, ext) &&
               !Inertially(to, image, m.back(), approached, flag, &m);
  }
  if (straight) {
    // Assigning discards whatever the failed attempts gathered; the two placeholders take the
    // place of the seeds, which are erased below in both cases.
    m.assign(2, _EDGE{-1, -1, -1});
    Lineary(to, end, approached, flag, static_cast<int>(image->width), static_cast<int>(image->height), &m);
  }
  // The seeds are in the chain already and would be duplicated by the splice.
  m.erase(m.begin(), std::next(m.begin(), 2));
  if (!atFront) {
    extended->splice(extended->end(), m);
    return;
  }
  // A trace runs outwards from the chain's first point, a straight run
  // towards it.
  if (!straight) m.reverse();
  // Chain a, b traced outwards gives m = b, a, x, y; without the seeds and reversed it is y, x,
  // and the chain becomes y, x, a, b.
  extended->splice(extended->begin(), m);
}

// The approached chain's point nearest to start, walking from its corner end.
_EDGE Nearest(_EDGE start, const EdgeList* approached, bool flag) {
  // Stays (-1, -1, -1) for an empty chain. The comparison below is strict, so of equally near
  // points the one closest to the corner end wins.
  _EDGE best{-1, -1, -1};
  double distance = 99999.0;
  auto consider = [&](const _EDGE& e) {
    const double d = GetDistance_New(start, e);
    if (d < distance) {
      distance = d;
      best = e;
    }
  };
  if (flag)
    std::for_each(approached->begin(), approached->end(), consider);
  else
    std::for_each(approached->rbegin(), approached->rend(), consider);
  return best;
}

// The run from p to q (p first in row or column order) appended to work.
void AppendRun(_EDGE p, _EDGE q, int width, int height, EdgeList* work) {
  _LINE line{};
  GetLineFromTwoPoints(p, q, &line);
  auto at = work->end();
  // A slope of exactly 1 or -1 still takes the Horz insertion.
  if (line.bVertical || fabs(line.dSlope) > 1.0)
    InsertLinearEdgesVert(work, 1, p, q, at, line, width, height);
  else
    InsertLinearEdgesHorz(work, 1, p, q, at, line, width, height);
}

// Gaps are filled from the earlier point towards the later, so forward has to match the order of
// the list.
bool ContentEdges(bool vertical, const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                  const _LINE* lines, int side, EdgeList* list, const EXT_CROP_INFO& ext, bool forward, bool check) {
  // These tests come before the linking, so a list they reject gains no points.
  if (check && (TooDeepEdgesExist(list, lines[side], image->resolution / 25.4) ||
                SomeEdgesExistOutside(list, lines, side)))
    return true;
  // Without a pair of points there is no gap to link, which counts as one edge.
  if (list->size() < 2) return false;
  const double limit = DepthLimit(image);
  // Kept from gap to gap, so a sideways preference outlives the point where it arose.
  int memory = -1;
  // s and t bound the current gap. New points go in before t, so [s, t) holds s and what this gap
  // has gained.
  auto s = list->begin();
  for (auto t = std::next(s); t != list->end();) {
    uint8_t counter = 0;  // wraps after 256 points, and the depth test comes back
    _EDGE cur = *s;
    for (;;) {
      _EDGE candidates[3];
      int strengths[3] = {0, 0, 0};
      const int found = vertical ? GetNeighboringEdgesVert(image, profile, gradient, n, cur, forward, candidates,
                                                           strengths, ext)
                                 : GetNeighboringEdgesHorz(image, profile, gradient, n, cur, forward, candidates,
                                                           strengths, ext);
      if (found == 0) return true;
      bool usable[3];
      int touching = -1;
      for (int i = 0; i < 3; ++i) {
        usable[i] = (found & (1 << i)) && IsNeighbor(candidates[i], cur) &&
                    std::none_of(s, t, [&](const _EDGE& e) { return IsSamePoint(e, candidates[i]); });
        if (usable[i] && touching < 0 && IsNeighbor(candidates[i], *t)) touching = i;
      }
      // A candidate next to t closes the gap and therefore beats stronger ones; among several the
      // lowest index is taken. The memory is updated as in ChooseCandidate.
      int chosen = touching;
      if (chosen >= 0) {
        if (chosen > 0)
          memory = chosen;
        else if (memory == -1)
          memory = 0;
      } else {
        chosen = ChooseCandidate(usable, strengths, &memory);
      }
      if (chosen < 0) return true;
      const _EDGE c = candidates[chosen];
      // Runs for the first point of a gap and then for the 257th, 513th and so on.
      if (counter == 0 && GetDistance_New(c, lines[side]) > limit) return true;
      list->insert(t, _EDGE{c.x, c.y, 1});
      if (IsNeighbor(c, *t)) {
        // The target counts as linked and starts the next gap; the list's first point keeps its
        // own mark.
        t->nFlag = 1;
        s = t;
        ++t;
        break;
      }
      ++counter;
      cur = c;
    }
  }
  return false;
}

}  // namespace

void ExtendDocEdgesToLeft(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
                          EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext) {
  Extend(Toward::kLeft, image, profile, gradient, n, approached, extended, line, flag, ext);
}
void ExtendDocEdgesToTop(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
                         EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext) {
  Extend(Toward::kTop, image, profile, gradient, n, approached, extended, line, flag, ext);
}
void ExtendDocEdgesToRight(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                           EdgeList* approached, EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext) {
  Extend(Toward::kRight, image, profile, gradient, n, approached, extended, line, flag, ext);
}
void ExtendDocEdgesToBottom(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                            EdgeList* approached, EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext) {
  Extend(Toward::kBottom, image, profile, gradient, n, approached, extended, line, flag, ext);
}

void ExtendDocEdgesToTopLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                EdgeList* work) {
  // The chain grows towards smaller rows or columns here, so the approached point has to come
  // first.
  AppendRun(Nearest(start, approached, flag), start, width, height, work);
}
void ExtendDocEdgesToBottomLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                   EdgeList* work) {
  AppendRun(start, Nearest(start, approached, flag), width, height, work);
}
void ExtendDocEdgesToLeftLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                 EdgeList* work) {
  ExtendDocEdgesToTopLineary(start, approached, flag, width, height, work);
}
void ExtendDocEdgesToRightLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                  EdgeList* work) {
  ExtendDocEdgesToBottomLineary(start, approached, flag, width, height, work);
}

bool AreContentsEdgesVert(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, const _LINE* lines,
                          int side, EdgeList* list, EXT_CROP_INFO ext, bool forward, bool check) {
  return ContentEdges(true, image, profile, gradient, n, lines, side, list, ext, forward, check);
}
bool AreContentsEdgesHorz(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, const _LINE* lines,
                          int side, EdgeList* list, EXT_CROP_INFO ext, bool forward, bool check) {
  return ContentEdges(false, image, profile, gradient, n, lines, side, list, ext, forward, check);
}

}  // namespace deskew
