/*
 * Judges a scanned page by its four sides: AZQK finds them on the analysis image and answers
 * folded when the edge points cut off a large enough area inside them. FoldWalk gives each edge
 * point to its nearest side, orders the points round the page and sums the area between side and
 * points for each run that leaves the side. IsPoorCrop is a separate test on the lines alone.
 * Points have rows growing downward while lines use y = -row, so signs change wherever the two
 * meet.
 */
#include "quality_check.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "crop_state.h"
#include "doc_pos.h"
#include "entry_support.h"
#include "geometry.h"
#include "input_checks.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {
namespace {

constexpr double kNeighbourMm = 3.0;
constexpr double kFoldLimitMm2 = 80.0;
constexpr double kTiltLimit = 0.026179938783333336;  // 1.5 degrees
constexpr double kPoorCropMm = 5.0;

// Image frame (x, row) <-> line frame (x, -row).
tagPOINT ToRows(tagPOINT p) { return tagPOINT{p.x, -p.y}; }

// The foot of the perpendicular from the image point p on the side, as an
// image point.
tagPOINT Foot(tagPOINT p, const _STRTLINE& side) {
  if (side.bVertical) return tagPOINT{RoundHalfAwaySaturating<int>(side.dX), p.y};
  if (side.dSlope == 0) return tagPOINT{p.x, -RoundHalfAwaySaturating<int>(side.dIntercept)};
  // The normal has slope -1/m and passes through p. For a side of slope -1 and intercept 0 and the
  // image point (4, 2), it is y = x - 6; the lines cross at (3, -3), which is the image point (3,
  // 3).
  _STRTLINE normal{};
  normal.dSlope = -1.0 / side.dSlope;
  normal.dIntercept = static_cast<double>(-p.y) - normal.dSlope * static_cast<double>(p.x);
  tagPOINT f;
  GetXPt(side, normal, &f);
  return ToRows(f);
}

// x of a side at line-frame height y, or y of a side at x; rounded.
int64_t XAt(const _STRTLINE& s, double y) {
  if (s.bVertical) return RoundHalfAwaySaturating<int>(s.dX);
  return RoundHalfAwaySaturating<int>((y - s.dIntercept) / s.dSlope);
}
int64_t YAt(const _STRTLINE& s, double x) {
  if (s.bVertical) return RoundHalfAwaySaturating<int>(s.dX);
  return RoundHalfAwaySaturating<int>(s.dSlope * x + s.dIntercept);
}

// The walk round the page of IsFoldedDoc.
class FoldWalk {
 public:
  FoldWalk(const _STRTLINE lines[4], const std::list<tagPOINT>& points) : lines_(lines) {
    _STRTLINE rect[4];
    memcpy(rect, lines, sizeof rect);
    MakeRect(rect);
    MakeConvList(lines, rect, conv_);
    tolerance_ = kNeighbourMm * gd1mm;
    Assign(points);
  }

  // The largest group in square pixels, or a negative value for none.
  double LargestGroup() {
    Walk();
    if (groups_.empty()) return -1;
    return *std::max_element(groups_.begin(), groups_.end());
  }

 private:
  const _STRTLINE& Side(int k) const { return lines_[conv_[k]]; }
  bool Inside(tagPOINT p) const { return IsPtInDoc(p, lines_, conv_) == 1; }
  bool Neighbours(tagPOINT a, tagPOINT b) const { return ArePtsNghbr(a, b, tolerance_) == 1; }
  void Record() {
    groups_.push_back(area_);
    area_ = 0;
  }

  void Assign(const std::list<tagPOINT>& points) {
    std::list<tagPOINT> lists[4];
    for (const tagPOINT& p : points) {
      double best = 99999.0;
      int nearest = 0;
      for (int k = 0; k < 4; ++k) {
        const double d = GetDistance(p, Side(k));
        if (d < best) best = d, nearest = k;
      }
      lists[nearest].push_back(p);
    }
    // Down the left side, along the bottom, up the right side, back along the top.
    const int byX[4] = {0, 1, 0, 1}, ascending[4] = {1, 1, 0, 0};
    for (int k = 0; k < 4; ++k) {
      for (const tagPOINT& p : lists[k]) {
        // Walk starts a run on two successive inside points; a point listed twice would meet that
        // test by itself, so repeats are dropped.
        const bool seen = std::any_of(side_[k].begin(), side_[k].end(),
                                      [&](const tagPOINT& q) { return q.x == p.x && q.y == p.y; });
        if (!seen) side_[k].push_back(p);
      }
      std::list<tagPOINT> sorted(side_[k].begin(), side_[k].end());
      if (sorted.size() > 1) SortPtList(sorted, byX[k], ascending[k]);
      side_[k].assign(sorted.begin(), sorted.end());
    }
  }

