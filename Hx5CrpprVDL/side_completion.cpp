// The main detection after the final fit: a missing side or top line added,
// the top line moved to the paper sensor when implausible, the corners
// checked, side lines extended where the bottom edge runs on, lines inside
// the outermost points pushed out, all lines moved slightly inward, chipped
// receipts refused and the position written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "bmp_dump.h"
#include "corner_adjust.h"
#include "corner_geometry.h"
#include "detect_steps.h"
#include "edge_profiles.h"
#include "hx5geom/hx5_helpers.h"
#include "line_correction.h"
#include "line_fitting.h"
#include "params.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Steepest bottom line whose slope may be copied to a top line in free-set mode; beyond it the
// detection fails.
constexpr double kTan10Degrees = 0.1763;

// Codes of the side-line check.
enum : int { kCheckNothing = 0, kCheckSkipped = -8, kExtendLeft = -6, kExtendRight = -7, kExtendBoth = -10 };

void DumpLines(const Detection& d, const char* name) {
  if (DumpOn()) LogImageLine(d.page, d.lines, d.n, name);
}

// Turns the skew in degrees into a slope of the Y-up frame: a skew of 2 gives about -0.035.
double ReceiptSlope(double skew) { return std::tan(-skew * kPiNineDigits / 180.0); }

// The reference point of the completions: the centre of the edge points, or
// the page centre and the sensor column. False (logged) when the points
// give none.
bool ReferencePoint(const Detection& d, tagPOINT* centre, double* probe) {
  // In free-set mode the probe column comes from the document itself, otherwise from the sensor.
  // The centre is in the Y-up frame in both cases, so callers negate its y to compare it with
  // rows.
  if (gbFreeSet == 1) {
    if (GetDocCenter(&d.lr, &d.tb, centre) != HX5_OK) {
      Log("[ERROR]", __LINE__, "No Line");
      return false;
    }
    *probe = static_cast<double>(centre->x);
    return true;
  }
  *centre = tagPOINT{d.page->nWidth / 2, -(d.page->nHeight / 2)};
  *probe = d.request->dSensorPosX * d.page->nXResolution / 25.4;
  return true;
}

// Millimetres to pixels, 25.4 mm to the inch: 5 mm at 200 dpi is row 39.37. The row counts
// downwards, so it is negated when it enters a line equation.
double SensorRow(const Detection& d) { return d.request->dSensorPosY * d.page->nYResolution / 25.4; }

// The line through (x, -row) with the bottom line's slope, or the receipt
// slope for a receipt.
_STRTLINE ThroughWithBottomSlope(const Detection& d, const _STRTLINE& bottom, double x, double row) {
  // The intercept is solved from y = a * x + b at y = -row. With slope 0.02, x 500 and row 40 it
  // is -50, and the line gives -40 at column 500 again.
  if (g_bRecieptSize == 1) {
    const double a = ReceiptSlope(d.skew);
    return _STRTLINE{a, -a * x - row, 0, 0.0};
  }
  return _STRTLINE{bottom.dSlope, -bottom.dSlope * x - row, bottom.bVertical, bottom.dX};
}

