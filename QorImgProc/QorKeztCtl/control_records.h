// What kezt_control derives from the function flags: the mode record and
// the parameter record of the one function that runs.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztctl {

// The parameter record rows, in the order they are tested.
enum class RecordRow {
  kNone = 0,
  kCropAll = 1,
  kDupCropAll = 2,
  kWBCrop1000 = 3,
  kCropAll2 = 4,
  kPunchHole = 5,
  kDupPunchHole = 6,
  kBestDepth = 7,
  kBlankPage = 8,
  kWBCrop4000 = 9,
  kWBCrop8000 = 10,
  kWBCropOffset = 11,
  kWBCropDevParam = 12,
};

// F with any refused bit, or F equal to 2 alone.
bool IsRefusedFunction(uint32_t function);
bool IsDuplexFunction(uint32_t function);

KEZT_S_IP_MODE SelectMode(uint32_t function);
RecordRow SelectRecordRow(uint32_t function);

// Whether the function that the mode record selects reads the record of
// this row (flags of two kinds together can pair a function with a record
// made for another).
bool RecordFitsMode(const KEZT_S_IP_MODE& mode, RecordRow row);

// Rows whose function makes new output images.
bool IsCropRow(RecordRow row);

// dwHoleFill 1 and 2 give the two fills; anything else -2.
int HoleRemoveType(uint32_t holeFill, uint32_t* type);

// The model key of the simplex punch-hole record.
void PunchHoleModelKey(const char (&key)[32], char (&out)[32]);

// Room for any parameter record, zero-filled.
union ParamRecord {
  KEZT_CRP_S_CRPALL cropAll;
  _KEZT_CRP_S_DUPCRPALL dupCropAll;
  KEZT_CRP_S_CRPALL2 cropAll2;
  KEZT_CRP_S_PHRMV punchHole;
  _KEZT_CRP_S_DUPPHRMV dupPunchHole;
  KEZT_CRPWB_S_CRPALL cropWB;
  KEZT_DCM_S_INPARAM bestDepth;
  KEZT_BPD_S_INPARAM blankPage;
};

// Fills the record of the row from the control record; 0 or -2 (a hole fill
// that gives no hole-remove type where one is needed).
int BuildParamRecord(RecordRow row, const KEZT_S_CTL& ctl, ParamRecord* record);

}  // namespace keztctl
