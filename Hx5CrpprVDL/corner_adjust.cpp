/*
 * Reduces four detected corners to an axis-aligned rectangle, working in the caller's own corner
 * array. AdjustCorners flips y into image rows and branches on skew and mode; a tilted page is
 * turned by its skew, boxed, and turned back only when the size is to be checked. Corners have to
 * be sorted before InnerOrOuter, which picks its limits by index. An unknown mode leaves them
 * merely flipped.
 */
#include "corner_adjust.h"

#include <algorithm>
#include <cmath>

#include "hx5geom/hx5_helpers.h"
#include "numeric/round_half_away.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

using Rect = CornerRect;

// Fills all four corners, so that a later rotation or size check works on a true rectangle.
void SetRect(tagPOINT* c, const Rect& r) {
  c[HX5_CORNER_UL] = tagPOINT{r.left, r.top};
  c[HX5_CORNER_DL] = tagPOINT{r.left, r.bottom};
  c[HX5_CORNER_DR] = tagPOINT{r.right, r.bottom};
  c[HX5_CORNER_UR] = tagPOINT{r.right, r.top};
}

// Null for an unknown mode, which makes AdjustCorners skip the trace line.
const char* ModeText(int mode) {
  switch (mode) {
    case HX5CRPPR_MOD_NORMAL: return "AdjustModeNormal";
    case HX5CRPPR_MOD_EXPAND: return "AdjustModeExpand";
    case HX5CRPPR_MOD_NO_DESKEW: return "AdjustModeNoDeskew";
    case HX5CRPPR_MOD_OVERWRITE: return "AdjustModeOverwrite";
    default: return nullptr;
  }
}

// Sides are measured as distances between corners, so the check also holds for a rectangle that
// has been turned back to its tilted position.
int CheckSize(const _HX5IMG* img, const tagPOINT* c) {
  const double w = std::sqrt(std::pow(static_cast<double>(c[3].x - c[0].x), 2) +
                             std::pow(static_cast<double>(c[3].y - c[0].y), 2));
  const double h = std::sqrt(std::pow(static_cast<double>(c[1].x - c[0].x), 2) +
                             std::pow(static_cast<double>(c[1].y - c[0].y), 2));
  const int minW = MmToPx(img->nXResolution, 20.0);
  const int minH = MmToPx(img->nYResolution, 20.0);
  return static_cast<int64_t>(w) < minW || static_cast<int64_t>(h) < minH ? HX5_ERR_FEW_EDGES : HX5_OK;
}

}  // namespace

CornerRect InnerOrOuter(const tagPOINT* c, bool inner) {
  // For corners (10,12), (8,200), (150,205), (148,9) the inner rectangle is left 10, top 12, right
  // 148, bottom 200, and the outer one is 8, 9, 150, 205. Strongly tilted corners can make the
  // inner one empty, with right below left.
  if (inner) {
    return CornerRect{std::max(c[0].x, c[1].x), std::max(c[0].y, c[3].y), std::min(c[2].x, c[3].x),
                      std::min(c[1].y, c[2].y)};
  }
  return CornerRect{std::min(c[0].x, c[1].x), std::min(c[0].y, c[3].y), std::max(c[2].x, c[3].x),
                    std::max(c[1].y, c[2].y)};
}

int GetRotatePnt(tagPOINT* pts, double angle) {
  const double r = angle * kPiNineDigits / 180.0;
  const double s = std::sin(r);
  const double c = std::cos(r);
  for (int i = 0; i < 4; ++i) {
    const double x = static_cast<double>(pts[i].x);
    // Both old coordinates are read before the point is replaced, since each new one needs both.
    // At 90 degrees (10,0) becomes (0,-10), which is upward on the page.
    const double y = static_cast<double>(pts[i].y);
    pts[i] = tagPOINT{dravo::RoundHalfAway<int64_t>(x * c + y * s), dravo::RoundHalfAway<int64_t>(y * c - x * s)};
  }
  return 0;
}

int ModOuterImgPnt(const _HX5IMG* img, tagPOINT* pts) {
  for (int i = 0; i < 4; ++i) {
    if (pts[i].x < 0) pts[i].x = 0;
    // The last valid column is nWidth - 1: in an image 100 wide, 130 becomes 99.
    if (pts[i].x >= img->nWidth) pts[i].x = img->nWidth - 1;
    if (pts[i].y < 0) pts[i].y = 0;
    if (pts[i].y >= img->nHeight) pts[i].y = img->nHeight - 1;
  }
  return 0;
}

int AdjustCorners(const _HX5IMG* img, double* skew, tagPOINT* c, int mode, int check) {
  // This happens in place before the mode is looked at, so a second call on the same record would
  // flip the corners back.
  for (int i = 0; i < 4; ++i) c[i].y = -c[i].y;
  if (const char* text = ModeText(mode)) Trace("[INFO]", kSourceAdjust, __LINE__, text);
  const bool known = mode >= HX5CRPPR_MOD_NORMAL && mode <= HX5CRPPR_MOD_OVERWRITE;
  if (*skew == 0.0) {
    if (known) {
      ModOuterImgPnt(img, c);
      hx5::SortXPoints(c);
      // Only the fields the crop reads change; the others keep their
      // clamped and sorted values.
      const Rect r = InnerOrOuter(c, mode == HX5CRPPR_MOD_NORMAL);
      c[0].x = r.left;
      c[0].y = r.top;
      c[3].x = r.right;
      c[1].y = r.bottom;
    }
  } else if (mode == HX5CRPPR_MOD_NORMAL || mode == HX5CRPPR_MOD_EXPAND) {
    hx5::SortXPoints(c);
    // Turning can change which point is the upper-left one, hence the sort on both sides of it.
    GetRotatePnt(c, *skew);
    hx5::SortXPoints(c);
    SetRect(c, InnerOrOuter(c, mode == HX5CRPPR_MOD_NORMAL));
    // The rectangle stays in the turned frame here. CropImg depends on that: it takes the deskewed
    // width and height from plain coordinate differences.
    if (!check) return HX5_OK;
    GetRotatePnt(c, -*skew);
  } else if (mode == HX5CRPPR_MOD_NO_DESKEW) {
    hx5::SortXPoints(c);
    // The skew is cleared after this, so later steps treat the page as upright.
    SetRect(c, InnerOrOuter(c, false));
    ModOuterImgPnt(img, c);
    *skew = 0.0;
  } else if (mode == HX5CRPPR_MOD_OVERWRITE) {
    hx5::SortXPoints(c);
    // Each side runs through the middle of its two corners: x values 10 and 7 give 17 >> 1 = 8.
    SetRect(c, Rect{(c[0].x + c[1].x) >> 1, (c[0].y + c[3].y) >> 1, (c[2].x + c[3].x) >> 1, (c[1].y + c[2].y) >> 1});
    ModOuterImgPnt(img, c);
  }
  return check ? CheckSize(img, c) : HX5_OK;
}

int GetAdjustPos(const _HX5IMG* img, _HX5DOCPOS* pos, int mode, int check) {
  return AdjustCorners(img, &pos->dSkew, pos->pt, mode, check);
}

}  // namespace vdl
