/*
 * Finds several documents on one page and locates each with the single-document detectors. Edges
 * of a 100 dpi reduced image are gathered into row and column tables, from which one area at a
 * time is cut out and its lines rescanned beyond it until no further corner appears. The areas are
 * then filtered by size, tested for being cut off, widened and passed on as windows into the page
 * and the reduced image. The region fields of the reduced image tell each scan where to look, so
 * they must be set before it. Results return to page coordinates, lost documents are dropped and
 * the rest are ordered from the top.
 */
#include "multi_doc.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "bmp_dump.h"
#include "detect_fallback.h"
#include "detect_main.h"
#include "docpos_driver.h"
#include "edge_generic.h"
#include "edge_profiles.h"
#include "hx5geom/hx5_helpers.h"
#include "params.h"
#include "reduced_image.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Also the length of the per-document arrays; the area search stops at this number, so their
// indexes stay in range.
constexpr int kMaxAreas = HX5_MULTI_MAX_DOCS;

int Failed(int code, long line, const char* function) {
  Log("[ERROR]", line, function);
  return code;
}

void Dump(const _HX5IMG* image, const char* name) {
  if (DumpOn()) LogImage(image, name);
}

// The corners keep image rows, growing downwards, whereas detected documents carry negative y in
// the Y-up frame.
_HX5DOCPOS AsPosition(const Area& a) {
  _HX5DOCPOS p{};
  p.pt[HX5_CORNER_UL] = {a.left, a.top};
  p.pt[HX5_CORNER_DL] = {a.left, a.bottom};
  p.pt[HX5_CORNER_DR] = {a.right, a.bottom};
  p.pt[HX5_CORNER_UR] = {a.right, a.top};
  return p;
}

// Two opposite corners are enough because areas are upright rectangles.
Area FromPosition(const _HX5DOCPOS& p) {
  return Area{static_cast<int>(p.pt[HX5_CORNER_UL].x), static_cast<int>(p.pt[HX5_CORNER_UL].y),
              static_cast<int>(p.pt[HX5_CORNER_DR].x), static_cast<int>(p.pt[HX5_CORNER_DR].y)};
}

void DumpAreas(const _HX5IMG* mini, const std::vector<Area>& areas, const char* name) {
  if (!DumpOn()) return;
  _HX5MULTIDOCPOS record{};
  record.nCount = static_cast<int32_t>(std::min<size_t>(areas.size(), kMaxAreas));
  for (int i = 0; i < record.nCount; ++i) record.docs[i] = AsPosition(areas[i]);
  LogImageMultiPoint(mini, &record, name, 0);
}

void DumpTables(const _HX5IMG* mini, const EdgeTable& rows, const EdgeTable& columns, const char* name) {
  if (!DumpOn()) return;
  PointList lr;
  PointList tb;
  // Placeholder entries for lines without an edge are left out, since their coordinate is a marker
  // and not a position.
  for (const _POINTP& p : rows)
    if (p.x != kNoLeftEdge && p.x != kNoRightEdge) lr.push_back(p);
  for (const _POINTP& p : columns)
    if (p.y != kNoTopEdge && p.y != kNoBottomEdge) tb.push_back(p);
  LogImageEdge(mini, &lr, &tb, nullptr, nullptr, name);
}

// All four bounds are inclusive, so a full image ends at width - 1 and height - 1.
void SetRegion(_HX5IMG* img, int left, int top, int right, int bottom) {
  img->nRoiLeft = left;
  img->nRoiTop = top;
  img->nRoiRight = right;
  img->nRoiBottom = bottom;
}

// The collected point of one grid line and side, or the empty entry.
_POINTP PointAt(const PointList& found, int64_t x, int64_t y, int64_t side, bool byRow, int64_t none) {
  // The first match wins and its mark is reset to 0. A line without a match still gets an entry,
  // which keeps the table complete for every grid line and side.
  for (const _POINTP& p : found)
    if (p.side == side && (byRow ? p.y == y : p.x == x)) return _POINTP{p.x, p.y, side, 0};
  return byRow ? _POINTP{none, y, side, 0} : _POINTP{x, none, side, 0};
}