// Step 14: with one side line and a bottom line, the other side through the
// outermost top/bottom point along the bottom line, perpendicular to it.
int AddSideLine(Detection& d) {
  // Sorts the lines into up to two side lines and one line at or below the reference row. It
  // returns HX5_OK even when nothing could be added, so the caller has to look at d.n afterwards.
  Log("[TIME_S]", __LINE__, "Add V Line START");
  tagPOINT centre{};
  double probe = 0.0;
  if (!ReferencePoint(d, &centre, &probe)) return HX5_ERR_FEW_EDGES;
  const _STRTLINE* v1 = nullptr;
  const _STRTLINE* v2 = nullptr;
  const _STRTLINE* bottom = nullptr;
  for (int i = 0; i < d.n; ++i) {
    const _STRTLINE& l = d.lines[i];
    if (!NearHorizontal(l)) {
      (v1 == nullptr ? v1 : v2) = &l;
    } else if (RowAt(l, probe) >= static_cast<double>(-centre.y)) {
      bottom = &l;
    }
  }
  // Without a bottom line there is no direction to be perpendicular to, so the lines stay as they
  // are.
  if (bottom != nullptr) {
    const double a = bottom->dSlope;
    const _POINTP* lo = nullptr;
    const _POINTP* hi = nullptr;
    const auto key = [&](const _POINTP& p) {
      return a == 0.0 ? static_cast<double>(p.x) : static_cast<double>(p.x) / a + static_cast<double>(p.y);
    };
    for (const _POINTP& p : d.tb) {
      if (lo == nullptr || key(p) < key(*lo)) lo = &p;
      if (hi == nullptr || key(p) > key(*hi)) hi = &p;
    }
    // Dividing x by a negative slope reverses the order. With slope -0.5, columns 100 and 300 in
    // row 0 give keys -200 and -600, so the larger key is then the left point.
    const _POINTP* leftPoint = a >= 0.0 ? lo : hi;
    const _POINTP* rightPoint = a >= 0.0 ? hi : lo;
    tagPOINT left{centre.x - 1, centre.y};
    tagPOINT right{centre.x + 1, centre.y};
    if (leftPoint != nullptr && leftPoint->x < centre.x) left = tagPOINT{leftPoint->x, -leftPoint->y};
    if (rightPoint != nullptr && rightPoint->x > centre.x) right = tagPOINT{rightPoint->x, -rightPoint->y};
    // Runs only with exactly one side line. The end point nearer to that line tells which side it
    // is, and the new line goes through the other end point.
    if (v1 != nullptr && v2 == nullptr) {
      // Distances measured with the points back in image rows.
      const double dl = GetDistance(tagPOINT{left.x, -left.y}, *v1);
      const double dr = GetDistance(tagPOINT{right.x, -right.y}, *v1);
      _STRTLINE added{};
      hx5::GetOrthogonalLine(dl < dr ? right : left, *bottom, added);
      Log("[INFO]", __LINE__, dl < dr ? "Add Right Line" : "Add Left Line");
      // Raises d.n, which decides the next step: two lines become three and still need a top line,
      // three become four and have their top line checked.
      d.lines[d.n++] = added;
      DumpLines(d, "ST01_05_AddVLine.bmp");
    }
  }
  Log("[TIME_E]", __LINE__, "Add V Line END");
  return HX5_OK;
}

// Step 16: with three lines, the top line through the sensor position.
int AddTopLine(Detection& d) {
  Log("[TIME_S]", __LINE__, "Add TopLine START");
  tagPOINT centre{};
  double probe = 0.0;
  if (!ReferencePoint(d, &centre, &probe)) return HX5_ERR_FEW_EDGES;
  const _STRTLINE* top = nullptr;
  const _STRTLINE* bottom = nullptr;
  // Exactly three lines are expected, and slot 3 is free for the new one.
  for (int i = 0; i < 3; ++i) {
    const _STRTLINE& l = d.lines[i];
    if (!NearHorizontal(l)) continue;
    (RowAt(l, probe) < static_cast<double>(-centre.y) ? top : bottom) = &l;
  }
  // The missing line must be the top one. A top line already present, or no bottom line, means a
  // side is missing, which this step cannot supply.
  if (top != nullptr || bottom == nullptr ||
      (gbFreeSet == 1 && std::fabs(bottom->dSlope) > kTan10Degrees)) {
    Log("[ERROR]", __LINE__, "No TopLine");
    return HX5_ERR_FEW_EDGES;
  }
  d.lines[3] = ThroughWithBottomSlope(d, *bottom, probe, SensorRow(d));
  // Puts the lines into the order left, bottom, right, top that the later steps address by index.
  if (SortStraightLine(d.lines) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:SortStraightLine");
    return HX5_ERR_FEW_EDGES;
  }
  Log("[TIME_E]", __LINE__, "Add TopLine END");
  d.n = 4;
  DumpLines(d, "ST01_05_AddTLine.bmp");
  return HX5_OK;
}

