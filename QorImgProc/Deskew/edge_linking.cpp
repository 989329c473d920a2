/*
 * Walks from one list point to the next over neighbouring pixels, or fills a run along a given
 * line. ConnectDiscreteEdges drives the walk: WhereComeFrom turns the last step into a direction
 * code, GetNextEdge scores the eight neighbours as contrast times a direction weight, and the
 * winner is inserted before the target until the two are neighbours. Inserted points also act as
 * the walk's memory, since recently listed pixels are barred. A step budget per pair ends walks
 * that wander.
 */
#include "edge_linking.h"

#include <stdlib.h>

#include <algorithm>
#include <iterator>

#include "line_geometry.h"
#include "torn_edge_lists.h"

namespace deskew {
namespace {

constexpr int kLookBack = 32;
// The index is the direction code minus 1, the same numbering as WhereComeFrom and the weight
// columns. Changing the order here alone would pair candidates with the wrong weights.
constexpr int kDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

using Table = double[8][8];

// [came from - 1][candidate index]; the move back where one came from is 0.
constexpr Table kLeftWeights[2] = {
    {{0, 0.5, 0.75, 1, 1, 1.5, 1.13, 0.75},
     {0.75, 0, 0.5, 0.75, 1, 1.5, 1.5, 1.13},
     {1.13, 0.5, 0, 0.5, 0.75, 1.5, 1.5, 1.5},
     {1.5, 0.75, 0.5, 0, 0.5, 1.13, 1.5, 1.5},
     {1.5, 1, 0.75, 0.5, 0, 0.75, 1.13, 1.5},
     {1.5, 1, 1, 0.75, 0.5, 0, 0.75, 1.13},
     {1.13, 1, 1, 1, 0.75, 0.75, 0, 0.75},
     {0.75, 0.75, 1, 1, 1, 1.13, 0.75, 0}},
    {{0, 0.5, 1.13, 1.5, 1.5, 1.5, 0.75, 0.5},
     {0.5, 0, 0.75, 1.13, 1.5, 1.5, 1, 0.75},
     {0.75, 0.5, 0, 0.75, 1.13, 1.5, 1, 1},
     {1, 0.75, 0.75, 0, 0.75, 1.13, 1, 1},
     {1, 1, 1.13, 0.75, 0, 0.75, 0.75, 1},
     {1, 1, 1.5, 1.13, 0.75, 0, 0.5, 0.75},
     {0.75, 1, 1.5, 1.5, 1.13, 0.75, 0, 0.5},
     {0.5, 0.75, 1.5, 1.5, 1.5, 1.13, 0.5, 0}}};

// Along this side the forward walk goes right. Coming from the left (second row of the second
// table), the three rightward candidates weigh 1.5, straight up 1.13 and straight down 0.75, so a
// turn towards the page is preferred to one away from it.
constexpr Table kBottomWeights[2] = {
    {{0, 0.75, 1.13, 1, 1, 1, 0.75, 0.75},
     {0.75, 0, 0.75, 0.75, 1, 1, 1, 1.13},
     {1.13, 0.75, 0, 0.5, 0.75, 1, 1, 1.5},
     {1.5, 1.13, 0.75, 0, 0.5, 0.75, 1, 1.5},
     {1.5, 1.5, 1.13, 0.5, 0, 0.5, 0.75, 1.5},
     {1.5, 1.5, 1.5, 0.75, 0.5, 0, 0.5, 1.13},
     {1.13, 1.5, 1.5, 1, 0.75, 0.5, 0, 0.75},
     {0.75, 1.13, 1.5, 1, 1, 0.75, 0.5, 0}},
    {{0, 0.5, 0.75, 1, 1.5, 1.5, 1.13, 0.75},
     {0.5, 0, 0.5, 0.75, 1.5, 1.5, 1.5, 1.13},
     {0.75, 0.5, 0, 0.5, 1.13, 1.5, 1.5, 1.5},
     {1, 0.75, 0.5, 0, 0.75, 1.13, 1.5, 1.5},
     {1, 1, 0.75, 0.5, 0, 0.75, 1.13, 1.5},
     {1, 1, 1, 0.75, 0.75, 0, 0.75, 1.13},
     {0.75, 1, 1, 1, 1.13, 0.75, 0, 0.75},
     {0.5, 0.75, 1, 1, 1.5, 1.13, 0.75, 0}}};

// Forward is downwards here, as on the left side, but the sideways preference is mirrored: coming
// from above, a step left weighs 1.13 and a step right 0.75.
constexpr Table kRightWeights[2] = {
    {{0, 0.75, 0.75, 1, 1, 1, 1.13, 0.75},
     {0.75, 0, 0.5, 0.75, 1, 1, 1.5, 1.13},
     {1.13, 0.75, 0, 0.5, 0.75, 1, 1.5, 1.5},
     {1.5, 1.13, 0.5, 0, 0.5, 0.75, 1.5, 1.5},
     {1.5, 1.5, 0.75, 0.5, 0, 0.5, 1.13, 1.5},
     {1.5, 1.5, 1, 0.75, 0.5, 0, 0.75, 1.13},
     {1.13, 1.5, 1, 1, 0.75, 0.5, 0, 0.75},
     {0.75, 1.13, 1, 1, 1, 0.75, 0.75, 0}},
    {{0, 0.75, 1.13, 1.5, 1.5, 1, 0.75, 0.5},
     {0.5, 0, 0.75, 1.13, 1.5, 1, 1, 0.75},
     {0.75, 0.75, 0, 0.75, 1.13, 1, 1, 1},
     {1, 1.13, 0.75, 0, 0.75, 0.75, 1, 1},
     {1, 1.5, 1.13, 0.75, 0, 0.5, 0.75, 1},
     {1, 1.5, 1.5, 1.13, 0.75, 0, 0.5, 0.75},
     {0.75, 1.5, 1.5, 1.5, 1.13, 0.5, 0, 0.5},
     {0.5, 1.13, 1.5, 1.5, 1.5, 0.75, 0.5, 0}}};

// Forward is to the right, as at the bottom, with up and down exchanged: coming from the left,
// straight down weighs 1.13 and straight up 0.75.
constexpr Table kTopWeights[2] = {
    {{0, 0.75, 1.13, 1.5, 1, 1, 0.75, 0.5},
     {0.75, 0, 0.75, 1.13, 1, 1, 1, 0.75},
     {1.13, 0.75, 0, 0.75, 0.75, 1, 1, 1},
     {1.5, 1.13, 0.75, 0, 0.5, 0.75, 1, 1},
     {1.5, 1.5, 1.13, 0.75, 0, 0.5, 0.75, 1},
     {1.5, 1.5, 1.5, 1.13, 0.5, 0, 0.5, 0.75},
     {1.13, 1.5, 1.5, 1.5, 0.75, 0.5, 0, 0.5},
     {0.75, 1.13, 1.5, 1.5, 1, 0.75, 0.5, 0}},
    {{0, 0.5, 0.75, 1.5, 1.5, 1.5, 1.13, 0.5},
     {0.5, 0, 0.5, 1.13, 1.5, 1.5, 1.5, 0.75},
     {0.75, 0.5, 0, 0.75, 1.13, 1.5, 1.5, 1},
     {1, 0.75, 0.5, 0, 0.75, 1.13, 1.5, 1},
     {1, 1, 0.75, 0.75, 0, 0.75, 1.13, 1},
     {1, 1, 1, 1.13, 0.75, 0, 0.75, 0.75},
     {0.75, 1, 1, 1.5, 1.13, 0.75, 0, 0.5},
     {0.5, 0.75, 1, 1.5, 1.5, 1.13, 0.75, 0}}};

// A came-from code outside 1 to 7 counts as 8, an index of 7 or more as 7.
double Lookup(const Table* tables, int from, bool forward, int k) {
  const int row = (from >= 1 && from <= 7) ? from - 1 : 7;
  const int column = std::clamp(k, 0, 7);
  return tables[forward ? 1 : 0][row][column];
}

// Does no range check; GetMaxGradient tests the point and its border position before each read.
int Pixel(const I3ipImageInfo* image, int x, int y) {
  return image->data[static_cast<size_t>(y) * image->bytesPerLine + static_cast<size_t>(x)];
}

// Whether a candidate is among the 32 points before `target` (the list's
// first point never compared).
bool RecentlyListed(const EdgeList* list, EdgeList::iterator target, int x, int y) {
  auto it = target;
  for (int compared = 0; compared < kLookBack && it != list->begin(); ++compared) {
    --it;
    if (it == list->begin()) break;
    if (it->x == x && it->y == y) return true;
  }
  return false;
}

}  // namespace

// Gives the direction in which b lies as seen from a. Equal points give 8, the same code as b
// directly above.
int WhereComeFrom(const _EDGE& a, const _EDGE& b) {
  if (b.x < a.x) return b.y < a.y ? 1 : b.y == a.y ? 2 : 3;
  if (b.x == a.x) return b.y > a.y ? 4 : 8;
  return b.y > a.y ? 5 : b.y == a.y ? 6 : 7;
}

int GetMaxGradient(const I3ipImageInfo* image, _EDGE p) {
  const int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
  if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h || Pixel(image, p.x, p.y) < 16) return -1;
  // A pair needs both of its neighbours inside the image, so in the top or bottom row only the
  // left-right pair counts, and in a corner none.
  const bool innerRow = p.y > 0 && p.y < h - 1, innerColumn = p.x > 0 && p.x < w - 1;
  int best = -1;
  auto pair = [&](int x1, int y1, int x2, int y2) {
    const int a = Pixel(image, x1, y1), b = Pixel(image, x2, y2);
    // Requires one dark pixel: 30 against 200 counts as 170, while 60 against 200 is ignored.
    if (a < 41 || b < 41) best = std::max(best, abs(a - b));
  };
  if (innerRow) pair(p.x, p.y - 1, p.x, p.y + 1);
  if (innerRow && innerColumn) pair(p.x - 1, p.y - 1, p.x + 1, p.y + 1);
  if (innerColumn) pair(p.x - 1, p.y, p.x + 1, p.y);
  if (innerRow && innerColumn) pair(p.x + 1, p.y - 1, p.x - 1, p.y + 1);
  return best;
}

