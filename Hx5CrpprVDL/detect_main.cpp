// The main detection up to the final line fit: reference data, the first
// edge scan (coarse, then detailed), the first fit and its completion, the
// refined copies, the receipt judgement, stray points, refinement and the
// final fit at page scale.
#include <algorithm>
#include <cmath>

#include "detect_steps.h"
#include "bmp_dump.h"
#include "corner_geometry.h"
#include "edge_generic.h"
#include "edge_series.h"
#include "hx5geom/hx5_helpers.h"
#include "line_correction.h"
#include "line_fitting.h"
#include "params.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {

// The flag is tested first because a vertical line holds its place in dX, not in its slope. A line
// at exactly 45 degrees still counts as near-horizontal.
bool NearHorizontal(const _STRTLINE& l) { return !l.bVertical && std::fabs(l.dSlope) <= 1.0; }

// Lines live in the Y-up frame, so the sign turns y into a row: slope 0 and intercept -120 give
// row 120.
double RowAt(const _STRTLINE& l, double x) { return -(l.dSlope * x + l.dIntercept); }

// ---- the scanners as an edge source --------------------------------------

int ScannerEdges::Prepare(_HX5IMG* mini) {
  // The profiles hold one byte per channel, so a 24-bit image needs three times the pixel count in
  // both directions.
  const int channels = mini->nBitsPerPixel == 24 ? 3 : 1;
  w_ = mini->nWidth * channels;
  h_ = mini->nHeight * channels;
  if (gnYokoSuji == 0) {
    Log("[TIME_S]", __LINE__, fallback_ ? "STEP 02 : MakeStdData START" : "MakeStdData START");
    reference_ = WorkBuffer<unsigned char>(w_);
    if (!reference_) {
      Log("[ERROR]", __LINE__, "MemoryAllocate");
      return HX5_ERR_MEMORY;
    }
    MakeStdData(mini, reference_.get());
    Log("[TIME_E]", __LINE__, fallback_ ? "STEP 02 : MakeStdData END" : "MakeStdData END");
    return HX5_OK;
  }
  Log("[TIME_S]", __LINE__, "N7744_MakeStdData START");
  // One block holds two row profiles of w_ bytes followed by two column profiles of h_ bytes. For
  // w_ = 600 and h_ = 800 they start at 0, 600, 1200 and 2000 of 2800 bytes. ScanSeries rebuilds
  // the same offsets, so both places must change together.
  reference_ = WorkBuffer<unsigned char>(2 * static_cast<size_t>(w_ + h_));
  // Two column profiles of h_ bytes, filled later by NurvioColumns once the side points are known.
  inner_ = WorkBuffer<unsigned char>(2 * static_cast<size_t>(h_));
  if (!reference_ || !inner_) {
    Log("[ERROR]", __LINE__, "MemoryAllocate");
    // One of the two allocations may have succeeded; this drops it, so a failed Prepare holds no
    // memory.
    Release();
    return HX5_ERR_MEMORY;
  }
  unsigned char* b = reference_.get();
  N7744_MakeStdData(mini, b, b + w_, b + 2 * w_, b + 2 * w_ + h_);
  Log("[TIME_E]", __LINE__, "N7744_MakeStdData END");
  return HX5_OK;
}

// Call it after the last Scan, since the scans read these buffers. A second call does no harm, and
// Prepare can allocate again afterwards.
void ScannerEdges::Release() {
  reference_.reset();
  inner_.reset();
}

int ScannerEdges::Scan(_HX5IMG* mini, int coarse, int thick, int longRamp, PointList* lr, PointList* tb) {
  // The generic scanners take neither the thickness nor the long-ramp setting, so both are dropped
  // on that path.
  return gnYokoSuji == 0 ? ScanGeneric(mini, coarse, lr, tb) : ScanSeries(mini, coarse, thick, longRamp, lr, tb);
}

int ScannerEdges::ScanGeneric(_HX5IMG* mini, int coarse, PointList* lr, PointList* tb) {
  int r = GetEdgeH1(mini, reference_.get(), coarse, lr);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetEdgeH1");
    return r;
  }
  r = GetEdgeV1(mini, reference_.get(), coarse, tb);
  if (r != HX5_OK) Log("[ERROR]", __LINE__, "Func:GetEdgeV1");
  return r;
}

