// Over-crop and tabs: sides of the document rectangle moved outwards, towards
// the image border, as long as a line in the new place still crosses
// something that is not empty backing, so that the crop keeps tabs and
// labels sticking out of the sheet.
#pragma once

#include <stdint.h>

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Over-crop margins in hundredths of a millimetre.
struct _OVERCROP_INFO {
  int32_t nLeft;
  int32_t nRight;
  int32_t nTop;
  int32_t nBottom;
};

// The stretch of `line` between its crossings with sideA and sideB, widened
// by 16 pixels, is empty (solid); also true when nothing can be sampled.
bool NoObjectOnTheLine(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, _LINE& line,
                       _LINE& sideA, _LINE& sideB, bool byColumns, EXT_CROP_INFO ext);

// Each moves one side (sides in side order) outwards by bisection towards
// the image border, to the outermost place where a probe still met an object.
void MoveLeftLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext);
void MoveRightLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                              EXT_CROP_INFO ext);
void MoveTopLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                            EXT_CROP_INFO ext);
void MoveBottomLineToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                               EXT_CROP_INFO ext);
// Left, right, top, bottom, each seeing the earlier moves.
void MoveLinesToLeaveTabs(const I3ipImageInfo* img, _LINE* sides, unsigned* profile, int* gradient, int n,
                          EXT_CROP_INFO ext);

// Moves the sides of the found lines (count of them real) outwards; result
// gets four lines in the order of `lines`, the moved ones where a side moved
// by more than 2 mm. True when any did.
bool CheckTabs(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, const _LINE* lines, int count,
               _LINE* result, EXT_CROP_INFO ext);

// Rebuilds each side (side order) from the opposite one.
void GetBestRect(const I3ipImageInfo* img, unsigned* profile, int* gradient, int n, _LINE* sides, EXT_CROP_INFO ext);

// Moves the sides (side order) outwards by the margins.
void MoveLines(_LINE* sides, double dpi, const _OVERCROP_INFO* margins);

}  // namespace deskew
