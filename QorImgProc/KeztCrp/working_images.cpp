/*
 * Converts between the two image records and prepares the pixels the analysis works on: gray from
 * 1-bit, rescaled, padded or contrast-mapped copies, and averaging buffers. Record conversion
 * shares pixels, while scaling may share or allocate. An allocated flag therefore travels with an
 * analysis image: the scaling step sets it, ApplyDefaultLUT uses it to decide whether to free the
 * old pixels, and the final owner must obey it. The scale returned beside the image leads from
 * analysis coordinates back to the page.
 */
#include "working_images.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "bytetable/byte_table.h"
#include "crop_alloc.h"
#include "crop_state.h"

namespace keztcrp {
namespace {

constexpr int kCanvasMargin = 128;  // top and left margin of the quality-check canvas
// Of the 160 extra pixels 128 lie left or above, which leaves 32 on the right and at the bottom.
constexpr int kCanvasGrowth = 160;  // width and height added by it

// Rounds up to whole bytes without further alignment: 10 pixels of 1 bit take 2 bytes.
int32_t RowBytes(int64_t bitsPerPixel, int64_t width) { return static_cast<int32_t>((bitsPerPixel * width + 7) / 8); }

// A zeroed pixel buffer for `dst`'s geometry (bytes per line, size written):
// false when the geometry does not fit an i32 size or memory runs out.
bool AllocatePixels(_HX5IMG* dst, int64_t width, int64_t height) {
  // Cleared first, so a failed call never leaves the pointer of the record this one was copied
  // from. The depth must already be set, as the row length comes from it.
  dst->pData = nullptr;
  const int64_t bytesPerLine = (int64_t{dst->nBitsPerPixel} * width + 7) / 8;
  const int64_t size = bytesPerLine * height;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || size > INT32_MAX) return false;
  dst->nWidth = static_cast<int32_t>(width);
  dst->nHeight = static_cast<int32_t>(height);
  dst->nBytesPerLine = static_cast<int32_t>(bytesPerLine);
  dst->nImageSize = static_cast<int32_t>(size);
  dst->pData = static_cast<uint8_t*>(CropCalloc(static_cast<size_t>(size), 1));
  return dst->pData != nullptr;
}

// The 64-bit row number keeps the offset from overflowing an int on large pages.
uint8_t* Row(const _HX5IMG* image, int64_t y) { return image->pData + y * image->nBytesPerLine; }

void ReplicateBy2(const _HX5IMG* src, _HX5IMG* dst) {
  const int p = BytesPerPixel(src);
  for (int y = 0; y < src->nHeight; ++y) {
    const uint8_t* s = Row(src, y);
    uint8_t* d = Row(dst, 2 * y);
    for (int x = 0; x < src->nWidth; ++x) {
      memcpy(d + 2 * x * p, s + x * p, p);
      memcpy(d + (2 * x + 1) * p, s + x * p, p);
    }
    // The second row of each pair is a copy of the finished first one, so both are identical.
    memcpy(Row(dst, 2 * y + 1), d, dst->nBytesPerLine);
  }
}

void DecimateBy2(const _HX5IMG* src, _HX5IMG* dst) {
  const int p = BytesPerPixel(src);
  // Keeps pixels at even positions without averaging. A width of 5 gives 3 columns, from 0, 2 and
  // 4, which is why ScaleForAnalysis rounds odd sizes up.
  for (int y = 0; y < src->nHeight; y += 2) {
    const uint8_t* s = Row(src, y);
    uint8_t* d = Row(dst, y / 2);
    for (int x = 0; x < src->nWidth; x += 2) memcpy(d + (x / 2) * p, s + x * p, p);
  }
}

// Moves from a to b in quarters and rounds down: 100 and 103 with k = 1 give 403 >> 2 = 100. The
// weights add up to 4, so the result fits a byte.
uint8_t Blend4(int a, int b, int k) { return static_cast<uint8_t>((a * (4 - k) + b * k) >> 2); }

// Row 4y of the enlargement from source row y.
void ExpandRow(const uint8_t* s, int width, int p, uint8_t* d) {
  for (int x = 0; x < width; ++x) {
    // The last pixel blends towards its left neighbour; a lone pixel repeats.
    const int neighbour = x + 1 < width ? x + 1 : (width >= 2 ? width - 2 : x);
    // Two pixels 0 and 100 become 0, 25, 50, 75, 100, 75, 50, 25.
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < p; ++c) d[(4 * x + k) * p + c] = Blend4(s[x * p + c], s[neighbour * p + c], k);
  }
}

