// The plain exported names of libhelper. The image units bind them with
// dlsym; the prototypes give the function-pointer types (decltype(&Name)).
#pragma once

#include "cvbridge/ipp_types.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HELPER_EXPORT __attribute__((visibility("default")))

// Binds libcvbridge from libhelper's own folder and initialises it: 1 / 0.
HELPER_EXPORT int i3Helper_InitIPP(void);
// Unbinds libcvbridge; the work exports then refuse to run.
HELPER_EXPORT void i3Helper_FreeIPP(void);

// Marks edge pixels (1 in edge) of an 8-bit page, writes their local
// threshold into thr and adds to the two 64-bin histograms; the page is
// worked in strips whose temporary memory stays within memoryBudget bytes.
// 1 / 0.
HELPER_EXPORT int i3Helper_GetEdgeThreshold8u8u(const Ipp8u* src, int srcStep, Ipp8u* edge, int edgeStep,
                                                Ipp8u* thr, int thrStep, IppiSize* size, bool kernelSwitch,
                                                int secondDiffThreshold, int gradientThreshold, int centreWeight,
                                                Ipp32s* minHistogram, Ipp32s* centreHistogram, int memoryBudget);
// The same in one pass over a 16-bit source of samples 0 ... 255. The size
// record is used as scratch (width - 4, height 1 afterwards).
HELPER_EXPORT int i3Helper_GetEdgeThreshold16s8u(const Ipp16s* src, int srcStep, Ipp8u* edge, int edgeStep,
                                                 Ipp8u* thr, int thrStep, IppiSize* size, bool kernelSwitch,
                                                 int secondDiffThreshold, int gradientThreshold, int centreWeight,
                                                 Ipp32s* minHistogram, Ipp32s* centreHistogram);
// Sum of the 24 neighbours of every pixel at least two pixels inside the
// block; results of 0 or 1 (8-bit) / 0 or less (16-bit) become value. 1 / 0.
HELPER_EXPORT int i3Helper_SumFilter8u(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize* size,
                                       Ipp8u value);
HELPER_EXPORT int i3Helper_SumFilter8u16s(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep,
                                          IppiSize* size, Ipp16s value);
// dst = 1 where src * count >= sum, else 0.
HELPER_EXPORT void i3Helper_BinarizeTo8u(const Ipp8u* src, int srcStep, const Ipp16s* sum, int sumStep,
                                         const Ipp8u* count, int countStep, Ipp8u* dst, int dstStep,
                                         IppiSize* size);
// Every pixel against the mean threshold of the edge pixels among its 24
// neighbours (the fixed threshold where there is none), in strips. 1 / 0.
HELPER_EXPORT int i3Helper_BinarizeTo8uCombined(const Ipp8u* src, int step, const Ipp8u* edge, const Ipp8u* thr,
                                                Ipp8u fixedThreshold, IppiSize* size, int memoryBudget,
                                                Ipp8u* dst, int dstStep);

#ifdef __cplusplus
}
#endif
