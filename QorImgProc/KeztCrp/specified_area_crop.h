// The crop to a caller-given paper layout: the tail of the classic crop (hole
// search and fill, clip, rotate and cut) on side lines built from the
// layout's corners instead of detected ones.
#pragma once

#include "records/kezt_records.h"

namespace keztcrp {

int SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_SPECIFIEDAREA_CRP* param,
                      KEZT_S_IMAGEINFO_EX* out, void* user);

// True when every corner of the layout lies within one image width or height
// of the image: the box the crop allocates stays that small.
bool LayoutNearImage(const KEZT_CRP_S_PAPER_LAYOUT& layout, int width, int height);

}  // namespace keztcrp
