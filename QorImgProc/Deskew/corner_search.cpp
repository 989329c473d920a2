#include "corner_search.h"

#include <iterator>

#include "line_geometry.h"

namespace deskew {
namespace {

// Which ends of the two lists meet at a corner: the vertical list's first
// point at an upper corner, the horizontal list's first point at a left one.
struct CornerEnds {
  bool upper, left;
};

template <typename List>
typename List::value_type& End(List& l, bool front) {
  return front ? l.front() : l.back();
}

template <typename List>
void PopEnd(List& l, bool front) {
  front ? l.pop_front() : l.pop_back();
}

template <typename List>
void PushEnd(List& l, bool front, const typename List::value_type& p) {
  front ? l.push_front(p) : l.push_back(p);
}

// The nearest point to ref walking from the corner end, and how many points
// lie before it in that walk; the first of equal distances wins.
template <typename List, typename Point>
double Nearest(const List& l, bool fromFront, Point ref, long* before, Point* nearest) {
  double best = 99999.0;
  long index = 0;
  auto consider = [&](const Point& p) {
    const double d = GetDistance_New(p, ref);
    if (d < best) {
      best = d;
      *before = index;
      *nearest = p;
    }
    ++index;
  };
  if (fromFront)
    for (auto it = l.begin(); it != l.end(); ++it) consider(*it);
  else
    for (auto it = l.rbegin(); it != l.rend(); ++it) consider(*it);
  return best;
}

// Steps 1 to 3: the corner on the nearer list; the points before it (from
// the corner end) move one by one to the other list's corner end.
template <typename List, typename Point>
bool NearestCorner(List& v, List& h, CornerEnds c, Point ref, Point* corner) {
  if (v.empty() && h.empty()) return false;
  long beforeV = 0, beforeH = 0;
  Point onV{}, onH{};
  const double dV = Nearest(v, c.upper, ref, &beforeV, &onV);
  const double dH = Nearest(h, c.left, ref, &beforeH, &onH);
  const bool onVertical = dV <= dH;
  List& from = onVertical ? v : h;
  List& to = onVertical ? h : v;
  const bool fromEnd = onVertical ? c.upper : c.left, toEnd = onVertical ? c.left : c.upper;
  for (long i = onVertical ? beforeV : beforeH; i > 0; --i) {
    PushEnd(to, toEnd, End(from, fromEnd));
    PopEnd(from, fromEnd);
  }
  *corner = onVertical ? onV : onH;
  return true;
}

// The first point of h from its corner end in column x.
const _EDGE* InColumn(const EdgeList& h, bool fromFront, int x) {
  if (fromFront) {
    for (const _EDGE& e : h)
      if (e.x == x) return &e;
  } else {
    for (auto it = h.rbegin(); it != h.rend(); ++it)
      if (it->x == x) return &*it;
  }
  return nullptr;
}

// Step 4: moves h's corner end onto v while the sides do not join within
// nStep.
void Join(EdgeList& v, EdgeList& h, CornerEnds c, _EDGE* corner, int nStep) {
  while (!v.empty() && !h.empty()) {
    const _EDGE a = End(v, c.upper);
    const _EDGE* q = InColumn(h, c.left, c.left ? a.x + nStep : a.x - nStep);
    if (q == nullptr) return;
    if (c.upper ? a.y <= q->y + nStep : q->y - nStep <= a.y) {
      *corner = a;
      return;
    }
    PushEnd(v, c.upper, End(h, c.left));
    PopEnd(h, c.left);
  }
}

bool FindCorner(EdgeList* v, EdgeList* h, CornerEnds c, _EDGE ref, _EDGE* corner, int nStep) {
  if (!NearestCorner(*v, *h, c, ref, corner)) return false;
  Join(*v, *h, c, corner, nStep);
  return true;
}

constexpr CornerEnds kUL{true, true}, kLL{false, true}, kLR{false, false}, kUR{true, false};

}  // namespace

bool GetULCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep) {
  return FindCorner(pV, pH, kUL, ref, pCorner, nStep);
}
bool GetLLCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep) {
  return FindCorner(pV, pH, kLL, ref, pCorner, nStep);
}
bool GetLRCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep) {
  return FindCorner(pV, pH, kLR, ref, pCorner, nStep);
}
bool GetURCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep) {
  return FindCorner(pV, pH, kUR, ref, pCorner, nStep);
}

bool GetULCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner) {
  return NearestCorner(*pV, *pH, kUL, ref, pCorner);
}
bool GetLLCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner) {
  return NearestCorner(*pV, *pH, kLL, ref, pCorner);
}
bool GetLRCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner) {
  return NearestCorner(*pV, *pH, kLR, ref, pCorner);
}
bool GetURCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner) {
  return NearestCorner(*pV, *pH, kUR, ref, pCorner);
}

}  // namespace deskew
