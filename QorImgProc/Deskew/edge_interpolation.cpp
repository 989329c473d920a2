/*
 * Fills the gaps in each detected side's edge list and passes the filled lists to the corner
 * joins. InterpolateEdges brings the lines into side order, then runs one pass per detected side:
 * noise is dropped, the first point near the side line is found, and the list is filled from there
 * to the far end, then back to the start. Lists change in place. The end flags set by the passes
 * feed the joins, so the passes must come before the first join.
 */
#include "edge_interpolation.h"

#include <algorithm>
#include <iterator>

#include "corner_connection.h"
#include "document_rect.h"
#include "edge_linking.h"
#include "line_geometry.h"
#include "torn_edge_lists.h"

namespace deskew {
namespace {

// A point at 4.0 or more from its side line counts as straying and is traced; a closer one is
// linked by a straight run.
constexpr double kNearDistance = 4.0;

// Holds pointers only, so the list, lines and flags must outlive the pass. The lines must be in
// side order, because side indexes them.
struct SideWork {
  const I3ipImageInfo* image;
  EdgeList* list;
  const _LINE* lines;
  int side;
  bool* endFlags;

  bool vertical() const { return side == kLeft || side == kRight; }
  int width() const { return static_cast<int>(image->width); }
  int height() const { return static_cast<int>(image->height); }
  bool Near(const _EDGE& e) const { return GetDistance_New(e, lines[side]) < kNearDistance; }

  // The corner of this side with its start (top, left) or end neighbour.
  _EDGE Vertex(bool start) const {
    const int other = vertical() ? (start ? kTop : kBottom) : (start ? kLeft : kRight);
    _EDGE v{};
    GetVertex(lines[side], lines[other], &v);
    // Line geometry has y pointing up, edge points count rows downwards: a vertex at y = -120 is
    // row 120.
    return _EDGE{v.x, -v.y, -1};
  }

  // The straight run strictly between p and q, inserted before `at`.
  void Run(_EDGE p, _EDGE q, int mark, EdgeList::iterator at) const {
    _LINE line{};
    GetLineFromTwoPoints(p, q, &line);
    if (vertical())
      InsertLinearEdgesVert(list, mark, p, q, at, line, width(), height());
    else
      InsertLinearEdgesHorz(list, mark, p, q, at, line, width(), height());
  }

  // One row above (column left of) p, or below (right of) it.
  _EDGE Beside(_EDGE p, int step) const {
    return vertical() ? _EDGE{p.x, p.y + step, p.nFlag} : _EDGE{p.x + step, p.y, p.nFlag};
  }

