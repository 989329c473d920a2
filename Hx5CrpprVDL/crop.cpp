/*
 * Cuts a document out of an image, copying rows when the result is upright and resampling through
 * hx5Rotate12 when it is tilted. CropImg starts from Y-up corners and lets AdjustCorners find the
 * rectangle; CropImg2 expects corners already in image rows, and can also just compute the size or
 * fill a buffer supplied by the caller. The output record starts as a copy of the input record, so
 * every path has to settle its pixel pointer. Overwrite mode shares the input's buffer unless
 * CropImg2 was given one, which matters to whoever frees the two images.
 */
#include "crop.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "bmp_dump.h"
#include "corner_adjust.h"
#include "hx5geom/hx5_helpers.h"
#include "rotate12.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

using Rect = CornerRect;

bool SupportedDepth(const _HX5IMG& img) { return img.nBitsPerPixel == 8 || img.nBitsPerPixel == 24; }

// The depth must already be set in the record, because the stride depends on it. Rows are packed
// without padding.
void SetGeometry(_HX5IMG* out, int width, int height) {
  out->nWidth = width;
  out->nHeight = height;
  out->nBytesPerLine = out->nBitsPerPixel == 24 ? width * 3 : width;
  out->nImageSize = out->nBytesPerLine * height;
}

bool TooSmall(int width, int height, int minW, int minH) {
  return width <= 0 || height <= 0 || height < minH || width < minW;
}

int64_t Clamp(int64_t v, int limit) { return std::min<int64_t>(std::max<int64_t>(v, 0), limit - 1); }

Rect Clamped(const _HX5IMG& img, Rect r) {
  return Rect{Clamp(r.left, img.nWidth), Clamp(r.top, img.nHeight), Clamp(r.right, img.nWidth),
              Clamp(r.bottom, img.nHeight)};
}

// Copies the output's rows from (left, top) of the input, never past the
// input's last row or the end of its lines (memmove: in place the two
// overlap).
void CopyRows(const _HX5IMG& in, const _HX5IMG& out, int64_t left, int64_t top) {
  if (left < 0 || top < 0 || left >= in.nWidth || top >= in.nHeight) return;
  const int64_t k = BytesPerPixel(in);
  const int64_t rows = std::min<int64_t>(out.nHeight, in.nHeight - top);
  // Limits each row to what is left of the input line after the starting column, for an output
  // wider than the remaining input.
  const int64_t bytes = std::min<int64_t>(out.nBytesPerLine, in.nBytesPerLine - left * k);
  for (int64_t r = 0; r < rows; ++r) {
    // Going from the top down is what makes the in-place case work: the packed output rows are no
    // longer than the input rows, so writing row r ends before the source of row r + 1 begins.
    memmove(out.pData + r * out.nBytesPerLine, in.pData + (top + r) * in.nBytesPerLine + left * k,
            static_cast<size_t>(bytes));
  }
}

uint8_t* Allocate(const _HX5IMG& out) {
  // Zeroed memory keeps pixels that the copy does not reach at 0, and the size is at least one
  // byte so that null can only mean failure.
  uint8_t* p = static_cast<uint8_t*>(calloc(static_cast<size_t>(out.nImageSize > 0 ? out.nImageSize : 1), 1));
  if (p == nullptr) Trace("[ERROR]", kSourceCropping, __LINE__, "MemoryAllocate");
  return p;
}

struct CallerBuffer {
  bool given = false;
  uint8_t* pixels = nullptr;
  int bytesPerLine = 0;
  int height = 0;
  int width = 0;
};

// With the caller's buffer the output takes its pointer, bytes per line,
// height and width (the image size keeps the computed value). -2 for a
// null buffer.
int TakeBuffer(const CallerBuffer& caller, _HX5IMG* out) {
  if (caller.given) {
    out->pData = caller.pixels;
    out->nBytesPerLine = caller.bytesPerLine;
    out->nHeight = caller.height;
    out->nWidth = caller.width;
    return caller.pixels != nullptr ? HX5_OK : HX5_ERR_MEMORY;
  }
  out->pData = Allocate(*out);
  return out->pData != nullptr ? HX5_OK : HX5_ERR_MEMORY;
}

