// Where the four page corners lie on the torn-edge lists: each corner
// becomes the end point of the vertical side's list, the points both lists
// claim around it go to one of them, and (edge-list form) a short walk moves
// the corner along the horizontal side until the two sides join within
// nStep pixels.
#pragma once

#include "deskew_types.h"

namespace deskew {

// pV is the left or right list, pH the top or bottom list; ref the image
// corner. False, with *pCorner untouched, when both lists are empty.
bool GetULCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep);
bool GetLLCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep);
bool GetLRCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep);
bool GetURCorner(EdgeList* pV, EdgeList* pH, _EDGE ref, _EDGE* pCorner, int nStep);

// The nearest point and the hand-over only, on point lists.
bool GetULCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner);
bool GetLLCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner);
bool GetLRCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner);
bool GetURCorner(PointList* pV, PointList* pH, tagPOINT ref, tagPOINT* pCorner);

}  // namespace deskew
