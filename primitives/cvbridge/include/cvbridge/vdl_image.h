// The page-image records of libcvbridge's geometric and JPEG exports.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A page image that libcvbridge allocates (CreateNewVDLIMGPtr, the readers)
// and releases (DisposeVDLIMG). Depth codes: 1 (bits), 8 or 40 (grey),
// 24 (R, G, B), 32 (four bytes).
typedef struct VDLIMG {
    uint8_t* pixels;
    int32_t depth;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t size;  // rowBytes * height
} VDLIMG;

// A rectangle as top, left, bottom, right: width = right - left, height =
// bottom - top.
typedef struct VDLRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} VDLRect;

// The geometry of a page, passed as a handle (ImageGeometry**).
typedef struct ImageGeometry {
    int32_t width;
    int32_t height;
    int32_t hResolution;
    int32_t vResolution;
    int32_t reserved;  // neither read nor written
    int16_t depth;
} ImageGeometry;

// A page drawn on by UniteImageIplRotateImage.
typedef struct UniteImage {
    uint8_t* pixels;
    uint8_t depth;  // 8, 24 or 32
    int32_t width;
    int32_t height;
    int32_t step;   // bytes between row starts
} UniteImage;

// Results of the VDLIMG calls beyond the OSErr values 0, -50 and -108.
enum {
    kVDLUnsupported = -2,   // depth, or a rotation that failed
    kVDLNotRightAngle = -3,
    kVDLUniteFailed = -1001,
};

// ZedaNrRGB results.
enum {
    kZedaDone = 0,
    kZedaBadMode = 1,
    kZedaBadLevel = 2,
    kZedaBadWidth = 3,
    kZedaNoMemory = 4,   // the working planes could not be allocated
    kZedaNullImage = 5,  // a null source or destination
};

#ifdef __cplusplus
}
#endif
