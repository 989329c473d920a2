// Argument checks of the crop and punch-hole entries: every record is
// checked cbSize first; the first failing rule answers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "records/kezt_records.h"

namespace keztcrp {

int CheckImage(const KEZT_S_IMAGEINFO_EX* image);
int CheckSendData(uint8_t transferType, const uint8_t* block);
int CheckCropAll(const KEZT_CRP_S_CRPALL* param);
int CheckCropAll2(const KEZT_CRP_S_CRPALL2* param);
int CheckPunchHole(const KEZT_CRP_S_PHRMV* param);
int CheckCropWB(const KEZT_CRPWB_S_CRPALL* param);

// A fresh output record: present and every byte zero.
int CheckZeroFilled(const void* record, size_t size);

}  // namespace keztcrp
