// The document rectangle: four side lines made into a true rectangle (the
// first line kept, its partner parallel, the others perpendicular), and the
// correspondence between a rectangle's sides and the lines it came from.
#pragma once

#include "deskew_types.h"

namespace deskew {

// Replaces the four lines by the sides of the rectangle that encloses
// (bInner false) or lies inside (true) their quadrilateral, in side order.
void MakeRect(_LINE* lines, bool bInner);

// map[k] = the index in lines of the line that rect[k] corresponds to.
void MakeConvertList(const _LINE* lines, const _LINE* rect, int* map);

}  // namespace deskew
