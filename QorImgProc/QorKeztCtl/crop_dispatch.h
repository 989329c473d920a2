// The crop kind of the dispatcher: one cropper entry per sub-mode.
#pragma once

#include "records/kezt_records.h"

namespace keztctl {

int CRPExec(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out,
            KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int extra);

}  // namespace keztctl