// Replaces the coordinate of every entry that the rebuilt table also holds
// (same line, same side) by the rebuilt value.
void Update(EdgeTable* table, const EdgeTable& rebuilt, bool byRow) {
  // Empty entries of the rebuilt table are copied as well. That is how a removed document
  // disappears: where nothing lies beyond it, its old edge is overwritten by the marker. Lines
  // missing from the rebuilt table keep their value.
  std::map<std::pair<int64_t, int64_t>, int64_t> fresh;
  for (const _POINTP& p : rebuilt) fresh[{byRow ? p.y : p.x, p.side}] = byRow ? p.x : p.y;
  for (_POINTP& p : *table) {
    const auto it = fresh.find({byRow ? p.y : p.x, p.side});
    if (it == fresh.end()) continue;
    (byRow ? p.x : p.y) = it->second;
  }
}

// Limits the distance to between 2 and 5 mm. At 100 dpi a distance of 50 pixels is cut to 5 mm,
// which is under 20 pixels.
int Margin(int distance, int resolution) {
  return std::max(MmToPx(resolution, 2.0), std::min(distance, MmToPx(resolution, 5.0)));
}

// Takes the found document out of both tables: the rows it spans rescanned
// right of it, then its columns rescanned below it.
int RemoveFromTables(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize, const Area& a,
                     EdgeTable* rows, EdgeTable* columns) {
  int mh = MmToPx(mini->nXResolution, 5.0);
  // Looks for the first top edge to the right that lies above the area's bottom, meaning a
  // neighbour beside it. The rescan then starts midway in the gap: with the area ending at 300 and
  // the neighbour at 330 it begins at 315, clear of both borders. Without a neighbour the 5 mm
  // default holds.
  for (const _POINTP& t : *columns) {
    if (t.side == kSideTop && t.x > a.right && t.y < a.bottom) {
      mh = Margin(static_cast<int>((t.x - a.right) / 2), mini->nXResolution);
      break;
    }
  }
  // Capping the start at the last column keeps the region from turning inside out when the area
  // ends near the image's edge.
  SetRegion(mini, std::min(a.right + mh, mini->nWidth - 1), a.top, mini->nWidth - 1, a.bottom);
  EdgeTable rebuilt;
  int r = GetEdgeH_ForMulti(mini, border, rowWorkSize, colWorkSize, &rebuilt);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeH_ForMulti");
  Update(rows, rebuilt, true);

  int mv = MmToPx(mini->nYResolution, 5.0);
  // The same midway rule downwards, with the first left edge below the area that starts left of
  // its right border.
  for (const _POINTP& l : *rows) {
    if (l.side == kSideLeft && l.x < a.right && l.y > a.bottom) {
      mv = Margin(static_cast<int>((l.y - a.bottom) / 2), mini->nYResolution);
      break;
    }
  }
  SetRegion(mini, a.left, std::min(a.bottom + mv, mini->nHeight - 1), a.right, mini->nHeight - 1);
  r = GetEdgeV_ForMulti(mini, border, 0, colWorkSize, &rebuilt);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeV_ForMulti");
  Update(columns, rebuilt, false);
  return HX5_OK;
}

// Both sides must reach 20 mm, about 79 pixels at 100 dpi; smaller areas are discarded before any
// detection.
bool LargeEnough(const Area& a, const _HX5IMG& mini) {
  return a.right - a.left >= MmToPxRounded(mini.nXResolution, 20.0) &&
         a.bottom - a.top >= MmToPxRounded(mini.nYResolution, 20.0);
}

// Both ranges are inclusive, so 0 to 10 and 10 to 20 overlap.
bool Overlap(int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; }

