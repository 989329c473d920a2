/*
 * Turns the function flags of a control record into a mode record, a record row and the filled
 * parameter record for one engine call. SelectMode and SelectRecordRow read the same flags but
 * test them in different orders, so RecordFitsMode has to confirm the pair before the record is
 * used. BuildParamRecord fills the union member that belongs to the row; the crop and hole records
 * point at shared transfer tables instead of holding copies.
 */
#include "control_records.h"

#include <string.h>

#include "KeztCrp/dev_param_table.h"
#include "image_record.h"
#include "transfer_tables.h"

namespace keztctl {
namespace {

constexpr uint16_t kDefaultSearchWidth = 0xFFFF;
constexpr uint16_t kDefaultIgnoreLength = 0xFFFF;
constexpr uint16_t kBlackBkThreshold = 64;

// True when at least one of the bits is set, not all of them: the mask 0xC100 matches a flag word
// that holds only 0x4000.
bool Has(uint32_t f, uint32_t bits) { return (f & bits) != 0; }

// The classic crop records carry the hole bit themselves.
bool IsClassicCropRow(RecordRow row) {
  return row == RecordRow::kCropAll || row == RecordRow::kDupCropAll || row == RecordRow::kCropAll2;
}

// Writes the simplex size into cbSize, so a caller whose record wraps this one must store its own
// size afterwards. Without the hole bit dwHoleRemoveType keeps the zero from BuildParamRecord. Tab
// and hole together give dwFuncFlag 1 | 2 = 3.
void FillClassicCrop(KEZT_CRP_S_CRPALL& r, const KEZT_S_CTL& ctl, uint32_t holeType) {
  r.cbSize = sizeof(KEZT_CRP_S_CRPALL);
  r.dwFuncFlag = 0;
  if (Has(ctl.dwFunction, KEZT_FUNC_TAB)) r.dwFuncFlag |= 1;
  if (Has(ctl.dwFunction, KEZT_FUNC_PUNCH_HOLE)) {
    r.dwFuncFlag |= 2;
    r.dwHoleRemoveType = holeType;
  }
  r.bADF = ctl.bADF;
  r.wFBCropSearchWidth = kDefaultSearchWidth;
  r.wFBCropIgnoreLength = kDefaultIgnoreLength;
  r.wBlackBkThreshold = kBlackBkThreshold;
  r.NotifyOutImgInfo = callbackFunc;
  r.byTransferDataType = KEZT_TRANSFER_LUT;
  r.pbySendData = byLUTdata;
}

// Leaves cbSize to the caller, because the duplex record stores the size of the whole pair there.
void FillPunchHole(KEZT_CRP_S_PHRMV& r, uint32_t holeType) {
  r.dwHoleRemoveType = holeType;
  r.wFBCropSearchWidth = kDefaultSearchWidth;
  r.wFBCropIgnoreLength = kDefaultIgnoreLength;
  r.wBlackBkThreshold = kBlackBkThreshold;
}

void FillCropWB(KEZT_CRPWB_S_CRPALL& r, const KEZT_S_CTL& ctl, bool deviceOffsets) {
  r.cbSize = sizeof(KEZT_CRPWB_S_CRPALL);
  r.dwFuncFlag = 0;
  r.bADF = 1;
  r.wFBCropSearchWidth = kDefaultSearchWidth;
  r.wFBCropIgnoreLength = kDefaultIgnoreLength;
  r.wBlackBkThreshold = kBlackBkThreshold;
  memcpy(r.szScanner, ctl.szScanner, sizeof r.szScanner);
  r.NotifyOutImgInfo = callbackFunc;
  r.byTransferDataType = KEZT_TRANSFER_LUT;
  r.bySide = static_cast<uint8_t>(ctl.bySide & 0xFF);
  r.pbySendData = byLUTdata;
  // Without device offsets two fixed values go in and the model key is not needed. Otherwise the
  // key is made from r.szScanner, so the copy above must come first.
  if (!deviceOffsets) {
    r.sOVS = -1;
    r.sCenterOffset = 0;
    return;
  }
  char key[32];
  keztcrp::CopyModelKey(r.szScanner, key);
  keztcrp::StoreDeviceOffsets(key, &r);
}

}  // namespace

// The tab bit alone selects no record row, as it only modifies a classic crop, so by itself it
// gives nothing to run.
bool IsRefusedFunction(uint32_t f) { return Has(f, KEZT_FUNC_REFUSED_BITS) || f == KEZT_FUNC_TAB; }

bool IsDuplexFunction(uint32_t f) { return Has(f, KEZT_FUNC_DUP_CROP | KEZT_FUNC_DUP_PUNCH_HOLE); }

// Best depth wins over blank page, then hole removal, then the crops. SelectRecordRow tests
// KEZT_FUNC_CROP first instead: that flag together with KEZT_FUNC_BEST_DEPTH gives the best-depth
// kind here but the row kCropAll there, a pair RecordFitsMode turns down.
KEZT_S_IP_MODE SelectMode(uint32_t f) {
  KEZT_S_IP_MODE mode{sizeof(KEZT_S_IP_MODE), 0, 0};
  if (Has(f, KEZT_FUNC_BEST_DEPTH)) {
    mode.nKind = KEZT_IP_KIND_BEST_DEPTH;
    mode.nSubMode = 1;
  } else if (Has(f, KEZT_FUNC_BLANK_PAGE)) {
    mode.nKind = KEZT_IP_KIND_BLANK_PAGE;
    mode.nSubMode = 1;
  } else if (Has(f, KEZT_FUNC_PUNCH_HOLE) && !IsClassicCropRow(SelectRecordRow(f))) {
    // With a classic crop the hole bit rides in the crop record (remove the
    // holes while cropping), so the request stays a crop: as a hole removal
    // it would meet the crop record and be refused.
    mode.nKind = KEZT_IP_KIND_PUNCH_HOLE;
    mode.nSubMode = 2;
  } else {
    mode.nKind = KEZT_IP_KIND_CROP;
    // The first matching entry wins, so the order is a priority. With no match nSubMode stays 0,
    // which RecordFitsMode and CRPExec both refuse.
    static const struct {
      uint32_t bits;
      uint32_t subMode;
    } kCropSubModes[] = {{KEZT_FUNC_CROP, 1},          {KEZT_FUNC_DUP_CROP, 4},
                         {KEZT_FUNC_WB_CROP_1000, 9},  {KEZT_FUNC_CROP_OFFSETS, 7},
                         {KEZT_FUNC_DUP_PUNCH_HOLE, 5}, {0xC100, 9},
                         {KEZT_FUNC_WB_CROP_DEVPARAM, 11}};
    for (const auto& row : kCropSubModes) {
      if (Has(f, row.bits)) {
        mode.nSubMode = row.subMode;
        break;
      }
    }
  }
  return mode;
}

// When several flags are set the earliest table entry decides, so moving an entry can change which
// record is built. No match gives kNone, for which BuildParamRecord reports KEZT_C_ERR_NOTSUPPORT.
RecordRow SelectRecordRow(uint32_t f) {
  static const struct {
    uint32_t bits;
    RecordRow row;
  } kRows[] = {{KEZT_FUNC_CROP, RecordRow::kCropAll},
               {KEZT_FUNC_DUP_CROP, RecordRow::kDupCropAll},
               {KEZT_FUNC_WB_CROP_1000, RecordRow::kWBCrop1000},
               {KEZT_FUNC_CROP_OFFSETS, RecordRow::kCropAll2},
               {KEZT_FUNC_PUNCH_HOLE, RecordRow::kPunchHole},
               {KEZT_FUNC_DUP_PUNCH_HOLE, RecordRow::kDupPunchHole},
               {KEZT_FUNC_BEST_DEPTH, RecordRow::kBestDepth},
               {KEZT_FUNC_BLANK_PAGE, RecordRow::kBlankPage},
               {KEZT_FUNC_WB_CROP_4000, RecordRow::kWBCrop4000},
               {KEZT_FUNC_WB_CROP_8000, RecordRow::kWBCrop8000},
               {KEZT_FUNC_WB_CROP_OFFSET, RecordRow::kWBCropOffset},
               {KEZT_FUNC_WB_CROP_DEVPARAM, RecordRow::kWBCropDevParam}};
  for (const auto& r : kRows)
    if (Has(f, r.bits)) return r.row;
  return RecordRow::kNone;
}

// CRPExec casts its untyped param by sub-mode alone, so running a pair that fails here would have
// one record type read as another.
bool RecordFitsMode(const KEZT_S_IP_MODE& mode, RecordRow row) {
  switch (mode.nKind) {
    case KEZT_IP_KIND_BEST_DEPTH: return row == RecordRow::kBestDepth;
    case KEZT_IP_KIND_BLANK_PAGE: return row == RecordRow::kBlankPage;
    case KEZT_IP_KIND_PUNCH_HOLE: return row == RecordRow::kPunchHole;
    default: break;
  }
  switch (mode.nSubMode) {
    case 1: return row == RecordRow::kCropAll;
    case 4: return row == RecordRow::kDupCropAll;
    case 5: return row == RecordRow::kDupPunchHole;
    case 7: return row == RecordRow::kCropAll2;
    // Four rows share this sub-mode because BuildParamRecord fills the same cropWB record for each
    // of them.
    case 9:
      return row == RecordRow::kWBCrop1000 || row == RecordRow::kWBCrop4000 || row == RecordRow::kWBCrop8000 ||
             row == RecordRow::kWBCropOffset;
    case 11: return row == RecordRow::kWBCropDevParam;
    default: return false;
  }
}

bool IsCropRow(RecordRow row) {
  switch (row) {
    case RecordRow::kNone:
    case RecordRow::kPunchHole:
    case RecordRow::kDupPunchHole:
    case RecordRow::kBestDepth:
    case RecordRow::kBlankPage: return false;
    // A new row counts as a crop unless it is added to the list above.
    default: return true;
  }
}

int HoleRemoveType(uint32_t holeFill, uint32_t* type) {
  switch (holeFill) {
    case 1: *type = KEZT_HOLE_REMOVE_WHITE; return KEZT_C_ERR_NOERROR;
    case 2: *type = KEZT_HOLE_REMOVE_BLACK; return KEZT_C_ERR_NOERROR;
    default: return KEZT_C_ERR_PARAMETER;
  }
}

void PunchHoleModelKey(const char (&key)[32], char (&out)[32]) {
  char text[33] = {};
  // The key may fill all 32 characters without a closing zero; the 33rd byte supplies it. out is
  // cleared only after this copy, so key and out may be the same array.
  memcpy(text, key, sizeof key);
  const size_t length = strlen(text);
  memset(out, 0, sizeof out);
  if (strstr(text, "QHT") != nullptr) {
    // One remover model serves the QHT variants: "Qx-3714QHT" -> "Qx-3794Q".
    memcpy(out, text, length - 2);
    // Qx-3714QHT has 10 characters, 8 are copied as Qx-3714Q, and positions 5 and 6 turn 14 into
    // 94.
    out[5] = '9';
    out[6] = '4';
  } else if (length < 4) {
    strcpy(out, "qx-3244");
  } else {
    // A 32-character key loses its last character, which keeps the closing zero.
    memcpy(out, text, length < sizeof out ? length : sizeof out - 1);
  }
}

int BuildParamRecord(RecordRow row, const KEZT_S_CTL& ctl, ParamRecord* record) {
  // Clears the whole union first because the fill helpers leave some fields unset and count on
  // zeros.
  memset(record, 0, sizeof *record);
  const uint32_t f = ctl.dwFunction;
  uint32_t holeType = 0;
  const bool needsHoleType =
      row == RecordRow::kPunchHole || row == RecordRow::kDupPunchHole ||
      ((row == RecordRow::kCropAll || row == RecordRow::kDupCropAll || row == RecordRow::kCropAll2) &&
       Has(f, KEZT_FUNC_PUNCH_HOLE));
  if (needsHoleType && HoleRemoveType(ctl.dwHoleFill, &holeType) != KEZT_C_ERR_NOERROR)
    return KEZT_C_ERR_PARAMETER;

  switch (row) {
    case RecordRow::kCropAll:
      FillClassicCrop(record->cropAll, ctl, holeType);
      break;
    case RecordRow::kDupCropAll: {
      _KEZT_CRP_S_DUPCRPALL& r = record->dupCropAll;
      FillClassicCrop(r.front, ctl, holeType);
      r.front.cbSize = sizeof(_KEZT_CRP_S_DUPCRPALL);
      r.front.bADF = 1;
      // The copy must follow the changes to front, so that both sides carry the outer size and
      // bADF 1.
      r.back = r.front;
      r.nReqSide = 2;
      break;
    }
    case RecordRow::kCropAll2: {
      KEZT_CRP_S_CRPALL2& r = record->cropAll2;
      FillClassicCrop(r.base, ctl, holeType);
      r.base.cbSize = sizeof(KEZT_CRP_S_CRPALL2);
      r.base.dwFuncFlag = Has(f, KEZT_FUNC_PUNCH_HOLE) ? 2 : 0;
      r.offsets = {ctl.sCropOffset, ctl.sCropOffset, ctl.sCropOffset, ctl.sCropOffset};
      break;
    }
    case RecordRow::kPunchHole: {
      KEZT_CRP_S_PHRMV& r = record->punchHole;
      FillPunchHole(r, holeType);
      r.cbSize = sizeof(KEZT_CRP_S_PHRMV);
      r.bOVS = ctl.bOVS;
      r.bADF = ctl.bADF;
      PunchHoleModelKey(ctl.szScanner, r.szScanner);
      r.byTransferDataType = KEZT_TRANSFER_GAMMA;
      r.pbySendData = gGammaPattern;
      r.nDetectOption = ctl.nHoleOption;
      r.byDetectMode = ctl.byHoleMode;
      break;
    }
    case RecordRow::kDupPunchHole: {
      _KEZT_CRP_S_DUPPHRMV& r = record->dupPunchHole;
      FillPunchHole(r.front, holeType);
      r.front.cbSize = sizeof(_KEZT_CRP_S_DUPPHRMV);
      r.front.bOVS = 1;
      r.front.bADF = 1;
      r.front.byTransferDataType = KEZT_TRANSFER_LUT;
      r.front.pbySendData = byLUTdata;
      r.front.byDetectMode = ctl.byHoleMode;
      r.back = r.front;
      r.nReqSide = 2;
      break;
    }
    case RecordRow::kBestDepth:
      break;  // zeros
    case RecordRow::kBlankPage:
      record->blankPage.cbSize = sizeof(KEZT_BPD_S_INPARAM);
      record->blankPage.nWLevel = ctl.nWLevel;
      record->blankPage.nBLevel = ctl.nBLevel;
      record->blankPage.nDetectLevel = ctl.nDetectLevel;
      break;
    case RecordRow::kWBCrop1000:
    case RecordRow::kWBCrop4000:
    case RecordRow::kWBCrop8000:
    case RecordRow::kWBCropOffset:
      FillCropWB(record->cropWB, ctl, false);
      break;
    case RecordRow::kWBCropDevParam:
      FillCropWB(record->cropWB, ctl, true);
      break;
    case RecordRow::kNone:
      return KEZT_C_ERR_NOTSUPPORT;
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztctl
