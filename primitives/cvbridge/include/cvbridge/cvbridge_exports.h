// The plain exported names of libcvbridge. Callers bind them with dlsym; the
// prototypes here give the function-pointer types (decltype(&Name)).
#pragma once

#include "cvbridge/ipp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CVBRIDGE_EXPORT __attribute__((visibility("default")))

// Conversions.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst,
                                                         int dstStep, IppiSize roi);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst,
                                                         int dstStep, IppiSize roi);

// 2-D convolution with an integer kernel; the kernel is applied reversed.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                     IppiPoint anchor, int divisor);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_16s_C1R(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep,
                                                      IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                      IppiPoint anchor, int divisor);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                     IppiPoint anchor, int divisor);

// Square medians.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, IppiSize roi, IppiSize maskSize,
                                                           IppiPoint anchor);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedian_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, IppiSize roi, IppiSize maskSize,
                                                           IppiPoint anchor);

// Grey morphology.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiDilate_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp8u* mask, IppiSize maskSize,
                                                     IppiPoint anchor);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiErode_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                    IppiSize roi, const Ipp8u* mask, IppiSize maskSize,
                                                    IppiPoint anchor);

// Filling and thresholds.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize roi);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiThreshold_LTVal_8u_C1IR(Ipp8u* srcDst, int srcDstStep, IppiSize roi,
                                                               Ipp8u threshold, Ipp8u value);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiThreshold_LTVal_16s_C1IR(Ipp16s* srcDst, int srcDstStep, IppiSize roi,
                                                                Ipp16s threshold, Ipp16s value);

// Resize; interpolation and work buffer are accepted and ignored.
CVBRIDGE_EXPORT IppStatus OPCV_ippiResizeSqrPixel_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep,
                                                         IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiRect dstRoi,
                                                         double xFactor, double yFactor, double xShift,
                                                         double yShift, int interpolation, Ipp8u* buffer);

// C = alpha * op(A) * op(B) + beta * C, CBLAS conventions.
CVBRIDGE_EXPORT void OPCV_cblas_sgemm(int order, int transA, int transB, int M, int N, int K, float alpha,
                                      const float* A, int lda, const float* B, int ldb, float beta, float* C,
                                      int ldc);

// Row-padded allocation and release; initialisation.
CVBRIDGE_EXPORT Ipp16s* IPPShare_ippiMalloc_16s_C1(int width, int height, int* step);
CVBRIDGE_EXPORT void IPPShare_ippiFree(void* ptr);
CVBRIDGE_EXPORT IppStatus IPPShare_ippStaticInit(void);
CVBRIDGE_EXPORT IppStatus IppInit(void);

// Exports that check their arguments, report success and leave dst as it was.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                                int dstStep, IppiSize roi, int maskCode);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(const Ipp8u* src, int srcStep,
                                                                            Ipp8u* dst, int dstStep,
                                                                            IppiSize roi, int weight);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianColor_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                                int dstStep, IppiSize roi, int maskCode);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_1u8u_C1R(const Ipp8u* src, int srcStep, int srcBitOffset,
                                                        Ipp8u* dst, int dstStep, IppiSize roi);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiReduceBits_8u1u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, int dstBitOffset, IppiSize roi, int noise,
                                                           int seed, int ditherType, Ipp8u threshold);

#ifdef __cplusplus
}
#endif