// Step 17: a fitted top line far below the sensor, or off it, moves to it.
int CheckTopLine(Detection& d) {
  Log("[TIME_S]", __LINE__, "Modify TopLine START");
  // Must come before the references below, which stand for fixed slots of the sorted array.
  if (SortStraightLine(d.lines) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:SortStraightLine");
    return HX5_ERR_FEW_EDGES;
  }
  const _STRTLINE& left = d.lines[0];
  const _STRTLINE& bottom = d.lines[1];
  const _STRTLINE& right = d.lines[2];
  _STRTLINE& top = d.lines[3];
  const double sensorRow = SensorRow(d);
  tagPOINT pl{};
  tagPOINT pr{};
  // Without both upper corners neither mode below has anything to compare, and the top line stays
  // as fitted.
  const bool bothCorners = GetXPoint(left, top, &pl) == 0 && GetXPoint(right, top, &pr) == 0;
  if (gbFreeSet == 1) {
    if (bothCorners) {
      // In the Y-up frame the larger y is the corner higher on the page.
      const tagPOINT upper = pr.y < pl.y ? pl : pr;
      const double row = static_cast<double>(-upper.y);
      // The limit is 5 mm below the sensor row, 39.37 rows at 200 dpi. A top line nearer to the
      // sensor, or above it, is kept.
      if (row - sensorRow >= d.page->nYResolution * 5.0 / 25.4) {
        if (std::fabs(bottom.dSlope) > kTan10Degrees) {
          Log("[ERROR]", __LINE__, "No TopLine");
          return HX5_ERR_FEW_EDGES;
        }
        top = ThroughWithBottomSlope(d, bottom, static_cast<double>(upper.x), sensorRow);
        Log("[INFO]", __LINE__, "Modify TopLine");
      }
    }
  } else if (bothCorners && gbSkipTopSns == 0) {
    // Compared as unsigned 32-bit values: a corner left of the page always
    // leaves the line alone.
    const double sensor = d.request->dSensorPosX * d.page->nXResolution / 25.4;
    const uint32_t column = static_cast<uint32_t>(static_cast<int64_t>(sensor));
    const bool between = !(column < static_cast<uint32_t>(pl.x) || column > static_cast<uint32_t>(pr.x));
    // On the sensor means within 1 mm of its row at the sensor's column, under 7.87 rows at 200
    // dpi. It also needs gbTopSLOK set and a line that is not vertical; otherwise the line is
    // replaced.
    const bool onSensor = gbTopSLOK != 0 && !top.bVertical &&
                          std::fabs(RowAt(top, column) - sensorRow) < d.page->nYResolution / 25.4;
    if (between && !onSensor) {
      top = ThroughWithBottomSlope(d, bottom, column, sensorRow);
      Log("[INFO]", __LINE__, "Modify TopLine");
    }
  }
  Log("[TIME_E]", __LINE__, "Modify TopLine END");
  DumpLines(d, "ST01_05_ModTLine.bmp");
  return HX5_OK;
}

// Corners in image rows, ordered upper-left, lower-left, lower-right,
// upper-right.
void CornersInRows(const tagPOINT* corners, tagPOINT* q) {
  // The y values are negated before the sort, so the order is settled in image rows. Callers rely
  // on q[1] being lower-left and q[2] lower-right.
  for (int i = 0; i < 4; ++i) q[i] = tagPOINT{corners[i].x, -corners[i].y};
  hx5::SortXPoints(q);
}

// Step 19 (e-scan): a corner outside the page.
bool CornerOutside(const Detection& d) {
  for (const tagPOINT& c : d.corners) {
    // Corners are in the Y-up frame, so a positive y lies above row 0. On a page 2200 rows high, y
    // -2199 is still inside and -2200 is outside.
    if (c.x < 0 || c.x >= d.page->nWidth || c.y > 0 || -c.y >= d.page->nHeight) return true;
  }
  return false;
}

