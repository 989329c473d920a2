// Edge points of a document on an analysis image: every 2 mm a row (column)
// is averaged into a profile, the backing's ends are found within the grey
// zone, and the document's left and right (top and bottom) edges are taken
// from gradient peaks. Profiles are u32 levels x 256 (colour: three channels
// interleaved), gradients i32 (colour: three planes of the profile's length).
#pragma once

#include <stdint.h>

#include <list>
#include <vector>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

// Ends of the backing found in every sampled row (x, row) or column (column,
// y); -1 where none was found. Emptied by GetDocPos.
extern "C" __attribute__((visibility("default"))) std::vector<tagPOINT> gvecFrameL, gvecFrameR, gvecFrameT, gvecFrameB;

// ((sum of the (2h+1)^2 box around (x, y) through gbyLUT4InvXf) << 8) /
// size^2, per channel into out[0..].
void BoxAverage(const _HX5IMG* img, int x, int y, int h, int size, uint32_t* out);
void GetRowAve(const _HX5IMG* img, int row, int size, uint32_t* ave);
void GetClmAve(const _HX5IMG* img, int col, int size, uint32_t* ave);
void GetGrad(const uint32_t* ave, int len, int bColor, int* grad);
// GetGrad's entries at positions [from, to] only (and its zeros at both
// ends); the others are left as they are.
void GetGradBetween(const uint32_t* ave, int len, int bColor, int from, int to, int* grad);
// Strict local extremum at i, a one-step plateau allowed; *pbMax 1 for a
// maximum. Reads grad[i - 2] .. grad[i + 2].
bool IsPeak(const int* grad, int i, int* pbMax);
// A strong peak (|grad| above gnEdgeGrad and an extremum); *rising as IsPeak.
bool IsStrongPeak(const int* grad, int i, int* rising);
// Whether a profile position shows the backing (colour: every channel).
bool IsBackground(const uint32_t* ave, int pos, int bColor);
int GetBothEnds(const uint32_t* ave, int len, int bColor, int* pStart, int* pEnd, int margin);
bool IsPhantomEdge(const uint32_t* ave, int len, int pos, int bColor);
// Gradient-peak search in [start, end) (either may be -1): appends 0 to 2.
void GetEdge(const int* grad, int len, int start, int end, std::list<int>* edges, const uint32_t* ave,
             int bColor);
// Level-run search on one channel of a profile of `channels` interleaved
// channels (the gradient is not read).
void GetEdge(const int* grad, int len, const uint32_t* ave, int channel, int start, int end,
             std::list<int>* edges, int channels = 3);
void GetEdgeH(const _HX5IMG* img, uint32_t* ave, int* grad, std::list<tagPOINT>* pts, int* pbNoLeft,
              int* pbNoRight);
void GetEdgeV(const _HX5IMG* img, uint32_t* ave, int* grad, std::list<tagPOINT>* pts, int* pbNoTop,
              int* pbNoBottom);

// Pixels of one inch and of ten millimetres at gd1mm.
int InchPixels();
int TenMmPixels();

}  // namespace keztcrp
