// Linking of torn-edge points: the walk from one edge point to the next, one
// pixel at a time, along the strongest dark-to-bright contrast, weighted by
// the direction the walk comes from; and straight runs of points along a
// side line where no walk is wanted.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Direction codes of the eight neighbours, counter-clockwise from the upper
// left: 1 (-1,-1), 2 (-1,0), 3 (-1,+1), 4 (0,+1), 5 (+1,+1), 6 (+1,0),
// 7 (+1,-1), 8 (0,-1) as (column, row) changes.
int WhereComeFrom(const _EDGE& a, const _EDGE& b);

// The strongest contrast of the opposite neighbour pairs of p in which one
// pixel is dark (below 41); -1 outside the image, on a pixel below 16 or
// without such a pair.
int GetMaxGradient(const I3ipImageInfo* image, _EDGE p);

// The weight of the candidate with index k (its direction code minus 1)
// when the walk came from `from`, per side and walking direction.
double GetWeight(int side, int from, bool forward, int k);
double GetWeightLeft(int from, bool forward, int k);
double GetWeightBottom(int from, bool forward, int k);
double GetWeightRight(int from, bool forward, int k);
double GetWeightTop(int from, bool forward, int k);

// The best-scoring neighbour of cur into `out` (with cur's mark); a
// neighbour among the 32 list points before `target` is never taken. True
// when the best score is above 0.
bool GetNextEdge(const I3ipImageInfo* image, _EDGE cur, int side, int from, bool forward, EdgeList* list,
                 EdgeList::iterator target, _EDGE* out);

// Links every consecutive pair of the list by 8-connected points along
// the image contrast (inserted with mark 1; reached list points get mark 1).
// `reference` is where the walk comes from before its first step; `check`
// refuses a list that strays from its side line; `shortBudget` allows 2
// steps per pixel of distance instead of 8. False on the first pair not
// linked; the points inserted up to then stay.
bool ConnectDiscreteEdges(const I3ipImageInfo* image, const _LINE* lines, int side, EdgeList* list, _EDGE reference,
                          bool forward, bool check, bool shortBudget);

// One point per row (Vert) or column (Horz) strictly between P and Q on the
// line, inserted before `position`, clamped into the image.
void InsertLinearEdgesVert(EdgeList* list, int mark, _EDGE p, _EDGE q, EdgeList::iterator& position,
                           const _LINE& line, int width, int height);
void InsertLinearEdgesHorz(EdgeList* list, int mark, _EDGE p, _EDGE q, EdgeList::iterator& position,
                           const _LINE& line, int width, int height);

}  // namespace deskew
