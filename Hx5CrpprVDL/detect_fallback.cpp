/*
 * Finds the four corners and the skew of a document by working one set of edge points twice, first
 * in analysis pixels and then in page pixels. The two point lists are changed in place from step
 * to step, so the order is fixed: scan, refine, clean, coarse angle, scale, fine angle, move the
 * lines, intersect. A failing step ends the run with an error code. Corners use a Y-up frame in
 * which image row r is y = -r.
 */
#include "detect_fallback.h"

#include <algorithm>
#include <cmath>

#include "bmp_dump.h"
#include "corner_geometry.h"
#include "line_correction.h"
#include "line_fitting.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// A failing step logs its text and passes its code on.
int Failed(int result, long line, const char* text) {
  Log("[ERROR]", line, text);
  return result;
}

// The record's skew has the opposite sign to the fitted one: 1.5 from the fit is stored as -1.5.
void WritePosition(_HX5DOCPOS* position, double skew, const tagPOINT* corners) {
  position->dSkew = -skew;
  std::copy(corners, corners + 4, position->pt);
}

// The squares are summed in 64 bits because the square of a page-sized difference can exceed 32
// bits. The root is truncated: dx 3 and dy 4 give 5, dx 1 and dy 1 give 1.
int SideLength(const tagPOINT& a, const tagPOINT& b) {
  const int64_t dx = static_cast<int32_t>(b.x - a.x);
  const int64_t dy = static_cast<int32_t>(b.y - a.y);
  return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Step 11: the longer of the top and bottom sides more than 20 mm and less
// than twice the page's width, the longer side line likewise with the height.
bool PlausibleSize(const _HX5IMG& page, const tagPOINT* c) {
  // The corners run top left, bottom left, bottom right, top right, so 0-1 and 2-3 are the side
  // lines and 1-2 and 3-0 the bottom and top.
  const int vertical = std::max({SideLength(c[0], c[1]), SideLength(c[2], c[3]), 0});
  const int horizontal = std::max({SideLength(c[1], c[2]), SideLength(c[3], c[0]), 0});
  const int minW = MmToPxRounded(page.nXResolution, 20.0);
  const int minH = MmToPxRounded(page.nYResolution, 20.0);
  return minW < horizontal && horizontal < 2 * page.nWidth && minH < vertical && vertical < 2 * page.nHeight;
}

bool CornerOutside(const _HX5IMG& page, const tagPOINT* c) {
  for (int i = 0; i < 4; ++i) {
    // With a height of 1000 the valid y values are 0 down to -999; y = 1 lies above the page and y
    // = -1000 below it.
    if (c[i].x < 0 || c[i].x >= page.nWidth || c[i].y > 0 || -c[i].y >= page.nHeight) return true;
  }
  return false;
}

}  // namespace

