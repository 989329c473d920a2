// Binding of the alternate cropper library, opened by path when the library
// builds its tables and closed when it frees them, and the seam in front of
// the built-in Hx5 cropper.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

using Hx5IsThickPaperFn = int (*)(_HX5IMG* image, _HX5GDPINFO* info, bool* thick);
using Hx5GetDocPos2Fn = int (*)(_HX5IMG* image, _HX5GDPINFO* info, int adjustMode, void* log,
                                _HX5DOCPOS* position);
using Hx5CropFn = int (*)(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* output);
using Hx5FreeSinCosBufferFn = void (*)();
using Hx5SetCallbackFuncFn = int (*)(void* first, void* second);
using Hx5GetDocPosFn = int (*)(_HX5IMG* image, const _HX5GDPINFO* info, const void* unused,
                               _HX5DOCPOS* position);

// Exported with their plain names, as the process globals of the library.
#define KEZT_ALT_EXPORT extern "C" __attribute__((visibility("default")))

KEZT_ALT_EXPORT void* g_phHx5CrpVDL;
KEZT_ALT_EXPORT Hx5IsThickPaperFn g_fCrpWBHx5IsThickPaper;
KEZT_ALT_EXPORT Hx5GetDocPos2Fn g_fCrpWBHx5GetDocPos2;
KEZT_ALT_EXPORT Hx5CropFn g_fCrpWBHx5GetCropPrm2;
KEZT_ALT_EXPORT Hx5CropFn g_fCrpWBHx5Cropping2;
KEZT_ALT_EXPORT Hx5FreeSinCosBufferFn g_fHx5FreeSinCosBuffer;
KEZT_ALT_EXPORT Hx5SetCallbackFuncFn g_fCrpWBHx5SetCallbackFunc2;
// The built-in detector, for the white-background road of the hole removal.
KEZT_ALT_EXPORT const Hx5GetDocPosFn g_fCrpWBHx5GetDocPos;

constexpr int kAltCropperUnavailable = 60;

// 0 when the library is open and all six names are bound; 60 (nothing
// bound, handle null) otherwise.
KEZT_ALT_EXPORT int Hx5FuncInitN7744(void** handle);

// Frees the alternate library's table, closes it, clears everything: 0.
KEZT_ALT_EXPORT int Hx5FuncExit(void** handle);

// The built-in cropper's calls that the white-background crops make: one
// table, so that tests can script them.
struct BuiltInCropper {
  Hx5GetDocPosFn GetDocPos;
  Hx5CropFn Cropping;
  int (*GetCroppedImg)(const void* image, const void* position, const void* output);
};
BuiltInCropper& BuiltInHx5();
BuiltInCropper DefaultBuiltInHx5();

}  // namespace keztcrp
