/*
 * Cuts a scanned sheet out of its background in stages: find the corners, check them against the
 * page, measure the output, let the caller's callback supply a buffer, then cut into it. One crop
 * request carries corners and skew through the stages: the detector writes into it, offsets move
 * it and the cutter reads it. The cropper that finds the sheet also measures and cuts it. Crops
 * with given corners skip the finding and checking. The callback runs after the sheet and size
 * checks, so a rejected page asks for no buffer. Limits and modes are globals shared by all calls.
 */
#include "white_background_crop.h"

#include <math.h>
#include <string.h>

#include "QorKeztCtl/kezt_log.h"
#include "alt_cropper_binding.h"
#include "dev_param_table.h"
#include "found_sheet_check.h"
#include "geometry.h"
#include "input_checks.h"
#include "keztcrp_exports.h"
#include "tabs_offsets.h"
#include "working_images.h"

// Degrees a detected skew must stay below 45: with 5.0, WBCropAll rejects a sheet turned by more
// than 40 degrees.
double gdblWBCropAngleCheck = 0.0;
double gdblMinCrpSizeWidth = 47.0;
// In mm. At -1.0 and 300 dpi the limit becomes -11 pixels, which no real height falls below, so
// the default switches the height test off.
double gdblMinCrpSizeHeight = -1.0;
// Least share of the input height the crop must keep. A negative value hands the height test over
// to the limit in mm.
double gdblCrpRatio = -1.0;
// 0 makes WBSpecifiedAreaCrop detect the sheet itself through WBCropAll; other values cut the area
// the caller gives.
int gbWBSpecifiedAreaCropMode = 1;
int gnWBCropMod = 0;

