// Carrying one side's torn-edge chain across a corner gap until it meets the
// neighbouring side's chain: pixel by pixel along the paper edge, then along
// the chain's own direction, then straight towards the other chain. And the
// test that tells the paper's edge from the edge of its contents.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// `approached` is the other side's chain; `extended` grows at its corner
// end. `flag` is true when the extended side is the left or the top side,
// and then the approached chain's corner end is its first point.
void ExtendDocEdgesToLeft(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
                          EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext);
void ExtendDocEdgesToTop(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, EdgeList* approached,
                         EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext);
void ExtendDocEdgesToRight(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                           EdgeList* approached, EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext);
void ExtendDocEdgesToBottom(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                            EdgeList* approached, EdgeList* extended, const _LINE* line, bool flag, EXT_CROP_INFO ext);

// Straight runs (mark 1) appended to `work` from the approached chain's
// point nearest to `start` up to start (Top, Left) or from start up to it
// (Bottom, Right).
void ExtendDocEdgesToTopLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                EdgeList* work);
void ExtendDocEdgesToBottomLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                   EdgeList* work);
void ExtendDocEdgesToLeftLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                 EdgeList* work);
void ExtendDocEdgesToRightLineary(_EDGE start, const EdgeList* approached, bool flag, int width, int height,
                                  EdgeList* work);

// True when the list's points cannot be linked along the contrast near the
// side line (content edges); false when they form one edge. Linked points
// stay inserted (mark 1) whatever the answer.
bool AreContentsEdgesVert(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, const _LINE* lines,
                          int side, EdgeList* list, EXT_CROP_INFO ext, bool forward, bool check);
bool AreContentsEdgesHorz(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, const _LINE* lines,
                          int side, EdgeList* list, EXT_CROP_INFO ext, bool forward, bool check);

}  // namespace deskew