// Grows every area by the margin, at most half way to each neighbour, in turn
// (later areas see the grown earlier ones). Returns each bottom margin in mm.
std::vector<double> GrowByMargins(std::vector<Area>* areas, const _HX5IMG& mini, double marginMm) {
  // For a 10 mm margin at 100 dpi m is 39. A neighbour 20 pixels below limits the bottom margin to
  // 10 pixels, which is returned as 2.54 mm.
  const int m = static_cast<int>(marginMm / 25.4 * mini.nXResolution);
  std::vector<double> bottomMm;
  for (size_t i = 0; i < areas->size(); ++i) {
    Area& a = (*areas)[i];
    int left = m, top = m, right = m, bottom = m;
    for (size_t j = 0; j < areas->size(); ++j) {
      if (j == i) continue;
      const Area& o = (*areas)[j];
      // A neighbour limits the growth up or down only if the two share columns, and left or right
      // only if they share rows. One that lies purely diagonally sets no limit.
      if (Overlap(a.left, a.right, o.left, o.right)) {
        if (o.top > a.bottom) bottom = std::min(bottom, (o.top - a.bottom) / 2);
        if (o.bottom < a.top) top = std::min(top, (a.top - o.bottom) / 2);
      }
      if (Overlap(a.top, a.bottom, o.top, o.bottom)) {
        if (o.right < a.left) left = std::min(left, (a.left - o.right) / 2);
        if (o.left > a.right) right = std::min(right, (o.left - a.right) / 2);
      }
    }
    a.left = std::max(0, a.left - left);
    a.top = std::max(0, a.top - top);
    a.right = std::min(mini.nWidth - 1, a.right + right);
    a.bottom = std::min(mini.nHeight - 1, a.bottom + bottom);
    // This is the margin before the clamp to the image, so it can exceed the growth actually
    // gained at the image's lower end.
    bottomMm.push_back(bottom * 25.4 / mini.nXResolution);
  }
  return bottomMm;
}

// A window into an image: the same rows and depth, the area's pixels, and a
// region covering the window.
_HX5IMG Window(const _HX5IMG& parent, int left, int top, int right, int bottom) {
  // The copy shares the parent's pixels and owns nothing: the parent must outlive the window, and
  // writes through it reach the parent.
  _HX5IMG w = parent;
  const int bytesPerPixel = parent.nBitsPerPixel == 24 ? 3 : 1;
  w.pData = parent.pData + static_cast<size_t>(top) * parent.nBytesPerLine + static_cast<size_t>(left) * bytesPerPixel;
  w.nWidth = right - left + 1;
  w.nHeight = bottom - top + 1;
  // The last row counts only its own pixels, because a full line could run past the parent's
  // buffer. With 3000 bytes per line, a 24-bit window of 100 by 50 gives 49 * 3000 + 300 = 147300.
  w.nImageSize = (w.nHeight - 1) * parent.nBytesPerLine + w.nWidth * bytesPerPixel;
  SetRegion(&w, 0, 0, w.nWidth - 1, w.nHeight - 1);
  return w;
}

struct MultiSwitches {
  bool turned = false;
};

// Writes the scanner-dependent switches to globals and returns only whether the page must be
// turned. It can also overwrite the request's dSensorPosX, so it has to run before that value is
// used.
MultiSwitches SetMultiSwitches(_HX5GDPINFO* request) {
  struct Row {
    int tatesuji, freeSet, yokoSuji, reso100, tekari;
  };
  // These values hold for models without a case of their own.
  Row row{1, 0, 1, 1, 0};
  MultiSwitches m;
  switch (request->nScannerModel) {
    case 0:
      row = {0, 0, 0, 1, 0};
      break;
    case 1:
      row = {1, 0, 0, 1, 0};
      m.turned = request->nScanSide == 0;
      // The two positions add up to 220, which fits the later mirroring of a turned page: 220 -
      // 118.4 = 101.6.
      request->dSensorPosX = request->nScanSide == 0 ? 118.4 : 101.6;
      break;
    case 7:
      row = {1, 1, 2, 1, 1};
      m.turned = true;
      break;
    default:
      break;
  }
  gbTatesujiJudge = row.tatesuji;
  gbFreeSet = row.freeSet;
  gnYokoSuji = row.yokoSuji;
  gbReso100dpi = row.reso100;
  gbTekari = row.tekari;
  return m;
}

