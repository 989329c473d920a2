// CConv geometry, dropout colour, packed gray and the luminance split.
#include "Tone/conv.h"

#include "rowcode/row_code.h"
#include "Tone/yuv_rows.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <type_traits>

namespace kezttone {
namespace {

// Turns 24-bit colour pages into 8-bit or packed 4-bit gray and 8-bit gray into 4-bit or 1-bit
// rows, splits colour pages into luminance and chroma and joins them again, and sorts scanner
// names into types by prefix. Size, row alignment, colour order and white mode are set on the
// converter first; the conversions derive their row strides from them, so a caller's buffers must
// be laid out to match. The gray conversions take a target from OutputBuffer, run a per-pixel
// function over the rows and return the target, with null for failure. The luminance split and
// rebuild work in the caller's memory, take the channel order from the image record and return a
// status code.
constexpr int kWhiteMode10Bit = 0;
constexpr int kWhiteModeInteger = 1;
constexpr int kWhiteModeDouble = 2;

// Luminance of one pixel in a known order and white mode (see Luminance).
template <int kOrder, int kMode>
DRAVO_ROW_KERNEL int LuminanceOf(const uint8_t* px) {
  const int r = px[kOrder == kColorOrderBGR ? 2 : 0], g = px[1], b = px[kOrder == kColorOrderBGR ? 0 : 2];
  // The weights add up to 1024, so the shift by 10 is the division and white (255, 255, 255) stays
  // 255. These three formulas must stay equal to those in Luminance.
  if (kMode == kWhiteMode10Bit) return (306 * r + 601 * g + 117 * b) >> 10;
  if (kMode == kWhiteModeInteger) return (299 * r + 587 * g + 114 * b) / 1000;
  return static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
}

DRAVO_ROW_KERNEL int Darkest(const uint8_t* px) { return std::min({px[0], px[1], px[2]}); }

// The closing nullptr is what ends the search in CompScanner, so new names go before it.
const char* const pszStrTEMK2[] = {"qx-3774", "qx-3716", "qx-3016", "qx-3796", "qx-3096",
                                   "qx-3794", "qx-3094", "qx-3714", "qx-3014", nullptr};
const char* const pszStrDARVEN[] = {"qx-3244", "qx-3884", "qx-3384", "qx-3864", nullptr};

}  // namespace

// Resets white mode, both alignments and colour order to their defaults, so the other setters must
// be called after this one or their values are lost. The scanner type is left as it was.
int CConv::SetSize(int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
  m_nWhiteMode = 0;
  m_nOutBoundary = 4;
  m_nInBoundary = 4;
  m_nColorOrder = kColorOrderBGR;
  return 0;
}

// Bits are rounded up to whole bytes first, then to the alignment. Three 24-bit pixels take 9
// bytes: 9 in mode 1, 10 in mode 2 and 12 in any other mode.
int CConv::CalcBytePerLine(int width, int bits, int mode) {
  // Wider than 32 bits would wrap; saturate so that callers see a huge row
  // instead of a small one.
  int64_t n = (static_cast<int64_t>(width) * bits + 7) / 8;
  if (mode == 2) {
    n = (n + 1) / 2 * 2;
  } else if (mode != 1) {
    n = (n + 3) / 4 * 4;
  }
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// A caller's buffer is handed back untouched, neither cleared nor checked for size. Only a new
// block is sized here, as rows times rowBytes, and it becomes the caller's to free.
uint8_t* CConv::OutputBuffer(uint8_t* out, int rowBytes, bool zeroed) const {
  if (out != nullptr) return out;
  // An empty page still gets a one-byte block, so that a null result keeps meaning that the
  // allocation failed.
  if (m_nHeight <= 0 || rowBytes <= 0) return static_cast<uint8_t*>(calloc(1, 1));
  // Zeroed, so that padding and pixels a conversion skips hold no stale heap.
  if (zeroed) return static_cast<uint8_t*>(calloc(static_cast<size_t>(m_nHeight), static_cast<size_t>(rowBytes)));
  const size_t rows = static_cast<size_t>(m_nHeight);
  // malloc sees only the finished product, so a product that would wrap size_t has to be caught
  // before the multiplication; calloc is given the two factors separately.
  if (rows > SIZE_MAX / static_cast<size_t>(rowBytes)) return nullptr;
  return static_cast<uint8_t*>(malloc(rows * static_cast<size_t>(rowBytes)));
}

// Returns false and leaves *value alone when the colour order is neither RGB nor BGR or the white
// mode is unknown. Callers then skip the pixel.
bool CConv::Luminance(const uint8_t* px, int* value) const {
  int r, g, b;
  if (m_nColorOrder == kColorOrderRGB) {
    r = px[0], g = px[1], b = px[2];
  } else if (m_nColorOrder == kColorOrderBGR) {
    b = px[0], g = px[1], r = px[2];
  } else {
    return false;
  }
  switch (m_nWhiteMode) {
    case kWhiteMode10Bit:
      *value = (306 * r + 601 * g + 117 * b) >> 10;
      return true;
    case kWhiteModeInteger:
      *value = (299 * r + 587 * g + 114 * b) / 1000;
      return true;
    case kWhiteModeDouble:
      *value = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
      return true;
    default:
      return false;
  }
}

namespace {

// Arguments by value: the byte stores could alias anything read through a
// pointer or a closure, which would keep the loop scalar.
template <typename PixelFn>
DRAVO_ROW_KERNEL void ColorToGray8Row(const uint8_t* s, uint8_t* d, int width, PixelFn pixel) {
  for (int x = 0; x < width; ++x, s += 3) {
    int v;
    // A refused pixel keeps the byte already in the target: 0 in a new buffer, the earlier content
    // in one the caller supplied.
    if (pixel(s, &v)) d[x] = static_cast<uint8_t>(v);
  }
}

}  // namespace

// Shared row loop of the 8-bit dropouts. kEveryPixel decides how a new buffer is prepared, so
// passing true with a function that can return false would leave uninitialized bytes in the page.
template <bool kEveryPixel, typename PixelFn>
uint8_t* CConv::ColorToGray8(uint8_t* out, const uint8_t* in, PixelFn fn) {
  const int inRow = InRowBytes(24);
  const int outRow = OutRowBytes(8);
  const int width = m_nWidth;
  // A new page whose every pixel is written needs only its row padding
  // cleared, not a pass over the whole page first.
  const bool clearPadding = kEveryPixel && out == nullptr && width > 0 && outRow > width;
  // Zeroing is kept for a width of 0 or less, where no pixel is written and the padding step is
  // off as well.
  uint8_t* dst = OutputBuffer(out, outRow, !(kEveryPixel && width > 0));
  if (dst == nullptr) return nullptr;
  rowcode::ForEachRow(m_nHeight, [=](int y) {
    uint8_t* row = dst + static_cast<int64_t>(y) * outRow;
    ColorToGray8Row(in + static_cast<int64_t>(y) * inRow, row, width, fn);
    // With width 5 and rows padded to 8 bytes, this clears bytes 5 to 7. The padding of a caller's
    // buffer is not touched.
    if (clearPadding) memset(row + width, 0, static_cast<size_t>(outRow - width));
  });
  return dst;
}

// The order and mode travel as types, so each combination gets its own row loop with the formula
// fixed at compile time.
uint8_t* CConv::WhiteDropOut(uint8_t* out, const uint8_t* in) {
  // The order and mode are settled once, not per pixel.
  auto with = [&](auto order, auto mode) {
    return ColorToGray8<true>(out, in, [](const uint8_t* px, int* v) {
      *v = LuminanceOf<decltype(order)::value, decltype(mode)::value>(px);
      return true;
    });
  };
  using RGB = std::integral_constant<int, kColorOrderRGB>;
  using BGR = std::integral_constant<int, kColorOrderBGR>;
  using Bit10 = std::integral_constant<int, kWhiteMode10Bit>;
  using Integer = std::integral_constant<int, kWhiteModeInteger>;
  using Double = std::integral_constant<int, kWhiteModeDouble>;
  const bool rgb = m_nColorOrder == kColorOrderRGB;
  if (rgb || m_nColorOrder == kColorOrderBGR) {
    switch (m_nWhiteMode) {
      case kWhiteMode10Bit: return rgb ? with(RGB(), Bit10()) : with(BGR(), Bit10());
      case kWhiteModeInteger: return rgb ? with(RGB(), Integer()) : with(BGR(), Integer());
      case kWhiteModeDouble: return rgb ? with(RGB(), Double()) : with(BGR(), Double());
      default: break;
    }
  }
  // Reached only with an unsupported order or mode, which Luminance refuses for each pixel. The
  // result is an all-zero new page, or the caller's buffer unchanged.
  return ColorToGray8<false>(out, in, [this](const uint8_t* px, int* v) { return Luminance(px, v); });
}

uint8_t* CConv::NoneDropOut(uint8_t* out, const uint8_t* in) {
  return ColorToGray8<true>(out, in, [](const uint8_t* px, int* v) {
    *v = Darkest(px);
    return true;
  });
}

uint8_t* CConv::SingleDropOut(uint8_t* out, const uint8_t* in, int kind) {
  // Green is the middle byte in both orders, so a kind that is neither red nor blue yields the
  // green channel.
  int at = 1;
  if (kind == KEZT_DROPOUT_RED) at = RedAt(m_nColorOrder);
  if (kind == KEZT_DROPOUT_BLUE) at = BlueAt(m_nColorOrder);
  return ColorToGray8<true>(out, in, [at](const uint8_t* px, int* v) {
    *v = px[at];
    return true;
  });
}

// Returns null for a missing or wrongly sized table as well as for a failed allocation, so the
// caller cannot tell the two apart from the result.
uint8_t* CConv::SpecifiedDropOut(uint8_t* out, const uint8_t* in, const KEZT_S_SPECIFIED_DOC* doc) {
  if (doc == nullptr || doc->dwTableSize != KEZT_SPECIFIED_TABLE_SIZE ||
      doc->dwTableUnit != KEZT_SPECIFIED_TABLE_UNIT || doc->pbyTable == nullptr) {
    return nullptr;
  }
  const uint8_t* table = doc->pbyTable;
  const int r = RedAt(m_nColorOrder);
  const int b = BlueAt(m_nColorOrder);
  return ColorToGray8<true>(out, in, [table, r, b](const uint8_t* px, int* v) {
    *v = LookupCustDropTblRGB(table, px[r], px[1], px[b]);
    return true;
  });
}

int CConv::LookupCustDropTblRGB(const uint8_t* table, int r, int g, int b) {
  // Arithmetic shifts: negative sums round toward minus infinity.
  const int y = std::min(255, (77 * r + 150 * g + 29 * b) >> 8);
  // The chroma weights cancel out for r = g = b, so a gray pixel gets cr = cb = 128, the middle of
  // the range.
  const int cr = Clamp255(((128 * r - 107 * g - 21 * b) >> 8) + 128);
  const int cb = Clamp255(((-43 * r - 85 * g + 128 * b) >> 8) + 128);
  return LookupCustDropTblYUV(table, y, cb, cr);
}

int CConv::LookupCustDropTblYUV(const uint8_t* table, int y, int cb, int cr) {
  // The table has 16 steps for each of y, cb and cr, with cr varying fastest. Pure red gives y 76,
  // cb 85 and cr 255, so the index is 4 * 256 + 5 * 16 + 15 = 1119.
  const int e = table[(y >> 4) * 256 + (cb >> 4) * 16 + (cr >> 4)];
  // Entries below 128 replace the pixel with twice their value, so 100 gives 200; entries from 128
  // up keep the pixel's own luminance.
  return e < 128 ? 2 * e : y;
}

// Packs two neighbouring pixels into one byte. inBits gives both the input row size and the step
// between pixels, so fn must read pixels of that depth.
template <typename PixelFn>
uint8_t* CConv::ToGray4(uint8_t* out, const uint8_t* in, int inBits, PixelFn fn) {
  const int inRow = InRowBytes(inBits);
  const int outRow = OutRowBytes(4);
  const int step = inBits / 8;
  uint8_t* dst = OutputBuffer(out, outRow);
  if (dst == nullptr) return nullptr;
  for (int y = 0; y < m_nHeight; ++y) {
    const uint8_t* s = in + static_cast<int64_t>(y) * inRow;
    uint8_t* d = dst + static_cast<int64_t>(y) * outRow;
    for (int x = 0; x < m_nWidth / 2; ++x, s += 2 * step) {
      int left, right;
      // Both pixels need a value before the shared byte is stored; otherwise the byte keeps what
      // the buffer held.
      if (!fn(s, &left) || !fn(s + step, &right)) continue;
      // Each pixel keeps its upper four bits, without rounding: 0xAB and 0xCD become 0xAC.
      d[x] = static_cast<uint8_t>((left & 0xF0) | (right >> 4));
    }
  }
  return dst;
}

uint8_t* CConv::Gray8ToGray4(uint8_t* out, const uint8_t* in) {
  return ToGray4(out, in, 8, [](const uint8_t* px, int* v) {
    *v = px[0];
    return true;
  });
}

uint8_t* CConv::WhiteToGray4(uint8_t* out, const uint8_t* in) {
  return ToGray4(out, in, 24, [this](const uint8_t* px, int* v) { return Luminance(px, v); });
}

uint8_t* CConv::NoneToGray4(uint8_t* out, const uint8_t* in) {
  return ToGray4(out, in, 24, [](const uint8_t* px, int* v) {
    *v = Darkest(px);
    return true;
  });
}

uint8_t* CConv::Gray8ToMono(uint8_t* out, const uint8_t* in) {
  const int inRow = InRowBytes(8);
  const int outRow = OutRowBytes(1);
  uint8_t* dst = OutputBuffer(out, outRow);
  if (dst == nullptr) return nullptr;
  for (int y = 0; y < m_nHeight; ++y) {
    const uint8_t* s = in + static_cast<int64_t>(y) * inRow;
    uint8_t* d = dst + static_cast<int64_t>(y) * outRow;
    // Bits past the width stay 0: the row's input ends at the width.
    for (int x0 = 0; x0 < m_nWidth; x0 += 8) {
      uint8_t bits = 0;
      for (int k = 0; k < 8 && x0 + k < m_nWidth; ++k) {
        // Gray 128 and above sets the bit, and the leftmost pixel takes the highest one. At width
        // 10, pixels 8 and 9 land in bits 0x80 and 0x40 of the second byte.
        if (s[x0 + k] >= 128) bits |= static_cast<uint8_t>(0x80 >> k);
      }
      d[x0 / 8] = bits;
    }
  }
  return dst;
}

namespace {

// One row of the luminance split: each pixel becomes Y,Cb,Cr in place and
// its Y goes to the plane.
template <int kOrder>
DRAVO_ROW_KERNEL void SplitLumaRow(uint8_t* px, uint8_t* plane, int width) {
  for (int x = 0; x < width; ++x, px += 3) {
    // All three channels are read into c before the stores below overwrite the pixel.
    const Yuv c = ToYuv(px, kOrder);
    px[0] = static_cast<uint8_t>(c.y);
    px[1] = static_cast<uint8_t>(c.cb);
    px[2] = static_cast<uint8_t>(c.cr);
    plane[x] = static_cast<uint8_t>(c.y);
  }
}

// One row of the rebuild from Y (the plane's, or the pixel's own), Cb, Cr.
template <int kOrder>
DRAVO_ROW_KERNEL void RebuildRow(uint8_t* px, const uint8_t* plane, int pixels) {
  // The choice is made once per row. Without a plane, Y is taken from the pixel's first byte,
  // where SplitLumaRow left it.
  if (plane != nullptr) {
    for (int x = 0; x < pixels; ++x, px += 3) FromYuv(plane[x], px[1], px[2], px, kOrder);
  } else {
    for (int x = 0; x < pixels; ++x, px += 3) FromYuv(px[0], px[1], px[2], px, kOrder);
  }
}

// One row of the full split into three planes.
template <int kOrder>
DRAVO_ROW_KERNEL void SplitYuvRow(const uint8_t* px, uint8_t* y, uint8_t* cb, uint8_t* cr, int width) {
  for (int x = 0; x < width; ++x, px += 3) {
    const Yuv c = ToYuv(px, kOrder);
    y[x] = static_cast<uint8_t>(c.y);
    cb[x] = static_cast<uint8_t>(c.cb);
    cr[x] = static_cast<uint8_t>(c.cr);
  }
}

template <int kOrder>
DRAVO_ROW_KERNEL void JoinYuvRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* px, int pixels) {
  for (int x = 0; x < pixels; ++x, px += 3) FromYuv(y[x], cb[x], cr[x], px, kOrder);
}

// Pixels of a row that fit both the image row and the plane row, so that a
// record wider than the converter's width never walks past a buffer.
int PixelsPerRow(int want, int imageRow, int planeRow) {
  // A wanted width of 100 with a 240-byte image row and a 100-byte plane row gives 80 pixels. The
  // lower bound of 0 turns negative sizes into an empty row.
  return std::max(0, std::min({want, imageRow / 3, planeRow}));
}

}  // namespace

// Afterwards the page holds Y, Cb, Cr in place of colour until ConvertYUVtoRGBonlyY rebuilds it.
// The plane must have room for the record's nHeight rows at the converter's output stride.
int CConv::ConvertRGBtoYUVonlyY(KEZT_S_IMAGEINFO* image, uint8_t* plane) {
  if (image == nullptr || image->pImageData == nullptr || plane == nullptr) return KEZT_C_ERR_PARAMETER;
  // The stride comes from the converter's width and input alignment, not from the record's
  // nBytesPerLine, while the rebuild uses nBytesPerLine. The two must agree for a split page to be
  // rebuilt correctly.
  const int imageRow = InRowBytes(static_cast<int>(image->nDepth));
  const int planeRow = OutRowBytes(8);
  const int width = PixelsPerRow(image->nWidth, imageRow, planeRow);
  uint8_t* const pixels = image->pImageData;
  WithOrder(image->nColorSeq, [=](auto order) {
    rowcode::ForEachRow(image->nHeight, [=](int y) {
      SplitLumaRow<decltype(order)::value>(pixels + static_cast<int64_t>(y) * imageRow,
                                           plane + static_cast<int64_t>(y) * planeRow, width);
    });
  });
  return 0;
}

int CConv::ConvertYUVtoRGBonlyY(KEZT_S_IMAGEINFO* image, const uint8_t* plane, int width, int height) {
  if (image == nullptr || image->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
  // The plane's stride follows from the width argument and the output alignment, so width must be
  // the one the plane was laid out with.
  const int planeRow = CalcBytePerLine(width, 8, m_nOutBoundary);
  const int imageRow = image->nBytesPerLine;
  // INT_MAX takes the plane out of the limit when there is none.
  const int pixels = PixelsPerRow(width, imageRow, plane ? planeRow : INT_MAX);
  uint8_t* const data = image->pImageData;
  WithOrder(image->nColorSeq, [=](auto order) {
    // The smaller height wins, so neither the plane nor the page is walked past its stated rows.
    rowcode::ForEachRow(std::min(height, image->nHeight), [=](int y) {
      RebuildRow<decltype(order)::value>(data + static_cast<int64_t>(y) * imageRow,
                                         plane ? plane + static_cast<int64_t>(y) * planeRow : nullptr, pixels);
    });
  });
  return 0;
}

// Unlike the luminance-only split, this leaves the page unchanged. All three planes share one
// stride, the converter's output row for 8 bits.
int CConv::ConvertRGBtoYUV(const KEZT_S_IMAGEINFO* image, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  if (image == nullptr || image->pImageData == nullptr || !y || !cb || !cr) return KEZT_C_ERR_PARAMETER;
  const int imageRow = InRowBytes(static_cast<int>(image->nDepth));
  const int planeRow = OutRowBytes(8);
  const int width = PixelsPerRow(image->nWidth, imageRow, planeRow);
  const uint8_t* const pixels = image->pImageData;
  WithOrder(image->nColorSeq, [=](auto order) {
    rowcode::ForEachRow(image->nHeight, [=](int row) {
      const int64_t at = static_cast<int64_t>(row) * planeRow;
      SplitYuvRow<decltype(order)::value>(pixels + static_cast<int64_t>(row) * imageRow, y + at, cb + at, cr + at,
                                          width);
    });
  });
  return 0;
}

int CConv::ConvertYUVtoRGB(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, int height,
                           KEZT_S_IMAGEINFO* image) {
  if (image == nullptr || image->pImageData == nullptr || !y || !cb || !cr) return KEZT_C_ERR_PARAMETER;
  // As in the luminance-only rebuild, the plane stride comes from the width argument, while the
  // page uses its own nBytesPerLine.
  const int planeRow = CalcBytePerLine(width, 8, m_nOutBoundary);
  const int imageRow = image->nBytesPerLine;
  const int pixels = PixelsPerRow(width, imageRow, planeRow);
  uint8_t* const data = image->pImageData;
  WithOrder(image->nColorSeq, [=](auto order) {
    rowcode::ForEachRow(std::min(height, image->nHeight), [=](int row) {
      const int64_t at = static_cast<int64_t>(row) * planeRow;
      JoinYuvRow<decltype(order)::value>(y + at, cb + at, cr + at, data + static_cast<int64_t>(row) * imageRow,
                                         pixels);
    });
  });
  return 0;
}

int CConv::CompScanner(const char* name, const char* const* list) {
  if (name == nullptr || list == nullptr) return 0;
  for (; *list != nullptr; ++list) {
    // Only the length of the list entry is compared, so a name with a suffix still matches:
    // "qx-3774" accepts "qx-3774A". The comparison is case-sensitive.
    if (strncmp(name, *list, strlen(*list)) == 0) return 1;
  }
  return 0;
}

// Gives 2 for the first list, 1 for the second and 0 for an unknown or null name. No entry appears
// in both lists, so the order of the tests does not affect the result.
int CConv::GetScannerType(const char* name) {
  if (CompScanner(name, pszStrTEMK2)) return 2;
  if (CompScanner(name, pszStrDARVEN)) return 1;
  return 0;
}

}  // namespace kezttone