int ScannerEdges::ScanSeries(_HX5IMG* mini, int coarse, int thick, int longRamp, PointList* lr, PointList* tb) {
  // The region is stored in the image itself and its right and bottom are inclusive, so it is set
  // to the whole image before the series scanners run.
  mini->nRoiLeft = 0;
  mini->nRoiTop = 0;
  mini->nRoiRight = mini->nWidth - 1;
  mini->nRoiBottom = mini->nHeight - 1;
  unsigned char* b = reference_.get();
  const BorderProfiles border{b, b + w_, b + 2 * w_, b + 2 * w_ + h_};
  int r = N7744_GetEdgeH(mini, border, w_, h_, coarse, lr, thick);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:N7744_GetEdgeH");
    return r;
  }
  // The main detection's column scan needs the left/right points just found, which is why the row
  // scan comes first. The fallback's scan needs just the border profiles.
  if (fallback_) {
    r = N7744_GetEdgeV(mini, border, h_, coarse, tb, thick);
  } else {
    r = NurvioColumns(mini, border, coarse, thick, longRamp, lr, tb);
  }
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:N7744_GetEdgeV");
    return r;
  }
  // This step is given both lists, so it has to follow both scans.
  r = N7744_RmvEdgeV(mini, tb, lr);
  if (r != HX5_OK) Log("[ERROR]", __LINE__, "Func:N7744_RmvEdgeV");
  return r;
}

int ScannerEdges::NurvioColumns(_HX5IMG* mini, const BorderProfiles& border, int coarse, int thick, int longRamp,
                                const PointList* lr, PointList* tb) {
  // The limits start crossed over and the points pull them outwards. In a width of 600, points
  // from x = 40 to 560 give 40 and 560. Without points they stay at 597 and 2; xMin cannot exceed
  // width - 3 and xMax cannot fall below 2.
  int xMin = mini->nWidth - 3;
  int xMax = 2;
  for (const _POINTP& p : *lr) {
    xMin = std::min<int>(xMin, static_cast<int>(p.x));
    xMax = std::max<int>(xMax, static_cast<int>(p.x));
  }
  // The profiles depend on the outermost points of this pass, so they are rebuilt for each scan
  // before the columns are searched.
  Nurvio_MakeStdData(mini, xMin, xMax, inner_.get(), inner_.get() + h_);
  return Nurvio_GetEdgeV(mini, border, inner_.get(), inner_.get() + h_, h_, coarse, xMin, xMax, tb, thick, longRamp);
}

int ScannerEdges::RefineLeftRight(_HX5IMG* mini, PointList* lr, int thick) { return GetEdgeH2(mini, lr, thick); }

int ScannerEdges::RefineTopBottom(_HX5IMG* mini, PointList* tb, int dropWeak, int useShine, int face) {
  return GetEdgeV2(mini, tb, dropWeak, useShine, face);
}

// ---- helpers ---------------------------------------------------------------

int GetDocCenter(const PointList* lr, const PointList* tb, tagPOINT* centre) {
  *centre = tagPOINT{0, 0};
  if (tb->empty()) return HX5_ERR_FEW_EDGES;
  int64_t sum = 0;
  for (const _POINTP& p : *tb) sum += p.x;
  // The size is cast to signed so that the division stays signed; the mean is truncated.
  centre->x = sum / static_cast<int64_t>(tb->size());
  if (lr->empty()) return HX5_ERR_FEW_EDGES;
  sum = 0;
  for (const _POINTP& p : *lr) sum += p.y;
  // Rows become Y-up by the sign: points on rows 100 and 300 give y = -200. With an unsigned size
  // the negative sum would turn into a huge positive number.
  centre->y = -sum / static_cast<int64_t>(lr->size());
  return HX5_OK;
}

