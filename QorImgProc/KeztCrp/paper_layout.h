// The paper layout a crop reports: skew, the corners where they lie in the
// page, and the deskewed size.
#pragma once

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

// Fills *layout from four sides (left, bottom, right, top; line frame) and the
// skew in radians. The record may sit at any address.
void GetKeztPaperLayout(const _STRTLINE sl[4], double skewRad, KEZT_CRP_S_PAPER_LAYOUT* layout);

}  // namespace keztcrp
