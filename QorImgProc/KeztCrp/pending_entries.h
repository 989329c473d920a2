// Entries whose croppers are not built yet: each checks its arguments in full
// as the cropper will and then answers KEZT_C_ERR_NOTSUPPORT, so callers
// already see bad requests refused.
#pragma once

#include "records/kezt_records.h"

namespace keztcrp {

using ImageEx = KEZT_S_IMAGEINFO_EX;
using Layout = KEZT_CRP_S_DUAL_LAYOUT;

int SpecifiedAreaCrop(const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param, ImageEx* out, void* user);
int AZQK(const ImageEx* in, const KEZT_CRP_S_AZQK* param);
}  // namespace keztcrp