int CalcAveV(const _HX5IMG* img, int x, int y0, int y1, int w, int n) {
  const int bpp = img->nBitsPerPixel == 24 ? 3 : 1;
  // The strip is made of two equal halves, so an odd width loses one column: w = 5 covers x - 2 to
  // x + 1, and w = 1 covers nothing and returns 0.
  const int half = w >> 1;
  uint64_t sum = 0;
  uint64_t count = 0;
  for (int c = x - half; c <= x + half - 1; ++c) {
    // Besides columns off the image, this skips pixels with fewer than n bytes: n = 3 on an 8-bit
    // image counts nothing.
    if (c < 0 || c >= img->nWidth || (c + 1) * bpp < c * bpp + n) continue;
    for (int r = std::max(y0, 0); r <= std::min(y1, img->nHeight - 1); ++r) {
      const uint8_t* p = img->pData + static_cast<int64_t>(r) * img->nBytesPerLine + static_cast<int64_t>(c) * bpp;
      for (int k = 0; k < n; ++k) sum += p[k];
      count += static_cast<uint64_t>(n);
    }
  }
  return count == 0 ? 0 : static_cast<int>(sum / count);
}

namespace {

int MaxSide(const _HX5IMG& img) { return std::max(img.nWidth, img.nHeight); }

// Stale lines of an earlier fit must not survive, because a fit may return fewer than four and
// later steps go by the count.
void ClearLines(Detection& d) {
  for (_STRTLINE& l : d.lines) l = _STRTLINE{};
  d.n = 0;
}

void DumpEdges(const _HX5IMG* img, const PointList& lr, const PointList& tb, const char* name) {
  if (DumpOn()) LogImageEdge(img, &lr, nullptr, &tb, nullptr, name);
}

void DumpLines(const _HX5IMG* img, const _STRTLINE* lines, int n, const char* name) {
  if (DumpOn()) LogImageLine(img, lines, n, name);
}

// Step 5: with a top, a bottom and one side line, the missing side through
// the outermost top/bottom point, parallel to the side found. 0 or -4.
int AddMissingSide(Detection& d) {
  const _HX5IMG& mini = *d.mini;
  tagPOINT centre{};
  double probe = 0.0;
  // The centre separates top from bottom and left from right. With the free setting it comes from
  // the points themselves; otherwise it is the image centre, and the lines are compared at the
  // sensor column: 101.6 mm at 100 dpi is column 400.
  if (gbFreeSet == 1) {
    if (GetDocCenter(&d.lr, &d.tb, &centre) != HX5_OK) return HX5_ERR_FEW_EDGES;
    probe = static_cast<double>(centre.x);
  } else {
    centre = tagPOINT{mini.nWidth / 2, -(mini.nHeight / 2)};
    probe = d.request->dSensorPosX * mini.nXResolution / 25.4;
  }
  if (d.n == 0) return HX5_ERR_FEW_EDGES;
  const _STRTLINE* top = nullptr;
  const _STRTLINE* bottom = nullptr;
  const _STRTLINE* side = nullptr;
  for (int i = 0; i < d.n; ++i) {
    const _STRTLINE& l = d.lines[i];
    // A line whose row at the probe column is above the centre row is the top, else the bottom. If
    // several qualify, the last one counts; of the steep lines the first one does.
    if (NearHorizontal(l)) {
      (RowAt(l, probe) < static_cast<double>(-centre.y) ? top : bottom) = &l;
    } else if (side == nullptr) {
      side = &l;
    }
  }
  if (top == nullptr || bottom == nullptr || side == nullptr) return HX5_ERR_FEW_EDGES;
  // Both start at the centre, so a point replaces one of them just when it lies further out. The
  // row is negated because the new line is built in the Y-up frame.
  tagPOINT left = centre;
  tagPOINT right = centre;
  for (const _POINTP& p : d.tb) {
    if (p.x > right.x) {
      right = tagPOINT{p.x, -p.y};
    } else if (p.x < left.x) {
      left = tagPOINT{p.x, -p.y};
    }
  }
  // A sloped side is placed by where it crosses y = 0: slope 10 and intercept -500 give x = 50.
  // The slope cannot be 0 here, as such a line would have counted as near-horizontal.
  const bool sideOnTheLeft = side->bVertical ? side->dX < centre.x : !(-(side->dIntercept / side->dSlope) > centre.x);
  _STRTLINE added{};
  hx5::GetParallelLine(sideOnTheLeft ? right : left, *side, added);
  Log("[INFO]", __LINE__, sideOnTheLeft ? "Add Right Line" : "Add Left Line");
  // The caller comes here with fewer than four lines, so there is room for this one.
  d.lines[d.n++] = added;
  DumpLines(d.mini, d.lines, d.n, "ST01_02_SLs1st2mm_AddVLine.bmp");
  return HX5_OK;
}

// Step 4.7 for a coarse pass with four lines: both the left and the top side
// at least three inches.
bool LargeEnough(const Detection& d) {
  // Corner 0 is the top left, 1 the bottom left and 3 the top right. Failing to intersect the
  // lines is no error here; it merely sends the detection to the detailed pass.
  tagPOINT c[4];
  if (GetAllXPoints4(d.lines, c) != HX5_OK) {
    Log("[INFO]", __LINE__, "ERROR : GetAllXPoints4 -> Detailed Mode");
    return false;
  }
  const int32_t dx1 = static_cast<int32_t>(c[0].x - c[1].x), dy1 = static_cast<int32_t>(c[0].y - c[1].y);
  const int32_t dx3 = static_cast<int32_t>(c[0].x - c[3].x), dy3 = static_cast<int32_t>(c[0].y - c[3].y);
  const int64_t left = int64_t{dx1} * dx1 + int64_t{dy1} * dy1;
  const int64_t top = int64_t{dx3} * dx3 + int64_t{dy3} * dy3;
  const int64_t threeInches = 3 * static_cast<int64_t>(d.mini->nXResolution);
  // Squares are compared, which saves the roots. At 100 dpi the limit is 300 pixels, or 90000, and
  // the shorter of the two sides decides.
  if (std::min(left, top) >= threeInches * threeInches) return true;
  Log("[INFO]", __LINE__, "Small Image -> Detailed Mode");
  return false;
}

// Steps 4 and 5: the first scan and fit, coarse and then, when needed,
// detailed. 0 with at least four lines, or the code.
int FirstFit(Detection& d) {
  // The coarse pass comes first and ends the loop if its result is good enough. Nothing of a
  // rejected coarse pass is kept: points and lines are cleared before the detailed one.
  for (int coarse : {1, 0}) {
    Log("[TIME_S]", __LINE__, "GetEdge 1st START");
    d.lr.clear();
    d.tb.clear();
    int r = d.edges->Scan(d.mini, coarse, d.thick, d.longRamp, &d.lr, &d.tb);
    if (r != HX5_OK) return r;
    // One empty list is still allowed; the line fit then decides whether enough was found.
    if (d.lr.empty() && d.tb.empty()) {
      Log("[ERROR]", __LINE__, "No Edge");
      return HX5_ERR_NO_EDGE;
    }
    Log("[TIME_E]", __LINE__, "GetEdge 1st END");
    DumpEdges(d.mini, d.lr, d.tb, coarse ? "ST01_01_Edge1st4mm.bmp" : "ST01_02_Edge1st2mm.bmp");

    Log("[TIME_S]", __LINE__, "GetStraightLine START");
    ClearLines(d);
    r = GetStraightLine(MaxSide(*d.mini), &d.lr, &d.tb, 1.0, 0, d.lines, &d.skew);
    // The fit returns the number of lines, with negative values for errors, so 0 to 3 lines are
    // not a failure yet.
    if (r < 0) {
      Log("[ERROR]", __LINE__, "Func:GetStraightLine");
      return r;
    }
    d.n = r;
    Log("[TIME_E]", __LINE__, "GetStraightLine END");
    DumpLines(d.mini, d.lines, d.n, coarse ? "ST01_01_SLs1st4mm.bmp" : "ST01_02_SLs1st2mm.bmp");

    if (!coarse) {
      // After the detailed pass there is no further scan; three lines can still be saved by adding
      // the missing side.
      if (d.n >= 4) return HX5_OK;
      if (AddMissingSide(d) == HX5_OK) return HX5_OK;
      Log("[ERROR]", __LINE__, "No Line");
      return HX5_ERR_FEW_EDGES;
    }
    if (d.n >= 4 && LargeEnough(d)) {
      // Remembered because the grid pitch of the accepted pass turns point counts into millimetres
      // in JudgeReceiptSize.
      d.coarseAccepted = true;
      return HX5_OK;
    }
    if (d.n < 4) Log("[INFO]", __LINE__, "Not found 4 Line -> Detailed Mode");
  }
  return HX5_ERR_FEW_EDGES;  // not reached: the detailed pass decides
}

// Step 9.
void JudgeReceiptSize(Detection& d) {
  if (g_DoRecieptCrop == 0 || d.request->nEScanMode != 0) {
    // The flag is global, so it is cleared even when no judgement is made; otherwise an earlier
    // page's value would remain.
    g_bRecieptSize = 0;
    return;
  }
  Log("[TIME_S]", __LINE__, "CheckRecieptSize Start");
  int count[4] = {};
  for (const _POINTP& p : d.lr) {
    if (p.side == kSideLeft || p.side == kSideRight) ++count[p.side];
  }
  for (const _POINTP& p : d.tb) {
    if (p.side == kSideBottom || p.side == kSideTop) ++count[p.side];
  }
  // Points lie one grid step apart, so a count times the pitch estimates a side's length in mm.
  // The better covered of two opposite sides is used.
  const double pitch = d.coarseAccepted ? 4.0 : 2.0;
  const double h = pitch * std::max(count[kSideLeft], count[kSideRight]);
  const double v = pitch * std::max(count[kSideBottom], count[kSideTop]);
  // Narrow and long, or very long, counts as a receipt. At 2 mm pitch, 20 points across and 60
  // down give 40 by 120 mm and set the flag; 100 and 150 give 200 by 300 mm and do not.
  g_bRecieptSize = (std::min(h, v) <= 82.375 && std::max(h, v) >= 105.0) || std::max(h, v) >= 356.0 ? 1 : 0;
  Log("[TIME_E]", __LINE__, "CheckRecieptSize End");
}

// Step 10: points far from both of their sides' lines go.
int RemoveStrayPoints(Detection& d) {
  Log("[TIME_S]", __LINE__, "RmvBadEdge START");
  // The sort puts the side lines at 0 and 2 and the top and bottom at 1 and 3, the pairing used by
  // the two removals below.
  _STRTLINE sorted[4];
  std::copy(d.lines, d.lines + 4, sorted);
  if (SortStraightLine(sorted) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:RmvBadEdge");
    return HX5_ERR_FEW_EDGES;
  }
  // Being near either line of the pair saves a point. The distance is truncated first: with a
  // threshold of 8, a distance of 8.9 stays and 9.0 goes.
  const auto farFrom = [](const _POINTP& p, const _STRTLINE& a, const _STRTLINE& b) {
    const tagPOINT q{p.x, p.y};
    return static_cast<int>(GetDistance(q, a)) > gnDistTh && static_cast<int>(GetDistance(q, b)) > gnDistTh;
  };
  d.lr.remove_if([&](const _POINTP& p) { return farFrom(p, sorted[0], sorted[2]); });
  d.tb.remove_if([&](const _POINTP& p) { return farFrom(p, sorted[1], sorted[3]); });
  Log("[TIME_E]", __LINE__, "RmvBadEdge END");
  DumpEdges(d.mini, d.lr, d.tb, "ST01_03_RmvEdge.bmp");
  if (SortStraightLine(d.lines) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:SortStraightLine");
    return HX5_ERR_FEW_EDGES;
  }
  return HX5_OK;
}

void ScaleFactors(Detection& d) {
  const _HX5IMG& page = *d.page;
  const _HX5IMG& mini = *d.mini;
  // A page of 150 dpi over an analysis image of 100 dpi needs the true quotient 1.5; other pages
  // use the integer quotient, such as 3 for 300 over 100.
  if (gbReso100dpi == 1 && page.nXResolution == 150 && page.nYResolution == 150) {
    d.sx = 150.0 / mini.nXResolution;
    d.sy = 150.0 / mini.nYResolution;
  } else {
    d.sx = static_cast<double>(page.nXResolution / mini.nXResolution);
    d.sy = static_cast<double>(page.nYResolution / mini.nYResolution);
  }
}

// Step 13: the points at page scale. Either factor differing from 1 scales
// (a page whose x and y resolutions differ keeps no unscaled points).
void ScalePoints(Detection& d) {
  if (d.sx == 1.0 && d.sy == 1.0) return;
  // The refined copies are scaled as well, so that CompleteSides finds the four lists and the
  // lines in page pixels.
  for (PointList* list : {&d.lr, &d.tb, &d.lrCopy, &d.tbCopy}) {
    for (_POINTP& p : *list) {
      p.x = static_cast<int64_t>(static_cast<double>(p.x) * d.sx);
      p.y = static_cast<int64_t>(static_cast<double>(p.y) * d.sy);
    }
  }
}

}  // namespace

