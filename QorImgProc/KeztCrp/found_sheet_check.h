// Whether a rectangle that a white-background detector found can be the
// sheet. Paper as light as the backing shows no edge, and a detector that
// finds no trustworthy one settles on the print or on a shade inside the
// sheet; cutting there loses the rest of the sheet. A found rectangle is not
// the sheet when one of its sides shows no edge (the same tone on both sides
// of it and no shade along it), or when print or the sheet's shadow lies
// farther outside it than a rim of shade around a sheet reaches. The page is
// then better kept as scanned.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

// Corners in page pixels (x to the right, y down), clockwise from the upper
// left: upper left, upper right, lower right, lower left.
struct FoundQuad {
  double x[4];
  double y[4];
};

// The corners of the built-in detector's position (y = minus the row).
FoundQuad QuadFromLineFrame(const _HX5DOCPOS& position);
// The corners of a position the alternate library adjusted (page rows; an
// upright one keeps only its left, top, right and bottom).
FoundQuad QuadFromAdjusted(const _HX5DOCPOS& position);

enum class FoundSheet { Holds, SideWithoutEdge, MarksOutside };

// Pages of 8 or 24 bits are judged; any other depth holds.
FoundSheet JudgeFoundSheet(const _HX5IMG& page, const FoundQuad& quad);

// A log text for a verdict other than Holds.
const char* FoundSheetText(FoundSheet verdict);

}  // namespace keztcrp
