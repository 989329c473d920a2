// The exported entries of the built-in Hx5 cropper: document position and
// crop of a document on a white scanner background.
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

#define HX5CRPPR_EXPORT extern "C" __attribute__((visibility("default")))

// Nine timing slots the detector zeroes at fixed points; always zero.
struct Hx5ProcTime {
  uint32_t slot[9];
};
HX5CRPPR_EXPORT Hx5ProcTime gstProcTime;
// Tolerance (mm) of the check that a lower edge runs on past a corner.
HX5CRPPR_EXPORT double gdblShadowCheckEdgeRange;

// -1 when a pointer is null, else 0; nothing else happens.
HX5CRPPR_EXPORT int Hx5GetCroppedImg(const void* image, const void* position, const void* output);
// The document's position on the page: 0, -1 (null argument or no sine
// table), -2, -3, -8, -9 (position written). Calls are serialised.
HX5CRPPR_EXPORT int Hx5GetDocPos(_HX5IMG* image, const _HX5GDPINFO* info, const void* unused,
                                 _HX5DOCPOS* position);
// The upright document (crop kinds and flags in nCropMode): 0, -1, -2, -4,
// -5. The request is edited.
HX5CRPPR_EXPORT int Hx5Cropping(_HX5IMG* source, _HX5CRPINFO* request, _HX5IMG* output);
// Releases a buffer Hx5Cropping allocated: 0, or -1 for a null image.
HX5CRPPR_EXPORT int Hx5FreeCroppedImg(_HX5IMG* image);
// Copies the nine timing slots: 0, or -1 for a null record.
HX5CRPPR_EXPORT int Hx5GetProcTime(const void*, const void*, const void*, Hx5ProcTime* times);
// Stores nothing: -1 when either pointer is null, else 0.
HX5CRPPR_EXPORT int Hx5SetCallbackFunc(const void* first, const void* second);
HX5CRPPR_EXPORT int Hx5GetDocPosTest(void);
