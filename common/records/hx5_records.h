// Records of the document-position detectors and croppers (the image
// library's Hx5 cropper and deskew-and-crop engine, the alternate cropper
// library) that cross library boundaries. Little-endian and naturally aligned
// (every field on its own size, no hidden padding inside); the offsets are
// part of the interface and checked below.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One point in image coordinates: x the column, y the row (rows downward),
// or in a line frame where a record says so.
typedef struct tagPOINT {
  int64_t x;
  int64_t y;
} tagPOINT;

// One straight line. Vertical flag 0: Y = dSlope * X + dIntercept; flag 1:
// X = dX. The croppers keep lines in a Y-up frame (Y = minus the image row).
typedef struct _STRTLINE {
  double dSlope;
  double dIntercept;
  int32_t bVertical;
  double dX;
} _STRTLINE;

// One entry of a sine and cosine table.
typedef struct _SINCOS {
  double dSin;
  double dCos;
} _SINCOS;

// Detection request.
typedef struct _HX5GDPINFO {
  uint64_t reserved;
  double dSensorPosX;  // mm from the left image edge
  double dSensorPosY;  // mm from the top image edge
  int32_t nGammaInfo;  // non-zero: inverse gamma on the analysis image
  int32_t nEScanMode;
  int64_t nScannerModel;
  int64_t nScanSide;
  // The image library's detector and the alternate cropper name these four
  // bytes each in their own words.
  union {
    uint8_t byNonSeparate;  // 1: non-separate mode
    uint8_t byFuncFlag;     // bit 0 of the crop record's function flags
  };
  union {
    uint8_t byOptionFlag;
    uint8_t byAdjustMode;
  };
  union {
    uint8_t byThickness;  // 0 not judged, 1 thick, other values not thick
    uint8_t byThickPaper;
  };
  union {
    uint8_t byCropFlag;
    uint8_t byOpenBottom;  // 1: the document may run past the last row
  };
} _HX5GDPINFO;

enum { HX5_CORNER_UL = 0, HX5_CORNER_DL = 1, HX5_CORNER_DR = 2, HX5_CORNER_UR = 3 };

// Detected position: skew in degrees (positive = turned clockwise on the
// page) and the corners upper-left, lower-left, lower-right, upper-right.
// The image library's detector writes the first 72 bytes (skew and corners);
// the alternate cropper also reads and writes the mode word.
typedef struct _HX5DOCPOS {
  double dSkew;
  union {
    tagPOINT pt[4];
    struct {
      tagPOINT ptUL, ptDL, ptDR, ptUR;
    };
  };
  int32_t nMode;  // crop mode 0 to 3 plus the flags below
} _HX5DOCPOS;

enum { HX5_CROP_SIZE_ONLY = 0x10, HX5_CROP_CALLER_BUFFER = 0x20 };

// Crop request: the position fields followed by the mode word.
typedef struct _HX5CRPINFO {
  double dSkew;
  union {
    tagPOINT pt[4];
    struct {
      tagPOINT ptUL, ptDL, ptDR, ptUR;
    };
  };
  union {
    uint32_t dwMode;
    uint32_t nCropMode;
  };
  uint8_t reserved[4];
} _HX5CRPINFO;

// Edge point: column, row, side (0 left, 1 bottom, 2 right, 3 top), mark.
typedef struct _POINTP {
  int64_t x;
  int64_t y;
  int64_t side;
  int64_t mark;
} _POINTP;

enum { HX5_MULTI_MAX_DOCS = 40 };

typedef struct _HX5MULTIDOCPOS {
  int32_t nCount;
  _HX5DOCPOS docs[HX5_MULTI_MAX_DOCS];
  int32_t nCondition[HX5_MULTI_MAX_DOCS];
} _HX5MULTIDOCPOS;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(tagPOINT) == 16 && offsetof(tagPOINT, y) == 8, "tagPOINT is two 64-bit coordinates");
static_assert(offsetof(_STRTLINE, bVertical) == 16 && offsetof(_STRTLINE, dX) == 24 && sizeof(_STRTLINE) == 32,
              "_STRTLINE");
static_assert(sizeof(_SINCOS) == 16, "_SINCOS");
static_assert(offsetof(_HX5GDPINFO, dSensorPosX) == 8 && offsetof(_HX5GDPINFO, dSensorPosY) == 16 &&
                  offsetof(_HX5GDPINFO, nGammaInfo) == 24 && offsetof(_HX5GDPINFO, nEScanMode) == 28 &&
                  offsetof(_HX5GDPINFO, nScannerModel) == 32 && offsetof(_HX5GDPINFO, nScanSide) == 40 &&
                  offsetof(_HX5GDPINFO, byNonSeparate) == 48 && offsetof(_HX5GDPINFO, byCropFlag) == 51 &&
                  sizeof(_HX5GDPINFO) == 56,
              "_HX5GDPINFO");
static_assert(offsetof(_HX5GDPINFO, byFuncFlag) == 48 && offsetof(_HX5GDPINFO, byAdjustMode) == 49 &&
                  offsetof(_HX5GDPINFO, byThickPaper) == 50 && offsetof(_HX5GDPINFO, byOpenBottom) == 51,
              "_HX5GDPINFO bytes");
static_assert(offsetof(_HX5DOCPOS, ptUL) == 8 && offsetof(_HX5DOCPOS, ptDL) == 24 && offsetof(_HX5DOCPOS, ptDR) == 40 &&
                  offsetof(_HX5DOCPOS, ptUR) == 56 && offsetof(_HX5CRPINFO, ptUR) == 56 &&
                  offsetof(_HX5CRPINFO, nCropMode) == 72,
              "corner names");
static_assert(offsetof(_HX5DOCPOS, pt) == 8 && offsetof(_HX5DOCPOS, nMode) == 72 && sizeof(_HX5DOCPOS) == 80,
              "_HX5DOCPOS");
static_assert(offsetof(_HX5CRPINFO, pt) == 8 && offsetof(_HX5CRPINFO, dwMode) == 72 && sizeof(_HX5CRPINFO) == 80,
              "_HX5CRPINFO");
static_assert(sizeof(_POINTP) == 32 && offsetof(_POINTP, mark) == 24, "_POINTP");
static_assert(offsetof(_HX5MULTIDOCPOS, docs) == 8 && offsetof(_HX5MULTIDOCPOS, nCondition) == 3208 &&
                  sizeof(_HX5MULTIDOCPOS) == 3368,
              "_HX5MULTIDOCPOS");
#endif
