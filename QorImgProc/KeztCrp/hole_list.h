// Punch holes as the detection, pattern choice and filling hand them on.
#pragma once

#include <stdint.h>

#include <list>

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

// One measured hole; points in the line frame (y = minus the row) of the
// image it was measured on, sizes in millimetres.
struct _PHLID {
  _STRTLINE slCenter{};   // through the centre, parallel to the side
  tagPOINT ptCorner[4]{};  // the box around the hole, as GetAllXPts4 orders it
  tagPOINT ptCenter{};
  double dWidth = 0;   // along the side
  double dHeight = 0;  // across the side
};

using HoleList = std::list<_PHLID>;

// Carries holes from the analysis image (reduced by dScale) to an image whose
// origin lies at (dx, dy) of the scaled frame.
void AdjustPHLid(HoleList* holes, double dScale, int dx, int dy);

// Paints the holes over in the image; *result is written on every path.
void CoverPHs(_HX5IMG* img, HoleList* holes, uint32_t dwHoleRemoveType, int dwPHMode, int* result,
              uint8_t bWhiteBG, uint8_t byOption);

}  // namespace keztcrp
