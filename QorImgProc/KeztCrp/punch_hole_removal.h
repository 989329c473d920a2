// Punch-hole removal in place: the holes along a document's four sides are
// found on the analysis image and painted over in the caller's own pixels,
// for one page or for both sides of a duplex sheet.
#pragma once

#include "hole_list.h"
#include "records/kezt_records.h"

namespace keztcrp {

// How a feeder page's analysis image gets its contrast curve: folded into
// the table the searches read pixels through, or as a mapped copy of the
// image (the reference that tests hold the first to). Both find the same.
enum class AnalysisContrast { kThroughReadTable, kMappedCopy };

// Status through `status` (when not null): 2 when no hole was found, else the
// fill's result. 0x8104 when no document is found, passed on unchanged.
int PunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_PHRMV* param, int* status,
                    AnalysisContrast contrast = AnalysisContrast::kThroughReadTable);
int DupPunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPPHRMV* param);

// More holes than one per 6 mm of the image's longer side plus 3 are a
// pattern on the page, not punch holes: the list is emptied unless keepAll.
void LimitPHs(const _HX5IMG* img, HoleList* holes, bool keepAll);

}  // namespace keztcrp
