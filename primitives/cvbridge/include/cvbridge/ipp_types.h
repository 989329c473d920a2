// Records and result codes shared by libcvbridge, libhelper and the image
// units. Plain C layout: they cross library boundaries by value.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Ipp8u;
typedef int16_t Ipp16s;
typedef int32_t Ipp32s;
typedef float Ipp32f;

typedef struct {
    int32_t width;
    int32_t height;
} IppiSize;

typedef struct {
    int32_t x;
    int32_t y;
} IppiPoint;

typedef struct {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} IppiRect;

// The library produces exactly these three values.
typedef int32_t IppStatus;
enum {
    ippStsNoErr = 0,
    ippStsNoMemErr = -4,
    ippStsBadArgErr = -5
};

// Matrix product constants (the published CBLAS values).
enum {
    CvbridgeRowMajor = 101,
    CvbridgeColMajor = 102
};
enum {
    CvbridgeNoTrans = 111,
    CvbridgeTrans = 112
};

#ifdef __cplusplus
}
#endif
