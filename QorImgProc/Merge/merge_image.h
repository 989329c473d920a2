// Joining two page images into one, and the in-place half turn it uses.
#pragma once

#include "records/i3ip_image_info.h"

// The exported entry: 0, or 34 when a buffer cannot be allocated.
extern "C" __attribute__((visibility("default"))) int MergeImage(I3ipImageInfo* first, I3ipImageInfo* second,
                                                                 int mode, bool rotateSecond, bool whiteFill,
                                                                 I3ipImageInfo* out);

namespace qorimg_merge {

// Merge modes.
constexpr int kFirstAbove = 0;
constexpr int kSecondAbove = 1;
constexpr int kFirstLeft = 2;
constexpr int kSecondLeft = 3;  // and any larger value

constexpr int kResultNoMemory = 34;
constexpr int kNotOneBit = 1;

// The join of two images that already fit (equal widths for modes 0 and 1,
// equal heights otherwise); out gets a calloc'd buffer.
int MergeImageCore(I3ipImageInfo* first, I3ipImageInfo* second, int mode, I3ipImageInfo* out);
// Enlarged copies in new malloc'd buffers, the new area in the fill value.
// A 1-bit input widened with white gets its row-end pad bits set to 1.
int MakeImageWider(I3ipImageInfo* in, int width, bool whiteFill, I3ipImageInfo* out);
int MakeImageLonger(I3ipImageInfo* in, int height, bool whiteFill, I3ipImageInfo* out);
// Half turn in place; 1-bit images go through RotateImageBW180.
int FlipImage(I3ipImageInfo* image);
int RotateImageBW180(I3ipImageInfo* image);

}  // namespace qorimg_merge
