/*
 * Each check is a chain of early returns that reads its record and changes nothing. CheckCropAll2
 * runs CheckCropAll on its base part before looking at its own offsets, and CheckCropAll and
 * CheckPunchHole both leave the transfer block to CheckSendData as their last parameter rule.
 * Pointers are tested for null before a field is read through them, so the order of the conditions
 * matters.
 */
#include "entry_checks.h"

#include <initializer_list>

namespace keztcrp {
namespace {

constexpr int kOk = KEZT_C_ERR_NOERROR;
constexpr int kBad = KEZT_C_ERR_PARAMETER;

// 0xFFFF passes besides the range: 100 and 65535 are accepted, 101 is not.
bool SearchWidthOk(uint16_t v) { return v <= 100 || v == 0xFFFF; }
bool IgnoreLengthOk(uint16_t v) { return v <= 254 || v == 0xFFFF; }
bool ThresholdOk(uint16_t v) { return v >= 1 && v <= 255; }
// High byte first: the bytes 4, 0 give 4 << 8 | 0 = 1024.
unsigned BigEndian16(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

}  // namespace

int CheckImage(const KEZT_S_IMAGEINFO_EX* image) {
  if (image == nullptr || image->cbSize == 0 || image->pImageData == nullptr) return kBad;
  switch (image->nPixelType) {
    case 0: if (image->nDepth != 1) return kBad; break;
    case 1: if (image->nDepth != 8) return kBad; break;
    case 2:
      if (image->nDepth != 24 || (image->nColorSeq != 1 && image->nColorSeq != 6)) return kBad;
      break;
    default: return kBad;
  }
  if (image->nWidth < 1 || image->nHeight < 1 || image->nBytesPerLine < 1) return kBad;
  // The product is taken in 64 bits so that a large height times a long row cannot wrap and pass.
  // A buffer larger than needed is accepted.
  if (int64_t{image->nImageSize} < int64_t{image->nHeight} * image->nBytesPerLine) return kBad;
  const KEZT_S_RECT& r = image->Rect;
  if (r.nXOffset != 0 || r.nYOffset != 0 || r.nWidth != 0 || r.nHeight != 0) return kBad;
  return image->nPixelFlavor <= 1 ? kOk : kBad;
}

int CheckSendData(uint8_t transferType, const uint8_t* block) {
  if (block == nullptr) return kBad;
  if (transferType != KEZT_TRANSFER_GAMMA && transferType != KEZT_TRANSFER_LUT) return kBad;
  // Byte 2 is looked at for a LUT block only; a gamma block may hold anything there.
  if (transferType == KEZT_TRANSFER_LUT && block[2] != 0 && block[2] != 0x10) return kBad;
  // No length comes with the block, so the caller must supply at least eight readable bytes.
  const unsigned in = BigEndian16(block + 4);
  if (in != 256 && in != 1024) return kBad;
  return BigEndian16(block + 6) == 256 ? kOk : kBad;
}

int CheckCropAll(const KEZT_CRP_S_CRPALL* p) {
  if (p == nullptr || p->cbSize == 0) return kBad;
  if (p->dwFuncFlag > 3 || p->wAccCrp > 5 || p->wAccPH != 0) return kBad;
  if (!SearchWidthOk(p->wFBCropSearchWidth) || !IgnoreLengthOk(p->wFBCropIgnoreLength) ||
      !ThresholdOk(p->wBlackBkThreshold) || p->NotifyOutImgInfo == nullptr)
    return kBad;
  return CheckSendData(p->byTransferDataType, p->pbySendData);
}

int CheckCropAll2(const KEZT_CRP_S_CRPALL2* p) {
  if (p == nullptr) return kBad;
  const int rc = CheckCropAll(&p->base);
  if (rc != kOk) return rc;
  for (int16_t v : {p->offsets.offsetLeft, p->offsets.offsetBottom, p->offsets.offsetRight, p->offsets.offsetTop})
    if (v < -100 || v > 100) return kBad;
  return kOk;
}

int CheckPunchHole(const KEZT_CRP_S_PHRMV* p) {
  if (p == nullptr || p->cbSize == 0 || p->wAccPH != 0) return kBad;
  if (p->dwHoleRemoveType != KEZT_HOLE_REMOVE_WHITE && p->dwHoleRemoveType != KEZT_HOLE_REMOVE_BLACK) return kBad;
  if (!SearchWidthOk(p->wFBCropSearchWidth) || !IgnoreLengthOk(p->wFBCropIgnoreLength) ||
      !ThresholdOk(p->wBlackBkThreshold))
    return kBad;
  const int rc = CheckSendData(p->byTransferDataType, p->pbySendData);
  if (rc != kOk) return rc;
  // This pair of modes has its own error code, given only once all the parameter rules have
  // passed.
  if (p->byDetectMode == 1 && p->byDetectSubMode != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  return kOk;
}

int CheckCropWB(const KEZT_CRPWB_S_CRPALL* p) {
  if (p == nullptr || p->cbSize == 0 || p->bySide >= 3 || p->sOVS < -1 || p->NotifyOutImgInfo == nullptr)
    return kBad;
  return kOk;
}

int CheckZeroFilled(const void* record, size_t size) {
  if (record == nullptr) return kBad;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // Padding bytes count too, so the caller has to clear the whole record and not just its fields.
  // A size of 0 passes.
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return kBad;
  return kOk;
}

}  // namespace keztcrp
