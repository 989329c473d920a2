#include "doc_position.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "edge_search.h"
#include "image_prep.h"
#include "line_fitting.h"
#include "line_helpers.h"
#include "odd_document.h"

Hx5ProcTime gstProcTime = {};
double gdblShadowCheckEdgeRange = 1.0;

namespace hx5crppr {

int gbTopShadow = 0;
int gbOVSJudge = 0;

namespace {

int MmToPixels(double resolution, double mm) { return static_cast<int>(resolution * mm / 25.4); }

// What one core call owns; released on every return.
struct CoreWork {
  const _HX5IMG* page;
  const _HX5GDPINFO* info;
  _HX5DOCPOS* position;
  int topShadow;
  _HX5IMG analysis{};
  std::vector<uint8_t> refRows;  // deviation row, then mean row
  PointList h, v, hCopy, vCopy;
  _STRTLINE lines[4]{};
  double skew = 0.0;

  CoreWork(const _HX5IMG* p, const _HX5GDPINFO* i, _HX5DOCPOS* pos, int shadow)
      : page(p), info(i), position(pos), topShadow(shadow) {}
  ~CoreWork() { free(analysis.pData); }
  CoreWork(const CoreWork&) = delete;
  CoreWork& operator=(const CoreWork&) = delete;

  int64_t series() const { return info->nScannerModel; }
  uint8_t* refDev() { return refRows.data(); }
  uint8_t* refMean() { return refRows.data() + refRows.size() / 2; }
  int analysisSize() const { return std::max(analysis.nWidth, analysis.nHeight); }
};

bool TooSmall(const _HX5IMG* page) {
  return static_cast<int>(page->nXResolution * 10 / 25.4 + 0.5) >= page->nWidth ||
         static_cast<int>(page->nYResolution * 10 / 25.4 + 0.5) >= page->nHeight;
}

int BrightClass(const _HX5GDPINFO* info, bool secondSeries) {
  switch (info->nScannerModel) {
    case 7: return info->nScanSide == 0 ? 1 : 2;
    case 6: return 3;
    case 11: return secondSeries ? 0 : 4;
    default: return 0;
  }
}

// Reference rows of the analysis image (MakeStdData).
void MakeReferenceRows(CoreWork& w) {
  const size_t n = static_cast<size_t>(w.analysis.nWidth) * (w.analysis.nBitsPerPixel == 24 ? 3 : 1);
  w.refRows.assign(2 * n, 0);
  MakeStdData(&w.analysis, w.topShadow, w.refDev(), w.refMean());
}

void SetTolerances(int resolution) {
  gnRhDiff = resolution >> 2;
  gn1inch = resolution;
  gnDistTh = static_cast<int>(2 * resolution / 25.4 + 0.5);
}

// A side shorter than `inches` on the sorted corners of four lines.
bool HasShortSide(const _STRTLINE* lines, int resolution, int inches) {
  tagPOINT c[4];
  GetAllXPoints4(lines, c);
  for (tagPOINT& p : c) p.y = -p.y;
  SortXPoints(c);
  auto squared = [](const tagPOINT& a, const tagPOINT& b) {
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
  };
  const int64_t shortest = std::min(squared(c[0], c[1]), squared(c[0], c[3]));
  const int64_t limit = static_cast<int64_t>(inches) * resolution;
  return shortest < limit * limit;
}

// Coarse edge search and first fit, with one fine pass when fewer than four
// lines come out or a side is short: n, or a negative code.
int FirstFit(CoreWork& w, bool secondSeries, int shortSideInches, int* lines) {
  for (int coarse = 1;; coarse = 0) {
    w.h.clear();
    w.v.clear();
    int rc = GetEdgeH(&w.analysis, w.refDev(), w.refMean(), coarse, &w.h, secondSeries);
    if (rc == 0) rc = GetEdgeV(&w.analysis, w.refDev(), w.refMean(), coarse, &w.v, secondSeries);
    if (rc != 0) return rc;
    gstProcTime.slot[3] = 0;
    if (w.h.empty() && w.v.empty()) return -3;
    memset(w.lines, 0, sizeof w.lines);
    const int n = GetStraightLine(w.analysisSize(), &w.h, &w.v, 1.0, 0, w.lines, &w.skew, secondSeries);
    if (n < 0) return n;
    gstProcTime.slot[5] = 0;
    *lines = n;
    if (!coarse) return 0;
    if (n >= 4 && !HasShortSide(w.lines, w.analysis.nXResolution, shortSideInches)) return 0;
  }
}

// The bounding rectangle of the points, turned by the strongest line.
int IrregularPosition(CoreWork& w, PointList* first, PointList* second, int n, bool removeNoise) {
  if (removeNoise) RemoveNoiseEdge(&w.analysis, first, second, 10.0);
  if (first->empty() && second->empty()) return -3;
  GetDocPosForOddDoc(w.page, &w.analysis, first, second, w.lines, n, w.skew, w.position, w.info);
  return 0;
}

void WriteAnswer(CoreWork& w, const tagPOINT* corners) {
  w.position->dSkew = w.skew;
  for (int i = 0; i < 4; ++i) w.position->pt[i] = corners[i];
}

_STRTLINE LastRow(int height) { return _STRTLINE{0.0, 1.0 - height, 0, 0.0}; }

// A line with the slope of `line` through the line-frame point (x, Y).
_STRTLINE MovedThrough(const _STRTLINE& line, double x, double Y) {
  return _STRTLINE{line.dSlope, Y - x * line.dSlope, line.bVertical, line.dX};
}

int CountSteep(const _STRTLINE* lines, int n) {
  int steep = 0;
  for (int i = 0; i < n; ++i) steep += IsTatesen(lines[i]) ? 1 : 0;
  return steep;
}

// Points of the V list right and left of the centre farthest out, line frame.
void OutermostV(const PointList& v, int width, int height, tagPOINT* right, tagPOINT* left) {
  const int64_t cx = width / 2;
  *right = *left = tagPOINT{cx, -(height / 2)};
  int64_t best = cx, least = cx;
  for (const tagPOINT& p : v) {
    if (p.x > cx && p.x > best) {
      best = p.x;
      *right = tagPOINT{p.x, -p.y};
    } else if (p.x < cx && p.x < least) {
      least = p.x;
      *left = tagPOINT{p.x, -p.y};
    }
  }
}

// Fewer than four lines after the fine pass: a side completed, or the
// irregular path. Returns 1 to go on with four lines, else the result.
int CompleteFewLines(CoreWork& w, int* n) {
  const bool openBottom = w.info->byOpenBottom == 1;
  if (openBottom && CountSteep(w.lines, *n) >= 2) {
    w.lines[3] = LastRow(w.analysis.nHeight);
    *n = 4;
    return 1;
  }
  // Without two steep sides an open bottom cannot close the document.
  if (openBottom || *n == 0) return IrregularPosition(w, &w.h, &w.v, *n, true);
  int lower = -1, steep = -1, upper = -1;
  for (int i = 0; i < *n; ++i) {
    if (IsSitasen(w.lines[i], w.analysis.nHeight)) {
      if (lower < 0) lower = i;
    } else if (IsTatesen(w.lines[i])) {
      if (steep < 0) steep = i;
    } else if (upper < 0) {
      upper = i;
    }
  }
  if (lower < 0 || steep < 0 || upper < 0) return IrregularPosition(w, &w.h, &w.v, *n, true);
  tagPOINT right, left;
  OutermostV(w.v, w.analysis.nWidth, w.analysis.nHeight, &right, &left);
  const _STRTLINE& s = w.lines[steep];
  const double cx = w.analysis.nWidth / 2;
  const bool steepOnLeft = s.bVertical ? s.dX < cx : -s.dIntercept / s.dSlope <= cx;
  GetParallelLine(steepOnLeft ? right : left, s, w.lines[3]);
  *n = 4;
  return 1;
}

// The scaled candidate point for a missing steep side, or the fallback.
tagPOINT Candidate(const CoreWork& w, const tagPOINT* found, bool wantLeft, double xs, double ys) {
  const int half = w.analysis.nWidth / 2;
  if (found != nullptr && (wantLeft ? found->x < half : found->x > half))
    return tagPOINT{static_cast<int64_t>(found->x * xs + 0.5), static_cast<int64_t>(found->y * -ys + 0.5)};
  return tagPOINT{w.page->nWidth / 2 + (wantLeft ? -1 : 1), -(w.page->nHeight / 2)};
}

// Two sides found steep-and-lower only once: the other steep side, through the
// V-list end farther from the found one. Returns the new line count.
int CompleteSteepSide(CoreWork& w, int m, double xs, double ys) {
  int s1 = -1, s2 = -1, b = -1;
  for (int i = 0; i < m; ++i) {
    if (IsTatesen(w.lines[i])) {
      (s1 < 0 ? s1 : s2) = i;
    } else if (b < 0 && IsSitasen(w.lines[i], w.page->nHeight)) {
      b = i;
    }
  }
  if (b < 0 || s1 < 0 || s2 >= 0 || m >= 4) return m;
  const _STRTLINE lower = w.lines[b];
  const tagPOINT *p1 = nullptr, *p2 = nullptr;
  if (lower.dSlope == 0) {
    for (const tagPOINT& p : w.v) {
      if (p1 == nullptr || p.x < p1->x) p1 = &p;
      if (p2 == nullptr || p.x > p2->x) p2 = &p;
    }
  } else {
    double most = -HUGE_VAL, least = HUGE_VAL;
    for (const tagPOINT& p : w.v) {
      const double t = p.x / lower.dSlope + p.y;
      if (t > most) most = t, p1 = &p;
      if (t < least) least = t, p2 = &p;
    }
    if (lower.dSlope > 0) std::swap(p1, p2);
  }
  const tagPOINT c1 = Candidate(w, p1, true, xs, ys), c2 = Candidate(w, p2, false, xs, ys);
  const double d1 = GetDistance_1(tagPOINT{c1.x, -c1.y}, w.lines[s1]);
  const double d2 = GetDistance_1(tagPOINT{c2.x, -c2.y}, w.lines[s1]);
  GetOrthogonalLine(d1 < d2 ? c2 : c1, lower, w.lines[m]);
  return m + 1;
}

double SensorColumn(const CoreWork& w) { return w.page->nXResolution * w.info->dSensorPosX / 25.4; }
double SensorRow(const CoreWork& w) { return w.page->nYResolution * w.info->dSensorPosY / 25.4; }

// The upper side, checked against the sensor row at the sensor column; a
// side not trusted is replaced by the lower side moved through the sensor.
void CheckUpperSide(CoreWork& w, double toleranceMm) {
  const unsigned sxColumn = static_cast<unsigned>(SensorColumn(w));
  if (!IsTopSnsEnb(w.lines, sxColumn)) return;
  const double sx = sxColumn, sy = SensorRow(w);
  const _STRTLINE& up = w.lines[kSideTop];
  const double off = fabs(-(up.dSlope * sx + up.dIntercept) - sy);
  if (gbTopSLOK != 0 && off <= toleranceMm * w.page->nYResolution / 25.4) return;
  w.lines[kSideTop] = MovedThrough(w.lines[kSideBottom], sx, -sy);
}

// Three sides and a closed bottom: the upper side is put through the sensor
// point, unless a flat side lies in the upper half (then the lower is
// missing). 1 to go on, else the irregular path's result.
int CompleteUpperSide(CoreWork& w) {
  const double sx = SensorColumn(w);
  int flat = 0;
  for (int i = 0; i < 3; ++i) {
    const _STRTLINE& l = w.lines[i];
    if (l.bVertical || fabs(l.dSlope) > 1.0) continue;
    if (-(l.dSlope * sx + l.dIntercept) < (w.page->nHeight >> 1)) return IrregularPosition(w, &w.hCopy, &w.vCopy, 3, true);
    flat = i;
  }
  w.lines[3] = MovedThrough(w.lines[flat], sx, -SensorRow(w));
  return 1;
}

// Mean colours of the two page margins and of the bands on both sides of
// the lower side, `o` pixels away, over columns x0, x0 + o, ... < x1.
struct Bands {
  int top[3]{}, bottom[3]{}, above[3]{}, below[3]{};
  int lastRow = 0;
};

// The 3 x 3 colour mean, its block kept inside the page.
unsigned BandColor(const _HX5IMG* page, int x, int y, int c, int upward) {
  x = std::clamp(x, 0, std::max(page->nWidth - 3, 0));
  y = upward ? std::clamp(y, 2, page->nHeight - 1) : std::clamp(y, 0, std::max(page->nHeight - 3, 0));
  return AveColor(page, x, y, c, upward);
}

Bands SampleBands(const CoreWork& w, const _STRTLINE& lower, int x0, int x1, int o) {
  Bands b;
  long sums[4][3] = {};
  int n = 0;
  for (int x = x0; x < x1; x += o, ++n) {
    const int r = -static_cast<int>(lower.dSlope * x + lower.dIntercept);
    b.lastRow = r;
    for (int c = 0; c < 3; ++c) {
      sums[0][c] += BandColor(w.page, x, w.page->nHeight - o, c, 1);
      sums[1][c] += BandColor(w.page, x, o, c, 0);
      sums[2][c] += BandColor(w.page, x, r - o, c, 1);
      sums[3][c] += BandColor(w.page, x, r + o, c, 0);
    }
  }
  if (n == 0) return b;
  for (int c = 0; c < 3; ++c) {
    b.bottom[c] = static_cast<int>(sums[0][c] / n);
    b.top[c] = static_cast<int>(sums[1][c] / n);
    b.above[c] = static_cast<int>(sums[2][c] / n);
    b.below[c] = static_cast<int>(sums[3][c] / n);
  }
  return b;
}

// An open bottom: the lower side found may be the end of the page's content
// rather than of the document; then it becomes the row below the image.
void CheckOpenBottom(CoreWork& w, bool* skipChecks) {
  SortStraightLine(w.lines);
  const _HX5IMG* page = w.page;
  tagPOINT pl, pr;
  GetXPoint(w.lines[kSideLeft], w.lines[kSideBottom], &pl);
  GetXPoint(w.lines[kSideRight], w.lines[kSideBottom], &pr);
  const int mm2 = MmToPixels(page->nYResolution, 2.0), mh = MmToPixels(page->nYResolution, 0.5);
  const int x0 = static_cast<int>(std::max<int64_t>(pl.x - mh, 0));
  const int x1 = static_cast<int>(std::min<int64_t>(pr.x + mh, page->nWidth - 1));
  const _STRTLINE lower = w.lines[kSideBottom];
  auto d = [&](int x) { return static_cast<int>(lower.dSlope * x + lower.dIntercept) + page->nHeight; };
  const _STRTLINE belowImage{0.0, -static_cast<double>(page->nHeight), 0, 0.0};
  *skipChecks = false;
  if (d(x0) < mm2 && d(x1) < mm2) {
    w.lines[kSideBottom] = belowImage;
    return;
  }
  if (d(x0) < 2 * mh || d(x0) > page->nHeight - 2 * mh) return;
  // Only colour pages can vote: on one channel the margins always look alike.
  if (page->nBitsPerPixel != 24) return;
  int o = mh, vote = 0;
  for (int k = 1; k <= 3; ++k) {
    const Bands b = SampleBands(w, lower, x0, x1, o);
    bool goOn = false;
    for (int c = 0; c < 3; ++c) {
      if (abs(b.top[c] - b.bottom[c]) <= 15) {
        --vote;
        goOn = false;
      } else if (abs(b.above[c] - b.bottom[c]) <= 15 || abs(b.above[c] - b.below[c]) <= 15) {
        ++vote;
      } else if (abs(b.below[c] - b.bottom[c]) <= 15) {
        goOn = true;
        if (b.below[c] < 100 && b.bottom[c] < 100) --vote;
      }
    }
    if (vote > 0) {
      w.lines[kSideBottom] = belowImage;
      *skipChecks = true;
      return;
    }
    if (k == 3 || !goOn) return;
    o *= k + 1;
    const int r = b.lastRow;
    if (r - o < o || page->nHeight - o < o + r) return;
  }
  return;
}

// Where the lower edge really ends, scanning columns outward from `start`
// by `step`: the first column whose 5 mm window across the lower side shows
// no step. -2 for memory, else 0 with (x, row) written.
int LowerEdgeEnd(const CoreWork& w, const _STRTLINE& lower, int start, int step, int stop, int64_t* endX,
                 int64_t* endRow) {
  const _HX5IMG* page = w.page;
  const int h5 = MmToPixels(page->nYResolution, 5.0);
  const int channels = page->nBitsPerPixel == 24 ? 3 : 1;
  std::vector<uint8_t> window(static_cast<size_t>(std::max(h5, 1)) * channels);
  const uint8_t* p = window.data() + (channels == 3 ? h5 : 0);
  auto rowAt = [&](int x) { return -static_cast<int64_t>(lower.dSlope * x + lower.dIntercept); };
  // No column to examine: the start column stands; every column a step:
  // the last one.
  *endX = start;
  *endRow = rowAt(start);
  for (int x = start; step < 0 ? x >= stop : x <= stop; x += step) {
    *endX = stop;
    *endRow = rowAt(stop);
    const int64_t r = rowAt(x);
    int64_t s = std::max<int64_t>(r - (h5 >> 1), 2);
    if (s + h5 >= page->nHeight - 2) s = page->nHeight - 3 - h5;
    bool edge = false;
    if (h5 >= 3 && s >= 2) {
      GetAveV(page, x, static_cast<int>(s), h5, window.data());
      for (int j = h5 - 1; j >= 2 && !edge; --j) edge = abs(p[j - 2] - p[j]) >= 17;
    }
    if (!edge) {
      *endX = x;
      *endRow = r;
      return 0;
    }
  }
  return 0;
}

// A left or right side that stops short of where the lower edge ends is
// moved out, perpendicular to the lower side, through that end.
int CheckLowerEdgeEnds(CoreWork& w, const tagPOINT& lowerLeft, const tagPOINT& lowerRight) {
  _STRTLINE sorted[4] = {w.lines[0], w.lines[1], w.lines[2], w.lines[3]};
  SortStraightLine(sorted);
  const _STRTLINE lower = sorted[kSideBottom];
  int64_t xmin = INT64_MAX, xmax = INT64_MIN;
  for (const tagPOINT& p : w.v) {
    if (static_cast<int>(GetDistance_1(p, lower) + 0.5) > 8 * gnDistTh) continue;
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
  }
  if (xmin > xmax) return 0;
  const _HX5IMG* page = w.page;
  const int span = MmToPixels(page->nXResolution, 5.0);
  int64_t xl, rl, xr, rr;
  LowerEdgeEnd(w, lower, static_cast<int>(xmin + span), -1, 2, &xl, &rl);
  LowerEdgeEnd(w, lower, static_cast<int>(xmax - span), 1, page->nWidth - 3, &xr, &rr);
  const int tolerance = static_cast<int>(page->nXResolution * gdblShadowCheckEdgeRange / 25.4);
  if (lowerLeft.x - xl > tolerance) GetOrthogonalLine(tagPOINT{xl, -rl}, lower, w.lines[kSideLeft]);
  if (xr - lowerRight.x > tolerance) GetOrthogonalLine(tagPOINT{xr, -rr}, lower, w.lines[kSideRight]);
  return 0;
}

bool Outside(const tagPOINT& c, const _HX5IMG* page) {
  return c.x < 0 || c.x >= page->nWidth || c.y > 0 || -c.y >= page->nHeight;
}

// The checks of the result, then the answer: 0, -9 or -2.
int FinishWithChecks(CoreWork& w, double xs, double ys, bool skipChecks) {
  tagPOINT corners[4];
  GetAllXPoints4(w.lines, corners);
  if (!skipChecks) {
    if (w.info->nEScanMode != 0 && std::any_of(corners, corners + 4, [&](const tagPOINT& c) { return Outside(c, w.page); })) {
      WriteAnswer(w, corners);
      return -9;
    }
    if (ys != 1.0)
      for (tagPOINT& p : w.v)
        p = tagPOINT{static_cast<int64_t>(p.x * xs + 0.5), static_cast<int64_t>(p.y * ys + 0.5)};
    tagPOINT q[4];
    for (int i = 0; i < 4; ++i) q[i] = tagPOINT{corners[i].x, -corners[i].y};
    SortXPoints(q);
    if (q[1].y < w.page->nHeight && q[2].y < w.page->nHeight) {
      const int rc = CheckLowerEdgeEnds(w, q[1], q[2]);
      if (rc != 0) return rc;
      GetAllXPoints4(w.lines, corners);
    }
  }
  WriteAnswer(w, corners);
  return 0;
}

// From four lines on: thinning, the irregular test, the fine search, the
// second fit in page coordinates and the per-case completions.
int FourLineStage(CoreWork& w, int n) {
  w.refRows.clear();
  CopyEdges(&w.h, &w.hCopy);
  CopyEdges(&w.v, &w.vCopy);
  int countH = 0, countV = 0;
  RmvBadEdge_NV(&w.h, &w.v, w.lines, &countH, &countV);
  if (IsOddDoc(&w.analysis, &w.hCopy, &w.h, &w.vCopy, &w.v, countH, countV, w.series(), w.info->dSensorPosY))
    return IrregularPosition(w, &w.hCopy, &w.vCopy, n, true);
  SortStraightLine(w.lines);
  const bool restricted = w.series() == 12;
  int rc = GetEdgeH2(&w.analysis, &w.h, w.lines[kSideLeft], w.lines[kSideRight], true, restricted);
  if (rc == 0)
    rc = GetEdgeV2(&w.analysis, &w.v, w.lines[kSideTop], w.lines[kSideBottom], false, BrightClass(w.info, false),
                   restricted);
  if (rc != 0) return rc;

  gstProcTime.slot[7] = 0;
  memset(w.lines, 0, sizeof w.lines);
  const double xs = static_cast<double>(w.page->nXResolution) / w.analysis.nXResolution;
  const double ys = static_cast<double>(w.page->nYResolution) / w.analysis.nYResolution;
  gnDistTh = static_cast<int>(2 * w.page->nXResolution / 25.4 + 0.5);
  gbTopSLOK = 0;
  int m = GetStraightLine(w.analysisSize(), &w.h, &w.v, xs, 1, w.lines, &w.skew, false);
  if (m < 0) return m;
  if (m == 0) return -3;  // no side at all: no position to answer with
  GetDskwAngle_NV(w.lines[0], &w.skew);
  if (m == 1) return IrregularPosition(w, &w.hCopy, &w.vCopy, 1, true);
  if (w.info->nEScanMode == 0) m = CompleteSteepSide(w, m, xs, ys);
  gstProcTime.slot[8] = 0;

  const bool openBottom = w.info->byOpenBottom == 1;
  bool skipChecks = false;
  if (m == 2) {
    w.h.clear();
    w.v.clear();
    return IrregularPosition(w, &w.hCopy, &w.vCopy, 2, true);
  }
  if (m == 3 && !openBottom) {
    const int go = CompleteUpperSide(w);
    if (go != 1) return go;
    SortStraightLine(w.lines);
  } else if (m == 3) {
    // An open bottom closes only a document whose two steep sides were found.
    if (CountSteep(w.lines, 3) < 2) return IrregularPosition(w, &w.hCopy, &w.vCopy, 3, true);
    w.lines[3] = LastRow(w.page->nHeight);
    SortStraightLine(w.lines);
    skipChecks = true;
  } else if (openBottom) {
    CheckOpenBottom(w, &skipChecks);
  } else {
    SortStraightLine(w.lines);
    if (gbOVSJudge != 0) CheckUpperSide(w, 2.0);
  }
  free(w.analysis.pData);
  w.analysis.pData = nullptr;
  return FinishWithChecks(w, xs, ys, skipChecks);
}

}  // namespace

bool IsTatesen(const _STRTLINE& line) { return line.bVertical != 0 || fabs(line.dSlope) > 1.0; }

bool IsSitasen(const _STRTLINE& line, int height) {
  if (IsTatesen(line)) return false;
  return line.dIntercept < -(height / 2);
}

int _GetDocPos(const _HX5IMG* page, const _HX5GDPINFO* info, int topShadow, _HX5DOCPOS* position) {
  if (TooSmall(page)) return -8;
  CoreWork w(page, info, position, topShadow);
  w.analysis.nBitsPerPixel = page->nBitsPerPixel;
  w.analysis.nColorOrder = page->nColorOrder;
  w.analysis.nXResolution = w.analysis.nYResolution = 100;
  int rc = GetMiniImg(page, &w.analysis);
  if (rc != 0) return rc;
  gstProcTime.slot[0] = 0;
  if (info->nGammaInfo != 0) DoInvGamma(&w.analysis);
  gstProcTime.slot[1] = 0;
  MakeReferenceRows(w);
  gstProcTime.slot[2] = 0;
  SetTolerances(w.analysis.nXResolution);

  int n = 0;
  rc = FirstFit(w, false, 3, &n);
  if (rc != 0) return rc;
  if (n < 4) {
    const int go = CompleteFewLines(w, &n);
    if (go != 1) return go;
  }
  return FourLineStage(w, n);
}

int _GetDocPos_NV(const _HX5IMG* page, const _HX5GDPINFO* info, int topShadow, _HX5DOCPOS* position) {
  if (TooSmall(page)) return -8;
  CoreWork w(page, info, position, topShadow);
  int rc = page->nXResolution < 301 ? DuplicateImage(page, &w.analysis) : GetHalfImage(page, &w.analysis);
  if (rc != 0) return rc;
  if (info->nGammaInfo != 0) DoInvGamma(&w.analysis);
  MakeReferenceRows(w);
  SetTolerances(w.analysis.nXResolution);

  int n = 0;
  rc = FirstFit(w, true, 2, &n);
  if (rc != 0) return rc;
  if (n < 4) return IrregularPosition(w, &w.h, &w.v, n, false);
  w.refRows.clear();
  CopyEdges(&w.h, &w.hCopy);
  CopyEdges(&w.v, &w.vCopy);
  int countH = 0, countV = 0;
  RmvBadEdge_NV(&w.h, &w.v, w.lines, &countH, &countV);
  if (IsOddDoc(&w.analysis, &w.hCopy, &w.h, &w.vCopy, &w.v, countH, countV, w.series(), info->dSensorPosY))
    return IrregularPosition(w, &w.hCopy, &w.vCopy, n, false);
  SortStraightLine(w.lines);
  rc = GetEdgeH2(&w.analysis, &w.h, w.lines[kSideLeft], w.lines[kSideRight], true, false);
  if (rc == 0)
    rc = GetEdgeV2(&w.analysis, &w.v, w.lines[kSideTop], w.lines[kSideBottom], true, BrightClass(info, true), false);
  if (rc != 0) return rc;

  const double scale = static_cast<double>(page->nXResolution) / w.analysis.nXResolution;
  memset(w.lines, 0, sizeof w.lines);
  SetTolerances(page->nXResolution);
  gbTopSLOK = 0;
  const int m = GetStraightLine(w.analysisSize(), &w.h, &w.v, scale, 1, w.lines, &w.skew, true);
  if (m < 0) return m;
  if (m < 4) return IrregularPosition(w, &w.hCopy, &w.vCopy, m, false);
  GetDskwAngle_NV(w.lines[0], &w.skew);
  if (gbOVSJudge != 0) {
    SortStraightLine(w.lines);
    CheckUpperSide(w, 5.0);
  }
  SortStraightLine(w.lines);
  tagPOINT corners[4];
  GetAllXPoints4(w.lines, corners);
  w.h.clear();
  w.v.clear();
  WriteAnswer(w, corners);
  return 0;
}

void n944_conv_point(tagPOINT& point, const _HX5IMG* image) { point.y = -point.y - (image->nHeight - 1); }

void n944_conv_line(_STRTLINE& line, const _HX5IMG* image) {
  if (line.bVertical) return;
  line.dSlope = -line.dSlope;
  line.dIntercept = -line.dIntercept - (image->nHeight - 1);
}

void n944_conv_skew(double* skew) { *skew = -*skew; }

namespace {

void FlipRows(_HX5IMG* image, uint8_t* row) {
  const size_t stride = static_cast<size_t>(image->nBytesPerLine);
  for (int i = 0; i < image->nHeight / 2; ++i) {
    uint8_t* a = image->pData + i * stride;
    uint8_t* b = image->pData + (image->nHeight - 1 - i) * stride;
    memcpy(row, a, stride);
    memcpy(a, b, stride);
    memcpy(b, row, stride);
  }
}

uint8_t* NewRow(const _HX5IMG* image) {
  return static_cast<uint8_t*>(malloc(std::max<size_t>(static_cast<size_t>(image->nBytesPerLine), 1)));
}

}  // namespace

bool n944_conv_img(_HX5IMG* image) {
  uint8_t* row = NewRow(image);
  if (row == nullptr) return false;
  FlipRows(image, row);
  free(row);
  return true;
}

namespace {

struct SeriesSwitches {
  int topShadow, tatesuji, ovs;
  bool darkerEdges, secondSeries;
};

SeriesSwitches SwitchesFor(const _HX5GDPINFO* info) {
  const bool front = info->nScanSide == 0;
  switch (static_cast<uint64_t>(info->nScannerModel)) {
    case 12: return {0, 0, 0, false, false};
    case 1: return {front ? 1 : 0, 1, 1, false, false};
    case 2:
    case 10: return {1, 0, 0, true, false};
    case 5: return {1, 1, 0, true, false};
    case 3: return {1, 0, 0, true, true};
    case 4: return {info->nScanSide == 1 ? 1 : 0, 0, 0, true, true};
    case 7: return {front ? 1 : 0, 1, 1, true, true};
    default: return {0, 0, 1, false, false};
  }
}

// The answer's corners sorted into upper-left, lower-left, lower-right,
// upper-right of the page, in the line frame.
void SortCorners(_HX5DOCPOS* position) {
  for (tagPOINT& p : position->pt) p.y = -p.y;
  SortXPoints(position->pt);
  for (tagPOINT& p : position->pt) p.y = -p.y;
}

}  // namespace

int GetDocPos(_HX5IMG* page, const _HX5GDPINFO* info, _HX5DOCPOS* position) {
  const SeriesSwitches s = SwitchesFor(info);
  gbTopShadow = s.topShadow;
  gbTatesujiJudge = s.tatesuji;
  gbOVSJudge = s.ovs;
  // Set at every call: a page's result never depends on the scanner before.
  gcEdgeBckLevel = s.darkerEdges ? -16 : -32;
  // One row buffer for both flips, so the page always comes back unflipped.
  std::unique_ptr<uint8_t, decltype(&free)> row(gbTopShadow ? NewRow(page) : nullptr, &free);
  if (gbTopShadow && row == nullptr) return -2;
  if (gbTopShadow) FlipRows(page, row.get());
  int rc;
  try {
    rc = s.secondSeries ? _GetDocPos_NV(page, info, gbTopShadow, position)
                        : _GetDocPos(page, info, gbTopShadow, position);
  } catch (...) {  // a list or window that could not be allocated
    rc = -2;
  }
  if (gbTopShadow) {
    FlipRows(page, row.get());
    if (rc == 0 || rc == -9) {
      n944_conv_skew(&position->dSkew);
      for (tagPOINT& p : position->pt) n944_conv_point(p, page);
    }
  }
  if (rc == 0 || rc == -9) SortCorners(position);
  return rc;
}

}  // namespace hx5crppr
