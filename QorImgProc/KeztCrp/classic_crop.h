// The classic crop of one page: sides found on the analysis image, tabs and
// guessed sides, punch holes, offsets, and the page deskewed and cut into the
// caller's buffer.
#pragma once

#include "records/kezt_records.h"

namespace keztcrp {

int CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
            KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult);
int CropAll2(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
             KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult);

}  // namespace keztcrp
