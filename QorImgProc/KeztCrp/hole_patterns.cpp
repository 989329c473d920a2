/*
 * Decides which holes along one side form a punch pattern, from their number, spacing and size,
 * and lets the two sides of a sheet confirm each other. ExamPHPttn orders the holes and picks a
 * test by count; groups of four to six that fail go through a leave-one-out search, which calls
 * ExamPHPttn again with one hole fewer. The duplex functions mirror hole centres into the other
 * side's frame and remove holes without a partner. Lists are edited in place, and an empty list
 * means that no pattern was found.
 */
#include "hole_patterns.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "crop_state.h"
#include "duplex_sides.h"
#include "geometry.h"
#include "hole_outline.h"

namespace keztcrp {
namespace {

constexpr int kMaxHoles = 128;
// Clusters of this size or more are kept untested. Passing one back to ExamPHPttn would build the
// same cluster again and recurse without end.
constexpr int kClusterWhole = 7;

// Millimetres to whole pixels: T(m) = trunc(m x d1mm).
int T(double mm, double d1mm) { return static_cast<int>(mm * d1mm); }
bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// n holes give n - 1 centre distances between neighbours, so the list must already be in side
// order.
std::vector<int> Pitches(const HoleList& holes) {
  std::vector<int> p;
  for (auto it = holes.begin(); it != holes.end() && std::next(it) != holes.end(); ++it)
    p.push_back(GetDistance(it->ptCenter, std::next(it)->ptCenter));
  return p;
}

bool WidthsWithin(const HoleList& holes, double lo, double hi) {
  for (const _PHLID& h : holes)
    if (h.dWidth < lo || h.dWidth > hi) return false;
  return true;
}

// A failed allocation in IsSamePitch also reads as unequal pitches; the array is then null, which
// delete[] accepts.
bool SamePitch(const HoleList& holes, double d1mm) {
  int* pitches = nullptr;
  const bool same = IsSamePitch(&holes, d1mm, &pitches);
  delete[] pitches;
  return same;
}

HoleList Without(const HoleList& holes, size_t skip) {
  HoleList out;
  size_t i = 0;
  for (const _PHLID& h : holes)
    if (i++ != skip) out.push_back(h);
  return out;
}

// n = 3: the first pair without one hole that passes the two-hole test.
void PairSearch(HoleList* holes, double d1mm, int holeType) {
  // Holes A, B, C are tried as BC, AC, AB. With pitches of 40 and 40 mm, BC fails and AC at 80 mm
  // passes, which drops the mark in the middle.
  for (size_t skip = 0; skip < 3; ++skip) {
    HoleList pair = Without(*holes, skip);
    if (Is2PHs(&pair, d1mm, holeType)) {
      *holes = pair;
      return;
    }
  }
  holes->clear();
}

// The result lists are owned here until CombinePHLidList copies and frees them. holes is cleared
// only after the search has read it.
void SubGroups(HoleList* holes, int horizontal, double d1mm, int holeType) {
  std::vector<HoleList*> results;
  ExamCmpPHPttn(holes, horizontal, d1mm, results, holeType);
  holes->clear();
  if (!results.empty()) CombinePHLidList(results, holes);
}

// Only the first pitch is held to a range; the second must lie within 8 mm of it. At d1mm 10,
// pitches 700 and 770 pass this part: they differ by 70, under 80, and 700 lies in 650 to 750.
bool ThreeHoles(const HoleList& holes, double d1mm) {
  const std::vector<int> p = Pitches(holes);
  if (abs(p[0] - p[1]) > T(8, d1mm)) return false;
  const int f = p[0];
  const bool range = Within(f, T(65, d1mm), T(75, d1mm)) || Within(f, T(84, d1mm), T(94, d1mm)) ||
                     Within(f, T(95, d1mm), T(105, d1mm)) || Within(f, T(103, d1mm), T(113, d1mm));
  return range && WidthsWithin(holes, 5.5, 9.2);
}

bool FourHoles(const HoleList& holes, double d1mm) {
  const std::vector<int> p = Pitches(holes);
  const bool same = SamePitch(holes, d1mm);
  if (same && (Within(p[0], T(52, d1mm), T(62, d1mm)) || Within(p[0], T(75, d1mm), T(85, d1mm))) &&
      WidthsWithin(holes, 5.0, 6.5))
    return true;
  if (same) return false;
  // Each window is 10 mm wide, and hole widths are not tested. Pitches of 20, 70 and 20 mm fit the
  // first pattern: 16 to 26 outside, 65 to 75 inside.
  auto pattern = [&](double outer, double inner) {
    return Within(p[0], T(outer, d1mm), T(outer + 10, d1mm)) && Within(p[1], T(inner, d1mm), T(inner + 10, d1mm)) &&
           Within(p[2], T(outer, d1mm), T(outer + 10, d1mm));
  };
  return pattern(16, 65) || pattern(10, 60);
}

bool FiveHoles(const HoleList& holes, double d1mm) {
  const std::vector<int> p = Pitches(holes);
  return SamePitch(holes, d1mm) && Within(p[0], T(25, d1mm), T(45, d1mm)) && WidthsWithin(holes, 5.4, 9.2);
}

// Tested as two groups of three with matching pitches; the gap between the third and fourth hole
// may have any length.
bool SixHoles(const HoleList& holes, double d1mm) {
  HoleList first, second;
  int i = 0;
  for (const _PHLID& h : holes) (i++ < 3 ? first : second).push_back(h);
  if (!SamePitch(first, d1mm) || !SamePitch(second, d1mm)) return false;
  const int f = Pitches(first)[0];
  for (int p : Pitches(second))
    if (abs(p - f) > T(2, d1mm)) return false;
  return true;
}

void SizeClusters(HoleList* holes, int horizontal, double d1mm, int holeType) {
  const int kind = holeType & 0xF;
  const double tolerance = kind == 1 ? (gbLowReso ? 1.5 : 1.0) : (gbLowReso ? 2.5 : 2.0);
  auto size = [&](const _PHLID& h) { return horizontal && kind != 1 ? h.dHeight : h.dWidth; };
  std::vector<HoleList> clusters;
  for (const _PHLID& h : *holes) {
    // A hole is compared with the first hole of each cluster, so order matters. With tolerance
    // 2.0, sizes 5, 6.5 and 8 give one cluster of 5 and 6.5 and another of 8, although 8 is only
    // 1.5 from 6.5.
    auto home = std::find_if(clusters.begin(), clusters.end(),
                             [&](const HoleList& c) { return fabs(size(c.front()) - size(h)) <= tolerance; });
    if (home == clusters.end()) {
      clusters.push_back(HoleList{h});
    } else {
      home->push_back(h);
    }
  }
  holes->clear();
  for (HoleList& c : clusters) {
    // Clusters keep the incoming order, hence sorted is 1. A cluster of one is emptied by the
    // count check and adds nothing.
    if (c.size() < kClusterWhole) ExamPHPttn(&c, 1, horizontal, d1mm, holeType);
    holes->splice(holes->end(), c);
  }
}

// The other side's holes placed on this side.
HoleList Mirrored(const HoleList& holes, int width, int gapX, int gapY) {
  HoleList out = holes;
  for (_PHLID& h : out) {
    // Width 2500, x 300 and gap 10 give 2190. The corners stay unmirrored, so these copies serve
    // only for comparing centres and sizes.
    h.ptCenter.x = width - h.ptCenter.x - gapX;
    h.ptCenter.y = h.ptCenter.y - gapY;
  }
  return out;
}

// Keeps the holes that a mirrored hole of the other side matches.
void KeepMatched(HoleList* holes, const HoleList& mirrored, int xres) {
  // At xres 300, dMax is 35 and s is 18; both limits are exclusive.
  const int dMax = static_cast<int>(xres * 3.0 / 25.4 + 0.5);
  const int s = static_cast<int>(xres * 1.5 / 25.4 + 0.5);
  holes->remove_if([&](const _PHLID& h) {
    for (const _PHLID& m : mirrored)
      if (GetDistance(h.ptCenter, m.ptCenter) < dMax && static_cast<int>(fabs(h.dWidth - m.dWidth)) < s &&
          static_cast<int>(fabs(h.dHeight - m.dHeight)) < s)
        return false;
    return true;
  });
}

// Removes pattern holes whose place on the other side is white paper.
void DropWhiteOpposites(HoleList* holes, const _HX5IMG* other, int gapX) {
  holes->remove_if([&](const _PHLID& h) {
    // The corners are mirrored in a copy, so a hole that stays keeps its own frame.
    _PHLID copy = h;
    for (tagPOINT& c : copy.ptCorner) c.x = other->nWidth - c.x - gapX;
    return IsOppSideWhite(other, copy);
  });
}

}  // namespace

void ExamPHPttn(HoleList* holes, int sorted, int horizontal, double d1mm, int holeType) {
  const size_t n = holes->size();
  if (n < 2 || n > kMaxHoles) {
    holes->clear();
    return;
  }
  // The tests measure neighbour to neighbour, so unsorted holes would give meaningless pitches.
  if (!sorted) {
    auto key = [horizontal](const _PHLID& h) { return horizontal ? h.ptCenter.x : h.ptCenter.y; };
    holes->sort([&](const _PHLID& a, const _PHLID& b) { return key(a) < key(b); });
  }
  switch (n) {
    case 2:
      if (!Is2PHs(holes, d1mm, holeType)) holes->clear();
      return;
    case 3:
      if (!ThreeHoles(*holes, d1mm)) PairSearch(holes, d1mm, holeType);
      return;
    case 4:
      if (!FourHoles(*holes, d1mm)) SubGroups(holes, horizontal, d1mm, holeType);
      return;
    case 5:
      if (!FiveHoles(*holes, d1mm)) SubGroups(holes, horizontal, d1mm, holeType);
      return;
    case 6:
      if (!SixHoles(*holes, d1mm)) SubGroups(holes, horizontal, d1mm, holeType);
      return;
    default:
      SizeClusters(holes, horizontal, d1mm, holeType);
  }
}

bool Is2PHs(const HoleList* holes, double d1mm, int holeType) {
  if (holes->size() < 2) return false;
  const int pitch = GetDistance(holes->front().ptCenter, std::next(holes->begin())->ptCenter);
  if (!Within(pitch, T(65, d1mm), T(85, d1mm))) return false;
  switch (holeType & 0xF) {
    case 2: return WidthsWithin(*holes, 2.5, 14.0);
    case 0: return WidthsWithin(*holes, 3.2, 12.5);
    default: return WidthsWithin(*holes, 4.5, 8.5);
  }
}

bool IsSamePitch(const HoleList* holes, double d1mm, int** pitches) {
  *pitches = nullptr;
  if (holes->size() < 2) return false;
  const std::vector<int> p = Pitches(*holes);
  *pitches = new (std::nothrow) int[p.size()];
  if (*pitches == nullptr) return false;
  std::copy(p.begin(), p.end(), *pitches);
  // Every pitch is compared with the first, not with its neighbour. At d1mm 10, pitches 800, 780
  // and 820 agree, although the last two differ by 40.
  const int t = static_cast<int>(2 * d1mm);
  for (int v : p)
    if (abs(v - p[0]) > t) return false;
  return true;
}

void ExamCmpPHPttn(const HoleList* holes, int horizontal, double d1mm, std::vector<HoleList*>& results,
                   int holeType) {
  for (HoleList* r : results) delete r;
  results.clear();
  std::unique_ptr<HoleList> candidate(new (std::nothrow) HoleList);
  // A failed allocation ends the search with the groups found so far.
  for (size_t skip = 0; skip < holes->size() && candidate; ++skip) {
    *candidate = Without(*holes, skip);
    ExamPHPttn(candidate.get(), 1, horizontal, d1mm, holeType);
    if (candidate->empty()) continue;
    // Skips a candidate that contains the first hole of a group already kept. All groups are
    // copies from one list, so equal centres identify the same hole.
    const bool seen = std::any_of(results.begin(), results.end(), [&](const HoleList* r) {
      return std::any_of(candidate->begin(), candidate->end(), [&](const _PHLID& h) {
        return r->front().ptCenter.x == h.ptCenter.x && r->front().ptCenter.y == h.ptCenter.y;
      });
    });
    if (seen) continue;
    results.push_back(candidate.release());
    candidate.reset(new (std::nothrow) HoleList);
  }
}

void CombinePHLidList(std::vector<HoleList*>& lists, HoleList* holes) {
  for (HoleList* l : lists) {
    holes->insert(holes->end(), l->begin(), l->end());
    delete l;
  }
  lists.clear();
}

void CheckFreePHs(int front, const _HX5IMG* opposite, const HoleList* oppositeFree, const HoleList* oppositeHoles,
                  HoleList* freeHoles) {
  int aX, aY, bX, bY;
  GetCurrGaps(opposite->nXResolution, &aX, &aY, opposite->nXResolution, &bX, &bY);
  const int gapX = front ? aX : bX, gapY = front ? aY : bY;
  HoleList mirrored = Mirrored(*oppositeFree, opposite->nWidth, gapX, gapY);
  mirrored.splice(mirrored.end(), Mirrored(*oppositeHoles, opposite->nWidth, gapX, gapY));
  KeepMatched(freeHoles, mirrored, opposite->nXResolution);
}

void GetBestPHs(const _HX5IMG* front, HoleList* frontFree, HoleList* frontHoles, const _HX5IMG* back,
                HoleList* backFree, HoleList* backHoles) {
  auto dropNearPattern = [](HoleList* free, const HoleList& pattern) {
    free->remove_if([&](const _PHLID& h) {
      return std::any_of(pattern.begin(), pattern.end(), [&](const _PHLID& p) {
        return llabs(h.ptCenter.x - p.ptCenter.x) <= 4 && llabs(h.ptCenter.y - p.ptCenter.y) <= 4;
      });
    });
  };
  // Runs first, so that the merge at the end does not list a pattern hole twice.
  dropNearPattern(frontFree, *frontHoles);
  dropNearPattern(backFree, *backHoles);
  if (!frontFree->empty()) CheckFreePHs(1, back, backFree, backHoles, frontFree);
  // Uses the front list as just reduced, so an unconfirmed front hole cannot confirm a back hole.
  if (!backFree->empty()) CheckFreePHs(0, front, frontFree, frontHoles, backFree);
  int aX, aY, bX, bY;
  GetCurrGaps(front->nXResolution, &aX, &aY, back->nXResolution, &bX, &bY);
  // Comes after the confirmation, so a pattern hole dropped here has still served as a partner for
  // free holes.
  DropWhiteOpposites(frontHoles, back, aX);
  DropWhiteOpposites(backHoles, front, bX);
  frontFree->insert(frontFree->end(), frontHoles->begin(), frontHoles->end());
  backFree->insert(backFree->end(), backHoles->begin(), backHoles->end());
}

void GetBestPHs(const _HX5IMG* front, HoleList* frontHoles, const _HX5IMG* back, HoleList* backHoles) {
  int aX, aY, bX, bY;
  GetCurrGaps(front->nXResolution, &aX, &aY, back->nXResolution, &bX, &bY);
  if (backHoles->empty()) {
    frontHoles->clear();
    return;
  }
  KeepMatched(frontHoles, Mirrored(*backHoles, back->nWidth, aX, aY), front->nXResolution);
  // Only front holes that survived the line above count as partners; if none did, the back list is
  // emptied too.
  KeepMatched(backHoles, Mirrored(*frontHoles, front->nWidth, bX, bY), front->nXResolution);
}

}  // namespace keztcrp
