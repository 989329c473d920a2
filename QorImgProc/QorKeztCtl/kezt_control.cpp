// kezt_control: checks a control request, converts the page sides, builds
// the mode and parameter records and runs the dispatcher.
#include <stdlib.h>

#include <new>

#include "control_records.h"
#include "image_record.h"
#include "kezt_exports.h"
#include "transfer_tables.h"

namespace keztctl {
namespace {

// Checks the data pointers of both sides before converting either one, so a duplex request with a
// missing back side fails without a half-converted pair.
int ConvertInputs(uint32_t function, const keztctl_image* in, KEZT_S_IMAGEINFO_EX (&records)[2]) {
  const int sides = IsDuplexFunction(function) ? 2 : 1;
  if (in == nullptr) return KEZT_C_ERR_PARAMETER;
  for (int i = 0; i < sides; ++i)
    if (in[i].data == nullptr) return KEZT_C_ERR_PARAMETER;
  for (int i = 0; i < sides; ++i) {
    const int rc = InitImageinfo(&in[i], &records[i]);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
  }
  return KEZT_C_ERR_NOERROR;
}

// Hands over the pixel pointer itself, not a copy, so the buffer must outlive this call. The
// slot's result field is left alone.
void DescribeSlot(const KEZT_S_IMAGEINFO_EX& from, keztctl_image* slot) {
  slot->data = from.pImageData;
  slot->resolution = static_cast<uint32_t>(from.nXResolution);
  slot->width = static_cast<uint32_t>(from.nWidth);
  slot->height = static_cast<uint32_t>(from.nHeight);
  slot->depth = from.nDepth;
  slot->imageSize = static_cast<uint32_t>(from.nImageSize);
}

int Control(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out, const uint8_t* tone) {
  if (ctl == nullptr || tone == nullptr) return KEZT_C_ERR_PARAMETER;
  const uint32_t f = ctl->dwFunction;
  if (IsRefusedFunction(f)) return KEZT_C_ERR_PARAMETER;

  KEZT_S_IMAGEINFO_EX inRecords[2] = {};
  if (out == nullptr) return KEZT_C_ERR_PARAMETER;
  int rc = ConvertInputs(f, in, inRecords);
  if (rc != KEZT_C_ERR_NOERROR) return rc;

  // Input checks and conversion come first, so a request rejected there does not reach the tone
  // table.
  InstallToneTable(tone);

  KEZT_S_IP_MODE mode = SelectMode(f);
  const RecordRow row = SelectRecordRow(f);
  if (row == RecordRow::kNone) return KEZT_C_ERR_NOTSUPPORT;
  ParamRecord param;
  rc = BuildParamRecord(row, *ctl, &param);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // A function never gets a record made for another one: its reader would
  // take fields (such as the table pointer) from the wrong place.
  if (!RecordFitsMode(mode, row)) return KEZT_C_ERR_PARAMETER;

  KEZT_S_IMAGEINFO_EX outRecords[2] = {};
  int userValue = 0;  // an address: never alignment mode 1, 2 or 3
  KEZT_BPD_S_OUTPARAM blankResult{};
  KEZT_DCM_S_OUTPARAM depthResult{};
  KEZT_S_IMAGEINFO_EX* outArg = nullptr;
  void* p5 = nullptr;
  void* user = nullptr;
  int extra = 0;
  // Crop rows need output records and the user address; the two detection rows need a result
  // record in p5 instead. Punch-hole rows get neither and leave outArg null.
  if (IsCropRow(row)) {
    outArg = outRecords;
    user = &userValue;
    if (row == RecordRow::kWBCropOffset) extra = ctl->nWBCropOffset;
  } else if (row == RecordRow::kBestDepth) {
    p5 = &depthResult;
  } else if (row == RecordRow::kBlankPage) {
    p5 = &blankResult;
  }

  rc = kezt_ImageProcess(&mode, inRecords, &param, outArg, p5, user, extra);
  // The output records start zeroed, so free gets null for each buffer that was not allocated and
  // the loop suits rows without crop output too.
  if (rc != KEZT_C_ERR_NOERROR) {
    // Buffers a cropper had allocated before it failed are not handed out.
    for (KEZT_S_IMAGEINFO_EX& r : outRecords) free(r.pImageData);
    return rc;
  }

  // Chooses where the answer lies. Punch-hole rows describe the input records, as no output record
  // was passed; detection rows set just result in out[0]; the remaining rows describe the first
  // output record. The duplex rows also write out[1], so the caller must supply two slots for
  // them.
  switch (row) {
    case RecordRow::kDupCropAll:
      DescribeSlot(outRecords[0], &out[0]);
      DescribeSlot(outRecords[1], &out[1]);
      break;
    case RecordRow::kPunchHole:
      DescribeSlot(inRecords[0], &out[0]);
      break;
    case RecordRow::kDupPunchHole:
      DescribeSlot(inRecords[0], &out[0]);
      DescribeSlot(inRecords[1], &out[1]);
      break;
    case RecordRow::kBestDepth:
      out[0].result = static_cast<uint32_t>(depthResult.nResult);
      break;
    case RecordRow::kBlankPage:
      out[0].result = static_cast<uint32_t>(blankResult.nResult);
      break;
    default:
      DescribeSlot(outRecords[0], &out[0]);
      break;
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace
}  // namespace keztctl

// Turns exceptions into error codes, since none may cross the C interface. The bad_alloc handler
// must stand before the catch-all to keep its own code.
int32_t kezt_control(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out, const uint8_t* tone) {
  try {
    return keztctl::Control(ctl, in, out, tone);
  } catch (const std::bad_alloc&) {
    return KEZT_C_ERR_OUTOFMEMORY;
  } catch (...) {
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}
