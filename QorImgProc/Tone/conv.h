// CConv: the converter of the library's tone and filter layer. A value
// object holding one image's geometry (size, colour byte order, row
// alignment of input and output); it owns no memory and lives for one call.
//
// Row-alignment modes: 1 rows not padded, 2 rows padded to an even byte
// count, anything else rows padded to a multiple of 4 bytes.
//
// A conversion given a null output allocates it with malloc; the caller
// releases it with free.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

namespace kezttone {

// Colour byte order meaning B,G,R; the conversions treat every other value
// as R,G,B (the white dropout accepts only 1 and 6).
constexpr int kColorOrderBGR = 6;
constexpr int kColorOrderRGB = 1;

class CConv {
 public:
  CConv() = default;
  CConv(int width, int height) { SetSize(width, height); }
  ~CConv() = default;

  int SetSize(int width, int height);
  int SetWhiteMode(int mode) { m_nWhiteMode = mode; return 0; }
  int SetColorOrder(int order) { m_nColorOrder = order; return 0; }
  int SetBoundaryMode(int out, int in) { m_nOutBoundary = out; m_nInBoundary = in; return 0; }
  void SetScannerType(int type) { m_nScannerType = type; }
  int ScannerType() const { return m_nScannerType; }

  static int CalcBytePerLine(int width, int bits, int mode);

  // 24-bit to 8-bit dropouts; each returns the buffer written, or null.
  uint8_t* WhiteDropOut(uint8_t* out, const uint8_t* in);
  uint8_t* NoneDropOut(uint8_t* out, const uint8_t* in);
  uint8_t* SingleDropOut(uint8_t* out, const uint8_t* in, int kind);
  uint8_t* SpecifiedDropOut(uint8_t* out, const uint8_t* in, const KEZT_S_SPECIFIED_DOC* doc);
  static int LookupCustDropTblRGB(const uint8_t* table, int r, int g, int b);
  static int LookupCustDropTblYUV(const uint8_t* table, int y, int cb, int cr);

  // Packed 4-bit gray (left pixel in the high nibble) and 1-bit output.
  uint8_t* Gray8ToGray4(uint8_t* out, const uint8_t* in);
  uint8_t* WhiteToGray4(uint8_t* out, const uint8_t* in);
  uint8_t* NoneToGray4(uint8_t* out, const uint8_t* in);
  uint8_t* Gray8ToMono(uint8_t* out, const uint8_t* in);

  // Luminance split of a colour page for filtering; channel order from the
  // record's nColorSeq.
  int ConvertRGBtoYUVonlyY(KEZT_S_IMAGEINFO* image, uint8_t* plane);
  int ConvertYUVtoRGBonlyY(KEZT_S_IMAGEINFO* image, const uint8_t* plane, int width, int height);
  int ConvertRGBtoYUV(const KEZT_S_IMAGEINFO* image, uint8_t* y, uint8_t* cb, uint8_t* cr);
  int ConvertYUVtoRGB(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, int height,
                      KEZT_S_IMAGEINFO* image);

  static int CompScanner(const char* name, const char* const* list);
  static int GetScannerType(const char* name);

  // Tone table applied to an 8- or 24-bit page in place.
  int Gamma(KEZT_S_IMAGEINFO* image, const KEZT_S_GAMMA* gamma);

  // Background levelling of an 8-bit page.
  int WhiteLvFollow(KEZT_S_IMAGEINFO* in, const KEZT_S_WHITELVFOLLOW* param, KEZT_S_IMAGEINFO* out);

  // Emphasis pass; owned by the filter layer.
  int SelectEmphasize(KEZT_S_IMAGEINFO* in, KEZT_S_SELECTEMPHA* record, KEZT_S_IMAGEINFO* out);

 private:
  int InRowBytes(int bits) const { return CalcBytePerLine(m_nWidth, bits, m_nInBoundary); }
  int OutRowBytes(int bits) const { return CalcBytePerLine(m_nWidth, bits, m_nOutBoundary); }
  // A new buffer is zeroed unless the caller writes every byte of it.
  uint8_t* OutputBuffer(uint8_t* out, int rowBytes, bool zeroed = true) const;
  bool Luminance(const uint8_t* px, int* value) const;

  // kEveryPixel: fn gives a value for every pixel (never returns false).
  template <bool kEveryPixel, typename PixelFn>
  uint8_t* ColorToGray8(uint8_t* out, const uint8_t* in, PixelFn fn);
  template <typename PixelFn>
  uint8_t* ToGray4(uint8_t* out, const uint8_t* in, int inBits, PixelFn fn);

  int32_t m_nWhiteMode = 0;
  int32_t m_nOutBoundary = 0;
  int32_t m_nInBoundary = 0;
  int32_t m_nColorOrder = 0;
  int32_t m_nHeight = 0;
  int32_t m_nWidth = 0;
  int32_t m_nReserved[8] = {};
  int32_t m_nScannerType = 0;
};

}  // namespace kezttone
