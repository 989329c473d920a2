// The analysis image of the deskew-and-crop engine: one 8-bit channel at a
// working resolution of at least 150 dots per inch, either inside a 16-pixel
// frame of zeros or with the page's background level subtracted.
#pragma once

#include <stdint.h>

#include "records/i3ip_image_info.h"

namespace deskew {

constexpr int kAnalysisFrame = 16;  // pixels of zeros around the framed form

// Analysis-flag bits read here (the crop request's uAnalysisFlags).
enum : uint32_t {
  kAnalysisSubtractBackground = 0x1,
  kAnalysisUseResampled = 0x4,
  kAnalysisBottomReference = 0x10,
};

// 0, 52 (resolution below 50 dots per inch, nothing written) or 34. *scale
// is analysis size over input size (4, 2, 1 or 0.5), written before any
// allocation. With *allocated false the input itself is to be analysed.
int GetAnalyticalImage(const I3ipImageInfo* in, uint32_t flags, I3ipImageInfo* out, double* scale,
                       bool* allocated);

// The background form (subtract) or the framed form of the input, always in
// a new buffer that the caller frees: 0 or 34.
int ModifyImageForAnalysis(const I3ipImageInfo* in, bool subtract, bool bottom, I3ipImageInfo* out);

// Mean of 16 reference rows per byte column into row: 0, or 52 (row left
// alone) when the page is too short for them.
int GetBackgroundData(const I3ipImageInfo* img, uint8_t* row, bool bottom);

// The input inside a 16-pixel frame of zeros: 0 or 34.
int OverScanImage(const I3ipImageInfo* in, I3ipImageInfo* out);

// 24-bit pixels to the largest of their three bytes, into a new image (0 or
// 34) or in place (0).
int GetMaxImage(const I3ipImageInfo* in, I3ipImageInfo* out);
int GetMaxImage(I3ipImageInfo* img);

// One row enlarged four times (4 * width pixels), linear between pixels.
void ZoomQuadrupleOneLine(const uint8_t* src, int width, bool color, uint8_t* dst);
// Fills the three rows after `upper` (which is followed by them in one
// buffer) between upper and lower.
void InterpolateThreeLines(uint8_t* upper, const uint8_t* lower, int count, int bytesPerLine);

}  // namespace deskew
