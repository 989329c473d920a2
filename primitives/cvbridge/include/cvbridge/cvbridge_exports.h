// The plain exported names of libcvbridge. Callers bind them with dlsym; the
// prototypes here give the function-pointer types (decltype(&Name)).
#pragma once

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include "cvbridge/ipp_types.h"
#include "cvbridge/vdl_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Keeps a name in the dynamic symbol table even when the library is built with hidden visibility,
// since dlsym finds only exported names. Together with extern "C", which turns off C++ name
// mangling, it makes the string given to dlsym the same as the name written here. A lookup by
// string checks no types, so a changed parameter list also needs every caller rebuilt.
#define CVBRIDGE_EXPORT __attribute__((visibility("default")))

// Conversions.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst,
                                                         int dstStep, IppiSize roi);
// The narrowing direction: Ipp16s spans -32768 to 32767 but Ipp8u only 0 to 255, so a trip through
// 8 bits can preserve only samples from 0 to 255. The steps are separate because in IPP's
// convention they count bytes: 100 pixels need 200 bytes in src and 100 in dst.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst,
                                                         int dstStep, IppiSize roi);

// 2-D convolution with an integer kernel; the kernel is applied reversed.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                     IppiPoint anchor, int divisor);
// Because of the reversal, a 3x1 kernel {1, 2, 3} anchored at its centre weighs the left neighbour
// by 3 and the right one by 1. The divisor scales the integer sum: {1, 2, 1} with divisor 4 keeps
// a flat area at its level.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_16s_C1R(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep,
                                                      IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                      IppiPoint anchor, int divisor);
// C3 means three interleaved channels. The roi still counts pixels, so a width of 100 covers 300
// bytes of a row.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilter_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                     IppiPoint anchor, int divisor);

// Square medians.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, IppiSize roi, IppiSize maskSize,
                                                           IppiPoint anchor);
// Bind this one when a filtered colour image is needed; IPPShare_ippiFilterMedianColor_8u_C3R
// below reports success without writing dst.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedian_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, IppiSize roi, IppiSize maskSize,
                                                           IppiPoint anchor);

// Grey morphology.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiDilate_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                     IppiSize roi, const Ipp8u* mask, IppiSize maskSize,
                                                     IppiPoint anchor);
// Erosion takes the minimum under the mask and dilation the maximum, so dark strokes on light
// paper grow here and shrink under dilation.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiErode_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                    IppiSize roi, const Ipp8u* mask, IppiSize maskSize,
                                                    IppiPoint anchor);

// Filling and thresholds.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize roi);
// Works in place and replaces samples strictly below the threshold: with threshold 50 and value 0,
// 49 becomes 0 and 50 stays.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiThreshold_LTVal_8u_C1IR(Ipp8u* srcDst, int srcDstStep, IppiSize roi,
                                                               Ipp8u threshold, Ipp8u value);
// The signed form can clear negative filter results: with threshold 0 and value 0, -3 becomes 0
// and 7 stays.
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
// Counterpart of IPPShare_ippiMalloc_16s_C1. Blocks from IPPMini_ippiMalloc_8u_C3 have their own
// release, IPPMini_ippiFree, so keep each block with the pair of its prefix.
CVBRIDGE_EXPORT void IPPShare_ippiFree(void* ptr);
// The explicit void matters to C callers: before C23, empty parentheses declare a function whose
// arguments are not checked.
CVBRIDGE_EXPORT IppStatus IPPShare_ippStaticInit(void);
CVBRIDGE_EXPORT IppStatus IppInit(void);

// Exports that check their arguments, report success and leave dst as it was.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                                int dstStep, IppiSize roi, int maskCode);
// A zero status here does not prove that pixels were produced. A caller that goes on to read dst
// must have filled it beforehand.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(const Ipp8u* src, int srcStep,
                                                                            Ipp8u* dst, int dstStep,
                                                                            IppiSize roi, int weight);
CVBRIDGE_EXPORT IppStatus IPPShare_ippiFilterMedianColor_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                                int dstStep, IppiSize roi, int maskCode);
// Packed bits are not expanded into bytes here, so dst holds afterwards whatever the caller had
// put there.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiConvert_1u8u_C1R(const Ipp8u* src, int srcStep, int srcBitOffset,
                                                        Ipp8u* dst, int dstStep, IppiSize roi);
// Since dst is not written, noise, seed, ditherType and threshold cannot affect the image.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiReduceBits_8u1u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst,
                                                           int dstStep, int dstBitOffset, IppiSize roi, int noise,
                                                           int seed, int ditherType, Ipp8u threshold);