// Step 20 (thick paper): whether the side-line check runs. Beside each lower
// corner the page's full-height strip and the strip along the document's
// bottom must come to agree within an inch.
bool BackgroundAllowsSideCheck(const Detection& d) {
  const _HX5IMG& page = *d.page;
  tagPOINT q[4];
  CornersInRows(d.corners, q);
  const tagPOINT& lowerLeft = q[1];
  const tagPOINT& lowerRight = q[2];
  for (const tagPOINT* c : {&lowerLeft, &lowerRight}) {
    // A lower corner off the page leaves no strip to compare, so the check is let through here.
    if (c->y < 0 || c->y > page.nHeight - 1) return true;
  }
  _STRTLINE sorted[4];
  // The sort works on a copy, so d.lines keeps its order; only the sort's success is used.
  std::copy(d.lines, d.lines + 4, sorted);
  if (SortStraightLine(sorted) != HX5_OK) return false;
  const int m = MmToPx(page.nXResolution, 1.0);
  const int planes = page.nBitsPerPixel == 24 ? 3 : 1;
  const int rlo = static_cast<int>(std::min(lowerLeft.y, lowerRight.y));
  const int rhi = static_cast<int>(std::max(lowerLeft.y, lowerRight.y));
  const auto agrees = [&](int x) {
    const int a = CalcAveV(&page, x, 0, page.nHeight - 1, 3, planes);
    const int b = CalcAveV(&page, x, rlo, rhi, 3, planes);
    // The difference is signed: 200 against 185 agrees and 200 against 170 does not, while a
    // full-height value lower than the strip's agrees whatever the distance.
    return (a % 256) - (b % 256) < 21;
  };
  // Starts 1 mm outside the corner and walks away from the document until the two strips agree.
  int x = static_cast<int>(std::max<int64_t>(lowerLeft.x - m, 1));
  while (x >= 1 && !agrees(x)) --x;
  // With no agreement before the border, the distance is counted from the page edge.
  if (x < 1) x = 0;
  // One inch is nXResolution pixels. At 200 dpi, a corner at column 300 with agreement first at
  // column 90 is 210 away, and the side check is dropped.
  if (lowerLeft.x - x > page.nXResolution) return false;
  x = static_cast<int>(std::min<int64_t>(lowerRight.x + m, page.nWidth - 1));
  while (x <= page.nWidth - 2 && !agrees(x)) ++x;
  if (x > page.nWidth - 2) x = page.nWidth - 1;
  return x - lowerRight.x <= page.nXResolution;
}

// Result of the two walks along the bottom edge. An end point is used only when the code names its
// side; its row counts downwards, and PerpendicularToBottom negates it.
struct SideCheck {
  int code = kCheckNothing;
  tagPOINT leftEnd{};   // (column, row)
  tagPOINT rightEnd{};
};

// Step 21.3: whether the bottom edge shows in column x; its row there.
bool BottomEdgeAt(const _HX5IMG& page, const _STRTLINE& bottom, int x, int len, unsigned char* profile, int64_t* row) {
  // The line is evaluated in the Y-up frame, and the sign change makes it a row. The row is handed
  // back even when no edge is found, which the callers use for columns at the border.
  const int64_t r = -static_cast<int64_t>(bottom.dSlope * x + bottom.dIntercept);
  *row = r;
  // Centres the window on the line, then shifts it to keep clear of the first two and last two
  // rows. Row 1000 with a length of 40 starts at 980.
  int64_t y0 = r - len / 2;
  if (y0 < 2) y0 = 2;
  if (y0 + len >= page.nHeight - 2) y0 = page.nHeight - 3 - len;
  GetAveV(&page, x, static_cast<int>(y0), len, profile);
  // A 24-bit page fills one profile per plane, and the second one is judged. The buffer must
  // therefore hold len entries for each plane.
  const unsigned char* p = page.nBitsPerPixel == 24 ? profile + len : profile;
  if (len - 2 < 1) return false;
  // An edge is a difference of 17 or more between entries two apart. This line takes the last pair
  // and the loop takes the others, so a step spread over two rows still counts.
  if (std::abs(p[len - 3] - p[len - 1]) >= 17) return true;
  for (int i = len - 2; i >= 2; --i) {
    if (std::abs(p[i - 2] - p[i]) >= 17) return true;
  }
  return false;
}

