/*
 * Cuts a document out of a page image, given its corners and skew. The entry strips the flags from
 * the mode, saves the output's own buffer and geometry, copies the source record over the output
 * and turns the corners into rows, then chooses an upright, an unrotated or a rotated cut. Each
 * path picks a rectangle and writes the output geometry, and stops there if only sizes are wanted.
 * Otherwise pixels are moved within the source, or copied or rotated into a separate buffer. Until
 * that buffer is taken, the output record still points at the source's pixels.
 */
#include "crop_image.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "KeztCrp/rotation.h"
#include "line_helpers.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace hx5crppr {
namespace {

using dravo::kPiNineDigits;
constexpr uint32_t kGeometryOnly = HX5_CROP_SIZE_ONLY;
constexpr uint32_t kCallerBuffer = HX5_CROP_CALLER_BUFFER;

struct Rect {
  int64_t left, top, right, bottom;
};

using hx5::BytesPerPixel;

// Gives an index from 0 to size - 1; size must be at least 1, since 0 would give -1.
void Clamp(int64_t& v, int64_t size) {
  if (v < 0) v = 0;
  if (v >= size) v = size - 1;
}

// Expects sorted corners: upper-left, lower-left, lower-right, upper-right, with rows growing
// downward. Left corners at x 10 and 14 give 14 here and 10 in the outer rectangle. Strongly
// slanted corners can cross over and give a negative size, which the minimum-size test then
// refuses.
Rect InnerRect(const tagPOINT* c) {
  return Rect{std::max(c[0].x, c[1].x), std::max(c[0].y, c[3].y), std::min(c[3].x, c[2].x),
              std::min(c[1].y, c[2].y)};
}

Rect OuterRect(const tagPOINT* c) {
  return Rect{std::min(c[0].x, c[1].x), std::min(c[0].y, c[3].y), std::max(c[3].x, c[2].x),
              std::max(c[1].y, c[2].y)};
}

void ClampRect(Rect& r, const _HX5IMG& image) {
  Clamp(r.left, image.nWidth);
  Clamp(r.right, image.nWidth);
  Clamp(r.top, image.nHeight);
  Clamp(r.bottom, image.nHeight);
}

// Writes the packed output geometry; false when below 10 mm either way.
bool SetGeometry(_HX5IMG* out, int64_t width, int64_t height) {
  out->nWidth = static_cast<int32_t>(width);
  out->nHeight = static_cast<int32_t>(height);
  // Rows are packed without padding, and the image size on the next line depends on this stride.
  out->nBytesPerLine = static_cast<int32_t>(width * BytesPerPixel(*out));
  out->nImageSize = static_cast<int32_t>(height * out->nBytesPerLine);
  // 10 mm in pixels, rounded down: 118 at 300 dpi.
  const int minWidth = static_cast<int>(out->nXResolution * 10 / 25.4);
  const int minHeight = static_cast<int>(out->nYResolution * 10 / 25.4);
  return width >= minWidth && height >= minHeight;
}

// The caller's buffer and geometry saved before the source record is copied
// over the output.
struct CallerBuffer {
  uint8_t* data;
  int32_t bytesPerLine, height, width;
};

// Own zeroed buffer, or the caller's put back (its image size stays the
// computed one); false when there is none.
bool TakeBuffer(_HX5IMG* out, bool callerBuffer, const CallerBuffer& saved, bool* allocated) {
  *allocated = false;
  if (callerBuffer) {
    out->pData = saved.data;
    out->nBytesPerLine = saved.bytesPerLine;
    out->nHeight = saved.height;
    out->nWidth = saved.width;
  } else {
    // At least one byte is requested, because calloc may return null for zero and that would look
    // like a lack of memory.
    out->pData = static_cast<uint8_t*>(calloc(static_cast<size_t>(std::max(out->nImageSize, 1)), 1));
    *allocated = out->pData != nullptr;
  }
  return out->pData != nullptr;
}

// Copies rows from (left, top) of the source, each bounded by both rows.
void CopyRows(const _HX5IMG& source, const Rect& r, _HX5IMG* out) {
  const int bpp = BytesPerPixel(source);
  const int64_t rows = std::min<int64_t>(out->nHeight, source.nHeight - r.top);
  const int64_t offset = r.left * bpp;
  const int64_t len = std::min<int64_t>(out->nBytesPerLine, source.nBytesPerLine - offset);
  // A negative length would turn into a huge size_t in memcpy.
  if (len <= 0) return;
  for (int64_t y = 0; y < rows; ++y)
    memcpy(out->pData + y * out->nBytesPerLine, source.pData + (r.top + y) * source.nBytesPerLine + offset,
           static_cast<size_t>(len));
}

// Moves the crop's rows to the start of the source's own buffer.
void MoveRowsInPlace(_HX5IMG* source, const Rect& r, _HX5IMG* out) {
  // Both records now share one buffer, so it must be freed only once. The source record keeps its
  // old geometry although its rows are overwritten.
  out->pData = source->pData;
  const int64_t offset = r.left * BytesPerPixel(*source);
  const int64_t len = std::min<int64_t>(out->nBytesPerLine, source->nBytesPerLine - offset);
  if (len <= 0) return;
  // Going from the top down is what keeps unread rows intact: with a packed stride no wider than
  // the source's, a row lands at or before the place it came from. The two ranges can still
  // overlap, hence memmove.
  for (int64_t y = 0; y < out->nHeight; ++y)
    memmove(out->pData + y * out->nBytesPerLine, source->pData + (r.top + y) * source->nBytesPerLine + offset,
            static_cast<size_t>(len));
}

bool IsBlack(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// The rotation leaves black wedges in the corners; a colour crop shows them
// white. Each pass stops at the first row whose border pixel is not black.
void WhitenWedges(_HX5IMG* out) {
  const int w = out->nWidth, h = out->nHeight;
  if (w < 2 || h < 1) return;
  auto row = [&](int y) { return out->pData + static_cast<int64_t>(y) * out->nBytesPerLine; };
  auto fromLeft = [&](int y) {
    uint8_t* p = row(y);
    if (!IsBlack(p)) return false;
    // The run stops one pixel short of the right border. In a fully black row that last pixel
    // stays black, so the passes from the right still recognise the row and do not end there.
    for (int x = 0; x <= w - 2 && IsBlack(p + 3 * x); ++x) memset(p + 3 * x, 255, 3);
    return true;
  };
  auto fromRight = [&](int y) {
    uint8_t* p = row(y);
    if (!IsBlack(p + 3 * (w - 1))) return false;
    for (int x = w - 1; x >= 1 && IsBlack(p + 3 * x); --x) memset(p + 3 * x, 255, 3);
    return true;
  };
  // The work is done in the loop conditions. Rows already whitened by the downward pass stop the
  // upward one, as their border pixel is no longer black.
  for (int y = 0; y < h && fromLeft(y); ++y) {
  }
  for (int y = h - 1; y >= 1 && fromLeft(y); --y) {
  }
  for (int y = h - 1; y >= 1 && fromRight(y); --y) {
  }
  for (int y = 0; y < h && fromRight(y); ++y) {
  }
}

// An axis-parallel cut of the inclusive rectangle: moved in place (kind 3)
// or copied into an own or the caller's buffer.
int CutRect(_HX5IMG* source, const Rect& r, _HX5IMG* out, uint32_t kind, bool geometryOnly, bool callerBuffer,
            const CallerBuffer& saved) {
  // Both edges belong to the cut, so left 10 and right 19 give a width of 10.
  if (!SetGeometry(out, r.right - r.left + 1, r.bottom - r.top + 1)) return -4;
  if (geometryOnly) return 0;
  if (kind == HX5CRPPR_MOD_OVERWRITE) {
    MoveRowsInPlace(source, r, out);
    return 0;
  }
  bool allocated;
  if (!TakeBuffer(out, callerBuffer, saved, &allocated)) return -2;
  CopyRows(*source, r, out);
  return 0;
}

int CropUpright(_HX5IMG* source, _HX5CRPINFO* request, _HX5IMG* out, uint32_t kind, bool geometryOnly,
                bool callerBuffer, const CallerBuffer& saved) {
  tagPOINT* c = request->pt;
  for (int i = 0; i < 4; ++i) {
    Clamp(c[i].x, source->nWidth);
    Clamp(c[i].y, source->nHeight);
  }
  SortXPoints(c);
  const Rect r = kind == HX5CRPPR_MOD_NORMAL ? InnerRect(c) : OuterRect(c);
  // The chosen rectangle goes back to the caller in the request: left and top in corner 0, right
  // in corner 3, bottom in corner 1.
  c[0].x = r.left;
  c[0].y = r.top;
  c[3].x = r.right;
  c[1].y = r.bottom;
  return CutRect(source, r, out, kind, geometryOnly, callerBuffer, saved);
}

// Kinds 2 and 3 with a skew: an axis-parallel cut of the turned document.
int CropWithoutRotation(_HX5IMG* source, const tagPOINT* c, _HX5IMG* out, uint32_t kind, bool geometryOnly,
                        bool callerBuffer, const CallerBuffer& saved) {
  Rect r;
  if (kind == HX5CRPPR_MOD_NO_DESKEW) {
    r = OuterRect(c);
  } else {
    // Each edge is the midpoint of its two corners: left corners at x 10 and 15 give 12.
    r = Rect{(c[0].x + c[1].x) >> 1, (c[0].y + c[3].y) >> 1, (c[2].x + c[3].x) >> 1, (c[1].y + c[2].y) >> 1};
  }
  // Corners may lie off the page, and the row copies need a start inside it.
  ClampRect(r, *source);
  return CutRect(source, r, out, kind, geometryOnly, callerBuffer, saved);
}

int CropRotated(_HX5IMG* source, const tagPOINT* corners, double skew, _HX5IMG* out, uint32_t kind,
                bool geometryOnly, bool callerBuffer, const CallerBuffer& saved) {
  const double a = skew * kPiNineDigits / 180.0, s = sin(a), c = cos(a);
  tagPOINT turned[4];
  for (int i = 0; i < 4; ++i) {
    // Rows are negated to make y point up, the corner is turned about the origin, and the result
    // is negated back. With a skew of 90, column 0 and row 10 become column 10 and row 0.
    const double x = static_cast<double>(corners[i].x), Y = -static_cast<double>(corners[i].y);
    turned[i] = tagPOINT{dravo::RoundHalfAway<int64_t>(x * c - Y * s), -dravo::RoundHalfAway<int64_t>(Y * c + x * s)};
  }
  SortXPoints(turned);
  const Rect r = kind == HX5CRPPR_MOD_NORMAL ? InnerRect(turned) : OuterRect(turned);
  // The edges count as bounds here, without the extra 1 of the axis-parallel cut: 10 to 20 is 10
  // wide.
  if (!SetGeometry(out, r.right - r.left, r.bottom - r.top)) return -4;
  if (geometryOnly) return 0;
  bool allocated;
  if (!TakeBuffer(out, callerBuffer, saved, &allocated)) return -2;
  const double left = static_cast<double>(r.left), top = static_cast<double>(r.top);
  // The inverse turn finds where the output's upper-left corner lies in the source. In the 90
  // degree example, left 10 and top 0 lead back to column 0 and row 10.
  const double x0 = static_cast<double>(dravo::RoundHalfAway<int64_t>(left * c - top * s));
  const double y0 = static_cast<double>(-dravo::RoundHalfAway<int64_t>(-top * c - left * s));
  const bool colour = source->nBitsPerPixel == 24;
  const int done = colour ? keztcrp::hx5Rotate12_Color(source, out, -skew, x0, y0)
                          : keztcrp::hx5Rotate12_Gray(source, out, -skew, x0, y0);
  if (done == 0) {
    // Only a buffer allocated here is released; the caller's stays with the caller.
    if (allocated) free(out->pData);
    return -5;
  }
  // The whitening reads three bytes per pixel, so grey images must not reach it.
  if (colour) WhitenWedges(out);
  return 0;
}

}  // namespace

int CropImg(_HX5IMG* source, _HX5CRPINFO* request, _HX5IMG* out) {
  const bool geometryOnly = (request->nCropMode & kGeometryOnly) != 0;
  const bool callerBuffer = (request->nCropMode & kCallerBuffer) != 0;
  // The flags must go before the kind is read, because the kind is compared as a whole value.
  request->nCropMode &= ~(kGeometryOnly | kCallerBuffer);
  const uint32_t kind = request->nCropMode;
  const CallerBuffer saved{out->pData, out->nBytesPerLine, out->nHeight, out->nWidth};
  *out = *source;
  // The corners are changed in the request itself, so reusing it for another call means setting
  // corners and flags again.
  for (tagPOINT& corner : request->pt) corner.y = -corner.y;
  if (request->dSkew == 0.0) return CropUpright(source, request, out, kind, geometryOnly, callerBuffer, saved);
  SortXPoints(request->pt);
  // Overwriting never uses the caller's buffer, since its result stays in the source.
  if (kind == HX5CRPPR_MOD_NO_DESKEW || kind == HX5CRPPR_MOD_OVERWRITE)
    return CropWithoutRotation(source, request->pt, out, kind, geometryOnly,
                               kind == HX5CRPPR_MOD_NO_DESKEW && callerBuffer, saved);
  return CropRotated(source, request->pt, request->dSkew, out, kind, geometryOnly, callerBuffer, saved);
}

}  // namespace hx5crppr
