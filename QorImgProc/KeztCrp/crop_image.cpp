/*
 * Cuts the page out in two stages. ClipOuterFrame copies the upright box around the four side
 * lines into a new image, and CropImg turns that box by the skew into the buffer that the caller's
 * callback provides. Side lines use a frame in which y grows upwards, while images count rows
 * downwards, so y changes sign at each crossing between the two. CropImg needs lines already made
 * relative to the box.
 */
#include "crop_image.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "crop_alloc.h"
#include "crop_state.h"
#include "geometry.h"
#include "input_checks.h"
#include "rotation.h"
#include "working_images.h"

namespace keztcrp {
namespace {

// Corners in the order left x bottom, left x top, right x bottom, right x top.
void Corners(const _STRTLINE sl[4], _ACCPT out[4]) {
  GetXPt(sl[kLeft], sl[kBottom], &out[0]);
  GetXPt(sl[kLeft], sl[kTop], &out[1]);
  GetXPt(sl[kRight], sl[kBottom], &out[2]);
  GetXPt(sl[kRight], sl[kTop], &out[3]);
}

void Corners(const _STRTLINE sl[4], tagPOINT out[4]) {
  GetXPt(sl[kLeft], sl[kBottom], &out[0]);
  GetXPt(sl[kLeft], sl[kTop], &out[1]);
  GetXPt(sl[kRight], sl[kBottom], &out[2]);
  GetXPt(sl[kRight], sl[kTop], &out[3]);
}

// Edges are inclusive and may lie outside the page. The two flags tell which sorted corner gave
// the left and the top edge, so that its unrounded position can be looked up later.
struct Box {
  int64_t left, top, right, bottom;
  int tl, bl, br, tr;  // indices of the sorted corners in the unsorted set
  bool leftFromTL, topFromTL;
};

// The box of four image-frame corners (x, row).
Box BoundingBox(const tagPOINT corners[4]) {
  tagPOINT sorted[4] = {corners[0], corners[1], corners[2], corners[3]};
  SortXPts(sorted);
  int conv[4];
  // Has to compare with the unsorted corners, because callers index their own arrays with the
  // result.
  MakeConvList(sorted, corners, conv);
  const tagPOINT &TL = sorted[0], &BL = sorted[1], &BR = sorted[2], &TR = sorted[3];
  Box b;
  b.leftFromTL = TL.x <= BL.x;
  b.topFromTL = TL.y <= TR.y;
  b.left = b.leftFromTL ? TL.x : BL.x;
  b.top = b.topFromTL ? TL.y : TR.y;
  b.right = std::max(BR.x, TR.x);
  b.bottom = std::max(BL.y, BR.y);
  b.tl = conv[0], b.bl = conv[1], b.br = conv[2], b.tr = conv[3];
  return b;
}

// On success the caller owns out->pData and releases it with free; on failure *out is not touched.
int AllocateBox(const _HX5IMG* src, const Box& b, _HX5IMG* out) {
  // Edges count as part of the box: columns 10 to 19 give a width of 10.
  const int64_t width = b.right - b.left + 1, height = b.bottom - b.top + 1;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return KEZT_C_ERR_OUTOFMEMORY;
  const int64_t bytesPerLine = (width * src->nBitsPerPixel + 7) / 8;
  const int64_t size = bytesPerLine * height;
  // Far-out sides: a size that wraps in 32 bits would make a short buffer.
  if (size > INT32_MAX) return KEZT_C_ERR_OUTOFMEMORY;
  _HX5IMG box = *src;
  box.nWidth = static_cast<int32_t>(width);
  box.nHeight = static_cast<int32_t>(height);
  box.nBytesPerLine = static_cast<int32_t>(bytesPerLine);
  box.nImageSize = static_cast<int32_t>(size);
  box.pData = static_cast<uint8_t*>(CropCalloc(static_cast<size_t>(size), 1));
  if (box.pData == nullptr) return KEZT_C_ERR_OUTOFMEMORY;
  // Sets the background for parts of the box off the page; in the normal sense the zeroed
  // allocation already does it.
  if (gbInv) memset(box.pData, 0xFF, static_cast<size_t>(size));
  const int64_t p = src->nBitsPerPixel == 24 ? 3 : 1;
  // Visits only rows that lie on both page and box. With top = -5 page row 0 lands in box row 5,
  // and the rows above keep the background.
  for (int64_t y = std::max<int64_t>(b.top, 0); y <= b.bottom && y < src->nHeight; ++y) {
    const uint8_t* s = src->pData + y * src->nBytesPerLine;
    uint8_t* d = box.pData + (y - b.top) * box.nBytesPerLine;
    int64_t count;
    if (b.left < 0) {
      // With left = -10 at 8 bits the page starts at byte 10 of the box row, which leaves 10 bytes
      // less room. A box wholly to the left of the page gives a count of zero or less, and nothing
      // is copied.
      count = std::min<int64_t>(src->nBytesPerLine, box.nBytesPerLine + b.left * p);
      if (count > 0) memcpy(d - b.left * p, s, static_cast<size_t>(count));
    } else if (b.left > 0) {
      // A box that starts beyond the page's right edge gives a negative count and stays
      // background.
      count = std::min<int64_t>(box.nBytesPerLine, (src->nWidth - b.left) * p);
      if (count > 0) memcpy(d, s + b.left * p, static_cast<size_t>(count));
    } else {
      count = std::min(box.nBytesPerLine, src->nBytesPerLine);
      if (count > 0) memcpy(d, s, static_cast<size_t>(count));
    }
  }
  *out = box;
  return KEZT_C_ERR_NOERROR;
}

// Fills the caller's record through the callback: 0, or the callback's or the
// record check's code.
int NotifyOutput(const _HX5IMG& wanted, const KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out, void* user,
                 _HX5IMG* target) {
  Hx5II2KeztII(&wanted, out);
  if (gbInv) out->nPixelFlavor = 1;
  const int rc = param->NotifyOutImgInfo(out, user);
  if (rc != 0) return rc;
  // The callback may have changed any field, so the record is checked again before it is used as a
  // target.
  const int check = checkImageinfoEx(out);
  if (check != KEZT_C_ERR_NOERROR) return check;
  // The rotation writes pixels of the working image's depth: a buffer of
  // another depth would be too short for them.
  if (out->nDepth != wanted.nBitsPerPixel) return KEZT_C_ERR_PARAMETER;
  if ((out->nWidth > wanted.nWidth || out->nHeight > wanted.nHeight) && out->pImageData != nullptr)
    memset(out->pImageData, gbInv ? 0xFF : 0, static_cast<size_t>(out->nImageSize));
  KeztII2Hx5II(out, target);
  // The callback's geometry rules; rows are never written past their bytes.
  const int64_t fits = int64_t{target->nBytesPerLine} * 8 / std::max<uint32_t>(target->nBitsPerPixel, 1);
  target->nWidth = static_cast<int32_t>(std::min<int64_t>(target->nWidth, fits));
  return KEZT_C_ERR_NOERROR;
}

}  // namespace

int ClipOuterFrame(const _HX5IMG* src, const _STRTLINE sl[4], _HX5IMG* box, double* x, double* y) {
  _ACCPT exact[4];
  Corners(sl, exact);
  tagPOINT rounded[4];
  for (int i = 0; i < 4; ++i)
    rounded[i] = tagPOINT{RoundHalfAwaySaturating<int64_t>(exact[i].x), -RoundHalfAwaySaturating<int64_t>(exact[i].y)};
  // Box edges come from rounded corners, but x and y are returned unrounded from the same corners.
  // They may belong to two different corners, as the leftmost and the topmost need not coincide on
  // a skewed page.
  const Box b = BoundingBox(rounded);
  const int rc = AllocateBox(src, b, box);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  *x = exact[b.leftFromTL ? b.tl : b.bl].x;
  *y = exact[b.topFromTL ? b.tl : b.tr].y;
  return KEZT_C_ERR_NOERROR;
}

int ClipOuterFrame(const _HX5IMG* src, const _STRTLINE sl[4], _HX5IMG* box, int* x, int* y) {
  tagPOINT corners[4];
  Corners(sl, corners);
  for (tagPOINT& c : corners) c.y = -c.y;
  const Box b = BoundingBox(corners);
  const int rc = AllocateBox(src, b, box);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  *x = static_cast<int>(b.left);
  *y = static_cast<int>(-b.top);
  return KEZT_C_ERR_NOERROR;
}

int CropImg(const _HX5IMG* work, const _STRTLINE sl[4], double skew, int wasBitonal,
            const KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out, void* user) {
  tagPOINT corners[4];
  Corners(sl, corners);
  const double s = sin(skew), c = cos(skew);
  tagPOINT turned[4];
  for (int i = 0; i < 4; ++i) {
    const double x = static_cast<double>(corners[i].x), y = static_cast<double>(corners[i].y);
    // Turns the corner in the line frame, then negates y to get a row.
    turned[i] =
        tagPOINT{RoundHalfAwaySaturating<int64_t>(x * c - y * s), -RoundHalfAwaySaturating<int64_t>(x * s + y * c)};
  }
  SortXPts(turned);
  const tagPOINT TL = turned[0], BR = turned[2];
  const double tlx = static_cast<double>(TL.x), tly = -static_cast<double>(TL.y);
  // Turns the upper left corner of the straightened page back by the opposite angle, giving the
  // point in the box where the rotation starts. At skew 0 this is the corner itself.
  const double x0 = static_cast<double>(RoundHalfAwaySaturating<int64_t>(c * tlx + s * tly));
  const double y0 = static_cast<double>(RoundHalfAwaySaturating<int64_t>(c * tly - s * tlx));

  _HX5IMG wanted = *work;
  // Unlike the box, the output leaves out the end pixel: corners at 100 and 900 give 800. A layout
  // size other than -1 replaces this value.
  int64_t width = BR.x - TL.x, height = BR.y - TL.y;
  if (gnLayoutW != -1) width = gnLayoutW;
  if (gnLayoutH != -1) height = gnLayoutH;
  // An output whose size does not fit the record cannot be had.
  if (llabs(width) > INT32_MAX / 3 || llabs(height) > INT32_MAX / 3 ||
      llabs((int64_t{wanted.nBitsPerPixel} * width + 7) / 8 * height) > INT32_MAX)
    return KEZT_C_ERR_OUTOFMEMORY;
  // The record started as a copy of the box image, and its pixels must not be offered to the
  // callback as output.
  wanted.pData = nullptr;
  wanted.nWidth = static_cast<int32_t>(width);
  wanted.nHeight = static_cast<int32_t>(height);
  wanted.nBytesPerLine = static_cast<int32_t>((int64_t{wanted.nBitsPerPixel} * width + 7) / 8);
  wanted.nImageSize = wanted.nBytesPerLine * wanted.nHeight;

  _HX5IMG target{};
  uint8_t* intermediate = nullptr;
  // Grey and colour pages are turned straight into the caller's buffer, so the callback runs
  // before the rotation and has already been called if that refuses.
  if (!wasBitonal) {
    const int rc = NotifyOutput(wanted, param, out, user, &target);
    if (rc != 0) return rc;
  } else {
    if (width <= 0 || height <= 0) return kRotationRefused;
    // A 1-bit page is turned as 8-bit grey first, one byte per pixel without padding, and reduced
    // to bits afterwards.
    intermediate = static_cast<uint8_t*>(CropCalloc(static_cast<size_t>(width) * static_cast<size_t>(height), 1));
    if (intermediate == nullptr) return KEZT_C_ERR_OUTOFMEMORY;
    target = wanted;
    target.pData = intermediate;
    target.nBitsPerPixel = 8;
    target.nBytesPerLine = static_cast<int32_t>(width);
    target.nImageSize = static_cast<int32_t>(width * height);
  }
  // The rotation takes degrees with the opposite sign: a skew of 0.01 rad becomes about -0.573.
  const double angle = -(skew * 180.0 / kPiNineDigits);
  const int done = work->nBitsPerPixel == 24 ? hx5Rotate12_Color(work, &target, angle, x0, -y0)
                                             : hx5Rotate12_Gray(work, &target, angle, x0, -y0);
  if (!done) {
    // Null for grey and colour pages, which free accepts.
    free(intermediate);
    return kRotationRefused;
  }
  if (!wasBitonal) return KEZT_C_ERR_NOERROR;

  _HX5IMG bits = wanted;
  bits.nBitsPerPixel = 1;
  // Rows are rounded up to whole bytes: 1001 pixels take 126.
  bits.nBytesPerLine = static_cast<int32_t>((width + 7) / 8);
  bits.nImageSize = static_cast<int32_t>(bits.nBytesPerLine * height);
  _HX5IMG caller{};
  const int rc = NotifyOutput(bits, param, out, user, &caller);
  if (rc == 0) ConvGray2BW(&target, &caller);
  // Released whether or not the callback accepted the output.
  free(intermediate);
  return rc;
}

}  // namespace keztcrp
