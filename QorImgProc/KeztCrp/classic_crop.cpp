/*
 * Runs the classic crop for both entry points through one routine, Crop. Sides, tabs and punch
 * holes are searched on a scaled analysis image; the lines found are then scaled up to the working
 * image, moved by the offsets and made relative to a clipped box, from which the holes are covered
 * and the page is turned into the output. Settings pass between the steps through the globals of
 * crop_state, so the order of the steps matters and calls must not overlap.
 */
#include "classic_crop.h"

#include <string.h>

#include <algorithm>

#include "crop_image.h"
#include "crop_state.h"
#include "doc_pos.h"
#include "entry_support.h"
#include "geometry.h"
#include "hole_detection.h"
#include "hole_list.h"
#include "input_checks.h"
#include "paper_layout.h"
#include "tabs_offsets.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {
namespace {

enum class Variant { kCropAll, kCropAll2 };

// Clears gbFBFrameSearch when KeztCrp_CropAll ends, whatever the path.
struct FrameSearchOff {
  // True for kCropAll alone; kCropAll2 neither sets nor clears gbFBFrameSearch here.
  bool active;
  ~FrameSearchOff() {
    if (active) gbFBFrameSearch = 0;
  }
};

// Offsets are read only for kCropAll2, which is why CropAll may pass null. The parameter record is
// written to on the flatbed path.
int Crop(Variant variant, const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL* param,
         const KEZT_CRP_S_OFFSET_VALUE* offsets, KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout,
         void* user, int* tabResult) {
  const bool two = variant == Variant::kCropAll2;
  FrameSearchOff frameSearch{!two};
  _STRTLINE primary[4] = {}, alternate[4] = {}, auxiliary[4] = {};
  SetEdgeDefaults();
  if (!two) gbFBFrameSearch = 0;

  const bool flatbed = param->bADF == 0;
  uint16_t searchWidth = param->wFBCropSearchWidth, ignoreLength = param->wFBCropIgnoreLength;
  if (flatbed) {
    // LoadFbParam may replace the two lengths, and the values in use are written back to the
    // caller's record.
    LoadFbParam(nullptr, &searchWidth, &ignoreLength);
    param->wFBCropSearchWidth = searchWidth;
    param->wFBCropIgnoreLength = ignoreLength;
  } else {
    gdblGrayZone = 1.0;
  }
  gbLowReso = in->nXResolution < 100;

  PageImages page;
  ProfileBuffers buffers;
  AnalysisSteps steps;
  steps.timed = true;
  int rc = StartEntry(in, param->byTransferDataType, param->pbySendData, steps, &page, &buffers);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  const _HX5IMG working = page.work.img();
  OwnedImage& analysis = page.analysis;
  const double dScale = page.dScale;
  _HX5IMG& a = analysis.img;
  const int nDiag = buffers.len();

  SearchThresholdsGuard thresholds;
  SetSearchThresholds();
  int ignored = 0;
  if (flatbed) {
    // The bottom strip is left out of the search.
    ignored = static_cast<int>(static_cast<int32_t>(ignoreLength * a.nXResolution) / 254.0);
    // Both lengths are in tenths of a millimetre: 30 at 200 dpi is 6000 / 254 = 23.6, cut to 23
    // rows. The limit keeps at least one row to search.
    ignored = std::min(ignored, a.nHeight - 1);
    a.nHeight -= ignored;
    gdblGrayZone = searchWidth * a.nXResolution / 254.0;
  }
  double dSkew = 0;
  int nSL = 0;
  rc = GetDocPos(&a, static_cast<int>(param->bADF), buffers.ave(), buffers.grad(), nDiag, primary, &dSkew, &nSL,
                 nullptr, nullptr);
  // Only a flatbed page without a document gets a second search, with a lower gradient limit
  // (0x0A00 instead of 0x1000). These thresholds stay in force through the tab check, until
  // SetSearchThresholds below.
  if (rc == kNoDocument && flatbed) {
    SetRetryThresholds();
    nSL = 0;
    rc = GetDocPos(&a, 0, buffers.ave(), buffers.grad(), nDiag, primary, &dSkew, &nSL, nullptr, nullptr);
  }
  if (rc != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  // Gives the bottom strip back, so that tab and hole detection see the full height.
  a.nHeight += ignored;

  const bool tabs = (param->dwFuncFlag & 1) != 0;
  int r = 0;
  BeginStep(&gstPrfmData.dwCheckTabs);
  _CHKTABPRM prm;
  SetChkTabPrm(buffers.ave(), buffers.grad(), nDiag, primary, alternate, &prm);
  if (two) {
    if (nSL == 4) {
      if (tabs) {
        r = CheckTabs(&a, &prm);
        if (tabResult != nullptr) *tabResult = r;
      }
    } else {
      // With sides missing, the alternate lines are built from the primary ones. With the tab flag
      // a second pass goes from alternate to auxiliary, and its lines replace the alternate ones
      // only if it reports a change.
      r = MoveAUXLines(&a, &prm, nSL, tabs);
      if (tabs) {
        _CHKTABPRM prm2;
        SetChkTabPrm(buffers.ave(), buffers.grad(), nDiag, alternate, auxiliary, &prm2);
        if (MoveAUXLines(&a, &prm2, nSL, 1) != 0) {
          memcpy(alternate, auxiliary, sizeof alternate);
          r = 1;
        }
        if (tabResult != nullptr) *tabResult = r;
      }
      // Entries from nSL on were not found and are taken from the alternate set; with nSL = 3 that
      // is primary[3] alone.
      for (int i = nSL; i < 4; ++i) primary[i] = alternate[i];
    }
  } else if (tabs || nSL != 4) {
    gbExecTabProc = 1;
    r = CheckTabs(&a, &prm);
    gbExecTabProc = 0;
    if (tabs && tabResult != nullptr) *tabResult = r;
    for (int i = nSL; i < 4; ++i) primary[i] = alternate[i];
  }
  EndStep(&gstPrfmData.dwCheckTabs);
  SetSearchThresholds();

  const bool holes = (param->dwFuncFlag & 2) != 0;
  HoleList holeList;
  BeginStep(&gstPrfmData.dwDetectPHs);
  if (holes) DetectPHs(&a, primary, buffers.ave(), buffers.grad(), nDiag, &holeList, 0, true, 0, 0);
  EndStep(&gstPrfmData.dwDetectPHs);
  // Nothing below reads the profiles or the analysis image, so their memory is given back before
  // the box is allocated.
  buffers.Release();
  analysis = OwnedImage();

  gd1mm = working.nXResolution / 25.4;
  // CropAll2 cuts along the alternate lines whenever tabs were asked for, CropAll only when the
  // check returned non-zero. The primary lines are still carried along, since the layout needs
  // them.
  const bool alternateCropped = two ? tabs : r != 0;
  _STRTLINE* cropped = alternateCropped ? alternate : primary;
  // The lines are in analysis pixels; at dScale = 0.5 the factor is 2.
  ScaleLines(primary, 1.0 / dScale);
  if (alternateCropped) ScaleLines(alternate, 1.0 / dScale);
  MakeRect(cropped);
  if (two) {
    MoveSLs4FHK(primary, working.nXResolution, *offsets);
    if (alternateCropped) MoveSLs4FHK(alternate, working.nXResolution, *offsets);
  } else {
    MoveSLs4FHK(primary, working.nXResolution);
    if (alternateCropped) MoveSLs4FHK(alternate, working.nXResolution);
  }

  LayoutSizeGuard layoutSize;
  gnLayoutW = gnLayoutH = -1;
  if (layout != nullptr) {
    _STRTLINE holeLines[4], cropLines[4];
    memcpy(holeLines, primary, sizeof holeLines);
    memcpy(cropLines, cropped, sizeof cropLines);
    // Only the copy is made rectangular; the cropped set already went through MakeRect above.
    if (alternateCropped) MakeRect(holeLines);
    KEZT_CRP_S_PAPER_LAYOUT l;
    GetKeztPaperLayout(holeLines, dSkew, &l);
    memcpy(&layout->layoutHoleRemove, &l, sizeof l);
    GetKeztPaperLayout(cropLines, dSkew, &l);
    memcpy(&layout->layoutCrop, &l, sizeof l);
    // Taken after the second GetKeztPaperLayout call, so the forced output size is that of the
    // crop layout and not of the hole layout.
    gnLayoutW = l.sizeRectangle.x;
    gnLayoutH = l.sizeRectangle.y;
  }

  OwnedImage clip;
  double dX = 0, dY = 0;
  BeginStep(&gstPrfmData.dwClipOuterFrame);
  _HX5IMG box{};
  if (ClipOuterFrame(&working, cropped, &box, &dX, &dY) != 0) return KEZT_C_ERR_OUTOFMEMORY;
  clip.Adopt(box);
  EndStep(&gstPrfmData.dwClipOuterFrame);
  // From here on the lines are relative to the corner of the box, which is what CropImg expects
  // along with the box image.
  CrrctSLs(primary, dX, dY);
  if (alternateCropped) CrrctSLs(alternate, dX, dY);
  // The box holds its own copy of the pixels, so the grey page can go.
  page.work.gray = OwnedImage();

  BeginStep(&gstPrfmData.dwCoverPHs);
  if (holes && !holeList.empty()) {
    // The holes are still in analysis pixels of the full page; they need both the scale and the
    // box corner before they fit the clipped image.
    AdjustPHLid(&holeList, dScale, RoundHalfAwaySaturating<int>(dX), RoundHalfAwaySaturating<int>(dY));
    int unused = 0;
    CoverPHs(&clip.img, &holeList, param->dwHoleRemoveType, 0, &unused, 0, 0);
  }
  EndStep(&gstPrfmData.dwCoverPHs);

  BeginStep(&gstPrfmData.dwCropImg);
  // Any failure of CropImg, including a code from the caller's callback, becomes the one
  // unexpected-error code.
  rc = CropImg(&clip.img, cropped, dSkew, page.work.bitonal, param, out, user) != 0 ? KEZT_C_ERR_UNEXPECTED_ERROR
                                                                                     : KEZT_C_ERR_NOERROR;
  if (rc == KEZT_C_ERR_NOERROR) EndStep(&gstPrfmData.dwCropImg);
  WriteTimingReport();
  return rc;
}

}  // namespace

int CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
            KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult) {
  memset(&gstPrfmData, 0, sizeof gstPrfmData);
  // Cleared before the checks, so a refused call also reports no tabs.
  if (tabResult != nullptr) *tabResult = 0;
  const int rc = checkParamCropAll(in, param, out, layout);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  return Crop(Variant::kCropAll, in, param, nullptr, out, layout, user, tabResult);
}

int CropAll2(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
             KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult) {
  memset(&gstPrfmData, 0, sizeof gstPrfmData);
  if (tabResult != nullptr) *tabResult = 0;
  const int rc = checkParamCropAll2(in, param, out, layout);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  const KEZT_CRP_S_OFFSET_VALUE offsets = param->offsets;
  return Crop(Variant::kCropAll2, in, &param->base, &offsets, out, layout, user, tabResult);
}

}  // namespace keztcrp
