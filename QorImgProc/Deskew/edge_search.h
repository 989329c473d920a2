// Edge search on averaged profiles: points of the paper's border on the
// 8-bit analysis image, where the paper is bright and the backing dark.
//
// Profiles hold 3 x 3 means scaled by 256 (4096 is 16 grey levels); a
// gradient is the difference across two positions. The caller owns both
// buffers (at least n + 1 entries) and reuses them for every row and column.
#pragma once

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

constexpr unsigned kBrightAverage = 0x8000;  // grey level 128
constexpr int kDefaultEdgeThreshold = 4096;  // 16 grey levels

// 256 times the mean of the 3 x 3 block centred on p; window is not read.
unsigned GetAverage(const uint8_t* p, int stride, int window);
void GetAverageRow(const I3ipImageInfo* img, int row, int window, unsigned* avg);
void GetAverageColumn(const I3ipImageInfo* img, int column, int window, unsigned* avg);
void GetLocalAverageRow(const I3ipImageInfo* img, int row, int window, int from, int to, unsigned* avg);
void GetLocalAverageColumn(const I3ipImageInfo* img, int column, int window, int from, int to, unsigned* avg);

void GetGradient(const unsigned* avg, int n, int* g);
void GetLocalGradient(const unsigned* avg, int from, int to, int* g);

// g[i] is a local extremum, one equal neighbour on either side looked past;
// *pbMax tells a maximum. Reads g[i + 2] when g[i + 1] equals g[i].
bool IsPeak(const int* g, int i, bool bForward, bool* pbMax);
// The peak at i is one side of a thin streak whose two sides differ by less
// than 3 grey levels; *pLen is its width (0 when false).
bool IsStreak(const unsigned* avg, const int* g, int n, int from, int to, bool bForward, int i, bool bMax,
              int* pLen);

// The first strong rising step from `from` and the last strong falling step
// from `to`, each searched only while the scan is over the backing. The
// caller presets both results to -1.
void GetEdge(const unsigned* avg, const int* g, int n, int from, int to, int minGap, bool bStreak, int* pFirst,
             int* pSecond, EXT_CROP_INFO ext);
// Rows every 2 mm: left and right points, streaks skipped.
void GetEdgeHorz(const I3ipImageInfo* img, unsigned* avg, int* g, PointList* pLeft, PointList* pRight,
                 EXT_CROP_INFO ext);
// Columns every 2 mm: top and bottom points.
void GetEdgeVert(const I3ipImageInfo* img, unsigned* avg, int* g, PointList* pTop, PointList* pBottom,
                 EXT_CROP_INFO ext);

// The peak threshold of an attempt: 16 grey levels, or on a second attempt
// the block's threshold below 16, though never below one grey level; halved
// on a four-times enlarged image.
int EdgeThreshold(const EXT_CROP_INFO& ext);

}  // namespace deskew
