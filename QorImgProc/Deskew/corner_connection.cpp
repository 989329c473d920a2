/*
 * Closes the gap between two chains of edge points at one corner of the page. The four entry
 * points arrange their lists and flags into a Corner, so that Connect can serve every corner by
 * picking list fronts or backs. Connect leaves chains that touch or overlap alone; a single
 * reliable end is extended, two reliable ends are traced through the image, and a straight run
 * serves when neither end is reliable or no trace is found. New points go into the caller's lists
 * in place.
 */
#include "corner_connection.h"

#include <math.h>

#include <iterator>

#include "edge_linking.h"
#include "line_geometry.h"
#include "side_extension.h"

namespace deskew {
namespace {

// The two chains that meet at one corner. The vertical chain's corner end is
// its first point at an upper corner, the horizontal chain's its first point
// at a left corner.
struct Corner {
  bool upper, left;
  EdgeList* vertical;
  bool vFlag;
  EdgeList* horizontal;
  bool hFlag;
  int vSide() const { return left ? kLeft : kRight; }
  int hSide() const { return upper ? kTop : kBottom; }
};

// Returns a copy, so the point outlives changes to the list. The list must not be empty, which
// Connect checks first.
_EDGE End(const EdgeList& l, bool front) { return front ? l.front() : l.back(); }
// The end point's neighbour inside its own list.
_EDGE Inner(const EdgeList& l, bool front) { return front ? *std::next(l.begin()) : *std::prev(l.end(), 2); }

void StraightJoin(const Corner& c, _EDGE v, _EDGE h, int width, int height) {
  _LINE line{};
  GetLineFromTwoPoints(v, h, &line);
  // A line steeper than 45 degrees joins the vertical chain, a flatter or exactly diagonal one the
  // horizontal chain. For v = (10, 40) and h = (20, 5) the slope's size is 3.5, so the vertical
  // list grows, and h is passed first for its smaller row.
  if (line.bVertical || fabs(line.dSlope) > 1.0) {
    auto at = c.upper ? c.vertical->begin() : c.vertical->end();
    if (v.y < h.y)
      InsertLinearEdgesVert(c.vertical, -1, v, h, at, line, width, height);
    else
      InsertLinearEdgesVert(c.vertical, -1, h, v, at, line, width, height);
  } else {
    auto at = c.left ? c.horizontal->begin() : c.horizontal->end();
    if (v.x < h.x)
      InsertLinearEdgesHorz(c.horizontal, -1, v, h, at, line, width, height);
    else
      InsertLinearEdgesHorz(c.horizontal, -1, h, v, at, line, width, height);
  }
}

// Traces the gap from one chain's end to the other's; on success the path
// joins the chain it started from.
bool TracedJoin(const I3ipImageInfo* image, const _LINE* lines, EdgeList* from, bool atFront, int side, _EDGE to) {
  EdgeList work{End(*from, atFront), to};
  // The trace works on copies of the two end points, so a failure leaves both chains as they were
  // for StraightJoin.
  if (!ConnectDiscreteEdges(image, lines, side, &work, Inner(*from, atFront), !atFront, false, true)) return false;
  // Both end points already belong to the chains and would be doubled. At a front end the path A,
  // p, q, B becomes p, q, then reversed q, p, so the chain reads q, p, A in order.
  work.pop_front();
  work.pop_back();
  if (atFront) {
    work.reverse();
    from->splice(from->begin(), work);
  } else {
    from->splice(from->end(), work);
  }
  return true;
}

void Connect(const Corner& c, const I3ipImageInfo* image, const _LINE* lines, unsigned* profile, int* gradient,
             int n, const EXT_CROP_INFO& ext) {
  if (c.vertical->empty() || c.horizontal->empty()) return;
  const _EDGE v = End(*c.vertical, c.upper), h = End(*c.horizontal, c.left);
  if (IsNeighbor(h, v)) return;
  // For the upper left corner, v = (10, 40) and h = (20, 5) leave both a row gap (5 < 40) and a
  // column gap (10 < 20).
  const bool rowGap = c.upper ? h.y < v.y : v.y < h.y;
  const bool columnGap = c.left ? v.x < h.x : h.x < v.x;
  if (!rowGap && !columnGap) return;  // the chains already meet or overlap

  if (c.vFlag && !c.hFlag) {
    if (c.upper)
      ExtendDocEdgesToTop(image, profile, gradient, n, c.horizontal, c.vertical, &lines[c.vSide()], c.left, ext);
    else
      ExtendDocEdgesToBottom(image, profile, gradient, n, c.horizontal, c.vertical, &lines[c.vSide()], c.left, ext);
    return;
  }
  if (c.hFlag && !c.vFlag) {
    if (c.left)
      ExtendDocEdgesToLeft(image, profile, gradient, n, c.vertical, c.horizontal, &lines[c.hSide()], c.upper, ext);
    else
      ExtendDocEdgesToRight(image, profile, gradient, n, c.vertical, c.horizontal, &lines[c.hSide()], c.upper, ext);
    return;
  }
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  // Inner reads the second point of the starting chain, so a chain of one point goes to the
  // straight run instead.
  if (c.vFlag && c.hFlag && c.vertical->size() > 1 && c.horizontal->size() > 1) {
    // The lower right corner decides by columns, the others by rows.
    const bool fromV = (!c.upper && !c.left) ? !(h.x < v.x) : rowGap;
    const bool traced = fromV ? TracedJoin(image, lines, c.vertical, c.upper, c.vSide(), h)
                              : TracedJoin(image, lines, c.horizontal, c.left, c.hSide(), v);
    if (traced) return;
  }
  StraightJoin(c, v, h, width, height);
}

}  // namespace

// The first list here is the horizontal one, so the pairs are swapped to fit Corner's
// vertical-first order; the lower right corner does the same.
void ConnectEdgesUL(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext) {
  Connect(Corner{true, true, second, secondFlag, first, firstFlag}, image, lines, profile, gradient, n, ext);
}

void ConnectEdgesUR(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext) {
  Connect(Corner{true, false, first, firstFlag, second, secondFlag}, image, lines, profile, gradient, n, ext);
}

void ConnectEdgesLL(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext) {
  Connect(Corner{false, true, first, firstFlag, second, secondFlag}, image, lines, profile, gradient, n, ext);
}

void ConnectEdgesLR(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext) {
  Connect(Corner{false, false, second, secondFlag, first, firstFlag}, image, lines, profile, gradient, n, ext);
}

}  // namespace deskew