int FitFinalLines(Detection& d) {
  const _HX5IMG& mini = *d.mini;
  int r = d.edges->Prepare(d.mini);
  if (r != HX5_OK) return r;
  // These global tolerances are in analysis pixels for the first fit: at 100 dpi gnRhDiff is 25
  // and gnDistTh about 8. Both are replaced before the final fit.
  gnRhDiff = mini.nXResolution >> 2;
  gnDistTh = MmToPxRounded(mini.nXResolution, 2.0);
  r = FirstFit(d);
  // FirstFit holds the last scan, so the reference data can go now, whether it succeeded or not.
  d.edges->Release();
  if (r != HX5_OK) return r;

  Log("[TIME_S]", __LINE__, "CopyEdgePnt START");
  // Copied before the stray points are removed, and refined without dropping weak ones, so the
  // copies can keep points that the working lists lose.
  d.lrCopy = d.lr;
  d.tbCopy = d.tb;
  r = d.edges->RefineLeftRight(d.mini, &d.lrCopy, d.thick);
  if (r == HX5_OK) r = d.edges->RefineTopBottom(d.mini, &d.tbCopy, 0, d.thick, d.face);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:CopyEdgePnt");
    return r;
  }
  Log("[TIME_E]", __LINE__, "CopyEdgePnt END");

  JudgeReceiptSize(d);
  // Must run while gnDistTh is still in analysis pixels, as the points and lines are at that scale
  // here.
  r = RemoveStrayPoints(d);
  if (r != HX5_OK) return r;

  Log("[TIME_S]", __LINE__, "GetEdge 3rd START");
  r = d.edges->RefineLeftRight(d.mini, &d.lr, d.thick);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetEdgeH2");
    return r;
  }
  // Unlike for the copies, dropWeak is set here, so weak bottom points do not enter the final fit.
  r = d.edges->RefineTopBottom(d.mini, &d.tb, 1, d.thick, d.face);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetEdgeV2");
    return r;
  }
  Log("[TIME_E]", __LINE__, "GetEdge 3rd END");
  DumpEdges(d.mini, d.lr, d.tb, "ST01_04_Edge3rd.bmp");
  // Needed before the fit, which takes the factor as an argument.
  ScaleFactors(d);

  Log("[TIME_S]", __LINE__, "GetStraightLine START");
  ClearLines(d);
  // The distance tolerance now follows the page resolution, about 24 pixels at 300 dpi, while
  // gnRhDiff is still derived from the analysis image, at twice its first value.
  gnDistTh = MmToPxRounded(d.page->nXResolution, 2.0);
  gbTopSLOK = 0;
  gnRhDiff = mini.nXResolution >> 1;
  // The points go in at analysis scale together with the factor, and the lines come out at page
  // scale. Scaling the points before this call would apply the factor twice.
  r = GetStraightLine(MaxSide(mini), &d.lr, &d.tb, d.sx, 1, d.lines, &d.skew);
  // Two lines are enough here, because CompleteSides can add missing ones.
  if (r < 2) {
    Log("[ERROR]", __LINE__, "Func:GetStraightLine");
    return r < 0 ? r : HX5_ERR_FEW_EDGES;
  }
  d.n = r;
  Log("[TIME_E]", __LINE__, "GetStraightLine END");
  DumpLines(d.page, d.lines, d.n, "ST01_04_SLs3rd.bmp");
  ScalePoints(d);
  return HX5_OK;
}

int GetDocPosWith(EdgeSource& edges, _HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request,
                  _HX5DOCPOS* position, int thick, int face, int longRamp) {
  // The state lives for one call and borrows the images, the request and the edge source; nothing
  // in it outlasts the return.
  Detection d;
  d.page = page;
  d.mini = mini;
  d.request = request;
  d.position = position;
  d.thick = thick;
  d.face = face;
  d.longRamp = longRamp;
  d.edges = &edges;
  const int r = FitFinalLines(d);
  if (r != HX5_OK) return r;
  return CompleteSides(d);
}

int _GetDocPos(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick, int face,
               int longRamp) {
  ScannerEdges edges;
  return GetDocPosWith(edges, page, mini, request, position, thick, face, longRamp);
}

}  // namespace vdl