void BlendRows(const uint8_t* a, const uint8_t* b, int bytes, int k, uint8_t* d) {
  for (int i = 0; i < bytes; ++i) d[i] = Blend4(a[i], b[i], k);
}

// The scaled analysis image (without the canvas).
int ScaleForAnalysis(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated) {
  *out = *src;
  // The horizontal resolution alone picks the factor; the vertical one is scaled along with it.
  const int r = src->nXResolution;
  if (r < 50) return KEZT_C_ERR_UNEXPECTED_ERROR;
  // No copy is made here: the output shares the source's pixels, so it must not be freed or
  // outlive them.
  if (r >= 150 && r <= 300) {
    *scale = 1.0;
    *allocated = 0;
    return KEZT_C_ERR_NOERROR;
  }
  int64_t w, h;
  double s;
  // 50 to 74 dpi become 200 to 296, and the next branch turns 75 to 149 into 150 to 298. Halving
  // brings 600 to 300, but 1200 only to 600.
  if (r < 75) {
    s = 4.0, w = int64_t{src->nWidth} * 4, h = int64_t{src->nHeight} * 4;
    out->nXResolution *= 4, out->nYResolution *= 4;
  } else if (r < 150) {
    s = 2.0, w = int64_t{src->nWidth} * 2, h = int64_t{src->nHeight} * 2;
    out->nXResolution *= 2, out->nYResolution *= 2;
  } else {
    s = 0.5, w = src->nWidth / 2 + src->nWidth % 2, h = src->nHeight / 2 + src->nHeight % 2;
    out->nXResolution >>= 1, out->nYResolution >>= 1;
  }
  // Returns with scale and the allocated flag unwritten, so the caller must not read them after an
  // error.
  if (!AllocatePixels(out, w, h)) {
    return KEZT_C_ERR_OUTOFMEMORY;
  }
  if (s == 4.0) {
    ExpandImgBy4Times(src, out);
  } else if (s == 2.0) {
    ReplicateBy2(src, out);
  } else {
    DecimateBy2(src, out);
  }
  *scale = s;
  *allocated = 1;
  return KEZT_C_ERR_NOERROR;
}

}  // namespace

// Copies the pixel pointer, not the pixels: both records then refer to one buffer.
void KeztII2Hx5II(const KEZT_S_IMAGEINFO_EX* in, _HX5IMG* out) {
  out->pData = in->pImageData;
  out->nBitsPerPixel = in->nDepth;
  // Only colour sequence 6 is marked as order 1. Going back, order 1 becomes 6 and the rest
  // becomes 1, so other sequences do not survive a round trip.
  out->nColorOrder = in->nPixelType == 2 && in->nColorSeq == 6 ? 1 : 0;
  out->nWidth = in->nWidth;
  out->nHeight = in->nHeight;
  out->nBytesPerLine = in->nBytesPerLine;
  out->nImageSize = in->nImageSize;
  out->nXResolution = in->nXResolution;
  out->nYResolution = in->nYResolution;
  out->nRoiLeft = 0;
  out->nRoiTop = 0;
  // The region's edges are inclusive: a page 2550 wide runs from 0 to 2549.
  out->nRoiRight = in->nWidth - 1;
  out->nRoiBottom = in->nHeight - 1;
}

void Hx5II2KeztII(const _HX5IMG* in, KEZT_S_IMAGEINFO_EX* out) {
  out->cbSize = sizeof(KEZT_S_IMAGEINFO_EX);
  out->nDepth = in->nBitsPerPixel;
  if (in->nBitsPerPixel == 24) {
    out->nPixelType = 2;
    out->nColorSeq = in->nColorOrder == 1 ? 6 : 1;
  } else {
    out->nPixelType = in->nBitsPerPixel == 8 ? 1 : 0;
    out->nColorSeq = 0;
  }
  out->nWidth = in->nWidth;
  out->nHeight = in->nHeight;
  out->nBytesPerLine = in->nBytesPerLine;
  out->nImageSize = in->nImageSize;
  out->nXResolution = in->nXResolution;
  out->nYResolution = in->nYResolution;
}