// Step 21.1 to 21.5.
SideCheck CheckVertSLs(const Detection& d) {
  const _HX5IMG& page = *d.page;
  SideCheck check;
  tagPOINT q[4];
  CornersInRows(d.corners, q);
  const tagPOINT& lowerLeft = q[1];
  const tagPOINT& lowerRight = q[2];
  if (lowerLeft.y >= page.nHeight || lowerRight.y >= page.nHeight) {
    // ExtendSides treats this code neither as an error nor as an extension, so the side lines
    // stay.
    check.code = kCheckSkipped;
    return check;
  }
  _STRTLINE sorted[4];
  std::copy(d.lines, d.lines + 4, sorted);
  if (SortStraightLine(sorted) != HX5_OK) {
    check.code = HX5_ERR_FEW_EDGES;
    return check;
  }
  const int len = MmToPx(page.nYResolution, 5.0);
  const int planes = page.nBitsPerPixel == 24 ? 3 : 1;
  // One buffer serves all the columns of both walks, as BottomEdgeAt refills it at each call.
  std::unique_ptr<unsigned char[]> profile = WorkBuffer<unsigned char>(static_cast<size_t>(std::max(len, 1)) * planes);
  if (!profile) {
    Log("[ERROR]", __LINE__, "MemoryAllocate");
    check.code = HX5_ERR_MEMORY;
    return check;
  }
  const _STRTLINE& bottom = sorted[1];
  int64_t row = 0;
  // Left walk: to the first column without the bottom edge.
  int64_t leftReach = 1;
  check.leftEnd = tagPOINT{2, 0};
  bool stopped = false;
  // Begins at the corner itself. If the bottom edge does not show there, the walk ends at once,
  // the distance is 0 and the left line stays.
  for (int64_t x = std::max<int64_t>(lowerLeft.x, 2); x >= 2; --x) {
    if (!BottomEdgeAt(page, bottom, static_cast<int>(x), len, profile.get(), &row)) {
      check.leftEnd = tagPOINT{x, row};
      leftReach = x;
      stopped = true;
      break;
    }
  }
  // The edge ran on to the border, so the end stays at column 2 and this call is made only for the
  // row of the line there.
  if (!stopped) BottomEdgeAt(page, bottom, 2, len, profile.get(), &check.leftEnd.y);
  int64_t rightReach = lowerRight.x;
  // A corner already at the right border has nothing to walk. rightEnd then stays zero, and
  // extendRight tests the same condition so that it is never used.
  if (lowerRight.x < page.nWidth - 2) {
    rightReach = page.nWidth - 2;
    check.rightEnd = tagPOINT{page.nWidth - 3, 0};
    stopped = false;
    for (int64_t x = std::min<int64_t>(lowerRight.x, page.nWidth - 2); x <= page.nWidth - 3; ++x) {
      if (!BottomEdgeAt(page, bottom, static_cast<int>(x), len, profile.get(), &row)) {
        check.rightEnd = tagPOINT{x, row};
        rightReach = x;
        stopped = true;
        break;
      }
    }
    if (!stopped) BottomEdgeAt(page, bottom, page.nWidth - 3, len, profile.get(), &check.rightEnd.y);
  }
  // The bottom edge must run on by more than 1.5 mm, just under 12 pixels at 200 dpi, before a
  // side line moves.
  const int t = MmToPx(page.nXResolution, 1.5);
  const bool extendLeft = lowerLeft.x - leftReach > t;
  const bool extendRight = lowerRight.x < page.nWidth - 2 && rightReach - lowerRight.x > t;
  check.code = extendLeft && extendRight ? kExtendBoth : extendLeft ? kExtendLeft : extendRight ? kExtendRight : 0;
  return check;
}

