/*
 * Finds the sides of a document on the analysis image in at most two attempts. An attempt collects
 * edge points per side, turns them into lines with the Hough step and, unless only top and bottom
 * are searched, adds virtual sides when fewer than four were found. A poor first result can start
 * a second attempt at a threshold measured from the page, whose virtual steep sides are then moved
 * to the ends of the top and bottom points. Points store rows growing downward while lines use Y =
 * -row, so steps that combine the two must convert. The returned angle is taken from the first
 * final line.
 */
#include "document_position.h"

#include <math.h>

#include <algorithm>
#include <iterator>

#include "edge_search.h"
#include "hough_lines.h"
#include "image_buffers.h"
#include "line_geometry.h"
#include "numeric/pi.h"
#include "virtual_sides.h"

int32_t gpastmode = 0;

namespace deskew {
namespace {

using dravo::kPi;
constexpr int kBlock = 9;
constexpr int kTooFewBlocksThreshold = 16;  // the default: the retry changes nothing

bool IsNearlyHorizontal(const _LINE& l) { return !l.bVertical && fabs(atan(l.dSlope)) < kPi / 4; }

void CopyToEdgeLists(const PointList* lists, EdgeList* edgeLists) {
  for (int side = 0; side < kSides; ++side)
    for (const tagPOINT& p : lists[side])
      edgeLists[side].push_back(_EDGE{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), -1});
}

// Moves a steep side to one end of the top and bottom points: through
// `bottomEnd` or `topEnd`, whichever meets its own flat side farther out.
void MoveSteepSide(_LINE& side, const tagPOINT& bottomEnd, const _LINE& bottom, const tagPOINT& topEnd,
                   const _LINE& top, bool toLeft) {
  if (side.bVertical) {
    side.dX = static_cast<double>(toLeft ? std::min(bottomEnd.x, topEnd.x) : std::max(bottomEnd.x, topEnd.x));
    return;
  }
  // The slope is kept and only the intercept changes. With Y = -row, slope 10 through column 100,
  // row 50 gives -50 - 10 * 100 = -1050.
  _LINE viaBottom = side, viaTop = side;
  viaBottom.dIntercept = -static_cast<double>(bottomEnd.y) - side.dSlope * static_cast<double>(bottomEnd.x);
  viaTop.dIntercept = -static_cast<double>(topEnd.y) - side.dSlope * static_cast<double>(topEnd.x);
  tagPOINT atBottom, atTop;
  GetVertex(viaBottom, bottom, &atBottom);
  GetVertex(viaTop, top, &atTop);
  if (toLeft) {
    side.dIntercept = atBottom.x < atTop.x ? viaBottom.dIntercept : viaTop.dIntercept;
  } else {
    side.dIntercept = atTop.x > atBottom.x ? viaTop.dIntercept : viaBottom.dIntercept;
  }
}

// Keeps the points near the flat side and drops isolated ones; false when
// the list is or becomes empty.
bool CleanFlatSidePoints(PointList& list, const _LINE& line, int k) {
  if (list.empty()) return false;
  RemoveEdgesByDistanceFromLine(list, line, k);
  if (list.empty()) return false;
  // This pass leaves at least one point of a non-empty list, so the caller can use front() and
  // back() afterwards.
  RemoveEdgesByOtherEdges(list, k);
  return true;
}

}  // namespace

// The threshold is the mean of the block means plus four times their spread, rounded up. Ten
// blocks that all average 9 give 90 / 9 = 10, a spread of sqrt(10 / 9), about 1.05, and a
// threshold of 15. One byte is read per column.
int CalcThresholdForRetry(const I3ipImageInfo* img, int* threshold) {
  const int width = static_cast<int>(img->width);
  uint8_t* block;
  if (AllocMem(&block, static_cast<int64_t>(img->bytesPerLine) * sizeof(double)) != 0) return 34;
  double* means = reinterpret_cast<double*>(block);
  int n = 0;
  if (img->height >= static_cast<uint32_t>(kBlock)) {
    // For width 17 the rounding gives 18 and the minimum keeps the read at 17 columns. The last
    // eight columns never complete a block, so their sum is dropped.
    const int columns = std::min(width, (width + 1) / kBlock * kBlock);
    double sum = 0;
    for (int x = 0; x < columns; ++x) {
      for (int y = 0; y < kBlock; ++y) sum += img->data[static_cast<size_t>(y) * img->bytesPerLine + x];
      if ((x + 1) % kBlock == 0) {
        means[n++] = sum / 81.0;
        sum = 0;
      }
    }
  }
  if (n < 2) {
    // Too narrow or too short for two blocks: keep the default threshold.
    *threshold = kTooFewBlocksThreshold;
  } else {
    double total = 0;
    for (int i = 0; i < n; ++i) total += means[i];
    const double mean = total / (n - 1);  // tuned with n - 1
    double squares = 0;
    for (int i = 0; i < n; ++i) squares += (means[i] - mean) * (means[i] - mean);
    *threshold = static_cast<int>(ceil(mean + 4 * sqrt(squares / (n - 1))));
  }
  FreeMem(means);
  return 0;
}

