/*
 * Crops the front and back of one sheet in three passes that DupCrop runs for both public entries,
 * their differences packed into a DupVariant. AnalyseSide finds each side's lines, GetBestSLs then
 * compares the two sets, SearchSide looks for tabs and holes on the agreed lines, and CropSideOut
 * cuts the requested sides out of the working images. A pass must finish for both sides before the
 * sheet-wide step after it can run. Resolution, gray zone and sense are global settings, which is
 * why the passes set them again for the side at hand.
 */
#include "duplex_crop.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "Deskew/analysis_image.h"
#include "crop_image.h"
#include "crop_state.h"
#include "doc_pos.h"
#include "duplex_sides.h"
#include "entry_support.h"
#include "geometry.h"
#include "hole_detection.h"
#include "hole_patterns.h"
#include "input_checks.h"
#include "punch_hole_removal.h"
#include "side_fitting.h"
#include "tabs_offsets.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {
namespace {

// The kind sits in the low four bits of the hole mode, so adding kDuplexCropMode (0x200) does not
// disturb a comparison of the kind.
constexpr int kHoleKindMask = 0xF;
constexpr uint32_t kDuplexCropMode = 0x200;

// What one side of the sheet holds during a duplex crop.
struct CropSide : PageImages {
  const KEZT_S_IMAGEINFO_EX* in = nullptr;
  const KEZT_CRP_S_CRPALL* param = nullptr;
  KEZT_S_IMAGEINFO_EX* out = nullptr;
  ProfileBuffers buffers;
  // found holds the lines as the search returned them, chosen the same lines in rectangle order
  // (left, bottom, right, top), which the other side may correct, and crop the lines the image is
  // finally cut along. All stay in analysis-image pixels until CropSideOut scales them.
  _STRTLINE found[4] = {}, chosen[4] = {}, crop[4] = {};
  int nSL = 0;
  HoleList holes, free;
  // A failure that concerns this side alone is kept here, so the other side is still cropped
  // before DupCrop reports it.
  int status = 0;

