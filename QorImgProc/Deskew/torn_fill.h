// Torn-edge filling: paints everything outside the paper's real outline (the
// four torn-edge lists, in the image's coordinates) with white, black, the
// image's dominant colour or colours taken from the paper next to each
// missing area.
#pragma once

#include <stdint.h>

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Fill kinds: 2 black, 3 neighbouring colours, 4 dominant colour, others white.
enum TornFillKind { kTornFillBlack = 2, kTornFillNeighbouring = 3, kTornFillDominant = 4 };

// *result: 2 (fewer than four sides, nothing filled) or 1. lines is not
// read; the lists are changed and are of no use afterwards.
void FillTornEdges(I3ipImageInfo* image, EdgeList* lists, const _LINE* lines, int count, int fillKind, bool flag,
                   int32_t* result);

// Paints columns x0..x1 of rows y0..y1, clipped to the image.
void PaintRect(I3ipImageInfo* image, int x0, int x1, int y0, int y1, const uint8_t* colour);

// The band, in pixels, repainted inside the paper: dpi * 8 / 300, at least 1.
int TornFillBand(const I3ipImageInfo* image);

// Fixed colour: every side point's run from w pixels inside the paper out to
// the border, and a rectangle at each found corner (corners in the order
// upper left, lower left, lower right, upper right; `found` per corner).
void FillTornEdgesWithSpecifiedColor(I3ipImageInfo* image, EdgeList* lists, const _EDGE* corners,
                                     const bool* found, const uint8_t* colour, int w);
void FillTornEdgesLeft(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w);
void FillTornEdgesBottom(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w);
void FillTornEdgesRight(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w);
void FillTornEdgesTop(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w);
void FillTornEdgesUL(I3ipImageInfo* image, _EDGE corner, const uint8_t* colour, int w);
void FillTornEdgesLL(I3ipImageInfo* image, _EDGE corner, const uint8_t* colour, int w);
void FillTornEdgesLR(I3ipImageInfo* image, _EDGE corner, const uint8_t* colour, int w);
void FillTornEdgesUR(I3ipImageInfo* image, _EDGE corner, const uint8_t* colour, int w);

// The most frequent value of each byte over a grid of about 128 x 128
// pixels; ties go to the smaller value.
void GetGroundColor(const I3ipImageInfo* image, uint8_t* colour);

// Neighbouring colours: the lists moved w pixels into the paper, torn runs
// filled with their mean colour, straight runs line by line with colours
// sampled just inside.
void FillTornEdgesWithNeighboringColor2(I3ipImageInfo* image, EdgeList* lists, const _EDGE* corners, bool flag,
                                        int w);
// The same, except that the straight runs are not filled line by line: each
// of their points is carried straight out to the border in its own colour.
void FillTornEdgesWithNeighboringColor(I3ipImageInfo* image, EdgeList* lists, const _EDGE* corners, bool flag,
                                       int w);

// Lists moved w pixels inwards, trimmed at the corners, and the four points
// at each end of every list marked 1.
void AdjustEdges(EdgeList* lists, int w);
// Left first to last, bottom first to last, right last to first, top last
// to first.
void GetFlatEdges(const EdgeList* lists, EdgeList* contour);

// Mean colour of the points of [first, end) that lie in the image; white
// when none does.
void GetTornEdgeColor(const I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                      uint8_t* colour);
// Mean of up to seven pixels beside point (direction 0 the column to the
// right, 1 the row above, 2 the column to the left, 3 the row below), those
// whose coordinate along the line lies in low..high; 0 when none.
void GetTornEdgeColor2(const I3ipImageInfo* image, _EDGE point, int direction, uint8_t* colour, int low, int high);
void FillLineV(I3ipImageInfo* image, int x, int y1, int y2, int direction, int low, int high, uint8_t* colour);
void FillLineH(I3ipImageInfo* image, int y, int x1, int x2, int direction, int low, int high, uint8_t* colour);

// Beyond one run [first, end) of contour points on one side: line by line
// with neighbouring colours; *position advances by the run's length.
void FillEdgeLinesL(I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                    int* position, uint8_t* colour);
void FillEdgeLinesB(I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                    int* position, uint8_t* colour);
void FillEdgeLinesR(I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                    int* position, uint8_t* colour);
void FillEdgeLinesT(I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                    int* position, uint8_t* colour);

// From the point outwards to the border (side 0 left ... 3 top), the point
// itself not painted.
void FillAnEdge(I3ipImageInfo* image, _EDGE point, int side, const uint8_t* colour);
// FillAnEdge for each point of [first, end), its side judged from its
// contour position and the four list sizes; *position advances.
void FillTornArea(I3ipImageInfo* image, const EdgeList* lists, EdgeList::const_iterator first,
                  EdgeList::const_iterator end, int* position, const uint8_t* colour);

}  // namespace deskew