// Page images: creation and release.
CVBRIDGE_EXPORT int16_t CreateNewVDLIMGPtr(VDLIMG** out, const VDLRect* rect, int32_t depth);
// Has the same parameter list as CreateNewVDLIMGPtr, so the compiler cannot notice when the two
// names are swapped in a lookup.
CVBRIDGE_EXPORT int16_t CreateNewVDLIMGPtrForUnite(VDLIMG** out, const VDLRect* rect, int32_t depth);
// Takes the pointer by value, so the caller's variable still holds the old address after the
// release and must not be used again.
CVBRIDGE_EXPORT void DisposeVDLIMG(VDLIMG* image);
// The last two arguments are edges, unlike IppiRect, whose last two fields are width and height;
// those cannot be passed on directly.
CVBRIDGE_EXPORT void VDLSetRect(VDLRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Rotation, deskew and resize. A positive angle turns the page
// counter-clockwise as displayed.
CVBRIDGE_EXPORT void VDLMac_ippiGetRotateShift(double xCenter, double yCenter, double angle, double* xShift,
                                               double* yShift);
// In IPP's convention the rotation is about the origin and the shifts then move the result.
// VDLMac_ippiGetRotateShift derives them from a centre and an angle, so both calls need the same
// angle. The result is int16_t, not the 32-bit IppStatus, and a function pointer must be typed
// accordingly.
CVBRIDGE_EXPORT int16_t VDLMac_ippiRotate_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                                 Ipp8u* dst, int dstStep, IppiRect dstRoi, double angle,
                                                 double xShift, double yShift, int interpolation);
CVBRIDGE_EXPORT int16_t VDLMac_ippiRotate_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                                 Ipp8u* dst, int dstStep, IppiRect dstRoi, double angle,
                                                 double xShift, double yShift, int interpolation);
CVBRIDGE_EXPORT int16_t DeskewImageWithIPP(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle,
                                           int unused, int whiteFill);
// rect is not const, so the signature lets the callee change it; pass a copy if the caller still
// needs its own values.
CVBRIDGE_EXPORT int16_t DeskewImageWithIPPEx(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle,
                                             int unused, int whiteFill, VDLRect* rect);
// The name has to stay letter for letter as it is, because dlsym matches the exact string. The
// pivot coordinates are 64-bit, wider than the int32_t used for rectangle edges.
CVBRIDGE_EXPORT int16_t DeskewImageWithIPPExWithShirftPoint(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst,
                                                            double angle, int unused, int whiteFill,
                                                            VDLRect* rect, int64_t pivotX, int64_t pivotY);
// Takes no fill choice, rectangle or pivot; code that has to control those needs the deskew
// exports.
CVBRIDGE_EXPORT int16_t RotateImageWithIPP(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle);
// Returns int32_t where the neighbouring page functions return int16_t, so their pointer types
// cannot be reused. Only source is const; target may be changed.
CVBRIDGE_EXPORT int32_t UniteImageIplRotateImage(UniteImage* target, const UniteImage* source, double angle,
                                                 VDLIMG** out);
CVBRIDGE_EXPORT int16_t ResizeImageWithIPPEx(VDLIMG* src, VDLIMG** dst, double from, double to);
// The destination region is a size without a position, unlike the IppiRect of
// OPCV_ippiResizeSqrPixel_8u_C1R, so dst itself has to point at the first pixel to be written.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiResize_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep,
                                                    IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiSize dstRoiSize,
                                                    double xFactor, double yFactor, int interpolation);

// JPEG streams: compression codes 0, 286, 389, 450 and 788 pick the quality.
// The stream is malloc'ed; the caller frees it. 0, -50 or -108.
CVBRIDGE_EXPORT int16_t CompressJPEG(VDLIMG* image, int resolution, int code, void** data, uint32_t* size);
// Takes the geometry handle where CompressJPEG takes a plain resolution, so the two need different
// pointer types.
CVBRIDGE_EXPORT int16_t CompressJPEGWithIPP(VDLIMG* image, ImageGeometry** geometry, int code, void** data,
                                            uint32_t* size);
// The same signature as both WithIPP variants: a wrong name in the lookup still compiles and calls
// a different export.
CVBRIDGE_EXPORT int16_t CompressJPEGEx(VDLIMG* image, ImageGeometry** geometry, int code, void** data,
                                       uint32_t* size);
CVBRIDGE_EXPORT int16_t CompressJPEGWithIPPEx(VDLIMG* image, ImageGeometry** geometry, int code, void** data,
                                              uint32_t* size);
// Geometry is one level deeper than in the compressors: the caller passes the address of its
// ImageGeometry** variable, which lets the reader set that handle.
CVBRIDGE_EXPORT int16_t ReadJPEG(const uint8_t* bytes, uint32_t length, ImageGeometry*** geometry, VDLIMG** out);
CVBRIDGE_EXPORT int16_t ReadJPEGWithIPP(const uint8_t* bytes, uint32_t length, ImageGeometry*** geometry,
                                        VDLIMG** out);
