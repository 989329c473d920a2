// Records of the image library's Hx5 cropper and the deskew-and-crop engine
// that cross library boundaries. Packed and little-endian, like the other
// records: their byte offsets are part of the interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// One point in image coordinates: x the column, y the row (rows downward),
// or in a line frame where a record says so.
typedef struct tagPOINT {
  int64_t x;
  int64_t y;
} tagPOINT;

// Input of the Hx5 document-position detectors; zeroed by the caller.
typedef struct _HX5GDPINFO {
  uint64_t qwReserved;    // not read by the detectors
  double dSensorPosX;     // mm: half the image width plus the sensor-centre offset
  double dSensorPosY;     // mm: overscan margin above the leading edge (16.0 by default)
  int32_t nGammaInfo;     // non-zero: inverse gamma on the analysis image
  int32_t nEScanMode;
  int64_t nScannerModel;  // the model series
  int64_t nScanSide;      // 1 back, 0 otherwise
  uint8_t byFuncFlag;     // bit 0 of the crop record's function flags
  uint8_t byAdjustMode;   // the caller's adjust option
  uint8_t byThickPaper;   // 0 not tested, 1 thick, 2 not thick
  uint8_t byGdpOption;    // the crop record's detector option byte
} _HX5GDPINFO;

// Detected document position: skew in degrees, then four corners in the
// croppers' frame (x to the right, y upward: row r has y = -r).
typedef struct _HX5DOCPOS {
  double dSkew;
  tagPOINT ptUL;
  tagPOINT ptDL;
  tagPOINT ptDR;
  tagPOINT ptUR;
} _HX5DOCPOS;

// Crop request: a position followed by the crop mode word.
#define HX5_CROP_MEASURE_ONLY 0x10u  // compute the output geometry only
#define HX5_CROP_INTO_BUFFER 0x20u   // cut into the output's existing buffer
typedef struct _HX5CRPINFO {
  double dSkew;
  tagPOINT ptUL;
  tagPOINT ptDL;
  tagPOINT ptDR;
  tagPOINT ptUR;
  uint32_t nCropMode;
  uint8_t reserved[4];
} _HX5CRPINFO;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(tagPOINT) == 16, "tagPOINT is two 64-bit coordinates");
static_assert(offsetof(tagPOINT, y) == 8, "y follows x");
static_assert(sizeof(_HX5GDPINFO) == 52, "_HX5GDPINFO");
static_assert(offsetof(_HX5GDPINFO, dSensorPosX) == 8, "sensor X after the reserved word");
static_assert(offsetof(_HX5GDPINFO, nScannerModel) == 32, "scanner model");
static_assert(offsetof(_HX5GDPINFO, byFuncFlag) == 48, "flag bytes");
static_assert(sizeof(_HX5DOCPOS) == 72, "_HX5DOCPOS");
static_assert(sizeof(_HX5CRPINFO) == 80, "_HX5CRPINFO");
static_assert(offsetof(_HX5CRPINFO, nCropMode) == 72, "the mode word follows the position");
}
#endif