// These codes end the whole call, while those of Lost cost only the one document. A result in
// neither group leaves the document in the output.
bool Ends(int r) { return r == HX5_ERR_PARAM || r == HX5_ERR_MEMORY || r == HX5_ERR_NO_EDGE; }
bool Lost(int r) { return r == HX5_ERR_FEW_EDGES || r == HX5_ERR_CHIPPED; }

// The page (and the analysis image) turned by 180 degrees for the search,
// turned back on every way out.
class PageTurn {
 public:
  // Turns both images in place, so the caller's page is upside down while the object is active.
  // With `on` false neither image is touched.
  PageTurn(_HX5IMG* page, _HX5IMG* mini, bool on) : page_(page), mini_(mini), on_(on) {
    if (!on_) return;
    Log("[TIME_S]", __LINE__, "GetRotationS START");
    rotation180(page_);
    rotation180(mini_);
    Log("[TIME_E]", __LINE__, "GetRotationS END");
    Dump(page_, "SM00_00_GetRotationS.bmp");
  }
  ~PageTurn() { Back(); }
  // Clearing on_ makes a second call harmless; otherwise the destructor would turn the images once
  // more after an explicit call.
  void Back() {
    if (!on_) return;
    rotation180(page_);
    rotation180(mini_);
    on_ = false;
  }

 private:
  _HX5IMG* page_;
  _HX5IMG* mini_;
  bool on_;
};

// Detection of every area on the page; the conditions of lost documents
// become their codes. 0 or the code that ends the call.
int DetectAreas(const Detectors& detectors, _HX5IMG* page, _HX5IMG* mini, _HX5GDPINFO* request, const std::vector<Area>& areas,
                const std::vector<double>& bottomMm, _HX5DOCPOS* docs, int* conditions) {
  const bool n7744 = page->nXResolution == 150 && page->nYResolution == 150;
  // The factor from reduced to page pixels. The integer division is exact for 300 to 100 dpi but
  // would give 1 for 150 to 100, hence the literal 1.5: a left bound of 40 becomes 60.
  const double fx = n7744 ? 1.5 : static_cast<double>(page->nXResolution / mini->nXResolution);
  const double fy = n7744 ? 1.5 : static_cast<double>(page->nYResolution / mini->nYResolution);
  for (size_t i = 0; i < areas.size(); ++i) {
    const int left = std::max(0, areas[i].left);
    const int top = std::max(0, areas[i].top);
    const int right = std::min(mini->nWidth - 1, areas[i].right);
    const int bottom = std::min(mini->nHeight - 1, areas[i].bottom);
    const int pageLeft = std::min(page->nWidth - 1, static_cast<int>(left * fx));
    const int pageTop = std::min(page->nHeight - 1, static_cast<int>(top * fy));
    const int pageRight = std::min(page->nWidth - 1, static_cast<int>(right * fx));
    const int pageBottom = std::min(page->nHeight - 1, static_cast<int>(bottom * fy));
    _HX5IMG pageWindow = Window(*page, pageLeft, pageTop, pageRight, pageBottom);
    _HX5IMG miniWindow = Window(*mini, left, top, right, bottom);

    g_GdpInfo |= kGdpMainDetection;
    // Each document gets its own bottom margin, since a close neighbour may have shortened it. The
    // request keeps the last value after the loop.
    request->dSensorPosY = bottomMm[i];
    _HX5DOCPOS* doc = &docs[i];
    int r = detectors.main(&pageWindow, &miniWindow, request, doc, 0, 0, 0);
    // The second detector runs only when it is switched on and the first lost the document. Its
    // result replaces the first one and goes through the same checks below.
    if (g_DoGetDoc2 != 0 && Lost(r)) {
      Log("[INFO]", __LINE__, "_GetDocPos : ERR_FEW_EDGES -> _GetDocPos2");
      g_GdpInfo |= kGdpFallbackDetection;
      r = detectors.fallback(&pageWindow, &miniWindow, request, doc, 0);
    }
    if (Ends(r)) return r;
    // Replaces any cut-off flags already stored for this document; they remain when detection
    // succeeds.
    if (Lost(r)) conditions[i] = r;
    // Moves the corners from the window to the page. y is negative downwards, so the top offset is
    // subtracted: y -20 in a window starting at row 100 becomes -120.
    for (tagPOINT& p : doc->pt) {
      p.x += pageLeft;
      p.y -= pageTop;
    }
  }
  return HX5_OK;
}

