// Best-depth decision: does a colour page really hold colour? The page is
// reduced by block averaging, strongly coloured pixels are marked, and the
// page is colour when they are many, or when they form a coloured region of a
// minimum size away from the page margins.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace hx5judge {

enum {
  kDepthColour = 24,
  kDepthMono = 1,
  kDepthBadArgument = -1001,
  kDepthOutOfMemory = -1002,
  kDepthUnsupported = -1003,
};

// Block size of the reduction by x resolution.
int ReductionFactor(int xResolution);

// Threshold K (max - min of a coloured pixel) and minimum region size Z of a level.
struct DepthSensitivity {
  int threshold;
  int regionSize;
};
DepthSensitivity DepthSensitivityOf(int level);

// A pixel is coloured when max - min of its bytes is at least K and its
// largest byte at least this.
constexpr int kMinColouredPeak = 61;

// Per-channel k x k block averages, channels reversed; whole blocks only. The
// caller frees the buffer with delete[]. Null with out->pData null when the
// memory runs out.
uint8_t* ReduceByBlocks(const _HX5IMG& in, int k, _HX5IMG* out);

// The decision on the reduced page.
int img_best_is_color(const _HX5IMG* reduced, int regionSize, uint8_t threshold);

int GetBestDepth(const _HX5IMG* image, const int32_t* level);

// The dispatcher's best-depth request: KEZT_C_ERR_* code, nResult 0 colour, 1 mono.
int GetDocBestDepth(const KEZT_S_IMAGEINFO_EX* in, const KEZT_DCM_S_INPARAM* param, KEZT_S_IMAGEINFO_EX* out,
                    KEZT_DCM_S_OUTPARAM* result);

}  // namespace hx5judge