namespace keztcrp {
namespace {

constexpr uint32_t kCropModeAll = 1;
// Models flagged for the alternate cropper are positioned with a fixed sensor.
constexpr double kForcedSensorX = 118.4, kForcedSensorY = 6.3;  // mm
// The width limit the host sees before the first white-background crop.
constexpr double kHostMinWidth = 47.0, kMinWidth = 24.1;  // mm
constexpr double kMaxSkew = 45.0;                          // degrees

// WBCropAll sends these series to the alternate cropper for thick and thin sheets alike,
// WBCropAll2 only for thick ones.
bool AlternateSeries(int series) { return series == 9 || series == 10; }

// The croppers' codes as the crop API's: -1 parameter, -2 memory.
int MapCropResult(int r) {
  if (r == 0) return KEZT_C_ERR_NOERROR;
  if (r == -1) return KEZT_C_ERR_PARAMETER;
  if (r == -2) return KEZT_C_ERR_OUTOFMEMORY;
  return KEZT_C_ERR_UNEXPECTED_ERROR;
}

// The request doubles as the detector's output record, so the skew and corners found are in place
// for the later steps without a copy.
_HX5DOCPOS* AsPosition(_HX5CRPINFO* request) { return reinterpret_cast<_HX5DOCPOS*>(request); }

int AltGetDocPos2(_HX5IMG* image, _HX5GDPINFO* info, _HX5DOCPOS* position) {
  if (g_fCrpWBHx5GetDocPos2 == nullptr) return -1;
  return g_fCrpWBHx5GetDocPos2(image, info, 0, nullptr, position);
}

// The output geometry from the built-in cropper; the request stays as it was
// (the cropper rewrites the corners of what it is given).
int MeasureBuiltIn(_HX5IMG* image, const _HX5CRPINFO& request, _HX5IMG* output) {
  _HX5CRPINFO copy = request;
  // The flag goes on the copy only, because CutInto later cuts with the original request and must
  // produce pixels.
  copy.dwMode |= HX5_CROP_SIZE_ONLY;
  return BuiltInHx5().Cropping(image, &copy, output);
}

// The output record from the geometry, then the caller's buffer: 0, or the
// callback's or the record check's code.
int AllocateOutput(const _HX5IMG& geometry, KEZT_NOTIFY_OUTIMGINFO notify, void* user, ImageEx* out,
                   Layout* layout) {
  Hx5II2KeztII(&geometry, out);
  // Clears a pointer left from an earlier use, so the buffer can only be the one the callback puts
  // here.
  out->pImageData = nullptr;
  out->nBytesPerLine = geometry.nBytesPerLine;
  out->nImageSize = geometry.nBytesPerLine * geometry.nHeight;
  // Replaces the corner distances that ReportLayout stored with the size of the output. It is set
  // before the callback, so it stands even when the callback refuses.
  if (layout != nullptr) layout->layoutCrop.sizeRectangle = KEZT_S_SIZE{out->nWidth, out->nHeight};
  int rc = notify(out, user);
  if (rc != 0) return rc;
  // The callback may have changed the record, so it is checked again before pixels are written
  // through it.
  rc = checkImageinfoEx(out);
  if (rc != 0) return rc;
  // Both croppers write pixels of the page's depth with the caller's row
  // length: a buffer of another depth would be overrun or garbled.
  if (out->nDepth != geometry.nBitsPerPixel) return KEZT_C_ERR_UNEXPECTED_ERROR;
  return KEZT_C_ERR_NOERROR;
}

// Cuts the document into the white output with `cut`.
int CutInto(_HX5IMG* image, _HX5CRPINFO* request, ImageEx* out, Hx5CropFn cut) {
  // Must come before the cut: output pixels the cropper does not write stay white. The size is the
  // one in the record after the callback.
  memset(out->pImageData, 0xFF, static_cast<size_t>(out->nImageSize));
  request->dwMode |= HX5_CROP_CALLER_BUFFER;
  _HX5IMG output{};
  // Wraps the caller's buffer without copying, so the cropper writes straight into it.
  KeztII2Hx5II(out, &output);
  return MapCropResult(cut != nullptr ? cut(image, request, &output) : -1);
}

int Finish(_HX5IMG* image, _HX5CRPINFO* request, const _HX5IMG& geometry, KEZT_NOTIFY_OUTIMGINFO notify,
           void* user, ImageEx* out, Layout* layout, Hx5CropFn cut) {
  // An error here returns before the cut, with the callback's own code passed on unchanged.
  const int rc = AllocateOutput(geometry, notify, user, out, layout);
  if (rc != 0) return rc;
  return CutInto(image, request, out, cut);
}

// Geometry and cut by the built-in cropper, as the specified-area and offset
// crops do.
int MeasureAndCutBuiltIn(_HX5IMG* image, _HX5CRPINFO* request, KEZT_NOTIFY_OUTIMGINFO notify, void* user,
                         ImageEx* out) {
  _HX5IMG geometry{};
  if (BuiltInHx5().GetCroppedImg(image, request, &geometry) != 0) return KEZT_C_ERR_PARAMETER;
  const int rc = MapCropResult(MeasureBuiltIn(image, *request, &geometry));
  // Measuring comes before Finish because the callback needs the final width, height and row
  // length to allocate.
  if (rc != 0) return rc;
  return Finish(image, request, geometry, notify, user, out, nullptr, BuiltInHx5().Cropping);
}

// Never lose part of the sheet: a found rectangle that cannot be the sheet
// leaves the page as scanned, as a failed detection does.
bool FoundSheetHolds(const _HX5IMG& image, const _HX5CRPINFO& position, bool adjusted) {
  const _HX5DOCPOS& found = *reinterpret_cast<const _HX5DOCPOS*>(&position);
  // Corners from the alternate detector are read differently from the built-in one's, so the flag
  // must name the detector that filled the position.
  const FoundSheet verdict = JudgeFoundSheet(image, adjusted ? QuadFromAdjusted(found) : QuadFromLineFrame(found));
  if (verdict == FoundSheet::Holds) return true;
  keztctl::OutputLog(keztctl::kModuleCrp, __LINE__, FoundSheetText(verdict));
  return false;
}

// Rounds positive lengths to the nearest pixel: 24.1 mm at 300 dpi is 284.65, which gives 285.
int MmToPixels(double mm, int resolution) { return static_cast<int>(resolution * mm / 25.4 + 0.5); }

bool WithinSizeLimits(const _HX5IMG& geometry, const _HX5IMG& input) {
  // A ratio of 0 or more replaces the limit in mm: at 0.5, a crop 1600 rows high from a page of
  // 3300 fails with 0.48. The width test applies either way.
  if (gdblCrpRatio >= 0) {
    if (static_cast<double>(geometry.nHeight) / input.nHeight < gdblCrpRatio) return false;
  } else if (geometry.nHeight < MmToPixels(gdblMinCrpSizeHeight, geometry.nYResolution)) {
    return false;
  }
  return geometry.nWidth >= MmToPixels(gdblMinCrpSizeWidth, geometry.nXResolution);
}

// The detected corners as the layout that the specified-area crop takes back
// (croppers' frame, lower corner of each side first).
void ReportLayout(const _HX5CRPINFO& position, Layout* layout) {
  memset(layout, 0, sizeof *layout);
  tagPOINT pts[4];
  memcpy(pts, position.pt, sizeof pts);
  // Sorts a copy, so the request keeps the corner order the detector gave it. The assignments
  // below rely on the sorted order LT, LB, RB, RT.
  SortXPts(pts);
  KEZT_CRP_S_PAPER_LAYOUT& l = layout->layoutCrop;
  l.dSkew = position.dSkew;
  l.cornerPts.ptLT = {pts[0].x, pts[0].y};
  l.cornerPts.ptLB = {pts[1].x, pts[1].y};
  l.cornerPts.ptRB = {pts[2].x, pts[2].y};
  l.cornerPts.ptRT = {pts[3].x, pts[3].y};
  // Distances along the axes, not side lengths: a top side running 400 across and 30 down counts
  // as 400, not 401.
  l.sizeRectangle = KEZT_S_SIZE{static_cast<int32_t>(pts[3].x - pts[0].x), static_cast<int32_t>(pts[1].y - pts[0].y)};
}

// What both detecting crops start from: the page, the model's series and
// flag, the detector input and a crop request of mode 1.
struct DetectedCrop {
  _HX5IMG image{};
  int series = 0;
  bool alternate = false;
  _HX5GDPINFO info{};
  _HX5CRPINFO request{};
  // The image shares the caller's pixels, so the input must outlive this object. The series has to
  // be looked up first, since SetGDPInfo takes it.
  DetectedCrop(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, const char* key, int adjust) {
    KeztII2Hx5II(in, &image);
    GetScannerSeries(key, &series, &alternate);
    keztcrp::SetGDPInfo(&info, key, series, adjust, in, param);
    request.dwMode = kCropModeAll;
  }
};

}  // namespace

// Without the library this fails, so WBCropAll2 stops here even for a page the built-in cropper
// would have handled.
int JudgeThickPaperByHx5(_HX5IMG* image, _HX5GDPINFO* info, bool* thick) {
  if (g_fCrpWBHx5IsThickPaper == nullptr) return -1;
  return g_fCrpWBHx5IsThickPaper(image, info, thick);
}

bool UseHx5CrpprVDL(const _HX5GDPINFO* info, bool alternate, bool thick) {
  return alternate || (AlternateSeries(static_cast<int>(info->nScannerModel)) && thick);
}

int GetDocumentPositionByHx5(_HX5GDPINFO* info, _HX5IMG* image, _HX5DOCPOS* position, bool alternate,
                             bool useAlternate) {
  if (!useAlternate) return BuiltInHx5().GetDocPos(image, info, nullptr, position);
  // Only flagged models get the fixed sensor position; a thick sheet of series 9 or 10 keeps the
  // one already in the detector input.
  if (alternate) {
    info->dSensorPosX = kForcedSensorX;
    info->dSensorPosY = kForcedSensorY;
  }
  return AltGetDocPos2(image, info, position);
}

int CalcImageInfoByHx5(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* output, bool useAlternate) {
  // The built-in path measures on a copy, while the alternate entry gets the request itself. Both
  // give raw cropper codes, which the caller must map.
  if (!useAlternate) return MeasureBuiltIn(image, *request, output);
  if (g_fCrpWBHx5GetCropPrm2 == nullptr) return -1;
  return g_fCrpWBHx5GetCropPrm2(image, request, output);
}

int DoCroppingByHx5(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* output, bool useAlternate) {
  const Hx5CropFn cut = useAlternate ? g_fCrpWBHx5Cropping2 : BuiltInHx5().Cropping;
  return cut != nullptr ? cut(image, request, output) : -1;
}

// Sets only the fields below and does not clear the others, so the caller must pass a zeroed
// record. The specified area is not carried over.
int dfrmSPCtoALL(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* src, KEZT_CRPWB_S_CRPALL* dst) {
  dst->cbSize = sizeof(KEZT_CRPWB_S_CRPALL);
  dst->dwFuncFlag = src->dwFuncFlag;
  dst->wAccPH = src->wAccPH;
  dst->dwHoleRemoveType = src->dwHoleRemoveType;
  dst->bADF = static_cast<uint32_t>(src->bADF);
  dst->wBlackBkThreshold = src->wBlackBkThreshold;
  memcpy(dst->szScanner, src->szScanner, sizeof dst->szScanner);
  dst->NotifyOutImgInfo = src->NotifyOutImgInfo;
  dst->byTransferDataType = src->byTransferDataType;
  dst->bySide = src->bySide;
  dst->sOVS = src->sOVS;
  dst->pbySendData = src->pbySendData;
  return 1;
}

// Detects, checks, measures and cuts with one cropper. The layout is written once the sheet check
// has passed, so it can hold corners although a later step fails.
int WBCropAll(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout* layout, void* user, int adjust) {
  int rc = checkParamCropWBAll(in, param, out, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  char key[32];
  CopyModelKey(param->szScanner, key);
  StoreDeviceOffsets(key, param);
  DetectedCrop c(in, param, key, adjust);
  _HX5IMG& image = c.image;
  _HX5GDPINFO& info = c.info;
  _HX5CRPINFO& request = c.request;
  const bool alternate = c.alternate;
  const int series = c.series;
  _HX5IMG geometry{};
  // Runs before detection, so input the built-in cropper refuses ends as a parameter error, on the
  // alternate path too.
  if (BuiltInHx5().GetCroppedImg(&image, &info, &geometry) != 0) return KEZT_C_ERR_PARAMETER;

  const bool viaAlternate = alternate || AlternateSeries(series);
  if (alternate) {
    info.dSensorPosX = kForcedSensorX;
    info.dSensorPosY = kForcedSensorY;
  }
  const int found = viaAlternate ? AltGetDocPos2(&image, &info, AsPosition(&request))
                                 : BuiltInHx5().GetDocPos(&image, &info, nullptr, AsPosition(&request));
  // Replaces exactly 47.0 with 24.1 and leaves another limit set by the host alone. It happens
  // even when detection failed, and before WithinSizeLimits reads the value.
  if (gdblMinCrpSizeWidth == kHostMinWidth) gdblMinCrpSizeWidth = kMinWidth;
  if (found != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  if (kMaxSkew - fabs(request.dSkew) < gdblWBCropAngleCheck) return KEZT_C_ERR_UNEXPECTED_ERROR;
  if (!FoundSheetHolds(image, request, viaAlternate)) return KEZT_C_ERR_UNEXPECTED_ERROR;
  if (layout != nullptr) ReportLayout(request, layout);

  if (viaAlternate) {
    if (g_fCrpWBHx5GetCropPrm2 == nullptr || g_fCrpWBHx5GetCropPrm2(&image, &request, &geometry) != 0)
      return KEZT_C_ERR_PARAMETER;
  } else {
    if (BuiltInHx5().GetCroppedImg(&image, &request, &geometry) != 0) return KEZT_C_ERR_PARAMETER;
    rc = MapCropResult(MeasureBuiltIn(&image, request, &geometry));
    if (rc != 0) return rc;
  }
  if (!WithinSizeLimits(geometry, image)) return KEZT_C_ERR_UNEXPECTED_ERROR;
  return Finish(&image, &request, geometry, param->NotifyOutImgInfo, user, out, layout,
                viaAlternate ? g_fCrpWBHx5Cropping2 : BuiltInHx5().Cropping);
}

// Differs from WBCropAll in judging thickness first, moving the corners by offsets, and limiting
// the output by the page size instead of the global minimums.
int WBCropAll2(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, ImageEx* out, void* user, int edgeOffset,
               int adjust) {
  int rc = checkParamCropWBAll2(in, param, out);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  char key[32];
  CopyModelKey(param->szScanner, key);
  DetectedCrop c(in, param, key, adjust);
  _HX5IMG& image = c.image;
  _HX5GDPINFO& info = c.info;
  _HX5CRPINFO& request = c.request;
  const bool alternate = c.alternate;

  bool thick = false;
  if (JudgeThickPaperByHx5(&image, &info, &thick) != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  // Must be set before the position is looked up, since the detector receives it in this record: 1
  // for thick, 2 for not thick.
  info.byThickness = thick ? 1 : 2;
  const bool useAlternate = UseHx5CrpprVDL(&info, alternate, thick);
  if (GetDocumentPositionByHx5(&info, &image, AsPosition(&request), alternate, useAlternate) != 0)
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  // Judged before the offsets are applied, so the test sees the sheet as detected and not a
  // rectangle moved on purpose.
  if (!FoundSheetHolds(image, request, useAlternate)) return KEZT_C_ERR_UNEXPECTED_ERROR;
  if (edgeOffset != 0) {
    const int16_t side = static_cast<int16_t>(edgeOffset);
    const KEZT_CRP_S_OFFSET_VALUE sides{side, 0, side, 0};
    MoveDocPos(AsPosition(&request), static_cast<double>(in->nXResolution), &sides);
  }
  // These add to the edge offset above: the corners already moved there are moved again.
  const KEZT_CRP_S_OFFSET_VALUE offsets = param->offsets;
  if (offsets.offsetLeft != 0 || offsets.offsetBottom != 0 || offsets.offsetRight != 0 || offsets.offsetTop != 0)
    MoveDocPos(AsPosition(&request), static_cast<int>(in->nXResolution), &offsets);

  _HX5IMG geometry{};
  rc = MapCropResult(CalcImageInfoByHx5(&image, &request, &geometry, useAlternate));
  if (rc != 0) return rc;
  // Stops a runaway size before the callback is asked for memory: a page 2550 wide allows a crop
  // of 5100 but not 5101.
  if (geometry.nWidth > 2 * image.nWidth || geometry.nHeight > 2 * image.nHeight)
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  return Finish(&image, &request, geometry, param->NotifyOutImgInfo, user, out, nullptr,
                useAlternate ? g_fCrpWBHx5Cropping2 : BuiltInHx5().Cropping);
}

int WBSpecifiedAreaCrop(const ImageEx* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param, ImageEx* out,
                        Layout* layout, void* user) {
  const int rc = checkParamSpecifiedAreaCropWB(in, param, out, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // The given area is ignored in this mode. It is also the only one that writes the layout output.
  if (gbWBSpecifiedAreaCropMode == 0) {
    KEZT_CRPWB_S_CRPALL all{};
    dfrmSPCtoALL(param, &all);
    return WBCropAll(in, &all, out, layout, user, 0);
  }
  const KEZT_CRP_S_PAPER_LAYOUT area = param->layout.layoutCrop;
  if (!checkPaperLayout(area)) return KEZT_C_ERR_PARAMETER;
  _HX5IMG image{};
  KeztII2Hx5II(in, &image);
  _HX5CRPINFO request{};
  request.dSkew = area.dSkew;
  kezt_s_point2point(area.cornerPts.ptLT, &request.pt[0]);
  kezt_s_point2point(area.cornerPts.ptRT, &request.pt[1]);
  kezt_s_point2point(area.cornerPts.ptLB, &request.pt[2]);
  kezt_s_point2point(area.cornerPts.ptRB, &request.pt[3]);
  // The mode comes from the global, 0 by default, whereas the other crops use mode 1.
  request.dwMode = static_cast<uint32_t>(gnWBCropMod);
  return MeasureAndCutBuiltIn(&image, &request, param->NotifyOutImgInfo, user, out);
}

int WBOffsetCrop(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, ImageEx* out, void* user, int offset) {
  const int rc = checkParamCropWBAll(in, param, out, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  _HX5IMG image{};
  KeztII2Hx5II(in, &image);
  // The offset is in tenths of a millimetre, 254 to the inch: 50 at 300 dpi is 59.06 pixels, so a
  // page 2550 wide is cut from 59 to 2490. A negative offset widens the cut instead.
  const double m = image.nXResolution * static_cast<double>(offset) / 254.0;
  const int64_t left = static_cast<int64_t>(m), right = static_cast<int64_t>(image.nWidth - m);
  // Rows count downwards as negative y in the cropper's frame, so the page spans 0 to minus its
  // height. The offset insets left and right only.
  const int64_t bottom = -static_cast<int64_t>(image.nHeight);
  _HX5CRPINFO request{};
  request.pt[0] = {left, 0};
  request.pt[1] = {left, bottom};
  request.pt[2] = {right, bottom};
  request.pt[3] = {right, 0};
  request.dwMode = kCropModeAll;
  return MeasureAndCutBuiltIn(&image, &request, param->NotifyOutImgInfo, user, out);
}

}  // namespace keztcrp