int PlainCrop(const _HX5IMG* in, const Rect& r, int mode, bool sizeOnly, const CallerBuffer& caller, int minW,
              int minH, _HX5IMG* out) {
  // Both edges belong to the crop, hence the + 1: left 10 and right 109 give a width of 100.
  SetGeometry(out, static_cast<int>(r.right - r.left + 1), static_cast<int>(r.bottom - r.top + 1));
  if (TooSmall(out->nWidth, out->nHeight, minW, minH)) return HX5_ERR_FEW_EDGES;
  // A size-only call ends here with the geometry filled in and no memory allocated.
  if (sizeOnly) return HX5_OK;
  // The cropped rows replace the start of the input's own pixels, so the input image can no longer
  // be used as it was.
  if (mode == HX5CRPPR_MOD_OVERWRITE && !caller.given) {
    out->pData = in->pData;  // in place
  } else {
    const int result = TakeBuffer(caller, out);
    if (result != HX5_OK) return result;
  }
  CopyRows(*in, *out, r.left, r.top);
  return HX5_OK;
}

int RotatedCrop(const _HX5IMG* in, const _HX5DOCPOS* crp, int mode, bool sizeOnly, const CallerBuffer& caller,
                int minW, int minH, _HX5IMG* out) {
  // The rotation works on a copy, because crp->pt has to stay in page coordinates for the
  // resampling origin below.
  tagPOINT turned[4];
  std::copy(crp->pt, crp->pt + 4, turned);
  GetRotatePnt(turned, crp->dSkew);
  hx5::SortXPoints(turned);
  const Rect r = InnerOrOuter(turned, mode == HX5CRPPR_MOD_NORMAL);
  // Unlike PlainCrop, the resampled size is the plain difference of the edges, without the extra
  // pixel.
  const int width = static_cast<int>(r.right - r.left);
  const int height = static_cast<int>(r.bottom - r.top);
  SetGeometry(out, width, height);
  if (TooSmall(width, height, minW, minH)) return HX5_ERR_FEW_EDGES;
  if (sizeOnly) return HX5_OK;
  const int result = TakeBuffer(caller, out);
  if (result != HX5_OK) return result;
  if (TraceOn()) {
    // A caller's buffer may be smaller than the computed size, so the smaller of the two is
    // logged.
    IPP_LogWrite(crp->dSkew, static_cast<double>(-r.left), static_cast<double>(-r.top), std::min(width, out->nWidth),
                 std::min(height, out->nHeight));
  }
  // The origin is the upper-left corner on the tilted page; it relies on CropImg2Body having
  // sorted crp->pt before the call.
  hx5Rotate12(in, out, -crp->dSkew, static_cast<double>(crp->pt[0].x), static_cast<double>(crp->pt[0].y));
  return HX5_OK;
}

// A failed crop never hands out the input's pixels.
int Finish(int result, const CallerBuffer& caller, _HX5IMG* out) {
  // These results leave the input's pointer in the output record, copied there at the start. It is
  // replaced by the caller's own buffer or by null.
  if (result == HX5_ERR_FEW_EDGES || result == HX5_ERR_MEMORY || result == HX5_ERR_PARAM) {
    out->pData = caller.given ? caller.pixels : nullptr;
  }
  return result;
}