int GetDocPos2With(EdgeSource& edges, _HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request,
                   _HX5DOCPOS* position, int thick) {
  // Both resolutions are divisors in the scale factors below.
  if (mini->nXResolution <= 0 || mini->nYResolution <= 0) return HX5_ERR_PARAM;
  int r = edges.Prepare(mini);
  if (r != HX5_OK) return r;
  PointList lr;
  PointList tb;
  Log("[TIME_S]", __LINE__, "STEP 02 : GetEdge 1st START");
  r = edges.Scan(mini, 0, thick, 0, &lr, &tb);
  // Released before the result is tested, so a failed scan frees the reference data too. The
  // refinement steps take no reference data.
  edges.Release();
  if (r != HX5_OK) return r;
  Log("[TIME_E]", __LINE__, "STEP 02 : GetEdge 1st END");
  if (DumpOn()) LogImageEdge(mini, &lr, nullptr, &tb, nullptr, "ST02_01_Edge1st.bmp");

  Log("[TIME_S]", __LINE__, "STEP 02 : GetEdge 2st START");
  r = edges.RefineLeftRight(mini, &lr, thick);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeH2");
  r = edges.RefineTopBottom(mini, &tb, 0, thick, 0);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeV2");
  Log("[TIME_E]", __LINE__, "STEP 02 : GetEdge 2st END");
  if (DumpOn()) LogImageEdge(mini, &lr, nullptr, &tb, nullptr, "ST02_01_Edge2nd.bmp");
  Log("[TIME_S]", __LINE__, "STEP 02 : RmvBadEdge2 START");
  r = RmvBadEdge2(mini, &lr, &tb);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:RmvBadEdge2");
  Log("[TIME_E]", __LINE__, "STEP 02 : RmvBadEdge2 END");
  if (DumpOn()) LogImageEdge(mini, &lr, nullptr, &tb, nullptr, "ST02_01_Edge3rd.bmp");

  _STRTLINE lines[4] = {};
  double skew = 0.0;
  Log("[TIME_S]", __LINE__, "STEP 02 : GetSkewAngle(Low) START");
  r = GetSkewAngle(mini, &lr, &tb, 0, lines, &skew);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetSkewAngle");
  Log("[TIME_E]", __LINE__, "STEP 02 : GetSkewAngle(Low) END");
  if (DumpOn()) LogImageLine(mini, lines, 4, "ST02_02_SLs1st.bmp");

  double fx = 0.0;
  double fy = 0.0;
  // At 150 dpi with an analysis image of 100 dpi the factor must be 1.5; the integer division of
  // the other branch would give 1. There, 300 over 100 gives 3.
  if (gbReso100dpi != 0 && page->nXResolution == 150 && page->nYResolution == 150) {
    fx = static_cast<double>(page->nXResolution) / mini->nXResolution;
    fy = static_cast<double>(page->nYResolution) / mini->nYResolution;
  } else {
    fx = static_cast<double>(page->nXResolution / mini->nXResolution);
    fy = static_cast<double>(page->nYResolution / mini->nYResolution);
  }
  if (fx != 1.0 || fy != 1.0) {
    // From here on the points are in page pixels, as the second angle search expects. Fractions
    // are cut off: 101 at factor 1.5 becomes 151.
    for (PointList* list : {&tb, &lr}) {
      for (_POINTP& p : *list) {
        p.x = static_cast<int64_t>(static_cast<double>(p.x) * fx);
        p.y = static_cast<int64_t>(static_cast<double>(p.y) * fy);
      }
    }
  }

  Log("[TIME_S]", __LINE__, "STEP 02 : GetSkewAngle(High) START");
  r = GetSkewAngle(page, &lr, &tb, 1, lines, &skew);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetSkewAngle");
  Log("[TIME_E]", __LINE__, "STEP 02 : GetSkewAngle(High) END");
  if (DumpOn()) LogImageLine(page, lines, 4, "ST02_02_SLs2st.bmp");

  Log("[TIME_S]", __LINE__, "STEP 02 : ModSkewLine4 START");
  for (int side = 0; side < 4; ++side) {
    // The index of a line is its side constant, so the lines must still be in that order here.
    r = ModSkewLine1(page, side == kSideLeft || side == kSideRight ? &lr : &tb, &lines[side]);
    if (r != HX5_OK) return Failed(r, __LINE__, "Func:ModSkewLine4");
  }
  Log("[TIME_E]", __LINE__, "STEP 02 : ModSkewLine4 END");
  if (DumpOn()) LogImageLine(page, lines, 4, "ST02_03_SLs3rd.bmp");

  tagPOINT corners[4] = {};
  Log("[TIME_S]", __LINE__, "STEP 02 : CheckVertSLs START");
  r = GetAllXPoints4(lines, corners);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetAllXPoints4");
  Log("[TIME_E]", __LINE__, "STEP 02 : CheckVertSLs END");
  if (DumpOn()) LogImagePoint(page, corners, "ST02_04_Pnt4.bmp");

  if (request->nEScanMode != 0) {
    Log("[TIME_S]", __LINE__, "CheckBigSkew START");
    // Tested before the size, so a chipped document reports its own code, and its corners are
    // stored although the call fails.
    if (CornerOutside(*page, corners)) {
      WritePosition(position, skew, corners);
      return Failed(HX5_ERR_CHIPPED, __LINE__, "Document Image Chipped");
    }
    Log("[TIME_E]", __LINE__, "CheckBigSkew END");
  }
  if (!PlausibleSize(*page, corners)) return Failed(HX5_ERR_FEW_EDGES, __LINE__, "Func:CheckDstSize");
  WritePosition(position, skew, corners);
  return HX5_OK;
}

int _GetDocPos2(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick) {
  // The flag selects the border-profile column scan in the series scanner.
  ScannerEdges edges(true);
  return GetDocPos2With(edges, page, mini, request, position, thick);
}

}  // namespace vdl