// Step 21.7: the side through the end point, perpendicular to the bottom.
_STRTLINE PerpendicularToBottom(const Detection& d, const tagPOINT& end) {
  const double x = static_cast<double>(end.x);
  const double y = static_cast<double>(-end.y);
  double slope = 0.0;
  if (g_bRecieptSize == 1) {
    // A level bottom would mean dividing by zero, so the side is given as a vertical line at the
    // end's column.
    if (d.skew == 0.0) return _STRTLINE{0.0, 0.0, 1, x};
    slope = -1.0 / ReceiptSlope(d.skew);
  } else {
    if (d.lines[1].dSlope == 0.0) return _STRTLINE{0.0, 0.0, 1, x};
    // Relies on the sorted order, with the bottom line in slot 1. For slope 0.02 the side gets
    // slope -50; through column 100 and row 900 its intercept is 4100.
    slope = -1.0 / d.lines[1].dSlope;
  }
  return _STRTLINE{slope, -slope * x + y, 0, 0.0};
}

int ExtendSides(Detection& d) {
  Log("[TIME_S]", __LINE__, "CheckVertSLs START");
  const SideCheck check = CheckVertSLs(d);
  // Only these two codes stop the detection. The skipped code and the nothing code pass on with no
  // side changed.
  if (check.code == HX5_ERR_MEMORY || check.code == HX5_ERR_FEW_EDGES) {
    Log("[ERROR]", __LINE__, "Func:CheckVertSLs");
    return check.code;
  }
  const bool left = check.code == kExtendLeft || check.code == kExtendBoth;
  const bool right = check.code == kExtendRight || check.code == kExtendBoth;
  if (left) {
    Log("[INFO]", __LINE__, "Modify Left Line");
    d.lines[0] = PerpendicularToBottom(d, check.leftEnd);
  }
  if (right) {
    Log("[INFO]", __LINE__, "Modify Right Line");
    d.lines[2] = PerpendicularToBottom(d, check.rightEnd);
  }
  if (left || right) {
    // The corners have to follow the replaced side lines.
    const int r = GetAllXPoints4(d.lines, d.corners);
    if (r != HX5_OK) {
      Log("[ERROR]", __LINE__, "Func:GetAllXPoints4");
      return r;
    }
    DumpLines(d, "ST01_05_ModVLine.bmp");
  }
  Log("[TIME_E]", __LINE__, "CheckVertSLs END");
  return HX5_OK;
}

// Step 22.3: points of the copies beyond the 5 mm-wide free bands outside
// the corners go.
void TrimCopies(Detection& d) {
  tagPOINT q[4];
  // A failure here only skips the trimming; the copies stay complete and the detection goes on.
  if (GetAllXPoints4(d.lines, q) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetAllXPoints4");
    return;
  }
  // The factor is 5 / 25.4, so 200 dpi gives 39 columns. The minimum of 1 keeps the band loops
  // moving.
  const int64_t s = std::max<int64_t>(1, static_cast<int64_t>(d.page->nXResolution * 0.1968503937007874));
  int64_t lo = q[0].x;
  int64_t hi = q[0].x;
  for (const tagPOINT& c : q) lo = std::min(lo, c.x), hi = std::max(hi, c.x);
  const auto anyIn = [&](int64_t a, int64_t b) {
    return std::any_of(d.tbCopy.begin(), d.tbCopy.end(), [&](const _POINTP& p) { return p.x > a && p.x < b; });
  };
  // Steps outwards until a band holds no top or bottom point. With lo 300 and s 39, a point at
  // column 280 pushes the limit from 261 to 222. Points further out than the first empty band are
  // dropped from both lists.
  int64_t left = lo - s;
  while (anyIn(left, left + s)) left -= s;
  int64_t right = hi + s;
  while (anyIn(right - s, right)) right += s;
  const auto outside = [&](const _POINTP& p) { return p.x < left || p.x > right; };
  d.lrCopy.remove_if(outside);
  d.tbCopy.remove_if(outside);
}

