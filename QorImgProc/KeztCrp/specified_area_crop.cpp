/*
 * Cuts a page to corners given by the caller instead of detected ones. Both layouts become side
 * lines; holes are searched on the analysis image, then the working image is clipped, its holes
 * are covered and the clip is turned and cut. Lines and holes must follow each change of scale and
 * origin, so the order of the steps matters.
 */
#include "specified_area_crop.h"

#include <string.h>

#include "crop_image.h"
#include "crop_state.h"
#include "entry_support.h"
#include "geometry.h"
#include "hole_detection.h"
#include "hole_list.h"
#include "input_checks.h"
#include "tabs_offsets.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {
namespace {

constexpr uint32_t kCropToLayoutCrop = 1;
constexpr uint32_t kFillHoles = 2;

// The layout's sides in the line frame (y = -row): top, left, bottom, right.
void LayoutLines(const KEZT_CRP_S_PAPER_LAYOUT& layout, _STRTLINE sl[4]) {
  // Layout corners count rows downwards, so y is negated before the lines are built.
  tagPOINT lt, lb, rb, rt;
  kezt_s_point2point(layout.cornerPts.ptLT, &lt);
  kezt_s_point2point(layout.cornerPts.ptLB, &lb);
  kezt_s_point2point(layout.cornerPts.ptRB, &rb);
  kezt_s_point2point(layout.cornerPts.ptRT, &rt);
  for (tagPOINT* p : {&lt, &lb, &rb, &rt}) p->y = -p->y;
  GetSLfm2Pts(lt, rt, &sl[0]);
  GetSLfm2Pts(lt, lb, &sl[1]);
  GetSLfm2Pts(lb, rb, &sl[2]);
  GetSLfm2Pts(rb, rt, &sl[3]);
}

// A width of 400 accepts x from -400 to 800; the 64-bit product keeps a large extent from
// overflowing.
bool Near(int64_t v, int extent) { return v >= -int64_t{extent} && v <= 2 * int64_t{extent}; }

}  // namespace

bool LayoutNearImage(const KEZT_CRP_S_PAPER_LAYOUT& layout, int width, int height) {
  const KEZT_S_CORNER_POINTS& c = layout.cornerPts;
  for (const KEZT_S_POINT& p : {c.ptLT, c.ptRT, c.ptLB, c.ptRB})
    if (!Near(p.x, width) || !Near(p.y, height)) return false;
  return true;
}

int SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_SPECIFIEDAREA_CRP* param,
                      KEZT_S_IMAGEINFO_EX* out, void* user) {
  // The steps are not timed: the record reads all zero after the call.
  memset(&gstPrfmData, 0, sizeof gstPrfmData);
  // Reset ahead of the checks, so a refused call leaves -1 here too.
  gnLayoutW = gnLayoutH = -1;
  int rc = checkParamSpecifiedAreaCrop(in, param, out, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  const KEZT_CRP_S_DUAL_LAYOUT layout = param->layout;
  // A layout far outside the page would size a huge box.
  if (!LayoutNearImage(layout.layoutHoleRemove, in->nWidth, in->nHeight) ||
      !LayoutNearImage(layout.layoutCrop, in->nWidth, in->nHeight))
    return KEZT_C_ERR_PARAMETER;

  gbLowReso = in->nXResolution < 100;
  PageImages page;
  ProfileBuffers buffers;
  rc = StartEntry(in, param->byTransferDataType, param->pbySendData, AnalysisSteps{}, &page, &buffers);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  const _HX5IMG working = page.work.img();
  OwnedImage& analysis = page.analysis;
  const double dScale = page.dScale;
  _HX5IMG& a = analysis.img;

  _STRTLINE holeLines[4], cropLines[4];
  LayoutLines(layout.layoutHoleRemove, holeLines);
  LayoutLines(layout.layoutCrop, cropLines);
  // Only the hole lines go to the analysis scale and back again below; the crop lines stay at the
  // scale of the working image.
  ScaleLines(holeLines, dScale);
  const bool holes = (param->dwFuncFlag & kFillHoles) != 0;
  HoleList holeList;
  if (holes) DetectPHs(&a, holeLines, buffers.ave(), buffers.grad(), buffers.len(), &holeList, 0, true, 0, 0);
  buffers.Release();
  // Frees the analysis pixels before the clip is allocated; `a` refers to this image and must not
  // be used further down.
  analysis = OwnedImage();
  gd1mm = working.nXResolution / 25.4;
  ScaleLines(holeLines, 1.0 / dScale);

  const bool toCrop = (param->dwFuncFlag & kCropToLayoutCrop) != 0;
  // Without the crop flag the hole layout also gives the rectangle to cut.
  _STRTLINE* cropped = toCrop ? cropLines : holeLines;
  MakeRect(cropped);
  MoveSLs4FHK(holeLines, working.nXResolution);
  if (toCrop) MoveSLs4FHK(cropLines, working.nXResolution);

  OwnedImage clip;
  int nX = 0, nY = 0;
  _HX5IMG box{};
  if (ClipOuterFrame(&working, cropped, &box, &nX, &nY) != 0) return KEZT_C_ERR_OUTOFMEMORY;
  clip.Adopt(box);
  // The clip starts at its own origin, so the lines, and the holes below, are corrected by the
  // same nX and nY.
  CrrctSLs(holeLines, nX, nY);
  if (toCrop) CrrctSLs(cropLines, nX, nY);
  // The clip carries the pixels from here on; `working` is not read again.
  page.work.gray = OwnedImage();

  if (holes && !holeList.empty()) {
    AdjustPHLid(&holeList, dScale, nX, nY);
    int unused = 0;
    CoverPHs(&clip.img, &holeList, param->dwHoleRemoveType, 0, &unused, 0, 0);
  }

  // The cut reads only the output callback of its parameters.
  KEZT_CRP_S_CRPALL cut{};
  cut.NotifyOutImgInfo = param->NotifyOutImgInfo;
  // Degrees to radians, from the crop layout even when the hole layout gives the rectangle.
  const double skew = layout.layoutCrop.dSkew * kPiNineDigits / 180.0;
  rc = CropImg(&clip.img, cropped, skew, page.work.bitonal, &cut, out, user) != 0 ? KEZT_C_ERR_UNEXPECTED_ERROR
                                                                                   : KEZT_C_ERR_NOERROR;
  // Written after a failed cut as well, but not after the earlier returns.
  WriteTimingReport();
  return rc;
}

}  // namespace keztcrp