  void SelectSense() const { keztcrp::SelectSense(in, param->byTransferDataType, param->pbySendData); }
};

struct DupVariant {
  bool two;                        // KeztCrp_DupCropAll2
  int holeMode;                    // mode of the hole searches
  bool holeADF;                    // feeder flag of the hole searches
  const char* scanner[2];          // model keys (second entry)
  const KEZT_CRP_S_OFFSET_VALUE* offsets[2];
  int* holeStatus;                 // two ints, or null
};

// The analysis image of KeztCrp_DupCropAll2, its background taken away.
int SubtractBackground(OwnedImage* analysis) {
  _HX5IMG subtracted{};
  const int rc = ModifyImageForAnalysisKezt(&analysis->img, &subtracted);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // ModifyImageForAnalysisKezt returns newly allocated pixels, and the owner takes them over here
  // in place of the old analysis image.
  analysis->Adopt(subtracted);
  return KEZT_C_ERR_NOERROR;
}

// The first pass of one side: working and analysis images, buffers, and the
// document's sides; a failed search leaves the side without lines.
int AnalyseSide(CropSide* s, const DupVariant& v, int side, int* tabCount) {
  AnalysisSteps steps;
  if (v.two) steps.prepare = SubtractBackground;
  const int rc = StartEntry(s->in, s->param->byTransferDataType, s->param->pbySendData, steps, s, &s->buffers);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  _HX5IMG& a = s->analysis.img;
  s->nSL = 0;
  double dSkew = 0;
  const int found = GetDocPos(&a, static_cast<int>(s->param->bADF), s->buffers.ave(), s->buffers.grad(),
                              s->buffers.len(), s->found, &dSkew, &s->nSL, nullptr, nullptr);
  // Not an error yet: with nSL at 0 the side can still receive the mirrored lines of the other one
  // in GetBestSLs.
  if (found != 0) {
    s->nSL = 0;
    return KEZT_C_ERR_NOERROR;
  }
  _CHKTABPRM prm;
  // Fitted lines are kept and only the virtual ones are replaced by the tab check's result: with
  // nSL = 2, entries 2 and 3 change. The count then becomes 4, because GetBestSLs measures and
  // mirrors complete sets only.
  if (s->nSL < 4) {
    SetChkTabPrm(s->buffers.ave(), s->buffers.grad(), s->buffers.len(), s->found, s->crop, &prm);
    CheckTabs(&a, &prm);
    for (int i = s->nSL; i < 4; ++i) s->found[i] = s->crop[i];
    s->nSL = 4;
  }
  memcpy(s->chosen, s->found, sizeof s->chosen);
  MakeRect(s->chosen);
  // Only the second entry shrinks overlong pages, and only with the tab flag set; the rectangle
  // must already be ordered, since IsLongPage pairs lines by index.
  if (v.two && (s->param->dwFuncFlag & 1) != 0 && IsLongPage(s->chosen, a.nXResolution, IsA3Scanner(v.scanner[side]))) {
    SetChkTabPrm(s->buffers.ave(), s->buffers.grad(), s->buffers.len(), s->chosen, s->crop, &prm);
    const int r = GetBestRect(&a, s->chosen, &prm);
    if (tabCount != nullptr) *tabCount += r;
  }
  return KEZT_C_ERR_NOERROR;
}

// The second pass of one side: tabs and holes on the chosen lines.
void SearchSide(CropSide* s, const DupVariant& v, bool best, bool holesAsked, int* tabCount) {
  s->SelectSense();
  _HX5IMG& a = s->analysis.img;
  uint32_t* ave = s->buffers.ave();
  int* grad = s->buffers.grad();
  const int n = s->buffers.len();
  if (s->param->dwFuncFlag & 1) {
    _CHKTABPRM prm;
    SetChkTabPrm(ave, grad, n, s->chosen, s->crop, &prm);
    const int r = CheckTabs(&a, &prm);
    if (tabCount != nullptr) *tabCount += r;
  } else {
    memcpy(s->crop, s->chosen, sizeof s->crop);
  }
  if (holesAsked) {
    // Set for each side, as the two analysis images may differ in resolution.
    gbLowReso = a.nXResolution < 100;
    s->holes.clear();
    s->free.clear();
    // When the sides agree, both hole lists are filled, because GetBestPHs compares them across
    // the sheet. Otherwise the side relies on its own search along its own lines.
    if (best) {
      DetectFreePHs(&a, s->chosen, ave, grad, n, &s->free, v.holeMode, v.holeADF);
      DetectPHs(&a, s->chosen, ave, grad, n, &s->holes, v.holeMode, v.holeADF, 0, 0);
    } else {
      DetectPHs(&a, s->found, ave, grad, n, &s->holes, v.holeMode, v.holeADF, 0, 0);
    }
  }
  // This has to come after the hole search, which may still need the original lines; from here on
  // the skew is taken from the agreed ones.
  memcpy(s->found, s->chosen, sizeof s->found);
}

// The crop pass of one side: -1 ends the whole call at once.
int CropSideOut(CropSide* s, const DupVariant& v, int side, bool best, bool holesAsked, void* user) {
  s->SelectSense();
  const _HX5IMG work = s->work.img();
  gd1mm = work.nXResolution / 25.4;
  double dSkew = 0;
  GetDskwAngle(s->found[0], &dSkew);
  // Lines go from analysis to working pixels: with dScale 0.5 the factor is 2.
  ScaleLines(s->found, 1.0 / s->dScale);
  ScaleLines(s->crop, 1.0 / s->dScale);
  if (v.two) {
    MoveSLs4FHK(s->found, work.nXResolution, *v.offsets[side]);
    MoveSLs4FHK(s->crop, work.nXResolution, *v.offsets[side]);
  } else {
    MoveSLs4FHK(s->found, work.nXResolution);
    MoveSLs4FHK(s->crop, work.nXResolution);
  }
  OwnedImage clip;
  _HX5IMG box{};
  int nX = 0, nY = 0;
  // A side that cannot be clipped records its failure and returns no error, so the loop goes on to
  // the other side.
  if (ClipOuterFrame(&work, s->crop, &box, &nX, &nY) != 0) {
    s->work.gray = OwnedImage();
    s->status = KEZT_C_ERR_UNEXPECTED_ERROR;
    return KEZT_C_ERR_NOERROR;
  }
  clip.Adopt(box);
  CrrctSLs(s->crop, nX, nY);
  const bool bitonal = s->work.bitonal;
  // The clip has its own pixels, so the full working image is given up before covering holes and
  // deskewing need memory.
  s->work.gray = OwnedImage();
  if (holesAsked) {
    HoleList& list = best ? s->free : s->holes;
    int local = 0;
    int* holeStatus = v.holeStatus != nullptr ? &v.holeStatus[side] : &local;
    if (v.two) LimitPHs(&clip.img, &list, (v.holeMode & kHoleKindMask) == 1);
    if (list.empty()) {
      // The second entry reports 2 when no hole is left to cover after LimitPHs.
      if (v.two) *holeStatus = 2;
    } else {
      AdjustPHLid(&list, s->dScale, nX, nY);
      CoverPHs(&clip.img, &list, s->param->dwHoleRemoveType, v.two ? v.holeMode : 0, holeStatus, 0, 0);
    }
  }
  const int r = CropImg(&clip.img, s->crop, dSkew, bitonal, s->param, s->out, user);
  // Running out of memory ends the whole call, while other failures are charged to this side only.
  if (r == KEZT_C_ERR_OUTOFMEMORY) return r;
  if (r != 0) s->status = KEZT_C_ERR_UNEXPECTED_ERROR;
  return KEZT_C_ERR_NOERROR;
}

int DupCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_CRPALL* front, const KEZT_CRP_S_CRPALL* back,
            uint32_t reqSide, KEZT_S_IMAGEINFO_EX* out, void* user, int* tabCount, const DupVariant& v) {
  LoadDuplexGapsOnce();
  SetEdgeDefaults();
  gdblGrayZone = kFeederGrayZone;
  CropSide sides[2];
  const KEZT_CRP_S_CRPALL* params[2] = {front, back};
  for (int i = 0; i < 2; ++i) {
    sides[i].in = &in[i], sides[i].param = params[i], sides[i].out = &out[i];
    const int rc = AnalyseSide(&sides[i], v, i, tabCount);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
  }
  // Past this check at least one side has four lines, so GetBestSLs can fill in a side that has
  // none.
  if (sides[0].nSL == 0 && sides[1].nSL == 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  _HOUGHRSLT hough[2];
  for (int i = 0; i < 2; ++i) SetHoughRslt(sides[i].chosen, nullptr, nullptr, nullptr, sides[i].nSL, &hough[i]);
  const bool best = GetBestSLs(&sides[0].analysis.img, &hough[0], &sides[1].analysis.img, &hough[1]);
  for (int i = 0; i < 2; ++i) {
    sides[i].nSL = hough[i].nSL;
    memset(sides[i].crop, 0, sizeof sides[i].crop);
  }
  // The front's flag decides about holes for both sides, whereas the tab flag is read from each
  // side's own record.
  const bool holesAsked = (front->dwFuncFlag & 2) != 0;
  for (CropSide& s : sides) SearchSide(&s, v, best, holesAsked, tabCount);
  for (CropSide& s : sides) s.buffers.Release();
  if (holesAsked && best)
    GetBestPHs(&sides[0].analysis.img, &sides[0].free, &sides[0].holes, &sides[1].analysis.img, &sides[1].free,
               &sides[1].holes);
  for (CropSide& s : sides) s.analysis = OwnedImage();

  for (int i = 0; i < 2; ++i) {
    // A request of 0 outputs the front only, 1 the back only, and other values both. The skipped
    // side was still analysed, because its lines and holes helped to judge the other.
    if ((i == 0 && reqSide == 1) || (i == 1 && reqSide == 0)) {
      sides[i].work.gray = OwnedImage();
      continue;
    }
    const int rc = CropSideOut(&sides[i], v, i, best, holesAsked, user);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
  }
  return sides[0].status != 0 || sides[1].status != 0 ? KEZT_C_ERR_UNEXPECTED_ERROR : KEZT_C_ERR_NOERROR;
}

}  // namespace

