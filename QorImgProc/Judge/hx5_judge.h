// Exported blank-page and best-depth analyses of libqorimgproc2.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HX5_JUDGE_EXPORT __attribute__((visibility("default")))

// 1 blank, 0 not blank, -1003 unsupported image, -1002 out of memory, -1 no
// working record. level: -2..2 (other values act as 0); higher is more
// likely blank.
HX5_JUDGE_EXPORT int32_t Hx5JugWhitePaper(const _HX5IMG* image, const int32_t* level);
// As Hx5JugWhitePaper without log lines; wideNeighbours non-zero doubles the
// neighbour distance. The two pointers before it are not read.
HX5_JUDGE_EXPORT int32_t Hx5JugWhitePaper2(const _HX5IMG* image, const int32_t* level, void* unused1, void* unused2,
                          const uint8_t* wideNeighbours);
// The extended judgement; *notWhiteIndex receives the not-white-paper index.
HX5_JUDGE_EXPORT int32_t Hx5JugWhitePaper3(const _HX5IMG* image, const int32_t* level, void* unused1, void* unused2,
                          const uint8_t* wideNeighbours, uint32_t* notWhiteIndex);

// 24 colour, 1 monochrome, -1001 bad argument, -1002 out of memory, -1003 not
// a 24-bit image. level: -5..5 (other values act as 0); higher is more
// likely monochrome.
HX5_JUDGE_EXPORT int32_t Hx5GetBestDepth(const _HX5IMG* image, const int32_t* level);

// The working record of the judgement core: the difference threshold T and
// the dots per millimetre (x resolution / 25).
typedef struct {
  int32_t nThreshold;
  int32_t nDotsPerMm;
} HX5_JUDGE_WORK;

// The judgement core with an index output, over the region {left, top, right,
// bottom} of the image at `data`: the A4-scaled budget (budgetFactor B) and
// the colour-copy dump, without slice and labelling. 1 blank, 0 not blank,
// -1003 for a bad argument or a resolution under 25 dpi, -1002 out of memory;
// *notWhiteIndex (may be null) receives the not-white-paper index.
HX5_JUDGE_EXPORT int32_t img_gray2mono_imgall_uragami(const uint8_t* data, int32_t bytesPerLine, int32_t width,
                                                      int32_t height, int32_t imageSize, int32_t xResolution,
                                                      int32_t yResolution, int32_t left, int32_t top, int32_t right,
                                                      int32_t bottom, int32_t budgetFactor,
                                                      const HX5_JUDGE_WORK* work, uint32_t* notWhiteIndex);

typedef int32_t (*HX5_JUGWHITEPAPER_FN)(const _HX5IMG*, const int32_t*);
typedef int32_t (*HX5_GETBESTDEPTH_FN)(const _HX5IMG*, const int32_t*);

#ifdef __cplusplus
}
#endif