double GetWeightLeft(int from, bool forward, int k) { return Lookup(kLeftWeights, from, forward, k); }
double GetWeightBottom(int from, bool forward, int k) { return Lookup(kBottomWeights, from, forward, k); }
double GetWeightRight(int from, bool forward, int k) { return Lookup(kRightWeights, from, forward, k); }
double GetWeightTop(int from, bool forward, int k) { return Lookup(kTopWeights, from, forward, k); }

double GetWeight(int side, int from, bool forward, int k) {
  switch (side) {
    case kLeft: return GetWeightLeft(from, forward, k);
    case kBottom: return GetWeightBottom(from, forward, k);
    case kRight: return GetWeightRight(from, forward, k);
    default: return GetWeightTop(from, forward, k);
  }
}

bool GetNextEdge(const I3ipImageInfo* image, _EDGE cur, int side, int from, bool forward, EdgeList* list,
                 EdgeList::iterator target, _EDGE* out) {
  int best = -1;
  for (int k = 0; k < 8; ++k) {
    const double w = GetWeight(side, from, forward, k);
    const _EDGE candidate{cur.x + kDx[k], cur.y + kDy[k], cur.nFlag};
    if (RecentlyListed(list, target, candidate.x, candidate.y)) continue;
    // Weight can outvote contrast: 100 at weight 1.5 scores 150 and beats 120 at 1.13, which is
    // cut to 135. On equal scores the lower index wins, as only a higher score replaces the best.
    const int score = static_cast<int>(GetMaxGradient(image, candidate) * w);
    if (score > best) {
      best = score;
      *out = candidate;
    }
  }
  // A best score of 0 is no step, although `out` may have been written by then; callers must go by
  // the result.
  return best > 0;
}

