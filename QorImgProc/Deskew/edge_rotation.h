// Carrying the torn-edge lists from the input page into the cropped image:
// turned by the deskew angle, moved by the crop's offsets, clamped into the
// image, with one-pixel holes closed and repeated pixels dropped.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Only the output's width and height are read. A point clamped into the
// image gets mark -1.
void RotateEdges(const I3ipImageInfo* out, EdgeList* lists, double angle, double offsetX, double offsetY);

}  // namespace deskew
