// Functions that libbinarization exports under the names of imaging-library
// primitives. The unit itself reaches its primitives only through the
// pointers bound from libcvbridge; nothing in the system calls these, and
// several do nothing.
#pragma once

#include "cvbridge/ipp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BINARIZATION_IPP_NAME __attribute__((visibility("default")))

BINARIZATION_IPP_NAME int ippStaticInit(void);
// A zero-filled block of 2 x width x height bytes; *step = 2 x width.
BINARIZATION_IPP_NAME Ipp16s* ippiMalloc_16s_C1(int width, int height, int* step);
BINARIZATION_IPP_NAME int ippiFree(void* block);
BINARIZATION_IPP_NAME int ippsFree(void* block);
// A zero-filled block of length bytes.
BINARIZATION_IPP_NAME Ipp8u* ippsMalloc_8u(int length);
// Widens every pixel of the roi; destination rows advance by dstStep rounded
// down to an even number of bytes.
BINARIZATION_IPP_NAME int ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep,
                                                IppiSize roi);
// Keeps the low 8 bits; source rows advance by srcStep rounded down to even.
BINARIZATION_IPP_NAME int ippiConvert_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst, int dstStep,
                                                IppiSize roi);
// Rows 1 ... height - 1, columns 0 ... width - 2, row stride = width: above
// the threshold 255, else 0. value is not used.
BINARIZATION_IPP_NAME int ippiThreshold_LTVal_8u_C1IR(Ipp8u* data, int step, IppiSize roi, Ipp8u threshold,
                                                      Ipp8u value);
// Rows 0 ... height - 2, columns 0 ... width - 2, step in elements: above the
// threshold 255, else 0. value is not used.
BINARIZATION_IPP_NAME int ippiThreshold_LTVal_16s_C1IR(Ipp16s* data, int step, IppiSize roi, Ipp16s threshold,
                                                       Ipp16s value);
// These copy width x height bytes from src to dst unchanged.
BINARIZATION_IPP_NAME int ippiFilter_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                            const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor,
                                            int divisor);
BINARIZATION_IPP_NAME int ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                  IppiSize roi, IppiSize maskSize, IppiPoint anchor);
BINARIZATION_IPP_NAME int ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi, int maskCode);
BINARIZATION_IPP_NAME int ippiFilterMedianWeightedCenter3x3_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                                   int dstStep, IppiSize roi, int weight);
BINARIZATION_IPP_NAME int ippiDilate_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                            const Ipp8u* mask, IppiSize maskSize, IppiPoint anchor);
BINARIZATION_IPP_NAME int ippiErode_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                           const Ipp8u* mask, IppiSize maskSize, IppiPoint anchor);
// These do nothing.
BINARIZATION_IPP_NAME int ippiFilter_16s_C1R(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep,
                                             IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                             IppiPoint anchor, int divisor);
BINARIZATION_IPP_NAME int ippiResizeGetBufSize(IppiRect srcRoi, IppiRect dstRoi, int channels, int interpolation,
                                               int* size);
BINARIZATION_IPP_NAME int ippiResizeSqrPixel_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep,
                                                    IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiRect dstRoi,
                                                    double xFactor, double yFactor, double xShift, double yShift,
                                                    int interpolation, Ipp8u* buffer);
BINARIZATION_IPP_NAME int ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize roi);

#ifdef __cplusplus
}
#endif
