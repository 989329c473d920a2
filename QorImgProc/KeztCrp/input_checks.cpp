/*
 * Validates image and parameter records and answers with a status code, changing none of them. The
 * checkParam functions chain the steps: image first, then parameters, then, for crops, an output
 * record that must be zero-filled; the first failing step decides the answer. Within one record
 * the rules are mostly gathered in a Rules object and reported as a single result. Duplex variants
 * take two consecutive images and a record with front and back halves, whose shared settings must
 * agree before each half is checked.
 */
#include "input_checks.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "geometry.h"
#include "tone_tables.h"

namespace keztcrp {
namespace {

constexpr int kOk = KEZT_C_ERR_NOERROR;
constexpr int kBad = KEZT_C_ERR_PARAMETER;

// Collects the rules of one record: any failure makes the answer -2.
class Rules {
 public:
  // The argument is evaluated before the call, so an earlier failure does not stop later rules
  // from reading their fields. Pointers that a rule follows must be tested before it.
  void Require(bool rule) { ok_ = ok_ && rule; }
  int Result() const { return ok_ ? kOk : kBad; }

 private:
  bool ok_ = true;
};

// 0 to 100 pass, and so does the single value 0xFFFF; 101 to 65534 fail.
bool SearchWidthOk(uint16_t v) { return v <= 100 || v == 0xFFFF; }
bool IgnoreLengthOk(uint16_t v) { return v <= 254 || v == 0xFFFF; }
bool ThresholdOk(uint16_t v) { return v >= 1 && v <= 255; }
bool HoleTypeOk(uint32_t v) { return v == KEZT_HOLE_REMOVE_WHITE || v == KEZT_HOLE_REMOVE_BLACK; }
// Only the two lowest bits may be set: 3 passes, 4 fails.
bool FuncFlagOk(uint32_t v) { return (v & ~3u) == 0; }
// Read as signed, so 0 and everything from 0x80000000 up fail. The value is not compared with the
// real size of the record.
bool SizeOk(uint32_t cbSize) { return static_cast<int32_t>(cbSize) > 0; }

// Looks at raw bytes, padding included, so the caller should clear the whole record rather than
// set its fields to zero one by one.
int checkZeroFilled(const void* record, size_t size) {
  if (record == nullptr) return kBad;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return kBad;
  return kOk;
}

// Duplex records: the side selector at once, then each half in turn.
template <typename Dup>
int checkDup(const Dup* p) {
  if (p == nullptr || p->nReqSide > 2) return kBad;
  // The type of the half selects the checkInParam overload. A front error is returned before the
  // back half is looked at.
  const int rc = checkInParam(&p->front);
  return rc != kOk ? rc : checkInParam(&p->back);
}

// A vertical line has no finite slope, so its angle is set directly; the others fall between -90
// and 90 degrees.
double SideAngle(const _STRTLINE& l) { return l.bVertical ? kHalfPi : atan(l.dSlope); }

}  // namespace

// Returns from the enclosing function at the first failing step and passes its code on unchanged.
#define KEZT_CHECK(expr)               \
  do {                                 \
    const int rc_ = (expr);            \
    if (rc_ != kOk) return rc_;        \
  } while (0)

// Bytes per line may exceed the pixel data but not fall short of it. A 24-bit row of 2550 pixels
// needs 7650 bytes, and 3300 such rows need an nImageSize of at least 25245000.
int checkImageinfoEx(const KEZT_S_IMAGEINFO_EX* image) {
  if (image == nullptr || image->pImageData == nullptr) return kBad;
  Rules r;
  r.Require(SizeOk(image->cbSize));
  switch (image->nPixelType) {
    // The pixel type fixes the depth, and colour also needs one of two channel orders. An unlisted
    // type fails.
    case 0: r.Require(image->nDepth == 1); break;
    case 1: r.Require(image->nDepth == 8); break;
    case 2: r.Require(image->nDepth == 24 && (image->nColorSeq == 1 || image->nColorSeq == 6)); break;
    default: r.Require(false);
  }
  r.Require(image->nWidth >= 1 && image->nHeight >= 1 && image->nBytesPerLine >= 1);
  // Rows must hold their pixels: the profiles read whole rows.
  r.Require(int64_t{image->nBytesPerLine} * 8 >= int64_t{image->nWidth} * image->nDepth);
  // The side search steps by millimetres of each resolution: 0 never advances.
  r.Require(image->nXResolution >= 1 && image->nYResolution >= 1);
  // In 64 bits: a 32-bit product can wrap and let a short buffer pass.
  r.Require(int64_t{image->nImageSize} >= int64_t{image->nBytesPerLine} * image->nHeight);
  const KEZT_S_RECT& rect = image->Rect;
  // The rectangle must be all zero, so a request for part of the image is refused.
  r.Require(rect.nXOffset == 0 && rect.nYOffset == 0 && rect.nWidth == 0 && rect.nHeight == 0);
  r.Require(image->nPixelFlavor <= 1);
  return r.Result();
}

// Compares the format and size of two images. The pixel pointers and Rect are left out, so each
// image may have its own buffer.
bool checkDupImageinfoEx(const KEZT_S_IMAGEINFO_EX* a, const KEZT_S_IMAGEINFO_EX* b) {
  if (a == nullptr || b == nullptr) return false;
  return a->cbSize == b->cbSize && a->nPixelType == b->nPixelType && a->nDepth == b->nDepth &&
         a->nColorSeq == b->nColorSeq && a->nWidth == b->nWidth && a->nHeight == b->nHeight &&
         a->nBytesPerLine == b->nBytesPerLine && a->nImageSize == b->nImageSize &&
         a->nXResolution == b->nXResolution && a->nYResolution == b->nYResolution &&
         a->nPixelFlavor == b->nPixelFlavor;
}

// The block comes without a length: once it is not null, bytes 4 and 5 are read whatever the type,
// and a known type reads up to byte 7. The caller must supply at least 8 readable bytes.
int checkSendData(uint8_t transferType, const uint8_t* block) {
  if (block == nullptr) return kBad;
  Rules r;
  const unsigned in = BigEndian16(block + 4);
  switch (transferType) {
    // A LUT block has one rule of its own and then shares the entry counts with gamma. Bytes 04 00
    // at offset 4 give 1024, which passes.
    case KEZT_TRANSFER_LUT: r.Require(block[2] == 0 || block[2] == 0x10); [[fallthrough]];
    case KEZT_TRANSFER_GAMMA:
      r.Require(in == 256 || in == 1024);
      r.Require(BigEndian16(block + 6) == 256);
      break;
    default: r.Require(false);
  }
  return r.Result();
}

// Both ends are allowed: -100 and 100 pass, 101 fails.
int checkOffsetValue(KEZT_CRP_S_OFFSET_VALUE o) {
  for (int16_t v : {o.offsetLeft, o.offsetBottom, o.offsetRight, o.offsetTop})
    if (v < -100 || v > 100) return kBad;
  return kOk;
}

int checkInParam(const KEZT_CRP_S_CRPALL* p) {
  if (p == nullptr) return kBad;
  Rules r;
  r.Require(SizeOk(p->cbSize));
  r.Require(FuncFlagOk(p->dwFuncFlag));
  r.Require(p->wAccCrp <= 5);
  r.Require(p->wAccPH == 0);
  r.Require(SearchWidthOk(p->wFBCropSearchWidth));
  r.Require(IgnoreLengthOk(p->wFBCropIgnoreLength));
  r.Require(ThresholdOk(p->wBlackBkThreshold));
  r.Require(p->NotifyOutImgInfo != nullptr);
  // Any failure of the transfer block is folded into this record's single result.
  r.Require(checkSendData(p->byTransferDataType, p->pbySendData) == kOk);
  return r.Result();
}

// The offsets are looked at only once the base record has passed.
int checkInParam(const KEZT_CRP_S_CRPALL2* p) {
  if (p == nullptr) return kBad;
  KEZT_CHECK(checkInParam(&p->base));
  return checkOffsetValue(p->offsets);
}

int checkInParam(const _KEZT_CRP_S_DUPCRPALL* p) { return checkDup(p); }
int checkInParam(const _KEZT_CRP_S_DUPCRPALL2* p) { return checkDup(p); }
int checkInParam(const _KEZT_CRP_S_DUPPHRMV* p) { return checkDup(p); }

// Can answer with a code other than kBad, so callers must hand the result on instead of reducing
// it to pass or fail.
int checkInParam(const KEZT_CRP_S_PHRMV* p) {
  if (p == nullptr) return kBad;
  Rules r;
  r.Require(SizeOk(p->cbSize));
  r.Require(p->wAccPH == 0);
  r.Require(HoleTypeOk(p->dwHoleRemoveType));
  r.Require(SearchWidthOk(p->wFBCropSearchWidth));
  r.Require(IgnoreLengthOk(p->wFBCropIgnoreLength));
  r.Require(ThresholdOk(p->wBlackBkThreshold));
  r.Require(checkSendData(p->byTransferDataType, p->pbySendData) == kOk);
  // The white-background road takes no option: this answer wins over -2.
  if (p->byDetectMode == 1 && p->byDetectSubMode != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  return r.Result();
}

int checkInParam(const KEZT_CRP_S_AZQK* p) {
  if (p == nullptr) return kBad;
  Rules r;
  r.Require(p->cbSize > 0);
  r.Require(SearchWidthOk(p->wFBCropSearchWidth));
  r.Require(IgnoreLengthOk(p->wFBCropIgnoreLength));
  r.Require(ThresholdOk(p->wBlackBkThreshold));
  r.Require(checkSendData(p->byTransferDataType, p->pbySendData) == kOk);
  return r.Result();
}

int checkInParam(const KEZT_CRP_S_SPECIFIEDAREA_CRP* p) {
  if (p == nullptr) return kBad;
  Rules r;
  r.Require(p->cbSize > 0);
  r.Require(FuncFlagOk(p->dwFuncFlag));
  r.Require(p->wAccPH == 0);
  r.Require(HoleTypeOk(p->dwHoleRemoveType));
  // Unlike ThresholdOk, this accepts 0 and stops at 64.
  r.Require(p->wBlackBkThreshold <= 64);
  r.Require(p->NotifyOutImgInfo != nullptr);
  r.Require(checkSendData(p->byTransferDataType, p->pbySendData) == kOk);
  if (checkDualLayout(&p->layout) != kOk) return kBad;
  return r.Result();
}

// Has no transfer block or threshold to check; bySide must be below 3, and sOVS may go down to -1.
int checkInParamWB(const KEZT_CRPWB_S_CRPALL* p) {
  if (p == nullptr || !SizeOk(p->cbSize) || p->bySide >= 3 || p->sOVS < -1 || p->NotifyOutImgInfo == nullptr)
    return kBad;
  return kOk;
}

int checkInParamWB(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* p) {
  if (p == nullptr || p->cbSize <= 0 || p->NotifyOutImgInfo == nullptr) return kBad;
  return kOk;
}

// Both pointers are followed without a null test, so the record holding the halves must be tested
// first. The callback and transfer fields are not compared and may differ between the sides.
bool checkDupInParamCropAll(const KEZT_CRP_S_CRPALL* a, const KEZT_CRP_S_CRPALL* b) {
  return a->cbSize == b->cbSize && a->dwFuncFlag == b->dwFuncFlag && a->wAccCrp == b->wAccCrp &&
         a->wAccPH == b->wAccPH && a->dwHoleRemoveType == b->dwHoleRemoveType && a->bADF == b->bADF &&
         a->wFBCropSearchWidth == b->wFBCropSearchWidth && a->wFBCropIgnoreLength == b->wFBCropIgnoreLength &&
         a->wBlackBkThreshold == b->wBlackBkThreshold;
}

bool checkDupInParamCropAll2(const KEZT_CRP_S_CRPALL2* a, const KEZT_CRP_S_CRPALL2* b) {
  return checkDupInParamCropAll(&a->base, &b->base) && a->offsets.offsetLeft == b->offsets.offsetLeft &&
         a->offsets.offsetBottom == b->offsets.offsetBottom && a->offsets.offsetRight == b->offsets.offsetRight &&
         a->offsets.offsetTop == b->offsets.offsetTop;
}

// Here the transfer type must match as well, while the transfer blocks themselves may differ.
bool checkDupInParamPhRmv(const KEZT_CRP_S_PHRMV* a, const KEZT_CRP_S_PHRMV* b) {
  return a->cbSize == b->cbSize && a->wAccPH == b->wAccPH && a->bOVS == b->bOVS &&
         a->dwHoleRemoveType == b->dwHoleRemoveType && a->bADF == b->bADF &&
         a->wFBCropSearchWidth == b->wFBCropSearchWidth && a->wFBCropIgnoreLength == b->wFBCropIgnoreLength &&
         a->wBlackBkThreshold == b->wBlackBkThreshold && a->byTransferDataType == b->byTransferDataType;
}

void kezt_s_point2point(KEZT_S_POINT from, tagPOINT* to) {
  to->x = from.x;
  to->y = from.y;
}

bool checkPaperLayout(KEZT_CRP_S_PAPER_LAYOUT layout) {
  // Written as a negation so that a NaN skew fails too: every comparison with NaN is false.
  if (!(fabs(layout.dSkew) <= 90.0)) return false;
  tagPOINT lt, lb, rb, rt;
  kezt_s_point2point(layout.cornerPts.ptLT, &lt);
  kezt_s_point2point(layout.cornerPts.ptLB, &lb);
  kezt_s_point2point(layout.cornerPts.ptRB, &rb);
  kezt_s_point2point(layout.cornerPts.ptRT, &rt);
  const tagPOINT corners[4] = {lt, lb, rb, rt};
  // Tests all six pairs of corners, because two equal points would not define a side line below.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (corners[i].x == corners[j].x && corners[i].y == corners[j].y) return false;
  _STRTLINE sides[4];
  GetSLfm2Pts(lt, rt, &sides[0]);
  GetSLfm2Pts(lt, lb, &sides[1]);
  GetSLfm2Pts(lb, rb, &sides[2]);
  GetSLfm2Pts(rb, rt, &sides[3]);
  // All sides are measured against the top one, which therefore counts itself as parallel with a
  // difference of 0.
  const double first = SideAngle(sides[0]);
  int parallel = 0, perpendicular = 0;
  for (const _STRTLINE& side : sides) {
    const double d = fabs(SideAngle(side) - first);
    // An upright rectangle has angles 0, 90, 0 and 90 degrees, giving two parallel and two
    // perpendicular sides. A difference of exactly 45 degrees counts as neither, so the layout
    // fails. The limit is coarse: opposite sides need not be truly parallel.
    if (d < kQuarterPi) ++parallel;
    if (d > kQuarterPi) ++perpendicular;
  }
  return parallel == 2 && perpendicular == 2 && layout.sizeRectangle.x > 0 && layout.sizeRectangle.y > 0;
}

int checkDualLayout(const KEZT_CRP_S_DUAL_LAYOUT* layout) {
  if (layout == nullptr) return kBad;
  return checkPaperLayout(layout->layoutHoleRemove) && checkPaperLayout(layout->layoutCrop) ? kOk : kBad;
}

int checkParamCropAll(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_CRPALL* p, const KEZT_S_IMAGEINFO_EX* out,
                      const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkInParam(p));
  // sizeof does not follow the pointer, so a null out reaches checkZeroFilled and is refused
  // there.
  return checkZeroFilled(out, sizeof *out);
}

int checkParamCropAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_CRPALL2* p,
                       const KEZT_S_IMAGEINFO_EX* out, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkInParam(p));
  return checkZeroFilled(out, sizeof *out);
}

