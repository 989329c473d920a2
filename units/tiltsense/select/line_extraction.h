// Cutting the chosen lines out of the page as small binary and gray crops
// for the direction vote: from the reduced layers for thick lines, grown and
// re-binarized at (nearly) full resolution for thin ones, trimmed to the
// white space around the line, and weighted 0 when the cut is unreliable.
#pragma once

#include "text_records.h"

namespace tiltsense {

// First pass: 0 (bad layer or no memory), 1 (cut from the reduced layers)
// or 2 (grown and cut at full resolution). `lineCount` is the length of the
// driver's current list (fewer than 3 lines allow longer cuts). The
// reserved pointer, the further image, the names and the index are not read.
int original_text_line_extraction_iPrax_nline_v1(void* reserved, unsigned char** pageRows, unsigned char* grayPage,
                                                 unsigned char* further, int w, int h, unsigned char** cleaned,
                                                 unsigned char** raw, unsigned char** grayRows, int dw, int dh, int r,
                                                 TEXTLINE line, TEXT_IMAGE* out, int lineCount, char* name1,
                                                 char* name2, int lineIndex);
// Second pass, on the inverted page: also re-binarizes the crop and keeps it
// only when it agrees with the page layer. 0, or 65535 when the crop's
// binarization fails.
int original_text_line_extraction(void* reserved, unsigned char** pageRows, unsigned char* grayPage, int w, int h,
                                  unsigned char** cleaned, unsigned char** raw, unsigned char** grayRows, int dw,
                                  int dh, int r, TEXTLINE line, TEXT_IMAGE* out, char* name1, char* name2,
                                  int lineIndex);

// The reduced rectangle grown by a third of the line's thickness on every
// side, its length cut to `factor` thicknesses, before a full-resolution cut.
tagRECT grown_line_rect(tagRECT line, int dw, int dh, int factor);

// The second pass's crop scale: the largest k in 1 .. r - 1 with
// 20 k < r t, else 1.
int second_pass_crop_scale(int r, int t);

// 1 when the noise removal took more than half of the ink in the rectangle.
int is_bad_layer(unsigned char** cleaned, unsigned char** raw, int left, int right, int top, int bottom);

// Moves a grown rectangle's bottom (right) edge off characters below
// (right of) the line.
void botboundary_check_margin(unsigned char** rows, int dw, int dh, tagRECT& grown, tagRECT line, int margin);
void rightboundary_check_margin(unsigned char** rows, int dw, int dh, tagRECT& grown, tagRECT line, int margin);

// -1 when the ink along the line breaks into many closely spaced pieces.
int is_over_segmented(unsigned char* image, int width, int height);
int is_over_segmented(unsigned char** rows, int width, int height, tagRECT box);

// Whether the two page layers and a binary patch of the same rectangle
// agree: *out 1.0 or 0.0. The scaled variant returns 65532 when the patch
// scale s is not below the layer scale k.
int binary_simliarity_samesize(unsigned char** rows1, unsigned char** rows2, int dw, int dh, tagRECT box,
                               unsigned char* patch, int pw, int ph, float* out, char* name1, char* name2);
int binary_simliarity(unsigned char** rows1, unsigned char** rows2, int dw, int dh, tagRECT box, int k,
                      unsigned char* patch, int pw, int ph, int s, float* out, char* name1, char* name2);

}  // namespace tiltsense