bool ConnectDiscreteEdges(const I3ipImageInfo* image, const _LINE* lines, int side, EdgeList* list, _EDGE reference,
                          bool forward, bool check, bool shortBudget) {
  // Runs before anything is inserted, so a refused list is unchanged. The division turns dots per
  // inch into pixels per millimetre.
  if (check && (TooDeepEdgesExist(list, lines[side], image->resolution / 25.4) ||
                SomeEdgesExistOutside(list, lines, side)))
    return false;
  if (list->size() < 2) return true;
  _EDGE cur = list->front(), prev = reference;
  for (auto target = std::next(list->begin()); target != list->end(); ++target) {
    // For points 10 pixels apart this allows 80 steps, or 20 with the short budget. A distance
    // that rounds to 0, as for a repeated point, fails the whole list.
    const int budget = static_cast<int>(GetDistance_New(cur, *target) + 0.5) * (shortBudget ? 2 : 8);
    if (budget == 0) return false;
    for (int inserted = 0;;) {
      _EDGE next{};
      if (!GetNextEdge(image, cur, side, WhereComeFrom(cur, prev), forward, list, target, &next)) return false;
      // Inserting before the target keeps walking order and lets the next look-back see this
      // point. Nearness is tested only afterwards, so each linked pair gets at least one point
      // between.
      list->insert(target, _EDGE{next.x, next.y, 1});
      if (IsNeighbor(next, *target)) {
        target->nFlag = 1;
        // The next pair starts at the target, with the last inserted point as the place it came
        // from, so the direction carries over.
        prev = next;
        cur = *target;
        break;
      }
      prev = cur;
      cur = next;
      if (++inserted >= budget) return false;
    }
  }
  return true;
}

void InsertLinearEdgesVert(EdgeList* list, int mark, _EDGE p, _EDGE q, EdgeList::iterator& position,
                           const _LINE& line, int width, int height) {
  // Rows only ascend, so nothing is inserted unless q lies at least two rows below p. `position`
  // stays on the same element, which keeps the new points in order.
  for (int y = p.y + 1; y < q.y && y < height; ++y) {
    // The line has y pointing up, so row y enters as -y. With slope 10 and intercept -1000, row 50
    // gives (-50 + 1000) / 10 = 95.
    const double x = line.bVertical ? line.dX : (-y - line.dIntercept) / line.dSlope;
    const int column = x < 0 ? 0 : x >= width ? width - 1 : static_cast<int>(x + 0.5);
    list->insert(position, _EDGE{column, y, mark});
  }
}

void InsertLinearEdgesHorz(EdgeList* list, int mark, _EDGE p, _EDGE q, EdgeList::iterator& position,
                           const _LINE& line, int width, int height) {
  for (int x = p.x + 1; x < q.x && x < width; ++x) {
    const double yUp = x * line.dSlope + line.dIntercept;
    // Rows are negated heights: above 0 is over the image and becomes row 0. Otherwise the value
    // is rounded, so -20.6 gives row 21 and -20.3 row 20.
    const int row = yUp > 0 ? 0 : yUp <= -height ? height - 1 : static_cast<int>(-(yUp - 0.5));
    list->insert(position, _EDGE{x, row, mark});
  }
}

}  // namespace deskew
