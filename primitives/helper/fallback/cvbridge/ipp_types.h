// Used only while libcvbridge's own API target is absent from the tree: the
// same records with the same layout.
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

typedef int32_t IppStatus;

#ifdef __cplusplus
}
#endif
