// Gray to 1-bit for recognition: one global Otsu threshold (shifted towards
// black) over a sparse sample, then, in mode 0, a re-threshold of every
// character-sized component from the gray values under it, so that faint and
// heavy print both come out with clean strokes. Text is black (set bits).
#pragma once

#include <cstdint>

#include "records/kezt_records.h"

namespace muki {

// One component of the per-component pass: its box in output coordinates,
// inclusive, with its longer and shorter side.
struct MonoBox {
    int x1, y1, x2, y2;
    int64_t longer;
    uint16_t shorter;
};

// params: {mode, level}; mode -1 global threshold only, 0 with the
// per-component pass. 0, -3 for an input other than 8 bits, or the result of
// img_img2mono. out gets a new buffer (rows of (width + 7) / 8 bytes) that
// Hx5_gray2mono_free releases.
int Hx5_gray2mono(_HX5IMG const* in, int32_t const* params, _HX5IMG* out, void* unused);
int Hx5_gray2mono_free(_HX5IMG const* in, int32_t const* params, _HX5IMG* out, void* unused);

// Converts the inclusive rectangle left..right x top..bottom of 8-bit gray
// pixels: 0, -1 when memory runs out, the labelling fails or the rectangle is
// empty, -3 for another depth. The out-values are written on success only.
int img_img2mono(uint8_t const* gray, int bytesPerLine, int width, int height, int imageSize, int bitsPerPixel,
                 int xResolution, int yResolution, int left, int top, int right, int bottom, float mode, float level,
                 uint8_t** outPixels, int* outBytesPerLine, int* outWidth, int* outHeight, int* outImageSize,
                 int* outLeft, int* outTop, int* outRight, int* outBottom);
int img_img2mono_free(uint8_t** pixels);

// Otsu's criterion in single precision over levels lo..hi - 1; 0 when no
// level qualifies or hi <= lo.
int getThreshold_OKORB(int32_t const* histogram, int bins, int n, int hi, int lo, float mean);

// Global threshold of a gray rectangle (p: pixels per millimetre, about):
// every pixel at or below it becomes black in out. Returns the threshold.
int img_gray2mono_imgall_ootu(uint8_t const* gray, int grayBpl, int width, int height, int p, uint8_t* out,
                              int outBpl);

// How the per-component pass treats a component by its longer and shorter
// side: not selected, skipped as a stroke or rule, a large dark area, a
// character (one-character Otsu) or a small component (midway threshold).
enum ComponentKind : int {
    kNotSelected = -1,
    kStroke = -2,
    kDarkArea = 0,
    kCharacter = 1,
    kSmallComponent = 3,
};
int ComponentClass(int64_t longer, int shorter, int p);

// 1 when box lies inside one of the count boxes (edges included).
int check_fin_rect(MonoBox const* boxes, int count, MonoBox const& box);
// Orders by the longer side, longest first (qsort form).
int bodycomp_rect(void const* a, void const* b);
void img_mono_cal_imginf(int width, int height, int* bytesPerLine, int* imageSize);

}  // namespace muki
