// Binding of the alternate cropper library, opened by path when the library
// builds its tables and closed when it frees them.
#pragma once

namespace keztcrp {

using AltCropperFn = void (*)();

extern void* g_phHx5CrpVDL;
extern AltCropperFn g_fCrpWBHx5IsThickPaper;
extern AltCropperFn g_fCrpWBHx5GetDocPos2;
extern AltCropperFn g_fCrpWBHx5GetCropPrm2;
extern AltCropperFn g_fCrpWBHx5Cropping2;
extern void (*g_fHx5FreeSinCosBuffer)();
extern AltCropperFn g_fCrpWBHx5SetCallbackFunc2;

constexpr int kAltCropperUnavailable = 60;

// 0 when the library is open and all six names are bound; 60 (nothing
// bound, handle null) otherwise.
int Hx5FuncInitN7744(void** handle);

// Frees the alternate library's table, closes it, clears everything: 0.
int Hx5FuncExit(void** handle);

}  // namespace keztcrp