int ModifyImageForAnalysisKezt(const _HX5IMG* src, _HX5IMG* dst) {
  I3ipImageInfo in{};
  in.size = sizeof in;
  in.bitsPerPixel = static_cast<uint8_t>(src->nBitsPerPixel);
  in.outputFlag = 1;
  in.resolution = static_cast<uint16_t>(src->nXResolution);
  in.width = static_cast<uint32_t>(src->nWidth);
  in.height = static_cast<uint32_t>(src->nHeight);
  in.bytesPerLine = static_cast<uint32_t>(src->nBytesPerLine);
  in.dataSize = static_cast<uint32_t>(src->nImageSize);
  in.data = src->pData;
  I3ipImageInfo out{};
  const int r = deskew::ModifyImageForAnalysis(&in, true, false, &out);
  if (r == 34) return KEZT_C_ERR_OUTOFMEMORY;
  if (r != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  memset(&dst->nColorOrder, 0, sizeof *dst - offsetof(_HX5IMG, nColorOrder));
  dst->pData = out.data;
  dst->nBitsPerPixel = out.bitsPerPixel;
  dst->nWidth = static_cast<int32_t>(out.width);
  dst->nHeight = static_cast<int32_t>(out.height);
  dst->nBytesPerLine = static_cast<int32_t>(out.bytesPerLine);
  dst->nImageSize = static_cast<int32_t>(out.dataSize);
  dst->nXResolution = dst->nYResolution = out.resolution;
  dst->nRoiRight = dst->nWidth - 1;
  dst->nRoiBottom = dst->nHeight - 1;
  return KEZT_C_ERR_NOERROR;
}

bool IsA3Scanner(const char* name) {
  static const char* const kA3Keys[] = {"qx-65", "qx-32", "qx-31", "qx-88", "qx-83",
                                        "qx-38", "qx-33", "qx-66", "qx-81"};
  for (const char* key : kA3Keys)
    if (strstr(name, key) != nullptr) return true;
  return false;
}

bool IsLongPage(const _STRTLINE* lines, int resolution, bool bA3) {
  const int inches = bA3 ? 17 : 14;
  // At 300 dpi the limit is 14 * 300 * 1.03 = 4326 pixels, or 5253 on an A3 device.
  const int limit = static_cast<int>(inches * resolution * 1.03);
  const tagPOINT origin{0, 0};
  double d[4];
  // Opposite sides are 0 and 2, and 1 and 3. Their distances from the origin differ by the page's
  // extent, so the lines must come in MakeRect order.
  for (int i = 0; i < 4; ++i) d[i] = GetDistance(origin, lines[i]);
  return fabs(d[0] - d[2]) > limit || fabs(d[1] - d[3]) > limit;
}

int DupCropAll(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL* param, KEZT_S_IMAGEINFO_EX* out, void* reserved,
               void* user, int* tabCount) {
  // Reset before the parameter check, so a rejected call does not leave the layout of an earlier
  // one behind.
  gnLayoutW = gnLayoutH = -1;
  const int rc = checkParamDupCropAll(in, param, out, reserved);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // The null model keys and offsets are never read, because each use of them is guarded by `two`.
  const DupVariant v{false, 0, true, {nullptr, nullptr}, {nullptr, nullptr}, nullptr};
  return DupCrop(in, &param->front, &param->back, param->nReqSide, out, user, tabCount, v);
}

int DupCropAll2(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
                void* reserved, void* user, int* tabCount, int* holeStatus) {
  gnLayoutW = gnLayoutH = -1;
  const int rc = checkParamDupCropAll2(in, param, out, reserved);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // The passes add each side's result to this count, so it has to start from zero.
  if (tabCount != nullptr) *tabCount = 0;
  // Model keys copied bounded: the record's field need not hold a NUL.
  char keys[2][32] = {};
  memcpy(keys[0], param->front.base.szScanner, sizeof keys[0] - 1);
  memcpy(keys[1], param->back.base.szScanner, sizeof keys[1] - 1);
  // The variant holds pointers to these copies and to the keys, so both must outlive the DupCrop
  // call.
  const KEZT_CRP_S_OFFSET_VALUE offsets[2] = {param->front.offsets, param->back.offsets};
  const DupVariant v{true,
                     static_cast<int>(param->front.dwPHMode | kDuplexCropMode),
                     param->front.base.bADF != 0,
                     {keys[0], keys[1]},
                     {&offsets[0], &offsets[1]},
                     holeStatus};
  return DupCrop(in, &param->front.base, &param->back.base, param->nReqSide, out, user, tabCount, v);
}

}  // namespace keztcrp
