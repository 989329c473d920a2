// The image-quality check: the document's sides on a reduced page and a test
// for an edge that runs noticeably inside them (a folded or torn corner).
#pragma once

#include <list>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

constexpr int kFoldedDocument = 0x8002;

// 0, 0x8002 (folded, or fewer than four sides), or an error code.
int AZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* param);

// True when the edge points enclose, inside the four sides, one group of more
// than 80 mm². Reads gd1mm (pixels per mm of the lines' image).
bool IsFoldedDoc(const _STRTLINE lines[4], const std::list<tagPOINT>& points, int xResolution);

// 1 when the image point lies inside all four sides and more than 1 mm from
// each (conv maps left, bottom, right, top to the lines).
int IsPtInDoc(tagPOINT p, const _STRTLINE lines[4], const int conv[4]);

// The area between the segment q-p and the side, as a trapezoid (square px).
double StripArea(tagPOINT q, tagPOINT p, const _STRTLINE& side);
// The two right triangles between p and the crossing of two sides.
double CornerArea(const _STRTLINE& s1, const _STRTLINE& s2, tagPOINT p);

// True when a side is tilted 1.5 degrees or more, or lies over 5 mm inside
// the image border.
bool IsPoorCrop(const _HX5IMG* image, const _STRTLINE lines[4]);

}  // namespace keztcrp