// The image row of the higher of the two upper corners; the minus signs undo the Y-up frame.
int64_t UpperRow(const _HX5DOCPOS& d) { return std::min(-d.pt[HX5_CORNER_UL].y, -d.pt[HX5_CORNER_UR].y); }

}  // namespace

int GetEdgeH_ForMulti(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize,
                      EdgeTable* rows) {
  rows->clear();
  PointList found;
  int r = N7744_GetEdgeH(mini, border, rowWorkSize, colWorkSize, 0, &found, 0);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:N7744_GetEdgeH");
  r = GetEdgeH2(mini, &found, 0);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeH2");
  const SweepSpan grid = SweepRows(*mini, 0);
  // Placeholder rows at the top and bottom ends frame the grid. Entries are appended with y rising
  // and left before right, and the corner search relies on this order.
  rows->push_back({kNoLeftEdge, 0, kSideLeft, 0});
  rows->push_back({kNoRightEdge, 0, kSideRight, 0});
  for (int y = grid.first; y < grid.end; y += grid.step) {
    rows->push_back(PointAt(found, 0, y, kSideLeft, true, kNoLeftEdge));
    rows->push_back(PointAt(found, 0, y, kSideRight, true, kNoRightEdge));
  }
  rows->push_back({kNoLeftEdge, mini->nHeight - 1, kSideLeft, 0});
  rows->push_back({kNoRightEdge, mini->nHeight - 1, kSideRight, 0});
  return HX5_OK;
}

int GetEdgeV_ForMulti(_HX5IMG* mini, const BorderProfiles& border, int /*ignored*/, int colWorkSize,
                      EdgeTable* columns) {
  columns->clear();
  PointList found;
  int r = N7744_GetEdgeV(mini, border, colWorkSize, 0, &found, 0);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:N7744_GetEdgeV");
  const PointList noSides;  // no median side edge: every doubtful point needs an undoubted one near it
  r = N7744_RmvEdgeV(mini, &found, &noSides);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:N7744_RmvEdgeV");
  r = GetEdgeV2(mini, &found, 0, 0, 0);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeV2");
  const SweepSpan grid = SweepColumns(*mini, 0);
  // As with the rows, empty columns frame the grid and x rises through the table.
  columns->push_back({0, kNoTopEdge, kSideTop, 0});
  columns->push_back({0, kNoBottomEdge, kSideBottom, 0});
  for (int x = grid.first; x < grid.end; x += grid.step) {
    columns->push_back(PointAt(found, x, 0, kSideTop, false, kNoTopEdge));
    columns->push_back(PointAt(found, x, 0, kSideBottom, false, kNoBottomEdge));
  }
  columns->push_back({mini->nWidth - 1, kNoTopEdge, kSideTop, 0});
  columns->push_back({mini->nWidth - 1, kNoBottomEdge, kSideBottom, 0});
  return HX5_OK;
}

