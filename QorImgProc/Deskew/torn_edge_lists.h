// Small operations on the torn-edge lists that the trace, side and corner
// stages share: depth and outside tests, corner noise removal, the one-pixel
// neighbour search along an edge, the meeting test, the least-squares line,
// the straight (inertial) extension of a trace and the corner trimming.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Some point lies more than 40 mm from the line.
bool TooDeepEdgesExist(const EdgeList* list, const _LINE& line, double pixelsPerMm);
// Some point lies more than one pixel outside side `side` of the four lines.
bool SomeEdgesExistOutside(const EdgeList* list, const _LINE* sides, int side);

// Drop the points beyond the two corners of the side.
void RemoveNoiseEdgesLeft(EdgeList* list, const _LINE* sides);
void RemoveNoiseEdgesRight(EdgeList* list, const _LINE* sides);
void RemoveNoiseEdgesBottom(EdgeList* list, const _LINE* sides);
void RemoveNoiseEdgesTop(EdgeList* list, const _LINE* sides);

// The three continuations of an edge from `point` one row (Vert) or column
// (Horz) on: 0 straight ahead, 1 and 2 turning to either side. A candidate
// not found has -1 in one coordinate. Bits 1, 2, 4 for the candidates
// found; 0 when the 7-pixel window does not fit in the image.
int GetNeighboringEdgesVert(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, _EDGE point,
                            bool forward, _EDGE* candidates, int* strengths, EXT_CROP_INFO ext);
int GetNeighboringEdgesHorz(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n, _EDGE point,
                            bool forward, _EDGE* candidates, int* strengths, EXT_CROP_INFO ext);

// Point is a neighbour of an element of the list, scanned from the front
// or the back; the elements passed over before a later neighbour, and the
// neighbour itself, are removed.
bool IsFullyCloseTo(_EDGE point, EdgeList* list, bool fromFront);

void GetLineWithLeastSquares(const EdgeList* list, _LINE* line);

// Whether a point lies at or beyond a reference point of the list towards
// one side's limit. The reference is the list's first point when
// `fromFront` is true, else the point before its last one; false when the
// list has no such point. Bottom: x <= ref.x (front) or x >= ref.x (back),
// and y >= ref.y. Top: the same x test and y <= ref.y. Left: y <= ref.y
// (front) or y >= ref.y (back), and x <= ref.x. Right: ref.x <= x.
bool IsBottomLimit(_EDGE point, const EdgeList* list, bool fromFront);
bool IsTopLimit(_EDGE point, const EdgeList* list, bool fromFront);
bool IsLeftLimit(_EDGE point, const EdgeList* list, bool fromFront);
bool IsRightLimit(_EDGE point, const EdgeList* list, bool fromFront);

// Extend `trace` from `start` along its own direction until it meets
// `other`; false when it leaves the image first (points appended stay).
bool ExtendDocEdgesToTopInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                   EdgeList* trace);
bool ExtendDocEdgesToBottomInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                      EdgeList* trace);
bool ExtendDocEdgesToLeftInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                    EdgeList* trace);
bool ExtendDocEdgesToRightInertially(const I3ipImageInfo* image, _EDGE start, EdgeList* other, bool fromFront,
                                     EdgeList* trace);

// Trim the overlapping ends of the horizontal (top or bottom) and vertical
// (left or right) lists at one corner, down to the first pair of neighbours.
void RemoveSurplusesUL(EdgeList* horizontal, EdgeList* vertical);
void RemoveSurplusesLL(EdgeList* horizontal, EdgeList* vertical);
void RemoveSurplusesLR(EdgeList* horizontal, EdgeList* vertical);
void RemoveSurplusesUR(EdgeList* horizontal, EdgeList* vertical);

}  // namespace deskew