  bool Trace(EdgeList* work, _EDGE reference, bool forward) const {
    return ConnectDiscreteEdges(image, lines, side, work, reference, forward, true, false);
  }
};

void RemoveNoise(const SideWork& w) {
  switch (w.side) {
    case kLeft: RemoveNoiseEdgesLeft(w.list, w.lines); break;
    case kBottom: RemoveNoiseEdgesBottom(w.list, w.lines); break;
    case kRight: RemoveNoiseEdgesRight(w.list, w.lines); break;
    default: RemoveNoiseEdgesTop(w.list, w.lines); break;
  }
}

// Used when no point lies near the line. Both flags go false because nothing of the outline was
// followed. The end corner v2 is not added, since Run fills only the points strictly between.
void Rebuild(const SideWork& w) {
  w.endFlags[0] = w.endFlags[1] = false;
  const _EDGE v1 = w.Vertex(true), v2 = w.Vertex(false);
  w.list->clear();
  w.list->push_back(v1);
  w.Run(v1, v2, -1, w.list->end());
}

// Walks from the first near point p to the list's end, closing every gap.
void WalkToFarEnd(const SideWork& w, EdgeList::iterator p) {
  EdgeList& list = *w.list;
  auto a = p;
  while (std::next(a) != list.end()) {
    auto n = std::next(a);
    if (w.Near(*n)) {
      n->nFlag = 0;
      // Overwritten at each gap, so the final value tells only about the last one.
      w.endFlags[1] = true;
      w.Run(*a, *n, 0, n);
      a = n;
      continue;
    }
    a->nFlag = 1;
    n->nFlag = 1;
    auto c = std::find_if(std::next(n), list.end(), [&](const _EDGE& e) { return w.Near(e); });
    if (c != list.end()) c->nFlag = 0;
    // The trace works on a copy, because a failed walk leaves its partial points behind; a and c
    // stay intact in the list for the straight run.
    EdgeList work{*a};
    work.insert(work.end(), n, c == list.end() ? c : std::next(c));
    // Gives the walk its first direction. At the head of the list a made-up point one row above
    // (or one column left) stands for the missing predecessor.
    const _EDGE reference = a == list.begin() ? w.Beside(*a, -1) : *std::prev(a);
    const bool traced = w.Trace(&work, reference, true);
    w.endFlags[1] = traced;
    list.erase(n, c);
    if (traced) {
      // The list still has its own a and c, so their copies must go or both would appear twice.
      work.pop_front();
      if (c != list.end()) work.pop_back();
      list.splice(c, work);
    } else if (c != list.end()) {
      w.Run(*a, *c, -1, c);
    } else {
      w.Run(*a, w.Vertex(false), -1, list.end());
    }
    if (c == list.end()) return;
    a = c;
  }
}

// The points before the first near point p: traced backwards, or replaced
// by the straight run from the start vertex.
void CloseStartEnd(const SideWork& w, EdgeList::iterator p) {
  EdgeList& list = *w.list;
  if (p == list.begin()) {
    w.endFlags[0] = true;
    return;
  }
  for (auto it = list.begin(); it != std::next(p); ++it) it->nFlag = 1;
  // Copied backwards, so that the linking walk starts at p: a list A, B, p gives p, B, A. The
  // reversal after a successful trace restores list order.
  EdgeList work(std::make_reverse_iterator(std::next(p)), list.rend());
  const _EDGE reference = std::next(p) == list.end() ? w.Beside(*p, 1) : *std::next(p);
  const bool traced = w.Trace(&work, reference, false);
  w.endFlags[0] = traced;
  list.erase(list.begin(), p);
  if (traced) {
    work.pop_front();
    work.reverse();
    list.splice(p, work);
  } else {
    w.Run(w.Vertex(true), *p, -1, p);
  }
}

void InterpolateSide(const SideWork& w) {
  // Must come before the search: an iterator found earlier could point to an element the noise
  // removal erases.
  RemoveNoise(w);
  auto p = std::find_if(w.list->begin(), w.list->end(), [&](const _EDGE& e) { return w.Near(e); });
  if (p == w.list->end()) {
    Rebuild(w);
    return;
  }
  p->nFlag = 0;
  WalkToFarEnd(w, p);
  CloseStartEnd(w, p);
}

}  // namespace

void InterpolateEdgesLeft(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned*, int*, int,
                          bool* endFlags) {
  InterpolateSide(SideWork{image, list, lines, kLeft, endFlags});
}
void InterpolateEdgesBottom(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned*, int*, int,
                            bool* endFlags) {
  InterpolateSide(SideWork{image, list, lines, kBottom, endFlags});
}
void InterpolateEdgesRight(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned*, int*, int,
                           bool* endFlags) {
  InterpolateSide(SideWork{image, list, lines, kRight, endFlags});
}
void InterpolateEdgesTop(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned*, int*, int,
                         bool* endFlags) {
  InterpolateSide(SideWork{image, list, lines, kTop, endFlags});
}

void InterpolateEdges(const I3ipImageInfo* image, EdgeList* lists, const _LINE* lines, int detected,
                      unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext) {
  _LINE sides[kSides];
  std::copy(lines, lines + kSides, sides);
  MakeRect(sides, false);
  int map[kSides];
  MakeConvertList(lines, sides, map);
  // The rectangle serves only to tell which line belongs to which side; from here on the original
  // lines are used, not its squared sides.
  for (int k = 0; k < kSides; ++k) sides[k] = lines[map[k]];

  bool flags[kSides][2] = {};
  using SideFunction = void (*)(const I3ipImageInfo*, EdgeList*, const _LINE*, unsigned*, int*, int, bool*);
  const SideFunction sideFunctions[kSides] = {InterpolateEdgesLeft, InterpolateEdgesBottom, InterpolateEdgesRight,
                                              InterpolateEdgesTop};
  // Detected lines come first in the input. With detected = 3 and map[kTop] = 3, the top list
  // stays as it is and both upper joins are skipped.
  auto isDetected = [&](int side) { return map[side] < detected; };
  for (int k = 0; k < kSides; ++k)
    if (isDetected(k)) sideFunctions[k](image, &lists[k], sides, profile, gradient, n, flags[k]);

  EdgeList &left = lists[kLeft], &bottom = lists[kBottom], &right = lists[kRight], &top = lists[kTop];
  // Each join gets the flags of the two ends that meet in its corner: index 0 for a top or left
  // end, 1 for a bottom or right end. A list shared by two corners enters the second join as the
  // first one left it.
  if (isDetected(kLeft) && isDetected(kTop)) {
    ConnectEdgesUL(image, sides, &top, flags[kTop][0], &left, flags[kLeft][0], profile, gradient, n, ext);
    RemoveSurplusesUL(&top, &left);
  }
  if (isDetected(kLeft) && isDetected(kBottom)) {
    ConnectEdgesLL(image, sides, &left, flags[kLeft][1], &bottom, flags[kBottom][0], profile, gradient, n, ext);
    RemoveSurplusesLL(&bottom, &left);
  }
  if (isDetected(kRight) && isDetected(kBottom)) {
    ConnectEdgesLR(image, sides, &bottom, flags[kBottom][1], &right, flags[kRight][1], profile, gradient, n, ext);
    RemoveSurplusesLR(&bottom, &right);
  }
  if (isDetected(kRight) && isDetected(kTop)) {
    ConnectEdgesUR(image, sides, &right, flags[kRight][0], &top, flags[kTop][1], profile, gradient, n, ext);
    RemoveSurplusesUR(&top, &right);
  }
}

}  // namespace deskew
