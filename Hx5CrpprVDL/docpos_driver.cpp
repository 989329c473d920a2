/*
 * Runs a whole page through detection: it sets the model's global switches, turns the page if the
 * model needs it, builds a reduced analysis image, judges the paper thickness and calls the
 * detectors. The switches come first because the later steps read them. Depending on the request,
 * the fallback detector runs after certain failures of the main one, or both run and one result is
 * chosen. A turned page is turned back before returning, and the corners with it.
 */
#include "docpos_driver.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "bmp_dump.h"
#include "detect_fallback.h"
#include "detect_main.h"
#include "entry_log.h"
#include "hx5geom/hx5_helpers.h"
#include "params.h"
#include "reduced_image.h"
#include "thick_paper.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {

// GetDocPosUsing takes the pair as a parameter, so other detectors can be put through the same
// steps.
const Detectors kDetectors = {&_GetDocPos, &_GetDocPos2};

namespace {

struct SwitchRow {
  int tatesuji, freeSet, yokoSuji, reso100, tekari, skipTopSns;
};

// The six switches are set together, so none keeps its value from a previous model.
void Apply(const SwitchRow& row) {
  gbTatesujiJudge = row.tatesuji;
  gbFreeSet = row.freeSet;
  gnYokoSuji = row.yokoSuji;
  gbReso100dpi = row.reso100;
  gbTekari = row.tekari;
  gbSkipTopSns = row.skipTopSns;
}

// The analysis resolution of one axis.
int TargetResolution(int resolution) {
  // Reads a switch that SetModelSwitches must have set. With it on, 75 stays 75 and 300 becomes
  // 100; with it off, 150 becomes 75 and 200 becomes 100.
  if (gbReso100dpi == 1) return resolution <= 100 ? resolution : 100;
  return resolution < 151 ? 75 : 100;
}

void Dump(const _HX5IMG* image, const char* name) {
  if (DumpOn()) LogImage(image, name);
}

void DumpCorners(const _HX5IMG* page, const _HX5DOCPOS& position, const char* name) {
  if (DumpOn()) LogImagePoint(page, position.pt, name);
}

double Distance(const tagPOINT& a, const tagPOINT& b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Both detections on zeroed records, then the choice between them.
int NonSeparateMode(const Detectors& detectors, _HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request,
                    _HX5DOCPOS* position) {
  Log("[TIME_S]", __LINE__, "_GetDocPosNonSepareteMode START");
  g_GdpInfo |= kGdpMainDetection;
  _HX5DOCPOS main{};
  // Each detector fills its own record, so a failure cannot disturb the other result or the
  // caller's. Both run with thickness 0, whatever was judged before.
  const int r1 = detectors.main(page, mini, request, &main, 0, 0, 0);
  DumpCorners(page, main, "ST00_10_GetDocPos1.bmp");
  g_GdpInfo |= kGdpFallbackDetection;
  _HX5DOCPOS fallback{};
  const int r2 = detectors.fallback(page, mini, request, &fallback, 0);
  DumpCorners(page, fallback, "ST00_10_GetDocPos2.bmp");

  int type = g_NonSepDocPos;
  int result = HX5_OK;
  const _HX5DOCPOS* chosen = nullptr;
  if (r1 == 0 && r2 == 0) {
    if (type == 0) {
      // The limit is 1 mm in whole pixels, 11 at 300 dpi. If either compared corner pair is 12 or
      // more apart, type 3 takes the fallback's result; otherwise type 1 takes the main one.
      const int limit = static_cast<int>(page->nXResolution / 25.4);
      const int right = static_cast<int>(Distance(main.pt[HX5_CORNER_DR], fallback.pt[HX5_CORNER_DR]));
      const int left = static_cast<int>(Distance(main.pt[HX5_CORNER_DL], fallback.pt[HX5_CORNER_DL]));
      type = limit < right || limit < left ? 3 : 1;
    }
    // A preset type counts just when both succeeded; with one success that result is used
    // regardless.
    chosen = type == 2 || type == 3 ? &fallback : &main;
  } else if (r2 == 0) {
    chosen = &fallback;
  } else if (r1 == 0) {
    chosen = &main;
  } else {
    // When both fail, the fallback's code is returned and the caller's position stays as it was.
    result = r2;
  }
  if (chosen != nullptr) *position = *chosen;

  if (TraceOn()) {
    char text[160];
    std::snprintf(text, sizeof text, "_GetDocPosNonSepareteMode:Result RectCrop = %d, Non-RectCrop = %d, CropType = %d",
                  r1, r2, type);
    Log("[INFO]", __LINE__, text);
    Log("[INFO]", __LINE__, ">>>_GetDocPosNonSepareteMode: stHx5DocPos1");
    WritePositionResult(0, &main);
    Log("[INFO]", __LINE__, ">>>_GetDocPosNonSepareteMode: stHx5DocPos2");
    WritePositionResult(0, &fallback);
    Log("[INFO]", __LINE__, ">>>_GetDocPosNonSepareteMode: Res");
    WritePositionResult(0, position);
  }
  DumpCorners(page, main, "ST00_10_NonSep_00.bmp");
  DumpCorners(page, fallback, "ST00_10_NonSep_01.bmp");
  DumpCorners(page, *position, "ST00_10_NonSep_02.bmp");
  Log("[TIME_E]", __LINE__, "_GetDocPosNonSepareteMode END");
  return result;
}

}  // namespace

ModelSwitches SetModelSwitches(_HX5GDPINFO* request) {
  ModelSwitches m;
  const int64_t model = request->nScannerModel;
  const bool option = request->byOptionFlag == 1;
  const bool side0 = request->nScanSide == 0;
  switch (model) {
    case 0:
      Apply({0, 0, 0, 0, 0, 0});
      break;
    case 1:
      Apply({1, 0, 0, 0, 0, 0});
      m.turned = side0;
      // For side 0 this is the value before turning; the driver mirrors it to 220 - 118.4 = 101.6,
      // the same as for the other side.
      request->dSensorPosX = side0 ? 118.4 : 101.6;
      break;
    case 7:
      Apply({1, 1, 2, 1, 1, 0});
      m.turned = true;
      break;
    case 9:
      Apply({1, 1, 2, 1, option ? 0 : 1, 0});
      m.face = side0 ? 1 : 2;
      m.turned = side0;
      break;
    case 10:
      Apply({1, 0, 2, 1, option ? 0 : 1, 1});
      m.longRamp = 1;
      m.turned = true;
      break;
    default:
      Apply({1, 0, 1, 1, 0, 0});
      break;
  }
  // Clearing the request's field sends these models to the single-result path of the driver.
  if ((model == 9 || model == 10) && option) request->byNonSeparate = 0;
  return m;
}

int GetDocPosUsing(const Detectors& detectors, _HX5IMG* page, _HX5GDPINFO* request, _HX5DOCPOS* position) {
  // A page of exactly 20 mm is refused too. This comes before the switches and the turn, so page
  // and request are still unchanged.
  if (page->nWidth <= MmToPxRounded(page->nXResolution, 20.0) ||
      page->nHeight <= MmToPxRounded(page->nYResolution, 20.0)) {
    return HX5_ERR_TOO_SMALL;
  }
  const ModelSwitches m = SetModelSwitches(request);
  if (m.turned) {
    Log("[TIME_S]", __LINE__, "GetRotationS START");
    // The sensor position is mirrored across 220 mm to match the turned page. The mirrored value
    // stays in the caller's request.
    request->dSensorPosX = 220.0 - request->dSensorPosX;
    rotation180(page);
    Log("[TIME_E]", __LINE__, "GetRotationS END");
    Dump(page, "ST00_00_GetRotationS.bmp");
  }

  Log("[TIME_S]", __LINE__, "GetMiniImg START");
  _HX5IMG mini{};
  mini.nBitsPerPixel = page->nBitsPerPixel;
  mini.nColorOrder = page->nColorOrder;
  // This condition must agree with the one the detectors use for their scale factors. On this path
  // the reduction gets no target resolution from here.
  const bool n7744 = gbReso100dpi == 1 && page->nXResolution == 150 && page->nYResolution == 150;
  int result = HX5_OK;
  if (n7744) {
    result = N7744_GetMiniImg(page, &mini);
  } else {
    mini.nXResolution = TargetResolution(page->nXResolution);
    mini.nYResolution = TargetResolution(page->nYResolution);
    // A target of 0 would mean 100 to the reduction.
    result = mini.nXResolution <= 0 || mini.nYResolution <= 0 ? HX5_ERR_PARAM : GetMiniImg(page, &mini);
  }
  if (result != HX5_OK) {
    Log("[ERROR]", __LINE__, n7744 ? "Func:N7744_GetMiniImg" : "Func:GetMiniImg");
    // The page was turned in place, so an early exit has to restore it as well.
    if (m.turned) rotation180(page);
    return result;
  }
  // Takes over the reduced pixels, so they are freed on the returns below.
  std::unique_ptr<uint8_t, decltype(&free)> miniPixels(mini.pData, &free);
  Log("[TIME_E]", __LINE__, "GetMiniImg END");
  Dump(&mini, "ST00_01_GetMiniImg.bmp");

  if (request->nGammaInfo != 0) {
    Log("[TIME_S]", __LINE__, "DoInvGamma START");
    hx5::DoInvGamma(&mini);
    Log("[TIME_E]", __LINE__, "DoInvGamma END");
    Dump(&mini, "ST00_02_DoInvGamma.bmp");
  }

  int thick = 0;
  // A failed judgement is not an error: the paper counts as not thick. Values other than 0 and 1
  // also leave it at 0.
  if (request->byThickness == 0) {
    bool judged = false;
    if (IsThickPaperMain(&mini, request, &judged) == HX5_OK) thick = judged ? 1 : 0;
  } else if (request->byThickness == 1) {
    thick = 1;
  }

  if (request->byNonSeparate == 1) {
    result = NonSeparateMode(detectors, page, &mini, request, position);
  } else {
    g_GdpInfo |= kGdpMainDetection;
    result = detectors.main(page, &mini, request, position, thick, m.face, m.longRamp);
    // Other codes, such as out of memory or no edge point, are returned without a second try. The
    // fallback's code replaces the main one.
    if (g_DoGetDoc2 != 0 && (result == HX5_ERR_FEW_EDGES || result == HX5_ERR_CHIPPED)) {
      Log("[INFO]", __LINE__, "_GetDocPos : ERR_FEW_EDGES -> _GetDocPos2");
      g_GdpInfo |= kGdpFallbackDetection;
      result = detectors.fallback(page, &mini, request, position, thick);
    }
  }
  DumpCorners(page, *position, "ST00_10_GetDocPos.bmp");

  if (m.turned) {
    Log("[TIME_S]", __LINE__, "GetRotationE START");
    // Done after failures too, since a chipped document also carries corners. The result code is
    // not affected.
    rotation180(page);
    rotation180_edges4(position, page);
    Log("[TIME_E]", __LINE__, "GetRotationE END");
  }
  DumpCorners(page, *position, "ST00_21_GetDocResult.bmp");
  return result;
}

int GetDocPos(_HX5IMG* page, _HX5GDPINFO* request, _HX5DOCPOS* position) {
  return GetDocPosUsing(kDetectors, page, request, position);
}

}  // namespace vdl
