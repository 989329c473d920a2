/*
 * Turns the edge points about the page origin, shifts them by the crop offsets, clamps them and
 * then repairs the chains. Repair must come last, because rounding and clamping can both put
 * neighbours on one pixel, and rounding can pull them two apart.
 */
#include "edge_rotation.h"

#include <math.h>

#include <iterator>

#include "line_geometry.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::RoundHalfAwaySaturating;

namespace {

void Clamp(_EDGE& e, int width, int height) {
  auto clamp = [&](int32_t& v, int limit) {
    if (v < 0 || v >= limit) {
      v = v < 0 ? 0 : limit - 1;
      e.nFlag = -1;
    }
  };
  clamp(e.x, width);
  clamp(e.y, height);
}

// -1, 0 or +1 for a step of -2, anything else or +2.
int Half(int step) { return step == -2 ? -1 : step == 2 ? 1 : 0; }

// Drops repeated pixels and closes one-pixel holes; `downwards` for the
// left and right lists, which step by rows.
void Repair(EdgeList& list, bool downwards) {
  if (list.empty()) return;
  auto q = list.begin();
  for (auto p = std::next(q); p != list.end();) {
    if (IsSamePoint(*p, *q)) {
      p = list.erase(p);
      continue;
    }
    const int along = downwards ? p->y - q->y : p->x - q->x;
    const int across = downwards ? p->x - q->x : p->y - q->y;
    // From (10,5) to (12,6) in a left list, along is 1 and across 2, so (11,5) goes between. A
    // jump of 3 rows in the same column stays open.
    if (along == 2 || across == 2 || across == -2) {
      const int a = along == 2 ? 1 : 0, c = Half(across);
      list.insert(p, downwards ? _EDGE{q->x + c, q->y + a, q->nFlag} : _EDGE{q->x + a, q->y + c, q->nFlag});
    }
    q = p++;
  }
}

}  // namespace

void RotateEdges(const I3ipImageInfo* out, EdgeList* lists, double angle, double offsetX, double offsetY) {
  const double s = sin(angle), c = cos(angle);
  for (int i = 0; i < kSides; ++i)
    for (_EDGE& e : lists[i]) {
      // Both coordinates are saved first, since each result needs both. The turn is done with y
      // up: (100,0) at 0.1 radians becomes (100,-10), ten rows higher.
      const double X = e.x, Y = -static_cast<double>(e.y);
      e.x = RoundHalfAwaySaturating<int32_t>(X * c - Y * s);
      e.y = -RoundHalfAwaySaturating<int32_t>(Y * c + X * s);
    }
  ShiftEdges(lists, kSides, -offsetX, -offsetY);
  const int width = static_cast<int>(out->width), height = static_cast<int>(out->height);
  for (int i = 0; i < kSides; ++i)
    for (_EDGE& e : lists[i]) Clamp(e, width, height);
  Repair(lists[kLeft], true);
  Repair(lists[kRight], true);
  Repair(lists[kBottom], false);
  Repair(lists[kTop], false);
}

}  // namespace deskew