// Takes geometry one level shallower than ReadJPEG, so a pointer type made for one reader does not
// fit the other.
CVBRIDGE_EXPORT int16_t ReadSplitJPEG(const uint8_t* bytes, uint32_t length, ImageGeometry** geometry,
                                      VDLIMG** out);

// Colour conversion, planes, small filters and noise reduction.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiRGBToYUV_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi);
// Opposite direction of IPPShare_ippiRGBToYUV_8u_C3R. Both round to 8 bits, so a round trip need
// not restore each byte exactly.
CVBRIDGE_EXPORT IppStatus IPPShare_ippiYUVToRGB_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi);
// The [3] is only a hint to the reader: an array parameter decays to a pointer, and the compiler
// does not insist on three planes. One dstStep serves all planes, so they must share the same row
// spacing.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiCopy_8u_C3P3R(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep,
                                                    IppiSize roi);
// C++ converts an array of Ipp8u* to this parameter implicitly, while C before C23 needs a cast
// for the added inner const.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiCopy_8u_P3C3R(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep,
                                                    IppiSize roi);
// Goes from interleaved RGB to separate Y, U and V planes in one call, without an interleaved YUV
// buffer in between.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiRGBToYUV_8u_C3P3R(const Ipp8u* src, int srcStep, Ipp8u* const dst[3],
                                                        int dstStep, IppiSize roi);
CVBRIDGE_EXPORT IppStatus IPPMini_ippiYUVToRGB_8u_P3C3R(const Ipp8u* const src[3], int srcStep, Ipp8u* dst,
                                                        int dstStep, IppiSize roi);
// Walk the rows with the returned step, not with width * 3: 101 pixels fill 303 bytes, but padding
// can make the step larger.
CVBRIDGE_EXPORT Ipp8u* IPPMini_ippiMalloc_8u_C3(int width, int height, int* step);
CVBRIDGE_EXPORT void IPPMini_ippiFree(void* ptr);
CVBRIDGE_EXPORT IppStatus IPPMini_ippStaticInit(void);
// Takes the minimum over the whole maskSize rectangle; unlike the erosion above, there are no mask
// bytes to leave cells out.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiFilterMin_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi, IppiSize maskSize, IppiPoint anchor);
CVBRIDGE_EXPORT IppStatus IPPMini_ippiFilterMax_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi, IppiSize maskSize, IppiPoint anchor);
CVBRIDGE_EXPORT IppStatus IPPMini_ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                          IppiSize roi, IppiSize maskSize, IppiPoint anchor);
// Source and destination are one buffer, so keep a copy if the unsmoothed pixels are needed later.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiFilterBox_8u_C3IR(Ipp8u* srcDst, int step, IppiSize roi, IppiSize maskSize,
                                                        IppiPoint anchor);
// There is no divisor here, so the float weights must carry the scale themselves: a 3x3 mean needs
// 1/9 in each cell, where the integer filter takes ones and divisor 9.
CVBRIDGE_EXPORT IppStatus IPPMini_ippiFilter32f_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                       IppiSize roi, const Ipp32f* kernel, IppiSize kernelSize,
                                                       IppiPoint anchor);
// Both sigmas are expected already squared: for a standard deviation of 10, pass 100.
CVBRIDGE_EXPORT IppStatus OPCV_ippiFilterBilateral_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                                                          IppiSize roi, IppiSize kernelSize, float valueSquareSigma,
                                                          float posSquareSigma);
// The frame outside the filtered interior is copied from the source.
CVBRIDGE_EXPORT void ZedaNr(const Ipp8u* src, Ipp8u* dst, IppiSize size, int mode, int level);
// Without a step parameter the callee cannot be told about row padding, so an image with an
// arbitrary step has to be repacked first.
CVBRIDGE_EXPORT int ZedaNrRGB(const Ipp8u* src, Ipp8u* dst, int width, int height, int mode, int level);
CVBRIDGE_EXPORT IppStatus Convolution24MonoFilter(const Ipp8u* src, Ipp8u* dst, IppiSize size, int radius,
                                                  const Ipp32f* kernel);
// Returns bool, so a check written for IppStatus, where 0 means success, cannot be carried over
// from Convolution24MonoFilter.
CVBRIDGE_EXPORT bool Convolution24(const Ipp8u* src, Ipp8u* dst, IppiSize size, int radius, const Ipp32f* kernels);
// Expects an array of row pointers. A two-dimensional double array does not convert to that, so
// the caller has to build the pointer table. The void result reports no failure.
CVBRIDGE_EXPORT void ddct(int sign, double** rows, int n);

#ifdef __cplusplus
}
#endif
