// Third white-paper variant: a budget scaled to the page area, a grey-level
// slice from the page's histogram, and dark specks that do not count.
//
// Rules of the extended core (the variant has no caller in the system; these
// are the library's own choices):
// - pixels at or below the slice form a black-and-white image of the window;
//   its connected dark regions smaller than kNoiseSizeMm in both directions
//   are noise, and a dark sample point inside a noise region's box does not
//   count;
// - on a page 88 mm or smaller in either direction, sample points outside the
//   middle half of the window need a difference of T + 15 (45 at T = 30),
//   all others T (30 at T = 30);
// - every dark point is counted; the index is that count, set to 0 when it is
//   below the budget plus one, so it is non-zero exactly for a page that is
//   not blank.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "white_paper.h"

namespace hx5judge {

constexpr int kNoiseSizeMm = 1;
constexpr int kSmallPageMm = 88;
constexpr int kEdgeThresholdRise = 15;
constexpr int kSliceMin = 190;
constexpr int kSliceMax = 210;

// Histogram of every fourth pixel of every fourth row of the window, in
// percent of the samples.
void img_hist_make(const uint8_t* data, int bytesPerLine, int sx, int sy, int ex, int ey, double hist[256]);

// The first threshold from 10 to 239 with the smallest two-class error.
int img_hist_bw(const double hist[256]);

// The slice of the window: img_hist_bw limited to kSliceMin..kSliceMax.
int img_slice_make(const uint8_t* data, int bytesPerLine, int sx, int sy, int ex, int ey);

// A4-scaled budget: area / A4 area at these resolutions times (m x B) / s.
int ScaledBudget(int width, int height, int xResolution, int yResolution, int budgetFactor);

// Options of the extended core.
struct ExtendedCoreOptions {
  bool sliceAndLabels = true;  // false: the plain indexed form
  bool saveBitmap = false;     // P4 and P6 dumps
};

// The extended core: results as the core, the index through notWhiteIndex.
int ExtendedCore(const uint8_t* data, int bytesPerLine, int width, int height, int xResolution, int yResolution,
                 int budgetFactor, const JudgeWork* work, const ExtendedCoreOptions& options,
                 uint32_t* notWhiteIndex);

// The further form of the core: A4-scaled budget, index and colour-copy dump,
// no slice and no labelling.
int img_gray2mono_imgall_uragami(const uint8_t* data, int bytesPerLine, int width, int height, int imageSize,
                                 int xResolution, int yResolution, int left, int top, int right, int bottom,
                                 int budgetFactor, const JudgeWork* work, uint32_t* notWhiteIndex);

int JugWhitePaper3(const _HX5IMG* image, const int32_t* level, const uint8_t* wideNeighbours,
                   uint32_t* notWhiteIndex);

}  // namespace hx5judge
