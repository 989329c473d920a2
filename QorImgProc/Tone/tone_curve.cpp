// Tone curve, the front and back table builders, and kezt_GammaCalculate.
#include "Tone/tone_curve.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "Tone/tone_tables.h"
#include "numeric/pi.h"

namespace kezttone {
namespace {

using dravo::kPiNineDigits;

double Clamp01(double y) { return y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y); }

// Steps 1-3 of the curve: the shadow/highlight window, then the contrast.
// A value outside the window gives 0 or 1 and skips the contrast.
double WindowAndContrast(int value, int contrast, int shadow, int highlight) {
  double v = value / 255.0;
  if (!(shadow == 0 && highlight == 255)) {
    double lo, hi;
    if (shadow == 0) {
      lo = 0.0;
      // A highlight of 0 is widened to one level, otherwise hi - lo would be zero in the division
      // below.
      hi = highlight == 0 ? 1.0 / 255.0 : highlight / 255.0;
    } else if (shadow == highlight) {
      // Equal limits are also widened by one level: 100 and 100 give 100/255 to 101/255. At 255
      // there is no level above, so the window grows downward.
      if (highlight == 255) {
        lo = 254.0 / 255.0;
        hi = 1.0;
      } else {
        lo = shadow / 255.0;
        hi = (highlight + 1) / 255.0;
      }
    } else {
      // Limits given in reverse order are swapped.
      lo = std::min(shadow, highlight) / 255.0;
      hi = std::max(shadow, highlight) / 255.0;
    }
    if (v < lo) return 0.0;
    if (v > hi) return 1.0;
    v = (v - lo) / (hi - lo);
  }
  // At 50 the slope below would be tan(pi/4) = 1, which changes nothing.
  if (contrast == 50) return v;
  // The slope k runs from tan(pi/6), about 0.58, at contrast 0 to tan(pi/3), about 1.73, at 100.
  // The middle segment has slope k and passes through 0.5; the outer two have slope 2 - k. They
  // meet at 0.25 and 0.75, and the ends 0 and 1 stay fixed.
  const double k = std::tan((1.0 - (100 - contrast) / 200.0) * kPiNineDigits / 3.0);
  double y;
  if (v < 0.25) {
    y = v * (2.0 - k);
  } else if (v <= 0.75) {
    y = (1.0 - k) * 0.5 + k * v;
  } else {
    y = (2.0 - k) * v + k - 1.0;
  }
  return Clamp01(y);
}

// 0..255 from a curve value; NaN counts as below range.
int ToByte(double y) {
  // Adding 0.5 makes the cast round to nearest: 0.5 becomes 128.
  const double r = y * 255.0 + 0.5;
  if (!(r >= 0.0)) return 0;
  if (r > 255.0) return 255;
  return static_cast<int>(r);
}

// Zero means neutral. Otherwise the scale runs backwards: 1 gives 100, 128 gives 50 and 255 gives
// 0.
int BrightnessCode(int64_t field) { return field == 0 ? 50 : static_cast<int>((256 - field) * 100 / 255); }
// Zero is neutral here too, but this scale runs forwards: 1 gives 0, 128 gives 50 and 255 gives
// 100.
int ContrastCode(int64_t field) { return field == 0 ? 50 : static_cast<int>(field * 100 / 255); }

// Integer part of x taken as a byte, without undefined conversions.
int ByteOfIntegerPart(long double x) {
  if (!std::isfinite(x)) return 0;
  long double t = std::fmod(std::trunc(x), 256.0L);
  // fmod keeps the sign, so -1 has to be moved up to 255.
  if (t < 0) t += 256.0L;
  return static_cast<int>(t);
}

int MakeLUT(const KEZT_S_LUTPARAM* param, uint8_t* lut, double scale, double offset, int gammaShift) {
  if (param == nullptr || lut == nullptr) return KEZT_C_ERR_PARAMETER;
  const int brightness = BrightnessCode(param->nBrightness);
  const int contrast = ContrastCode(param->nContrast);
  // The scaling pulls the window inward. On the front, 0 becomes 12 and 255 becomes 203; on the
  // back they become 11 and 225.
  const int shadow = static_cast<uint8_t>(static_cast<int>((param->nShadow & 0xFF) * scale + offset));
  const int highlight = static_cast<uint8_t>(static_cast<int>((param->nHighlight & 0xFF) * scale + offset));
  // The front side adds one tenth, so 10 becomes 11. The mask wraps 255 + 1 to 0.
  const int gamma = (param->nGamma + gammaShift) & 0xFF;
  for (int x = 0; x < 256; ++x) {
    lut[x] = static_cast<uint8_t>(CSGetLUTData(x, brightness, contrast, shadow, highlight, gamma));
  }
  return 0;
}

void TableMethod(const KEZT_S_GAMMACALC* record, uint8_t* table) {
  const int bb = record->dwBrightness & 0xFF;
  const int cb = record->dwContrast & 0xFF;
  const uint16_t slope = cb != 0 ? ReadBE16(TANTBL, cb) : 256;
  // The high byte of word carries the amount and a nonzero low byte means brighten. A brightness
  // of 0 or 128 leaves word at 0, which shifts nothing.
  uint16_t word = 0;
  if (bb >= 1 && bb <= 127) {
    // The index is the distance from 128, so 127 brightens by the smallest step and 1 by the
    // largest.
    word = static_cast<uint16_t>((ReadBE16(RDTRNTBL, 128 - bb) & 0xFF00) + 0x80);  // brighten
  } else if (bb >= 129) {
    word = static_cast<uint16_t>(ReadBE16(RDTRNTBL, bb - 128) & 0xFF00);  // darken
  }
  for (int i = 0; i < 256; ++i) table[i] = Gam_AdjustBrightContrast(table[i], word, slope);
}

void CurveMethod(const KEZT_S_GAMMACALC* record, uint8_t* table) {
  const int brightness = BrightnessCode(record->dwBrightness);
  const int contrast = ContrastCode(record->dwContrast);
  const int shadow = record->dwShadow & 0xFF;
  const int highlight = record->dwHighlight & 0xFF;
  // The added 0.555 rounds to tenths: 1.8 gives 18.555 and so 18.
  const int gamma = ByteOfIntegerPart(static_cast<long double>(record->dGamma) * 10.0L + 0.555L);

  double off = 0.0, lo = 0.0, hi = 1.0;
  if (brightness != 50) {
    const double d = (brightness - 50) / 50.0;
    off = d * 0.375;
    // Brightness narrows the range the curve can reach, and gamma then bends it within that range
    // so that its ends stay put. Code 75 gives off = 0.1875 and a range of 0.1875 to 1.
    if (d > 0) lo = off; else hi = 1.0 + off;
  }
  // A gamma of 0 means exponent 1 here, unlike in CSGetLUTData.
  const double e = gamma == 0 ? 1.0 : 10.0 / std::min(gamma, 99);

  uint8_t old[256];
  // The new curve is looked up through the existing table, at indexes other than i, so the old
  // entries must be saved before the loop overwrites them.
  memcpy(old, table, sizeof old);
  auto select = [&old](double y) -> uint8_t {
    if (!(y >= 0.0)) return old[0];
    if (y > 1.0) return old[255];
    return old[ToByte(y)];
  };
  // Keeping the ends leaves entries 0 and 255 untouched.
  const bool keepEnds = record->bKeepEnds != 0;
  for (int i = keepEnds ? 1 : 0; i < (keepEnds ? 255 : 256); ++i) {
    double y = WindowAndContrast(i, contrast, shadow, highlight);
    if (brightness != 50) y = Clamp01(y + off);
    if (gamma != 10) y = lo + (hi - lo) * std::pow((y - lo) / (hi - lo), e);
    table[i] = select(y);
  }
}

}  // namespace