  // One point of a run; false when the run ends at it.
  bool Extend(int k, size_t i, bool carried) {
    const tagPOINT p = side_[k][i];
    // Neighbouring points add the strip between them. A gap closes the group, but the run goes on
    // from p with a fresh area. A point that is not inside still adds its strip, if it is a
    // neighbour, before it ends the run, so the group reaches back towards the side.
    if (i == 0) {
      // prev_ is still the last point of the side before. CornerArea covered the part up to its
      // foot on this side, and this strip continues from there.
      if (carried) area_ += StripArea(prev_, p, Side(k));
    } else if (Neighbours(p, prev_)) {
      area_ += StripArea(side_[k][i - 1], p, Side(k));
    } else if (area_ != 0) {
      Record();
    }
    prev_ = p;
    if (Inside(p)) return true;
    Record();
    return false;
  }

  void Walk() {
    bool inside = false, carried = false;
    for (int k = 0; k < 4; ++k) {
      const std::vector<tagPOINT>& pts = side_[k];
      bool outsideSeen = k != 0;  // the start of the left side is joined from the top
      for (size_t i = 0; i < pts.size(); ++i) {
        if (!inside) {
          const bool in = Inside(pts[i]);
          if (!in) outsideSeen = true;
          // A lone inside point starts no run, unless it is the last on its side, where the run
          // may go on round the corner.
          const bool starts = in && outsideSeen && (i + 1 == pts.size() || Inside(pts[i + 1]));
          if (!starts) {
            prev_ = pts[i];
            continue;
          }
          inside = true;
        }
        inside = Extend(k, i, carried);
        carried = false;
      }
      if (!inside) continue;
      const int next = (k + 1) % 4;
      if (side_[next].empty() || pts.empty() || !Neighbours(pts.back(), side_[next].front())) {
        Record();
        inside = false;
        continue;
      }
      area_ += CornerArea(Side(k), Side(next), pts.back());
      if (k < 3) {
        carried = true;
        continue;
      }
      // Round the top-left corner into the start of the left side.
      bool going = true;
      // Takes up the first points of the left side, which the pass for k = 0 skipped while no
      // outside point had been seen. When Extend returns false it has already recorded the group,
      // so Record is needed just for a run still going.
      for (size_t i = 0; going && i < side_[0].size(); ++i) going = Extend(0, i, i == 0);
      if (going) Record();
      inside = false;
    }
  }

  const _STRTLINE* lines_;
  int conv_[4] = {};
  double tolerance_ = 0;
  std::vector<tagPOINT> side_[4];
  double area_ = 0;
  std::vector<double> groups_;
  tagPOINT prev_{};
};

}  // namespace

int IsPtInDoc(tagPOINT p, const _STRTLINE lines[4], const int conv[4]) {
  const double x = static_cast<double>(p.x), y = -static_cast<double>(p.y);
  const _STRTLINE &left = lines[conv[kLeft]], &bottom = lines[conv[kBottom]];
  const _STRTLINE &right = lines[conv[kRight]], &top = lines[conv[kTop]];
  const auto farFrom = [&](const _STRTLINE& s) { return GetDistance(p, s) > gd1mm; };
  // A horizontal line has no single x at a given height, and XAt would divide by its zero slope,
  // so with such a left or right side no point counts as inside.
  const auto crosses = [](const _STRTLINE& s) { return s.bVertical || s.dSlope != 0; };
  if (!crosses(left) || !(p.x > XAt(left, y)) || !farFrom(left)) return 0;
  if (!(y > static_cast<double>(YAt(bottom, x))) || !farFrom(bottom)) return 0;
  if (!crosses(right) || !(p.x < XAt(right, y)) || !farFrom(right)) return 0;
  if (!(y < static_cast<double>(YAt(top, x))) || !farFrom(top)) return 0;
  return 1;
}

// Mean distance of the two points from the side, times their spacing along it. For a vertical side
// at x = 10 and points at x = 14 and 16, six rows apart: (4 + 6) * 6 * 0.5 = 30.
double StripArea(tagPOINT q, tagPOINT p, const _STRTLINE& side) {
  if (side.bVertical) {
    const double X = side.dX;
    return (fabs(q.x - X) + fabs(p.x - X)) * static_cast<double>(llabs(p.y - q.y)) * 0.5;
  }
  if (side.dSlope == 0) {
    const double b = side.dIntercept;
    return (fabs(-q.y - b) + fabs(-p.y - b)) * static_cast<double>(llabs(p.x - q.x)) * 0.5;
  }
  const tagPOINT fq = Foot(q, side), fp = Foot(p, side);
  return (GetDistance(q, fq) + GetDistance(p, fp)) * static_cast<double>(GetDistance(fq, fp)) * 0.5;
}