int N7744_ChkDocShort(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize, int* flags) {
  *flags = 0;
  // Only an area that touches the image's top or bottom can be cut off there, so others return
  // with no flags.
  const bool top = mini->nRoiTop == 0;
  const bool bottom = mini->nRoiBottom == mini->nHeight - 1;
  if (!top && !bottom) return HX5_OK;
  std::unique_ptr<unsigned char[]> row = WorkBuffer<unsigned char>(rowWorkSize);
  std::unique_ptr<unsigned char[]> column = WorkBuffer<unsigned char>(colWorkSize);
  if (!row || !column) return Failed(HX5_ERR_MEMORY, __LINE__, "MemoryAllocate");
  const int n = MmToPx(mini->nXResolution, 5.0);
  PositionList leftStreaks;
  PositionList rightStreaks;
  // Rows whose side edges show, of the n rows from `first`.
  const auto sidesThrough = [&](int first) {
    int count = 0;
    for (int k = 1; k <= n; ++k) {
      const int y = first + k - 1;
      // Skipped rows still count in n, so they weigh against the result.
      if (y < 1 || y > mini->nHeight - 2) continue;  // the row profile needs a row on each side
      int xLeft = 0;
      int xRight = 0;
      N7744_GetEdgeHSub(mini, border, row.get(), column.get(), y, k, &leftStreaks, &rightStreaks, &xLeft, &xRight,
                        0);
      if (xLeft != 0 || xRight != 0) ++count;
    }
    // More than 80 percent of the rows must show a side edge: of 20 rows 16 are too few and 17 are
    // enough.
    return 100 * count > 80 * n;
  };
  // Sides that continue to within two rows of the image's end mean that the document runs off it.
  // Bit 1 marks the top and bit 2 the bottom.
  if (top && sidesThrough(mini->nRoiTop + 2)) *flags |= 1;
  if (bottom && sidesThrough(mini->nRoiBottom - 2 - n)) *flags |= 2;
  return HX5_OK;
}

// Finds the lower right corner of the document nearest the top left. `area` should come in zeroed:
// left and top are written only when a free line is met, and otherwise keep the caller's values.
bool NextArea(const EdgeTable& rows, const EdgeTable& columns, Area* area) {
  std::vector<const _POINTP*> lefts;
  std::vector<const _POINTP*> tops;
  for (const _POINTP& p : rows)
    if (p.side == kSideLeft) lefts.push_back(&p);
  for (const _POINTP& p : columns)
    if (p.side == kSideTop) tops.push_back(&p);
  const auto l0 = std::find_if(lefts.begin(), lefts.end(), [](const _POINTP* p) { return p->x != kNoLeftEdge; });
  const auto t0 = std::find_if(tops.begin(), tops.end(), [](const _POINTP* p) { return p->y != kNoTopEdge; });
  if (l0 == lefts.end() || t0 == tops.end()) return false;

  int64_t minX = 65535;
  int64_t minY = 65535;
  bool found = false;
  for (auto li = l0; li != lefts.end() && !found; ++li) {
    const _POINTP& l = **li;
    minX = std::min(minX, l.x);
    for (auto ti = t0; ti != tops.end(); ++ti) {
      const _POINTP& t = **ti;
      minY = std::min(minY, t.y);
      // The point (t.x, l.y) must be free both to its left and above, yet lie beyond the smallest
      // edges seen so far. If rows 20 to 80 have left edge 50 and row 90 has 300, while columns 50
      // to 200 have top edge 20 and column 210 has 150, the corner is (210, 90).
      if (!(t.x < l.x && l.y < t.y && t.x >= minX && l.y >= minY)) continue;
      // The document must show at least three side points above the corner
      // and three top points left of it.
      int sidesLeftOf = 0;
      for (auto k = l0; k != lefts.end() && (*k)->y < l.y; ++k)
        if ((*k)->x < t.x) ++sidesLeftOf;
      int topsAbove = 0;
      for (auto k = t0; k != tops.end() && (*k)->x < t.x; ++k)
        if ((*k)->y < l.y) ++topsAbove;
      if (sidesLeftOf < 3 || topsAbove < 3) continue;
      area->right = static_cast<int>(t.x);
      area->bottom = static_cast<int>(l.y);
      found = true;
      break;
    }
  }
  if (!found) return false;
  // Walks back from the last row to the nearest one above the corner whose left edge already lies
  // right of the document; that row bounds it at the top. The columns bound it on the left in the
  // same way.
  for (auto li = lefts.rbegin(); li != lefts.rend(); ++li) {
    if ((*li)->y < area->bottom && (*li)->x > area->right) {
      area->top = static_cast<int>((*li)->y);
      break;
    }
  }
  for (auto ti = tops.rbegin(); ti != tops.rend(); ++ti) {
    if ((*ti)->x < area->right && (*ti)->y > area->bottom) {
      area->left = static_cast<int>((*ti)->x);
      break;
    }
  }
  return true;
}