int CSGetLUTData(int value, int brightness, int contrast, int shadow, int highlight, int gamma) {
  double y = WindowAndContrast(value, contrast, shadow, highlight);
  if (brightness != 50) y = Clamp01(y + (brightness - 50) / 50.0 * 0.375);
  if (gamma != 10) {
    // A gamma of 0 gives an infinite exponent: everything below 1 goes to 0.
    const double g = std::min(gamma, 99) / 10.0;
    // Gamma 20 gives exponent 0.5, so 0.25 becomes 0.5 and ends as 128.
    y = std::pow(y, 1.0 / g);
  }
  return ToByte(y);
}

int Gam_MakeLUTFront(const KEZT_S_LUTPARAM* param, uint8_t* lut) { return MakeLUT(param, lut, 0.75, 12.5, 1); }

int Gam_MakeLUTBack(const KEZT_S_LUTPARAM* param, uint8_t* lut) { return MakeLUT(param, lut, 0.84, 11.6, 0); }

int Gam_LUTProc(KEZT_S_IMAGEINFO* image, const uint8_t* lut) {
  if (image == nullptr || image->pImageData == nullptr || lut == nullptr) return KEZT_C_ERR_PARAMETER;
  uint8_t* p = image->pImageData;
  // The byte count comes from nImageSize, not from height and stride, so that field must match the
  // buffer. Zero changes nothing and still succeeds.
  for (int32_t i = 0; i < image->nImageSize; ++i) p[i] = lut[p[i]];
  return 0;
}