int OutImageHx5II2KeztII(const _HX5IMG* src, KEZT_S_IMAGEINFO_EX* dst) {
  if (dst->nBytesPerLine < 1 || dst->nImageSize < 1) return KEZT_C_ERR_PARAMETER;
  // With equal row lengths the block is copied whole, provided it fits. Otherwise only the
  // overlapping rows and bytes are copied, and the rest of the target keeps its contents.
  if (dst->nBytesPerLine == src->nBytesPerLine && dst->nImageSize >= src->nImageSize) {
    memcpy(dst->pImageData, src->pData, src->nImageSize);
    return KEZT_C_ERR_NOERROR;
  }
  const int rows = std::min(dst->nHeight, src->nHeight);
  const int bytes = std::min(dst->nBytesPerLine, src->nBytesPerLine);
  for (int y = 0; y < rows; ++y)
    memcpy(dst->pImageData + int64_t{y} * dst->nBytesPerLine, Row(src, y), bytes);
  return KEZT_C_ERR_NOERROR;
}

void ConvBW2Gray(const _HX5IMG* src, _HX5IMG* dst) {
  for (int y = 0; y < src->nHeight; ++y) {
    const uint8_t* s = Row(src, y);
    uint8_t* d = Row(dst, y);
    // Pixel 10 is in byte 1 under mask 0x20. The target must be at least as large as the source,
    // since nothing is clipped here.
    for (int x = 0; x < src->nWidth; ++x) d[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
}

void ConvGray2BW(const _HX5IMG* src, _HX5IMG* dst) {
  const int width = std::min(src->nWidth, dst->nWidth);
  const int height = std::min(src->nHeight, dst->nHeight);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = Row(src, y);
    uint8_t* d = Row(dst, y);
    // The loop only sets bits, so old ones must be cleared first. This also zeroes the spare bits
    // of the last byte.
    memset(d, 0, (width + 7) / 8);
    for (int x = 0; x < width; ++x)
      if (s[x] > 128) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

// The target must already hold 4 times the width and height. Each pass writes row 4y, then fills
// the three rows above it, which need both neighbours finished.
void ExpandImgBy4Times(const _HX5IMG* src, _HX5IMG* dst) {
  const int p = BytesPerPixel(src);
  const int w = src->nWidth, h = src->nHeight;
  const int rowBytes = 4 * w * p;
  for (int y = 0; y < h; ++y) {
    ExpandRow(Row(src, y), w, p, Row(dst, 4 * y));
    if (y >= 1)
      for (int k = 1; k <= 3; ++k)
        BlendRows(Row(dst, 4 * (y - 1)), Row(dst, 4 * y), rowBytes, k, Row(dst, 4 * (y - 1) + k));
  }
  // The last rows blend towards the row above; a lone row repeats.
  const uint8_t* last = Row(dst, 4 * (h - 1));
  const uint8_t* above = h >= 2 ? Row(dst, 4 * (h - 2)) : last;
  for (int k = 1; k <= 3; ++k) BlendRows(last, above, rowBytes, k, Row(dst, 4 * (h - 1) + k));
}

int GetImg4Anlz(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated) {
  return ScaleForAnalysis(src, out, scale, allocated);
}

// The returned scale covers the resizing only. To get back to the page, take off the margin first:
// at scale 2.0, canvas column 328 is (328 - 128) / 2 = 100.
int GetImg4Anlz4Krnk(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated) {
  _HX5IMG scaled;
  double s = 0;
  int scaledOwned = 0;
  const int rc = ScaleForAnalysis(src, &scaled, &s, &scaledOwned);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // Takes over depth and resolution; AllocatePixels then replaces the size and the pixel pointer.
  _HX5IMG canvas = scaled;
  if (!AllocatePixels(&canvas, int64_t{scaled.nWidth} + kCanvasGrowth, int64_t{scaled.nHeight} + kCanvasGrowth)) {
    if (scaledOwned) free(scaled.pData);
    return KEZT_C_ERR_OUTOFMEMORY;
  }
  // The buffer comes zeroed, so only the inverted case needs filling.
  if (gbInv) memset(canvas.pData, 0xFF, canvas.nImageSize);
  const int p = BytesPerPixel(&scaled);
  // Leaves out padding at the end of the source rows, which would otherwise land in the right
  // margin.
  const int bytes = std::min(RowBytes(scaled.nBitsPerPixel, scaled.nWidth), scaled.nBytesPerLine);
  for (int y = 0; y < scaled.nHeight; ++y)
    memcpy(Row(&canvas, y + kCanvasMargin) + kCanvasMargin * p, Row(&scaled, y), bytes);
  if (scaledOwned) free(scaled.pData);
  *out = canvas;
  *scale = s;
  *allocated = 1;
  return KEZT_C_ERR_NOERROR;
}

void DefaultContrastTable(uint8_t table[256]) {
  for (int v = 0; v < 256; ++v) {
    if (v < 20) {
      table[v] = 0;
    } else if (v >= 230) {
      table[v] = 255;
    } else {
      // The factor is 255 / 210, which stretches 20..230 over the full range, and the exponent
      // below 1 lifts the middle tones: 125 is halfway and maps to 165.
      const int t = static_cast<int>(255 * pow((v - 20) * 1.2142857142857142 / 255.0, 0.625) + 0.5);
      table[v] = static_cast<uint8_t>(std::min(255, t));
    }
  }
}

int ApplyDefaultLUT(_HX5IMG* image, int* allocated) {
  uint8_t table[256];
  DefaultContrastTable(table);
  // Only bytes the rows do not cover are cleared: the rest is written whole.
  const size_t size = static_cast<size_t>(std::max(image->nImageSize, 0));
  uint8_t* mapped = static_cast<uint8_t*>(CropPageScratch(size));
  if (mapped == nullptr) return KEZT_C_ERR_OUTOFMEMORY;
  // The smaller of the two sizes limits the read, and negative geometry counts as nothing to map.
  const int64_t bytes = std::max<int64_t>(
      std::min<int64_t>(int64_t{image->nBytesPerLine} * image->nHeight, image->nImageSize), 0);
  bytetable::MapBytes(image->pData, mapped, static_cast<size_t>(bytes), table);
  memset(mapped + bytes, 0, size - static_cast<size_t>(bytes));
  // Only after mapping, which reads these pixels. Shared pixels are left to their owner. If the
  // allocation above fails, the image is unchanged.
  if (*allocated) free(image->pData);
  image->pData = mapped;
  *allocated = 1;
  return KEZT_C_ERR_NOERROR;
}

// Finds the lowest row whose first pixel is dark, then ends the page at the first fully white row
// below it. With 1000 rows, the last dark start at 899 and row 910 white, the height becomes 910.
// The pixels stay in place; only height and size shrink.
int CarriageWhiteCheck(_HX5IMG* image) {
  if (image->pData == nullptr || image->nHeight < 2) return 0;
  constexpr uint8_t kWhite = 0xF0;
  const int p = BytesPerPixel(image);
  auto firstPixelDark = [&](int y) {
    const uint8_t* s = Row(image, y);
    for (int c = 0; c < p; ++c)
      if (s[c] < kWhite) return true;
    return false;
  };
  auto allWhite = [&](int y) {
    const uint8_t* s = Row(image, y);
    for (int i = 0; i < image->nWidth * p; ++i)
      if (s[i] < kWhite) return false;
    return true;
  };
  int dark = image->nHeight - 1;
  while (dark >= 0 && !firstPixelDark(dark)) --dark;
  // With no dark start, or one in the very last row, there is nothing to cut. The page stays as it
  // is and this still counts as success.
  if (dark < 0 || dark == image->nHeight - 1) return 1;
  for (int y = dark + 1; y < image->nHeight; ++y) {
    if (allWhite(y)) {
      image->nHeight = y;
      image->nImageSize = y * image->nBytesPerLine;
      break;
    }
  }
  return 1;
}

int GetDiagonalLength(const _HX5IMG* image) {
  // 64-bit, as the square of a side above 46340 no longer fits an int.
  const int64_t w = image->nWidth, h = image->nHeight;
  return static_cast<int>(sqrt(static_cast<double>(w * w + h * h)) + 0.5);
}

bool AllcAveBuff(int n, int color, uint32_t** ave, int** grad) {
  if (n < 0) return false;
  const size_t count = static_cast<size_t>(n) * (color ? 3 : 1);
  // Asks for at least one entry, because calloc may return null for zero and that would look like
  // a lack of memory.
  uint32_t* a = static_cast<uint32_t*>(CropCalloc(count ? count : 1, sizeof(uint32_t)));
  int* g = static_cast<int*>(CropCalloc(count ? count : 1, sizeof(int)));
  if (a == nullptr || g == nullptr) {
    free(a);
    free(g);
    return false;
  }
  *ave = a;
  *grad = g;
  return true;
}

void FreeAveBuff(uint32_t* ave, int* grad) {
  free(ave);
  free(grad);
}

void LoadFbParam(const char*, uint16_t* searchWidth, uint16_t* ignoreLength) {
  // 0xFFFF also has the top bit set, so it must be tested before the negative values or it would
  // become 0 instead of 22.
  if (*searchWidth == 0xFFFF) {
    *searchWidth = 22;
  } else if (*searchWidth & 0x8000) {
    *searchWidth = 0;
  }
  if (*ignoreLength == 0xFFFF || (*ignoreLength & 0x8000)) *ignoreLength = 0;
}

}  // namespace keztcrp