int FindAreas(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize, EdgeTable* rows,
              EdgeTable* columns, std::vector<Area>* areas) {
  Area area{0, 0, 0, 0};
  while (NextArea(*rows, *columns, &area)) {
    // Finding the same area twice in a row means that the removal changed nothing, and going on
    // would repeat it until the maximum is reached.
    if (areas->size() >= static_cast<size_t>(kMaxAreas) || (!areas->empty() && areas->back() == area)) break;
    areas->push_back(area);
    DumpAreas(mini, *areas, "SM01_01_GetPartArea.bmp");
    const int r = RemoveFromTables(mini, border, rowWorkSize, colWorkSize, area, rows, columns);
    if (r != HX5_OK) return r;
    DumpTables(mini, *rows, *columns, "SM01_02_UpdateEdge.bmp");
    // The next search may leave left and top unwritten, so the old values must not carry over.
    area = Area{0, 0, 0, 0};
  }
  return HX5_OK;
}

int GetMultiDocPos(_HX5IMG* page, _HX5GDPINFO* request, _HX5MULTIDOCPOS* documents) {
  return GetMultiDocPosUsing(kDetectors, page, request, documents);
}

// The detectors are passed in, so the search for areas can run with others than the built-in pair.
int GetMultiDocPosUsing(const Detectors& detectors, _HX5IMG* page, _HX5GDPINFO* request,
                        _HX5MULTIDOCPOS* documents) {
  if (page->nWidth <= MmToPxRounded(page->nXResolution, 20.0) ||
      page->nHeight <= MmToPxRounded(page->nYResolution, 20.0)) {
    return HX5_ERR_TOO_SMALL;
  }
  const MultiSwitches switches = SetMultiSwitches(request);

  Log("[TIME_S]", __LINE__, "GetMiniImg START");
  _HX5IMG mini{};
  mini.nBitsPerPixel = page->nBitsPerPixel;
  mini.nColorOrder = page->nColorOrder;
  mini.nXResolution = 100;
  mini.nYResolution = 100;
  const bool n7744 = page->nXResolution == 150 && page->nYResolution == 150;
  int r = n7744 ? N7744_GetMiniImg(page, &mini) : GetMiniImg(page, &mini);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetMiniImg");
  // Takes over the malloc'ed pixels so that every return below frees them. It is declared before
  // the page turn and therefore outlives it; the turn's destructor still needs these pixels.
  std::unique_ptr<uint8_t, decltype(&free)> miniPixels(mini.pData, &free);
  Log("[TIME_E]", __LINE__, "GetMiniImg END");
  Dump(&mini, "SM00_01_GetMiniImg.bmp");
  if (request->nGammaInfo != 0) {
    Log("[TIME_S]", __LINE__, "DoInvGamma START");
    hx5::DoInvGamma(&mini);
    Log("[TIME_E]", __LINE__, "DoInvGamma END");
    Dump(&mini, "SM00_02_DoInvGamma.bmp");
  }

  const int channels = BytesPerPixel(mini);
  const int w = mini.nWidth * channels;
  const int h = mini.nHeight * channels;
  // One buffer holds four profiles, two of length w and two of length h. A 24-bit image of 800 by
  // 1100 has w 2400 and h 3300, so 11400 bytes. `border` only points into it, so the buffer must
  // live as long as the scans.
  std::unique_ptr<unsigned char[]> profiles = WorkBuffer<unsigned char>(2 * static_cast<size_t>(w + h));
  if (!profiles) return Failed(HX5_ERR_MEMORY, __LINE__, "MemoryAllocate");
  unsigned char* b = profiles.get();
  N7744_MakeStdData(&mini, b, b + w, b + 2 * w, b + 2 * w + h);
  const BorderProfiles border{b, b + w, b + 2 * w, b + 2 * w + h};

  Log("[TIME_S]", __LINE__, "GetPartArea START");
  SetRegion(&mini, 0, 0, mini.nWidth - 1, mini.nHeight - 1);
  EdgeTable rows;
  EdgeTable columns;
  r = GetEdgeH_ForMulti(&mini, border, w, h, &rows);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeH_ForMulti");
  r = GetEdgeV_ForMulti(&mini, border, w, h, &columns);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:GetEdgeV_ForMulti");
  DumpTables(&mini, rows, columns, "SM01_00_GetEdge.bmp");
  std::vector<Area> areas;
  r = FindAreas(&mini, border, w, h, &rows, &columns, &areas);
  if (r != HX5_OK) return r;
  // Filtering must come before the conditions and margins are filled, because these are matched to
  // areas by index from here on.
  areas.erase(std::remove_if(areas.begin(), areas.end(), [&](const Area& a) { return !LargeEnough(a, mini); }),
              areas.end());
  DumpAreas(&mini, areas, "SM01_03_GetPartArea.bmp");
  Log("[TIME_E]", __LINE__, "GetPartArea END");

  int conditions[kMaxAreas] = {};
  // Runs before the areas grow, since a grown area could touch the image's end without the
  // document doing so, and before the turn, since `border` describes the unturned image.
  for (size_t i = 0; i < areas.size(); ++i) {
    SetRegion(&mini, areas[i].left, areas[i].top, areas[i].right, areas[i].bottom);
    r = N7744_ChkDocShort(&mini, border, w, h, &conditions[i]);
    if (r != HX5_OK) return Failed(r, __LINE__, "Func:N7744_ChkDocShort");
  }
  const std::vector<double> bottomMm = GrowByMargins(&areas, mini, request->dSensorPosY);
  DumpAreas(&mini, areas, "SM00_10_GetDocProcArea.bmp");

  if (switches.turned) request->dSensorPosX = 220.0 - request->dSensorPosX;
  PageTurn turn(page, &mini, switches.turned);
  // The areas and flags have to follow the turned images, or the windows would be cut from the
  // opposite end of the page.
  if (switches.turned) {
    for (size_t i = 0; i < areas.size(); ++i) {
      _HX5DOCPOS p = AsPosition(areas[i]);
      rotation180_pt4(&p, &mini, 0);
      areas[i] = FromPosition(p);
      rotation180_CondFlag(&conditions[i]);
    }
    DumpAreas(&mini, areas, "SM00_11_GetDocProcArea.bmp");
  }

  Log("[TIME_S]", __LINE__, "GetDocMulti START");
  _HX5DOCPOS docs[kMaxAreas] = {};
  // An error may leave directly: the destructor of `turn` restores the caller's page.
  r = DetectAreas(detectors, page, &mini, request, areas, bottomMm, docs, conditions);
  if (r != HX5_OK) return Failed(r, __LINE__, "Func:_GetDocPos");
  Log("[TIME_E]", __LINE__, "GetDocMulti END");
  if (switches.turned) {
    for (size_t i = 0; i < areas.size(); ++i) {
      rotation180_edges4(&docs[i], page);
      rotation180_CondFlag(&conditions[i]);
    }
    // Done now and not left to the destructor, because the dumps below draw the restored
    // coordinates onto the page.
    turn.Back();
  }

  std::vector<int> kept;
  for (size_t i = 0; i < areas.size(); ++i)
    if (!Lost(conditions[i])) kept.push_back(static_cast<int>(i));
  // `documents` is left untouched when nothing survives.
  if (kept.empty()) return HX5_ERR_FEW_EDGES;
  // Sorts indexes so that positions and conditions stay paired; documents starting on the same row
  // keep the order in which they were found.
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return UpperRow(docs[a]) < UpperRow(docs[b]); });
  documents->nCount = static_cast<int32_t>(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    documents->docs[i] = docs[kept[i]];
    documents->nCondition[i] = conditions[kept[i]];
  }
  if (DumpOn()) {
    LogImageMultiPoint(page, documents, "SM00_20_GetDocMulti.bmp", 1);
    LogImageMultiPoint(page, documents, "SM00_21_GetDocResult.bmp", 1);
  }
  return HX5_OK;
}

}  // namespace vdl