// in and out each point to two consecutive records. The images are checked one by one, not against
// each other.
int checkParamDupCropAll(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPCRPALL* p,
                         const KEZT_S_IMAGEINFO_EX* out, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkImageinfoEx(in + 1));
  // The null test must come first, since the comparison reads both halves. Halves that disagree
  // are refused before their ranges are checked.
  if (p == nullptr || !checkDupInParamCropAll(&p->front, &p->back)) return kBad;
  KEZT_CHECK(checkInParam(p));
  return checkZeroFilled(out, 2 * sizeof *out);
}

int checkParamDupCropAll2(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPCRPALL2* p,
                          const KEZT_S_IMAGEINFO_EX* out, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkImageinfoEx(in + 1));
  // The four offsets must also be equal on both halves.
  if (p == nullptr || !checkDupInParamCropAll2(&p->front, &p->back)) return kBad;
  KEZT_CHECK(checkInParam(p));
  return checkZeroFilled(out, 2 * sizeof *out);
}

// The output record is not looked at, so it need not be cleared.
int checkParamHoleRemove(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_PHRMV* p, const KEZT_S_IMAGEINFO_EX*,
                         const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  return checkInParam(p);
}

int checkParamDupHoleRemove(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPPHRMV* p,
                            const KEZT_S_IMAGEINFO_EX*, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkImageinfoEx(in + 1));
  if (p == nullptr || !checkDupInParamPhRmv(&p->front, &p->back)) return kBad;
  // The special detect mode error can surface only when both images are valid and the halves
  // agree.
  return checkInParam(p);
}

int checkParamAZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* p, const KEZT_S_IMAGEINFO_EX*,
                   const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  return checkInParam(p);
}

int checkParamSpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_SPECIFIEDAREA_CRP* p,
                                const KEZT_S_IMAGEINFO_EX* out, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkInParam(p));
  return checkZeroFilled(out, sizeof *out);
}

int checkParamSpecifiedAreaCropWB(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* p,
                                  const KEZT_S_IMAGEINFO_EX* out, const void*) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkInParamWB(p));
  return checkZeroFilled(out, sizeof *out);
}

// Forwards to the variant without the unused last pointer, so both give the same answers.
int checkParamCropWBAll(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* p,
                        const KEZT_S_IMAGEINFO_EX* out, const void*) {
  return checkParamCropWBAll2(in, p, out);
}

int checkParamCropWBAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* p,
                         const KEZT_S_IMAGEINFO_EX* out) {
  KEZT_CHECK(checkImageinfoEx(in));
  KEZT_CHECK(checkInParamWB(p));
  return checkZeroFilled(out, sizeof *out);
}

#undef KEZT_CHECK

}  // namespace keztcrp
