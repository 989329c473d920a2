// Torn-edge interpolation: turns each detected side's edge list into a
// continuous chain along the real paper outline (straight runs between
// points near the side line, traced gaps where points stray, the side's
// corner segment where no point is usable), then joins the chains at the
// four corners and trims what the joins leave over.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// lists and the result in side order; `lines` as the position step found
// them (the first `detected` ones detected, the others supplied), not
// changed. Sides made from supplied lines keep their lists, and their
// corners stay unjoined.
void InterpolateEdges(const I3ipImageInfo* image, EdgeList* lists, const _LINE* lines, int detected,
                      unsigned* profile, int* gradient, int n, EXT_CROP_INFO ext);

// One side with the four lines in side order; endFlags[0] tells that the
// start end (top or left) was made reliably, endFlags[1] the far end.
void InterpolateEdgesLeft(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned* profile,
                          int* gradient, int n, bool* endFlags);
void InterpolateEdgesBottom(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned* profile,
                            int* gradient, int n, bool* endFlags);
void InterpolateEdgesRight(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned* profile,
                           int* gradient, int n, bool* endFlags);
void InterpolateEdgesTop(const I3ipImageInfo* image, EdgeList* list, const _LINE* lines, unsigned* profile,
                         int* gradient, int n, bool* endFlags);

}  // namespace deskew