int ModOutLine4(Detection& d) {
  Log("[TIME_S]", __LINE__, "ModOutLine4 START");
  // The loop below uses the slot number as the side code and as the index of the log text, so the
  // order must be settled first.
  if (SortStraightLine(d.lines) != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:ModOutLine4");
    return HX5_ERR_FEW_EDGES;
  }
  RmvBadEdge2(d.page, &d.lrCopy, &d.tbCopy);
  if (!d.lrCopy.empty() && !d.tbCopy.empty()) TrimCopies(d);
  static const char* const kTexts[4] = {"Modify Left Line( OUT OF LINE )", "Modify Down Line( OUT OF LINE )",
                                        "Modify Right Line( OUT OF LINE )", "Modify Top Line( OUT OF LINE )"};
  bool corrected = false;
  for (int side = 0; side < 4; ++side) {
    // Only a line that ModOutLine1 reports as moved has its skew corrected and the flag set.
    if (ModOutLine1(d.page, &d.lrCopy, &d.tbCopy, &d.lines[side], side) != 1) continue;
    // The left and right lines are corrected against the side points, the top and bottom lines
    // against the others.
    PointList* list = side == kSideLeft || side == kSideRight ? &d.lrCopy : &d.tbCopy;
    const int r = ModSkewLine1(d.page, list, &d.lines[side]);
    if (r != HX5_OK) {
      Log("[ERROR]", __LINE__, "Func:ModOutLine4");
      return r;
    }
    g_GdpInfo |= kGdpLineMoved;
    Log("[INFO]", __LINE__, kTexts[side]);
    corrected = true;
  }
  if (corrected && DumpOn()) {
    LogImageEdge(d.page, &d.lrCopy, nullptr, &d.tbCopy, nullptr, "ST01_05_OutOfEdge.bmp");
    LogImageLine(d.page, d.lines, 4, "ST01_05_OutOfLine.bmp");
  }
  Log("[TIME_E]", __LINE__, "ModOutLine4 END");
  return HX5_OK;
}

// Step 23: every line slightly inward, the bottom line by 1 % of an inch of
// resolution, the others by a third of it.
void AdjustDocLine(Detection& d) {
  Log("[TIME_S]", __LINE__, "AdjustDocLine START");
  // At 200 dpi the bottom line moves by 2 pixels and the others by 0.67. The horizontal resolution
  // is used for both directions.
  const double k = d.page->nXResolution * 0.01;
  const double k3 = k / 3.0;
  if (SortStraightLine(d.lines) == HX5_OK) {
    _STRTLINE& left = d.lines[0];
    _STRTLINE& bottom = d.lines[1];
    _STRTLINE& right = d.lines[2];
    _STRTLINE& top = d.lines[3];
    // Moving a sloped line right by k3 means subtracting k3 * slope from its intercept. With slope
    // -50 and k3 0.67 the intercept rises by about 33.
    if (left.bVertical) left.dX += k3; else left.dIntercept -= k3 * left.dSlope;
    if (bottom.bVertical) bottom.dX += k; else bottom.dIntercept += k;
    if (right.bVertical) right.dX -= k3; else right.dIntercept += k3 * right.dSlope;
    if (top.bVertical) top.dX += k3; else top.dIntercept -= k3;
  }
  Log("[TIME_E]", __LINE__, "AdjustDocLine END");
  DumpLines(d, "ST01_06_AdjustDocLine.bmp");
}

