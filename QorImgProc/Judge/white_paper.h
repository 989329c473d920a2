// White-paper judgement of an 8-bit page: sample the page inside a margin on
// a grid of about half a millimetre and count the points that are clearly
// darker than a neighbour; more than a budget of them makes the page not blank.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace hx5judge {

// Results of the judgement.
enum {
  kNotBlank = 0,
  kBlank = 1,
  kNoWorkRecord = -1,
  kJudgeOutOfMemory = -1002,
  kJudgeUnsupported = -1003,
};

// Difference threshold T (grey levels) and budget factor B of a level.
struct Sensitivity {
  int threshold;
  int budgetFactor;
};
// Levels -2..2; any other level is treated as 0. `third` selects the table
// of the third variant.
Sensitivity SensitivityOf(int level, bool third);

// Rows of an image made as a judgement reads them: `ready(context, first,
// last)` makes rows `first` to `last` (counted from the judged data's first
// row); rows the judgement never reads need never be made.
struct RowSupply {
  void (*ready)(void* context, int first, int last);
  void* context;
};

// Working record of one judgement.
struct JudgeWork {
  int threshold = 40;       // T
  int dotsPerMm = 0;        // x resolution / 25
  int distanceFactor = 1;   // neighbour distance multiplier
  bool log = false;         // HX5JDGWP.log lines
  const RowSupply* rows = nullptr;  // null: every row is there already
};

// Margin of a region side in pixels: 4 mm below 158 mm, else 16 mm.
int MarginPixels(int length, int dotsPerMm);

// Neighbour distance by x resolution: 2, 4 (300 dpi) or 6 (600 dpi).
int NeighbourDistance(int xResolution);

// The judgement core on the image whose first pixel is `data`; the region is
// {left, top, right, bottom} of that image. 1 blank, 0 not blank, -1003 for
// resolutions under 25 dpi.
int img_gray2mono_imgall_uragami(const uint8_t* data, int bytesPerLine, int width, int height, int imageSize,
                                 int xResolution, int yResolution, int left, int top, int right, int bottom,
                                 int budgetFactor, const JudgeWork* work);

// Checks an 8-bit image and its region of interest: 0, or -1003.
int CheckGrayImage(const _HX5IMG* image);

// `rows`, when given, makes the image's rows as they are read.
int JugWhitePaper(const _HX5IMG* image, const int32_t* level, const RowSupply* rows = nullptr);
// `wideNeighbours` non-zero doubles the neighbour distance.
int JugWhitePaper2(const _HX5IMG* image, const int32_t* level, const uint8_t* wideNeighbours);

}  // namespace hx5judge