// Each triangle has its right angle at a foot. With perpendicular sides 3 and 4 px from p, both
// give 3 * 4 / 2 = 6, together the 12 px of the rectangle between p and the corner.
double CornerArea(const _STRTLINE& s1, const _STRTLINE& s2, tagPOINT p) {
  tagPOINT c;
  GetXPt(s1, s2, &c);
  c = ToRows(c);
  const tagPOINT f1 = Foot(p, s1), f2 = Foot(p, s2);
  return GetDistance(p, f1) * GetDistance(f1, c) * 0.5 + GetDistance(p, f2) * GetDistance(f2, c) * 0.5;
}

bool IsFoldedDoc(const _STRTLINE lines[4], const std::list<tagPOINT>& points, int xResolution) {
  FoldWalk walk(lines, points);
  const double largest = walk.LargestGroup();
  if (largest < 0) return false;
  // Groups are not added up: two of 50 mm² make no fold. At 200 dpi a pixel is 0.127 mm wide, so a
  // group must exceed about 4960 px. xResolution must be that of the image the points lie in.
  const double mmPerPixel = 25.4 / xResolution;
  return largest * mmPerPixel * mmPerPixel > kFoldLimitMm2;
}

bool IsPoorCrop(const _HX5IMG* image, const _STRTLINE lines[4]) {
  for (int i = 0; i < 4; ++i) {
    if (lines[i].bVertical || lines[i].dSlope == 0) continue;
    const double a = fabs(atan(lines[i].dSlope));
    if (a >= kTiltLimit && fabs(1.570796327 - a) >= kTiltLimit) return true;
  }
  const double t = gd1mm * kPoorCropMm;
  const double w = image->nWidth, h = image->nHeight;
  _STRTLINE rect[4];
  memcpy(rect, lines, sizeof rect);
  MakeRect(rect);
  int conv[4];
  MakeConvList(lines, rect, conv);
  const _STRTLINE &left = lines[conv[kLeft]], &bottom = lines[conv[kBottom]];
  const _STRTLINE &right = lines[conv[kRight]], &top = lines[conv[kTop]];
  // Each side is measured where it reaches deepest into the page: a left side of positive slope at
  // the top (y = 0), one of negative slope at the bottom. A bottom side of slope 0 and intercept
  // -950 with h = 1000 gives v = 999 - 950 = 49 px. A side outside the image comes out negative
  // and passes.
  double x = left.bVertical          ? left.dX
             : left.dSlope > 0       ? -left.dIntercept / left.dSlope
                                     : (-(h + 1) - left.dIntercept) / left.dSlope;
  if (x > t) return true;
  const double v = bottom.dSlope <= 0 ? (h - 1) + bottom.dIntercept
                                      : bottom.dSlope * (w - 1) + bottom.dIntercept + (h - 1);
  if (v > t) return true;
  x = right.bVertical          ? right.dX
      : right.dSlope > 0       ? (-(h + 1) - right.dIntercept) / right.dSlope
                               : -right.dIntercept / right.dSlope;
  if ((w - 1) - x > t) return true;
  const double u = top.dSlope < 0 ? -(top.dSlope * (w - 1) + top.dIntercept) : -top.dIntercept;
  return u > t;
}

int AZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* param) {
  memset(&gstPrfmData, 0, sizeof gstPrfmData);
  int rc = checkParamAZQK(in, param, nullptr, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  gdblGrayZone = kFeederGrayZone;
  SetEdgeDefaults();
  gbLowReso = in->nXResolution < 100;
  // The analysis canvas is filled by gbInv, so the sense comes first.
  PageImages page;
  ProfileBuffers buffers;
  AnalysisSteps steps;
  steps.make = GetImg4Anlz4Krnk;
  rc = StartEntry(in, param->byTransferDataType, param->pbySendData, steps, &page, &buffers);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  _HX5IMG& a = page.analysis.img;
  _STRTLINE lines[4] = {};
  std::list<tagPOINT> points;
  double skew = 0;
  int nSL = 0;
  rc = GetDocPosAZQK(&a, 1, buffers.ave(), buffers.grad(), buffers.len(), lines, &skew, &nSL, &points,
                     &gstPrfmData);
  // IsFoldedDoc reads all four lines, so it runs only when four were found. It gets the analysis
  // image's resolution, not the input's, because the points are in that image's pixels.
  if (rc == 0 && nSL == 4) return IsFoldedDoc(lines, points, a.nXResolution) ? kFoldedDocument : 0;
  // A search that succeeds with fewer than four sides ends here too. Other failures come back as
  // one general code, so the search's own code does not reach the caller.
  if (rc == 0 || rc == kNoDocument) return kFoldedDocument;
  return KEZT_C_ERR_UNEXPECTED_ERROR;
}

}  // namespace keztcrp