int CropImg2Body(const _HX5IMG* in, _HX5DOCPOS* crp, _HX5IMG* out, const CallerBuffer& caller, bool sizeOnly,
                 int mode) {
  // The smallest side accepted here is 10 mm, while CropImg asks for 20 mm.
  const int minW = MmToPx(in->nXResolution, 10.0);
  const int minH = MmToPx(in->nYResolution, 10.0);
  *out = *in;
  if (!SupportedDepth(*in)) return HX5_ERR_PARAM;
  if (crp->dSkew == 0.0) {
    ModOuterImgPnt(in, crp->pt);
    hx5::SortXPoints(crp->pt);
    const Rect r = InnerOrOuter(crp->pt, mode == HX5CRPPR_MOD_NORMAL);
    // Only the four coordinates that describe the crop are written back; the remaining ones keep
    // their clamped and sorted values.
    crp->pt[0].x = r.left;
    crp->pt[0].y = r.top;
    crp->pt[3].x = r.right;
    crp->pt[1].y = r.bottom;
    return PlainCrop(in, r, mode, sizeOnly, caller, minW, minH, out);
  }
  hx5::SortXPoints(crp->pt);
  if (mode == HX5CRPPR_MOD_NO_DESKEW) {
    // The rectangle is clamped after it is formed, so its inclusive width cannot exceed the image.
    // Corners in crp stay unclamped on this path.
    return PlainCrop(in, Clamped(*in, InnerOrOuter(crp->pt, false)), mode, sizeOnly, caller, minW, minH, out);
  }
  if (mode == HX5CRPPR_MOD_OVERWRITE) {
    const tagPOINT* c = crp->pt;
    const Rect mid{(c[0].x + c[1].x) >> 1, (c[0].y + c[3].y) >> 1, (c[2].x + c[3].x) >> 1, (c[1].y + c[2].y) >> 1};
    return PlainCrop(in, Clamped(*in, mid), mode, sizeOnly, caller, minW, minH, out);
  }
  const int result = RotatedCrop(in, crp, mode, sizeOnly, caller, minW, minH, out);
  // Only the resampled path is traced and dumped here; the upright paths have already returned.
  if (result == HX5_OK && !sizeOnly) {
    Trace("[TIME_E]", kSourceCropping, __LINE__, "CropImg2 IPP END");
    if (DumpOn()) LogImage(out, "ST03_Cropped.bmp");
  }
  return result;
}

// Both files receive the same pixels.
void DumpCropped(const _HX5IMG* out) {
  if (!DumpOn()) return;
  LogImage(out, "ST03_Cropped.bmp");
  LogImage(out, "ST03_Filled.bmp");
}

}  // namespace

// Fills in the output's geometry without touching its pixel pointer. Width and height are the
// lengths of the top and left sides, truncated: a top side from (0,0) to (300,400) gives 500. The
// region of interest spans the input image, not the output.
int GetCropPrm2(const _HX5IMG* in, _HX5IMG* out, const _HX5DOCPOS* pos) {
  const tagPOINT* c = pos->pt;
  const double w = std::sqrt(std::pow(static_cast<double>(c[3].x - c[0].x), 2) +
                             std::pow(static_cast<double>(c[3].y - c[0].y), 2));
  const double h = std::sqrt(std::pow(static_cast<double>(c[1].x - c[0].x), 2) +
                             std::pow(static_cast<double>(c[1].y - c[0].y), 2));
  out->nBitsPerPixel = in->nBitsPerPixel;
  out->nColorOrder = in->nColorOrder;
  out->nXResolution = in->nXResolution;
  out->nYResolution = in->nYResolution;
  SetGeometry(out, static_cast<int>(w), static_cast<int>(h));
  out->nRoiLeft = 0;
  out->nRoiTop = 0;
  out->nRoiRight = in->nWidth - 1;
  out->nRoiBottom = in->nHeight - 1;
  return HX5_OK;
}

int CropImg2(const _HX5IMG* in, _HX5DOCPOS* crp, _HX5IMG* out) {
  Trace("[TIME_S]", kSourceCropping, __LINE__, "CropImg2 IPP START");
  const bool sizeOnly = (crp->nMode & HX5_CROP_SIZE_ONLY) != 0;
  CallerBuffer caller;
  caller.given = (crp->nMode & HX5_CROP_CALLER_BUFFER) != 0;
  // The buffer description has to be saved now, since CropImg2Body overwrites the whole output
  // record with the input's.
  if (caller.given) {
    caller.pixels = out->pData;
    caller.bytesPerLine = out->nBytesPerLine;
    caller.height = out->nHeight;
    caller.width = out->nWidth;
  }
  // The flags are removed so that what remains can be compared with the adjust modes. They stay
  // cleared in the caller's record and must be set again for another call.
  crp->nMode &= ~(HX5_CROP_SIZE_ONLY | HX5_CROP_CALLER_BUFFER);
  return Finish(CropImg2Body(in, crp, out, caller, sizeOnly, crp->nMode), caller, out);
}