// Step 25: a receipt whose upright corners are out of square by more than
// "ChippedLength" millimetres is chipped.
bool ChippedReceipt(const Detection& d) {
  const _HX5IMG& page = *d.page;
  // Millimetres to pixels, rounded down: 5 mm at 200 dpi is 39.
  const int limit = static_cast<int>(g_ChippedLength / 25.4 * page.nXResolution);
  tagPOINT q[4];
  CornersInRows(d.corners, q);
  if (d.skew == 0.0) {
    ModOuterImgPnt(&page, q);
  } else {
    GetRotatePnt(q, d.skew);
  }
  // Once upright, a true rectangle has equal rows along its top and bottom and equal columns along
  // its sides. The largest of the four differences counts, in pixels: upper corners at rows 100
  // and 145 give 45, over a limit of 39.
  const int32_t out = static_cast<int32_t>(std::max({std::llabs(q[0].y - q[3].y), std::llabs(q[1].y - q[2].y),
                                                     std::llabs(q[0].x - q[1].x), std::llabs(q[3].x - q[2].x)}));
  if (DumpOn()) {
    LogWrite("[INFO]", "nChippedMm", out, "nChippedMm");
    int64_t l = q[0].x, r = q[0].x, t = q[0].y, b = q[0].y;
    for (const tagPOINT& c : q) l = std::min(l, c.x), r = std::max(r, c.x), t = std::min(t, c.y), b = std::max(b, c.y);
    tagPOINT box[4] = {{l, t}, {l, b}, {r, b}, {r, t}};
    // Turns the upright bounding box back by the skew for the picture; nothing in this block
    // changes the result.
    GetRotatePnt(box, -d.skew);
    tagPOINT upright[4];
    for (int i = 0; i < 4; ++i) upright[i] = tagPOINT{q[i].x, -q[i].y}, box[i].y = -box[i].y;
    LogImagePoint(&page, upright, "TEST_04_Pnt4Tmp.bmp");
    LogImagePoint(&page, box, "TEST_04_Pnt4Org.bmp");
  }
  return out > limit;
}

}  // namespace

// Runs the steps in a fixed order: complete the lines, intersect them, extend the sides, push
// lines outwards, pull them inwards, intersect again and write the position. It expects two to
// four fitted lines on entry and has four from the top-line step on. A failing step's code is
// returned at once.
int CompleteSides(Detection& d) {
  const bool eScan = d.request->nEScanMode != 0;
  if (!eScan && d.n < 4) {
    const int r = AddSideLine(d);
    if (r != HX5_OK) return r;
  }
  if (d.n == 2) {
    Log("[ERROR]", __LINE__, "Not Found 4 Line");
    return HX5_ERR_FEW_EDGES;
  }
  // Both branches leave four lines in sorted order, which ExtendSides needs for its fixed slots.
  int r = d.n == 3 ? AddTopLine(d) : CheckTopLine(d);
  if (r != HX5_OK) return r;

  r = GetAllXPoints4(d.lines, d.corners);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetAllXPoints4");
    return r;
  }
  if (eScan) {
    Log("[TIME_S]", __LINE__, "CheckBigSkew START");
    if (CornerOutside(d)) {
      Log("[ERROR]", __LINE__, "Document Image Chipped");
      // The position is written even though the result is an error, so the caller still gets the
      // skew and the corners that lie off the page.
      d.position->dSkew = d.skew;
      std::copy(d.corners, d.corners + 4, d.position->pt);
      return HX5_ERR_CHIPPED;
    }
    Log("[TIME_E]", __LINE__, "CheckBigSkew END");
  }
  // Thin paper always gets the side check; thick paper only when the background beside the lower
  // corners permits it.
  if (d.thick == 0 || BackgroundAllowsSideCheck(d)) {
    r = ExtendSides(d);
    if (r != HX5_OK) return r;
  }
  if (g_DoModLine != 0) {
    r = ModOutLine4(d);
    if (r != HX5_OK) return r;
  }
  if (!eScan) AdjustDocLine(d);
  // The steps above may have moved the lines since the corners were computed, so they are
  // intersected again before the receipt check and the output.
  r = GetAllXPoints4(d.lines, d.corners);
  if (r != HX5_OK) {
    Log("[ERROR]", __LINE__, "Func:GetAllXPoints4");
    return r;
  }
  if (DumpOn()) LogImagePoint(d.page, d.corners, "ST01_06_Pnt4.bmp");
  // A receipt refused here leaves the position unwritten, unlike the e-scan refusal above.
  if (g_bRecieptSize == 1 && ChippedReceipt(d)) {
    Log("[ERROR]", __LINE__, "Chipped Length Too Large");
    return HX5_ERR_CHIPPED;
  }
  Log("[TEST]", __LINE__, "No Chipped Length");
  d.position->dSkew = d.skew;
  std::copy(d.corners, d.corners + 4, d.position->pt);
  return HX5_OK;
}

}  // namespace vdl
