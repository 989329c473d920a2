// Closing the gap between two torn-edge chains at a corner of the paper: by
// extending the reliable chain, tracing the gap along the image contrast, or
// a straight run (mark -1) where neither is possible.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// The first and second lists with their end flags at the corner:
// UL top, left; UR right, top; LL left, bottom; LR bottom, right. An end
// flag tells that the chain's end was made reliably. A corner whose list is
// empty joins nothing.
void ConnectEdgesUL(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext);
void ConnectEdgesUR(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext);
void ConnectEdgesLL(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext);
void ConnectEdgesLR(const I3ipImageInfo* image, const _LINE* lines, EdgeList* first, bool firstFlag,
                    EdgeList* second, bool secondFlag, unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext);

}  // namespace deskew