int CropImg(const _HX5IMG* in, _HX5CRPINFO* crp, _HX5IMG* out) {
  const int mode = static_cast<int>(crp->dwMode);
  // AdjustCorners overwrites the corners, and the detected ones are needed later to find the
  // resampling origin.
  tagPOINT kept[4];
  std::copy(crp->pt, crp->pt + 4, kept);
  const int minW = MmToPx(in->nXResolution, 20.0);
  const int minH = MmToPx(in->nYResolution, 20.0);
  *out = *in;
  if (!SupportedDepth(*in)) {
    out->pData = nullptr;
    return HX5_ERR_PARAM;
  }

  Trace("[TIME_S]", kSourceCropping, __LINE__, "CropImg GetAdjustPos START");
  // With check at 0 a tilted page in the normal or expand mode keeps its rectangle in the turned
  // frame, so the differences below are already the deskewed size.
  AdjustCorners(in, &crp->dSkew, crp->pt, mode, 0);
  Trace("[TIME_E]", kSourceCropping, __LINE__, "CropImg GetAdjustPos END");

  const tagPOINT* c = crp->pt;
  const bool upright = crp->dSkew == 0.0 || mode == HX5CRPPR_MOD_NO_DESKEW || mode == HX5CRPPR_MOD_OVERWRITE;
  // Upright edges are inclusive and need one more pixel; the resampled size does not.
  const int grow = upright ? 1 : 0;
  SetGeometry(out, static_cast<int>(c[3].x - c[0].x) + grow, static_cast<int>(c[1].y - c[0].y) + grow);
  if (TooSmall(out->nWidth, out->nHeight, minW, minH)) {
    out->pData = nullptr;
    return HX5_ERR_FEW_EDGES;
  }
  if (mode == HX5CRPPR_MOD_OVERWRITE) {
    out->pData = in->pData;  // in place
  } else {
    // From here the output owns new memory, separate from the input.
    out->pData = Allocate(*out);
    if (out->pData == nullptr) return HX5_ERR_MEMORY;
  }

  if (upright) {
    Trace("[TIME_S]", kSourceCropping, __LINE__, "CropImg MyCropping START");
    CopyRows(*in, *out, c[0].x, c[0].y);
    Trace("[TIME_E]", kSourceCropping, __LINE__, "CropImg MyCropping END");
    DumpCropped(out);
    return HX5_OK;
  }

  Trace("[TIME_S]", kSourceCropping, __LINE__, "CropImg IPP START");
  // The detected corner that becomes the upper-left one once the page is
  // turned upright about its centre is the origin of the resampling.
  for (tagPOINT& p : kept) p.y = -p.y;
  // The saved corners are in image rows after the negation above, which is the frame the sort and
  // the rotation work in.
  hx5::SortXPoints(kept);
  const int64_t cx = in->nWidth / 2;
  const int64_t cy = in->nHeight / 2;
  tagPOINT turned[4];
  // GetRotatePnt turns about the origin, so the centre is moved there first and added back
  // afterwards.
  for (int i = 0; i < 4; ++i) turned[i] = tagPOINT{kept[i].x - cx, kept[i].y - cy};
  GetRotatePnt(turned, crp->dSkew);
  for (tagPOINT& p : turned) p = tagPOINT{p.x + cx, p.y + cy};
  tagPOINT sorted[4];
  std::copy(turned, turned + 4, sorted);
  hx5::SortXPoints(sorted);
  int origin = 0;
  // The sort loses the original index, so the upper-left point is looked up again by its
  // coordinates. If turned[1] is that point, origin becomes 1 and kept[1] is used. Of equal points
  // the first one wins, and without a match index 0 stays.
  for (int i = 0; i < 4; ++i) {
    if (turned[i].x == sorted[0].x && turned[i].y == sorted[0].y) {
      origin = i;
      break;
    }
  }
  if (TraceOn()) {
    IPP_LogWrite(crp->dSkew, static_cast<double>(-c[0].x), static_cast<double>(-c[0].y), out->nWidth, out->nHeight);
  }
  // The origin is passed in page coordinates from before the turn, with the skew negated as in
  // RotatedCrop.
  hx5Rotate12(in, out, -crp->dSkew, static_cast<double>(kept[origin].x), static_cast<double>(kept[origin].y));
  Trace("[TIME_E]", kSourceCropping, __LINE__, "CropImg IPP END");
  DumpCropped(out);
  return HX5_OK;
}

}  // namespace vdl