int Gam_CombineLUTProc(KEZT_S_IMAGEINFO* image, const char* spec, const uint8_t* lutA, const uint8_t* lutB) {
  if (image == nullptr || image->pImageData == nullptr || spec == nullptr || lutA == nullptr ||
      lutB == nullptr) {
    return KEZT_C_ERR_PARAMETER;
  }
  int mode = 0, w1 = 0, w2 = 0;
  if (sscanf(spec, "%d,%d,%d", &mode, &w1, &w2) != 3) return KEZT_C_ERR_PARAMETER;
  if (mode != 1 && mode != 2) return KEZT_C_ERR_PARAMETER;
  const int64_t stride = image->nBytesPerLine;
  // The sums are done in 64 bits so that large widths cannot overflow before they are compared.
  if (w1 < 0 || w2 < 0 || int64_t{w1} + w2 > image->nWidth || 3 * int64_t{w1} > stride ||
      3 * int64_t{w2} > stride) {
    return KEZT_C_ERR_PARAMETER;
  }
  // Mode 2 swaps the two tables.
  const uint8_t* left = mode == 1 ? lutA : lutB;
  const uint8_t* right = mode == 1 ? lutB : lutA;
  for (int y = 0; y < image->nHeight; ++y) {
    uint8_t* row = image->pImageData + y * stride;
    for (int i = 0; i < 3 * w1; ++i) row[i] = left[row[i]];
  }
  for (int y = 0; y < image->nHeight; ++y) {
    uint8_t* row = image->pImageData + y * stride;
    // The right part is counted back from the end of the stride. With a stride of 300 and widths
    // 40 and 50, bytes 0 to 119 and 150 to 299 change and those between stay.
    for (int64_t i = stride - 3 * w2; i < stride; ++i) row[i] = right[row[i]];
  }
  return 0;
}

bool TransferHeaderValid(const uint8_t* transfer) {
  return transfer != nullptr && transfer[4] == 1 && transfer[5] == 0 && transfer[6] == 1 && transfer[7] == 0;
}

int GammaCalculate(KEZT_S_GAMMACALC* record) {
  if (record == nullptr || record->cbSize < sizeof(KEZT_S_GAMMACALC) ||
      !TransferHeaderValid(record->pbyTransferData)) {
    return KEZT_C_ERR_PARAMETER;
  }
  uint8_t* table = record->pbyTransferData + kTransferHeaderSize;
  // Any other method value selects the curve.
  if (record->dwMethod == KEZT_GAMMACALC_TABLE_METHOD) {
    TableMethod(record, table);
  } else {
    CurveMethod(record, table);
  }
  return 0;
}

uint8_t Gam_AdjustBrightContrast(uint8_t value, uint16_t word, uint16_t slope) {
  const uint32_t t = Gam_AdjustBrightContrastSub(ReadBE16(RDTRNTBL, value), word, slope);
  // The result is at most 65535, so the index is at most 1023, the last entry.
  return DRTRNTBL[t >> 6];
}

uint32_t Gam_AdjustBrightContrastSub(uint16_t transformed, uint16_t word, uint16_t slope) {
  // 17408 = 68 x 256 is the pivot that the contrast leaves in place.
  const uint32_t t = ((uint32_t{transformed} * slope) >> 8) + 17408u;
  // Subtracting 68 * slope cancels the pivot's own scaling. With slope 512, 20000 becomes 40000 +
  // 17408 - 34816 = 22592, twice as far from 17408.
  const uint32_t base = 68u * slope;
  // From slope 256 up the shift grows with the slope; below that it is used unscaled. Both forms
  // agree at 256.
  const uint32_t amount = slope < 256 ? (word & 0xFF00u) : (uint32_t{word} >> 8) * slope;
  uint32_t r;
  if ((word & 0xFF) != 0) {
    // The comparison comes before the subtraction because an unsigned result below zero would wrap
    // to a huge value.
    r = t + amount < base ? 0 : t + amount - base;
  } else {
    r = (t < amount || t - amount < base) ? 0 : t - amount - base;
  }
  return std::min<uint32_t>(r, 65535u);
}

}  // namespace kezttone
