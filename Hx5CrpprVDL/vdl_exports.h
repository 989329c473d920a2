// The library's exported entries (plain names, default visibility). Results:
// 0, or a negative code; -1 for a null argument.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

#define HX5_EXPORT extern "C" __attribute__((visibility("default")))

// Detects the document and adjusts the corners into the rectangle to crop,
// in page coordinates, by the adjust mode (0 inside, 1 around, 2 upright box,
// 3 midpoints; model 9 with option flag 1 always 1). The page is turned and
// back in place for some models; the reserved pointer is not read.
HX5_EXPORT int32_t Hx5GetDocPos2(_HX5IMG* image, _HX5GDPINFO* request, int32_t adjustMode, void* reserved,
                                 _HX5DOCPOS* position);
// The same without the adjustment: corners in the Y-up frame.
HX5_EXPORT int32_t Hx5GetDocPos(_HX5IMG* image, _HX5GDPINFO* request, void* reserved, _HX5DOCPOS* position);
// Up to 40 documents on one page, each adjusted.
HX5_EXPORT int32_t Hx5GetDocPosMulti(_HX5IMG* image, _HX5GDPINFO* request, int32_t adjustMode, void* reserved,
                                     _HX5MULTIDOCPOS* documents);

// The output geometry of an adjusted position (no pixels).
HX5_EXPORT int32_t Hx5GetCropPrm2(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output);
// Cuts out an adjusted position; mode word flags 0x10 geometry only, 0x20 into
// the output's own buffer. A buffer allocated here is released with
// Hx5FreeCroppedImg.
HX5_EXPORT int32_t Hx5Cropping2(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output);
// Adjusts a detected position (Y-up) by its mode word and cuts it out.
HX5_EXPORT int32_t Hx5Cropping(const _HX5IMG* image, _HX5CRPINFO* crop, _HX5IMG* output);
// Frees the buffer *pixels points to (the pointer itself is left as it was).
HX5_EXPORT int32_t Hx5FreeCroppedImg(void** pixels);

// Whether the page is thick paper (scanner models 9 and 10).
HX5_EXPORT int32_t Hx5IsThickPaper(const _HX5IMG* image, _HX5GDPINFO* request, bool* thick);

// Argument checks only: -1 for a null pointer, else 0.
HX5_EXPORT int32_t Hx5SetCallbackFunc(void* first, void* second);
HX5_EXPORT int32_t Hx5GetCroppedImg(void* first, void* second, void* third);
HX5_EXPORT int32_t Hx5GetProcTime(void);
HX5_EXPORT int32_t Hx5GetDocPosTest(void);

// The diagnostic word of the last position request.
HX5_EXPORT int32_t Hx5GetInfo(uint32_t* info);

// The mean byte of a vertical strip of the image.
HX5_EXPORT int32_t CalcAveV(const _HX5IMG* img, int32_t x, int32_t y0, int32_t y1, int32_t w, int32_t n);

// Releases the sine and cosine table; the next position request builds it
// again.
HX5_EXPORT void Hx5FreeSinCosBuffer(void);

// Builds the table once per load (also the load-time constructor): 0, or the
// table's failure code with gInitialized left 0.
HX5_EXPORT int InitializeHx5CrpprVDL(void);