// Distance is counted in rows, not at right angles to the line. Inside the image Y is negative, so
// its absolute value is the row. With k = 8, points more than 32 rows away are erased.
void RemoveEdgesByDistanceFromLine(PointList& list, _LINE line, int k) {
  for (auto it = list.begin(); it != list.end();) {
    const int64_t Y = static_cast<int64_t>(static_cast<double>(it->x) * line.dSlope + line.dIntercept);
    if (llabs(llabs(Y) - it->y) > 4LL * k) {
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// Needs the points in ascending x. A point goes when its right neighbour is more than 4 * k
// columns away, even if its left one is near: with k = 8, columns 0, 10, 100, 110 lose 10.
void RemoveEdgesByOtherEdges(PointList& list, const int& k) {
  const int64_t gap = 4LL * k;
  for (auto it = list.begin(); it != list.end();) {
    const auto next = std::next(it);
    if (next == list.end()) {
      // The last point has no right neighbour, so the one before it decides. A sole remaining
      // point is kept.
      if (it != list.begin() && it->x - std::prev(it)->x > gap) list.erase(it);
      return;
    }
    if (next->x - it->x > gap) {
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// The steep line with the lower index is moved as the left side, so the order of the lines
// matters. On 54 the lines are unchanged, but the point lists may already be thinned.
int GetEnhancedVirtualLines(_LINE* lines, PointList* lists, int k, int& count, int* countOut) {
  int flat[2], steep[2], flats = 0, steeps = 0;
  for (int i = 0; i < kSides; ++i) {
    if (IsNearlyHorizontal(lines[i])) {
      if (flats < 2) flat[flats] = i;
      ++flats;
    } else {
      if (steeps < 2) steep[steeps] = i;
      ++steeps;
    }
  }
  // The counters run on past two while the index arrays stop filling, so three flat lines and one
  // steep line are refused here.
  if (flats != 2 || steeps != 2) return 54;
  const bool firstIsTop = lines[flat[0]].dIntercept > lines[flat[1]].dIntercept;
  const _LINE top = lines[firstIsTop ? flat[0] : flat[1]];
  const _LINE bottom = lines[firstIsTop ? flat[1] : flat[0]];
  PointList& bottomPoints = lists[kBottom];
  PointList& topPoints = lists[kTop];
  if (bottomPoints.empty() || topPoints.empty()) return 54;
  if (!CleanFlatSidePoints(bottomPoints, bottom, k) || !CleanFlatSidePoints(topPoints, top, k)) return 54;
  MoveSteepSide(lines[steep[0]], bottomPoints.front(), bottom, topPoints.front(), top, true);
  MoveSteepSide(lines[steep[1]], bottomPoints.back(), bottom, topPoints.back(), top, false);
  count = 4;
  *countOut = 4;
  return 0;
}

int GetDocumentPosition(const I3ipImageInfo* img, unsigned* profile, int* gradient, int diagonal, _LINE* lines,
                        double* angle, int* count, EXT_CROP_INFO ext, EdgeList* edgeLists) {
  ext.nRetry = 0;
  const int pixelsPerMm = static_cast<int>(img->resolution / 25.4 + 0.5);
  bool saved = false;
  _LINE savedLines[kSides];
  int savedCount = 0;
  PointList lists[kSides];

  for (;;) {
    for (PointList& l : lists) l.clear();
    if (edgeLists != nullptr)
      for (int side = 0; side < kSides; ++side) edgeLists[side].clear();
    if (ext.nRetry > 0) {
      const int result = CalcThresholdForRetry(img, &ext.nThreshold);
      if (result != 0) return result;
    }
    if (!ext.bTopBottomOnly) GetEdgeHorz(img, profile, gradient, &lists[kLeft], &lists[kRight], ext);
    GetEdgeVert(img, profile, gradient, &lists[kTop], &lists[kBottom], ext);
    if (ext.nRetry > 0 && lists[0].empty() && lists[1].empty() && lists[2].empty() && lists[3].empty()) return 54;
    if (edgeLists != nullptr) CopyToEdgeLists(lists, edgeLists);

    int found = 0;
    const int hough = HoughXform(lists, diagonal, pixelsPerMm, lines, &found, angle);
    // With gpastmode 0, a first Hough failure counts as zero sides and so leads to the second
    // attempt.
    if (hough != 0 && (ext.nRetry > 0 || gpastmode == 1)) return hough;
    *count = hough == 0 ? found : 0;
    int sides = *count;
    const bool lastChance = gpastmode != 0 || ext.nRetry != 0;

    if (sides == 0) {
      if (lastChance) return 54;
      ext.nRetry = 1;
      continue;
    }
    if (sides == 1) {
      if (IsBigSkew(lines[0]) || !SetFirstVirtualLine(img, lines, 1, profile, gradient, diagonal, ext)) {
        if (lastChance) return 54;
        ext.nRetry = 1;
        continue;
      }
      // Only the working number goes up; *count still reports the one side that was detected.
      sides = 2;
    }
    if (!ext.bTopBottomOnly) {
      if (sides < 4) {
        if (!SetVirtualLines(img, lines, sides, profile, gradient, diagonal, ext)) {
          if (lastChance) return 54;
          ext.nRetry = 1;
          continue;
        }
        if (ext.nRetry > 0 && GetEnhancedVirtualLines(lines, lists, pixelsPerMm, sides, count) != 0) {
          // Nothing is saved when the first attempt failed before the check below, for example
          // with no side found; then there is no earlier result to return.
          if (!saved) return 54;
          std::copy(savedLines, savedLines + kSides, lines);
          *count = savedCount;
          break;
        }
      }
      if (sides != 4 && gpastmode != 1 && !ext.bBottomReference) {
        // With gpastmode 2, say, the first pass raises nRetry to 1 and repeats without saving. On
        // a second pass it reaches 2 and the current lines stand.
        if (lastChance) {
          if (++ext.nRetry < 2) continue;
        } else {
          std::copy(lines, lines + kSides, savedLines);
          savedCount = *count;
          saved = true;
          for (int i = 0; i < kSides; ++i) lines[i] = _LINE{true, 0, 0, 0};
          ext.nRetry = 1;
          continue;
        }
      }
    }
    break;
  }
  *angle = GetDeskewAngle(lines[0]);
  return 0;
}

}  // namespace deskew
