// The generic edge-point scanners: coarse points on a 2 mm (or 4 mm) grid
// where a 5 x 5-mean profile departs from the reference row taken at the top
// of the image (with a test that keeps thin vertical streaks of the
// background from becoming side points), and the refiners that move each
// point onto the strongest brightness step in a short window across the
// edge (with the shine rule of the leading edge).
#pragma once

#include "edge_points.h"
#include "edge_profiles.h"
#include "records/kezt_records.h"

namespace vdl {

// The reference row: the 5 x 5 means along row 2, one plane per channel.
void MakeStdData(const _HX5IMG* img, unsigned char* std);

// Whether g[i] is a gradient extreme (kind 1 maximum, 0 minimum).
int IsPeek(const int* g, int i, int* kind);

// The strongest extreme of forward gradients (ties: the larger position):
// its position and |value|, or -1 and -1 without one. Always 1.
int GetEdgeFwd(const int* g, int len, int colour, int* pos, int* strength);

// The strongest extreme of backward gradients (ties: the one met later,
// scanning each plane from the end). Mode 0 goes on to the strong rise
// (value below -32) nearest the window's end and answers the first maximum
// before it, or that rise minus 1.5 mm; mode 0 answers 0 when there is no
// strong rise (or no extreme). Other modes always 1.
int GetEdgeBck(const int* g, int len, int colour, int mode, int* pos);

// A weak, bright top edge near the start of its window (face 1 front, 2 back
// thresholds; other faces never). A window without an extreme (pos -1) is no
// shine.
int IsShine(const unsigned char* profile, int len, int colour, int face, int strength, int pos);

// First and last sample of a column profile that depart from the reference
// level by more than 6 with a slope of 5 or more.
void GetEdgeVSub(int length, const unsigned char* prof, unsigned char ref, PositionList* out);

int GetEdgeHSub(const _HX5IMG* img, const unsigned char* prof, const unsigned char* ref, int len, int ch,
                PositionList* hits, PositionList* leftStreaks, PositionList* rightStreaks, int k);

// 1 a side edge, 2 not (a vertical streak of the background, recorded in
// `streaks`), -2 out of memory.
int is_point_edge(const _HX5IMG* img, const unsigned char* ref, int x, int ch, PositionList* streaks, int k,
                  int dir);

// Coarse scanners: top and bottom points of sampled columns, left and right
// points of sampled rows. 0 or -2.
int GetEdgeV1(const _HX5IMG* img, const unsigned char* std, int coarse, PointList* list);
int GetEdgeH1(const _HX5IMG* img, const unsigned char* std, int coarse, PointList* list);

// Refiners: the row (or column) of each top and bottom point (left and
// right point) moved onto the strongest step in its window. GetEdgeV2 drops
// weak bottom points with dropWeak. 0 or -2 (the list unchanged).
int GetEdgeV2(const _HX5IMG* img, PointList* list, int dropWeak, int useShine, int face);
int GetEdgeH2(const _HX5IMG* img, PointList* list, int shortWindow, int ignored = 0);

}  // namespace vdl
