// The primitives of libhelper and libcvbridge as the black-and-white core
// reaches them: function pointers bound by name when the library that holds
// the core starts, and only read while pages are converted.
#pragma once

#include "cvbridge/cvbridge_exports.h"
#include "helper/helper_exports.h"

namespace binarization {

struct HelperFunctions {
    decltype(&i3Helper_SumFilter8u) SumFilter8u = nullptr;
    decltype(&i3Helper_BinarizeTo8u) BinarizeTo8u = nullptr;
    decltype(&i3Helper_BinarizeTo8uCombined) BinarizeTo8uCombined = nullptr;
    decltype(&i3Helper_GetEdgeThreshold16s8u) GetEdgeThreshold16s8u = nullptr;
    decltype(&i3Helper_GetEdgeThreshold8u8u) GetEdgeThreshold8u8u = nullptr;
    decltype(&i3Helper_SumFilter8u16s) SumFilter8u16s = nullptr;
    decltype(&i3Helper_InitIPP) InitIPP = nullptr;
    decltype(&i3Helper_FreeIPP) FreeIPP = nullptr;
};

struct PrimitiveFunctions {
    decltype(&IPPShare_ippiConvert_8u16s_C1R) Convert_8u16s_C1R = nullptr;
    decltype(&IPPShare_ippiDilate_8u_C1R) Dilate_8u_C1R = nullptr;
    decltype(&IPPShare_ippiErode_8u_C1R) Erode_8u_C1R = nullptr;
    decltype(&IPPShare_ippiFilter_16s_C1R) Filter_16s_C1R = nullptr;
    decltype(&IPPShare_ippiFilter_8u_C1R) Filter_8u_C1R = nullptr;
    decltype(&IPPShare_ippiFilterMedian_8u_C1R) FilterMedian_8u_C1R = nullptr;
    decltype(&IPPShare_ippiFilterMedianCross_8u_C1R) FilterMedianCross_8u_C1R = nullptr;
    decltype(&IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R) FilterMedianWeightedCenter3x3_8u_C1R = nullptr;
    decltype(&OPCV_ippiResizeSqrPixel_8u_C1R) Resize = nullptr;
    decltype(&IPPShare_ippiSet_8u_C1R) Set_8u_C1R = nullptr;
    decltype(&IPPShare_ippiThreshold_LTVal_16s_C1IR) Threshold_LTVal_16s_C1IR = nullptr;
    decltype(&IPPShare_ippiThreshold_LTVal_8u_C1IR) Threshold_LTVal_8u_C1IR = nullptr;
};

// One per library that compiles the core in: libbinarization fills it in its
// start-up, the orientation unit fills its own copy.
struct PrimitiveTable {
    void* helperLibrary = nullptr;
    HelperFunctions helper;
    void* primitiveLibrary = nullptr;
    PrimitiveFunctions ipp;
};

extern PrimitiveTable gPrimitives;

// Start-up results of the binding routines.
enum BindResult : int {
    kBindOk = 0,
    kBindInitFailed = 53,      // i3Helper_InitIPP reported failure
    kBindOpenFailed = 55,      // a library cannot be opened or a primitive name is missing
    kBindHelperNameMissing = 60,
};

// Opens libhelper.so from the library folder (immediate and deep binding),
// binds its eight names and initialises it. 0; 55 when it cannot be opened;
// 60 (unbound again) when a name is missing; 53 when i3Helper_InitIPP fails,
// leaving it bound. A second call while bound returns 0.
int LoadI3Helper();
// The same from "<folder>/libhelper.so".
int LoadI3HelperFrom(const char* folder);
// Calls i3Helper_FreeIPP, closes libhelper and clears its pointers. 0.
int UnloadI3Helper();
// Opens libcvbridge.so from the library folder and binds the twelve
// primitives: 0, or 55 with nothing bound.
int LoadI3ipShare();
// The same from "<folder>/libcvbridge.so".
int LoadI3ipShareFrom(const char* folder);
void FreeI3ipShare();

}  // namespace binarization
