/*
 * Carries out the library calls: check the pointers, write the input block, run the detection or
 * crop, write the result block, return the code. The two single-document entries share Detect,
 * while the multi-document entry repeats those steps around its own detector and then adjusts each
 * document found. A null argument is refused before the input block, except in
 * FreeCroppedImgEntry, and a failure to build the sine table returns without a result block. The
 * thick paper test writes no blocks here.
 */
#include "entry_points.h"

#include <stdlib.h>

#include <algorithm>

#include "bmp_dump.h"
#include "corner_adjust.h"
#include "crop.h"
#include "entry_log.h"
#include "params.h"
#include "sincos_table.h"
#include "thick_paper.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Steps 1 to 5 of both position entries: 0 with the detection's result in
// *detected, or the table's failure.
int Detect(const Detectors& detectors, _HX5IMG* image, _HX5GDPINFO* request, _HX5DOCPOS* position,
           int* detected) {
  LogModeInit();
  // Cleared before the pointer check, so even a refused call leaves 0 for Hx5GetInfo and not the
  // value of an earlier page.
  g_GdpInfo = 0;
  if (image == nullptr || request == nullptr || position == nullptr) return HX5_ERR_PARAM;
  WritePositionInput(image, request, kNoAdjustModeLine);
  // The table is built on demand, so a position call works without InitializeHx5CrpprVDL having
  // run, and again whenever gpSinCos is null.
  if (gpSinCos == nullptr) {
    const int r = MakeSinCosTbl();
    if (r != HX5_OK) return r;
  }
  *detected = GetDocPosUsing(detectors, image, request, position);
  return HX5_OK;
}

}  // namespace

// Two codes are kept apart: r says that the detection could not start and returns at once, while
// result is the detection's own answer and is logged even when it is a failure.
int DocPos2Entry(const Detectors& detectors, _HX5IMG* image, _HX5GDPINFO* request, int adjustMode,
                 _HX5DOCPOS* position) {
  int result = HX5_OK;
  const int r = Detect(detectors, image, request, position, &result);
  if (r != HX5_OK) return r;
  if (result == HX5_OK) {
    // Model 9 with option flag 1 overrides the caller's mode: a request for mode 2 is adjusted
    // with mode 1.
    const int mode = request->nScannerModel == 9 && request->byOptionFlag == 1 ? 1 : adjustMode;
    result = GetAdjustPos(image, position, mode, 1);
    if (result == HX5_OK && DumpOn()) {
      tagPOINT yUp[4];
      // The y values are negated in a copy for the picture alone; the position returned to the
      // caller keeps its sign.
      for (int i = 0; i < 4; ++i) yUp[i] = tagPOINT{position->pt[i].x, -position->pt[i].y};
      LogImagePoint(image, yUp, "ST04_00_GetDocAdjusted.bmp");
    }
  }
  WritePositionResult(result, position);
  return result;
}

int DocPosEntry(const Detectors& detectors, _HX5IMG* image, _HX5GDPINFO* request, _HX5DOCPOS* position) {
  int result = HX5_OK;
  const int r = Detect(detectors, image, request, position, &result);
  if (r != HX5_OK) return r;
  WritePositionResult(result, position);
  return result;
}

// A failed adjustment of a single document becomes the result of the call. With several documents
// the call stays successful and the code goes into that document's nCondition, unless the detector
// has already put a nonzero condition there. For example, if the second of three fails, the other
// two are still adjusted.
int DocPosMultiEntry(MultiDetector detect, _HX5IMG* image, _HX5GDPINFO* request, int adjustMode,
                     _HX5MULTIDOCPOS* documents) {
  g_GdpInfo = 0;
  if (image == nullptr || request == nullptr || documents == nullptr) return HX5_ERR_PARAM;
  WritePositionInput(image, request, adjustMode);
  if (gpSinCos == nullptr) {
    const int r = MakeSinCosTbl();
    if (r != HX5_OK) return r;
  }
  int result = detect(image, request, documents);
  if (result == HX5_OK) {
    // Holds the count within the docs array; a count of -1 becomes 0 and the loop does not run.
    const int count = std::min<int>(std::max(documents->nCount, 0), HX5_MULTI_MAX_DOCS);
    for (int i = 0; i < count; ++i) {
      const int r = GetAdjustPos(image, &documents->docs[i], adjustMode, 1);
      if (r == HX5_OK) continue;
      if (count == 1) {
        result = r;
        break;
      }
      if (documents->nCondition[i] == 0) documents->nCondition[i] = r;
    }
  }
  WriteMultiResult(result, documents);
  return result;
}

int CropPrm2Entry(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output) {
  if (image == nullptr || position == nullptr || output == nullptr) return HX5_ERR_PARAM;
  WriteCropPrmInput(position);
  const int result = GetCropPrm2(image, output, position);
  WriteCropPrmResult(result, output);
  return result;
}

int Cropping2Entry(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output) {
  if (image == nullptr || position == nullptr || output == nullptr) return HX5_ERR_PARAM;
  WriteCrop2Input(image, position);
  const int result = CropImg2(image, position, output);
  WriteCropResult(result, output);
  return result;
}

int CroppingEntry(const _HX5IMG* image, _HX5CRPINFO* crop, _HX5IMG* output) {
  if (image == nullptr || crop == nullptr || output == nullptr) return HX5_ERR_PARAM;
  WriteCropInput(image, crop);
  const int result = CropImg(image, crop, output);
  WriteCropResult(result, output);
  return result;
}

int IsThickPaperEntry(const _HX5IMG* image, _HX5GDPINFO* request, bool* thick) {
  if (image == nullptr || request == nullptr || thick == nullptr) return HX5_ERR_PARAM;
  return IsThickPaperMain(image, request, thick);
}

// The block is written before the null check, so a refused call shows up in the log too. The
// pixels must come from the malloc family of the same runtime. The caller's pointer is not reset,
// so it must not be used or freed again; a null *pixels does nothing.
int FreeCroppedImgEntry(void** pixels) {
  WriteFreeBlock();
  if (pixels == nullptr) return HX5_ERR_PARAM;
  free(*pixels);
  return HX5_OK;
}

}  // namespace vdl
