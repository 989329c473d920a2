// Painting punch holes over in the full-resolution page, in place. One of
// four methods serves a whole call: the white-background fill (box or
// ellipse), the inverted-sense and the simple fill (the hole's quadrilateral,
// pixels passing a level test) and the dark-area fill (the hole's dark pixels
// cleaned, shape-tested and grown into the hole's dark surroundings).
#pragma once

#include <stdint.h>

#include "fill_maps.h"
#include "hole_list.h"

namespace keztcrp {

// Asks for the colour of the surroundings instead of the fixed colour.
constexpr uint32_t kFillWithSurroundings = 0x80000000u;

// Result codes written through CoverPHs's result pointer.
constexpr int kCoverNotReported = 0;  // the inverted-sense fill
constexpr int kCoverPainted = 1;
constexpr int kCoverNothingPainted = 2;

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct _WHITE_PH_DETECTION_PARAM;

// CoverPHs (declared in hole_list.h) dispatches to these.
void CoverPHs_C1_i3(_HX5IMG* img, const HoleList* holes, uint32_t dwHoleRemoveType, int* result);
void CoverPHs_White(_HX5IMG* img, const HoleList* holes, uint32_t dwHoleRemoveType, int* result,
                    const _WHITE_PH_DETECTION_PARAM* param);

// The measured colour of one hole: the middle of the most frequent 16-level
// band (cell, for colour) on a ring through the hole's first corner. The
// histogram (16 or 4096 counters) must be zero on entry. A colour pixel's
// first byte goes to the red field, its third to the blue one.
void GetPHLidClr_C1(const _HX5IMG* img, _PHLID hole, uint16_t* histogram, uint8_t* gray, bool countAll);
void GetPHLidClr_C3(const _HX5IMG* img, _PHLID hole, uint16_t* histogram, RGBQUAD* colour, bool countAll);

// Marks the white-background fill shape of the box in the map: the ellipse
// when JudgeFillByOval says so, else the whole box. done is set to true.
void CalcFillMap(FillMap* map, const tagPOINT box[4], const _HX5IMG* img, bool& done);
// True when the box's inset corners differ from the inset edge middles as a
// hole's round outline does; a sample outside the image is no difference.
bool JudgeFillByOval(const _HX5IMG* img, const tagPOINT box[4]);

}  // namespace keztcrp
