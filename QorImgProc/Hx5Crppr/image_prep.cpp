/*
 * Smooths pixels into row and column profiles, derives gradients and peaks from such profiles, and
 * builds reduced or copied images. The window functions check no bounds, so callers must pick
 * centres far enough from the border. Pixels are interleaved in the images, whereas the profiles
 * hold one plane per channel. Functions that create an image write its geometry first and then
 * allocate pixels that the caller has to release.
 */
#include "image_prep.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace hx5crppr {
namespace {

using hx5::BytesPerPixel;

uint8_t* At(const _HX5IMG* image, int x, int y, int channel) {
  // The row is widened to 64 bits before the multiplication, so the offset of a large image does
  // not overflow int.
  return image->pData + static_cast<int64_t>(y) * image->nBytesPerLine +
         static_cast<int64_t>(x) * BytesPerPixel(image) + channel;
}

// step is the distance between two samples of one channel: 1 for grey, 3 for interleaved colour.
// Two pixels on each side of p and two rows above and below it must be readable.
template <typename Sum>
Sum WindowSum(const uint8_t* p, int stride, int step) {
  Sum sum = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) sum += p[dy * stride + dx * step];
  return sum;
}

// Window means at positions 2 .. n - 3 through `at`, then the end copies.
template <typename At>
void WindowProfile(int n, uint8_t* dev, uint8_t* mean, At at) {
  // Below 5 entries no centre has a complete window, so nothing is computed.
  for (int i = 2; i <= n - 3 && n >= 5; ++i) {
    uint32_t d = 0, m = 0;
    at(i, &d, &m);
    dev[i] = static_cast<uint8_t>(std::min<uint32_t>(d, 255));
    mean[i] = static_cast<uint8_t>(std::min<uint32_t>(m, 255));
  }
  if (n < 3) return;
  for (uint8_t* a : {dev, mean}) {
    // With n = 10 the loop fills 2 to 7; entries 0 and 1 then repeat entry 2, and 8 and 9 repeat
    // entry 7. The flat ends keep a gradient over the profile from seeing a false step there.
    a[0] = a[1] = a[2];
    a[n - 2] = a[n - 1] = a[n - 3];
  }
}

// Lines are packed without padding, and the region limits are inclusive, hence the width - 1 and
// height - 1.
void SetImageSize(_HX5IMG* image, int width, int height, int channels) {
  image->nWidth = width;
  image->nHeight = height;
  image->nBytesPerLine = width * channels;
  image->nImageSize = height * image->nBytesPerLine;
  image->nRoiLeft = 0;
  image->nRoiTop = 0;
  image->nRoiRight = width - 1;
  image->nRoiBottom = height - 1;
}

bool HasPixels(const _HX5IMG* image) { return image != nullptr && image->pData != nullptr; }

template <int kChannels>
void Resize(const _HX5IMG* source, _HX5IMG* target) {
  const int64_t sw = source->nWidth, sh = source->nHeight;
  if (target->nWidth < 1 || target->nHeight < 1 || sw < 1 || sh < 1) return;
  // Steps and positions are fixed point with 16 fraction bits. The half step minus 32768 (half a
  // pixel) aligns pixel centres: reducing 200 columns to 100 gives a step of 131073, so target
  // column 0 reads position 32768, halfway between source columns 0 and 1.
  const int64_t stepY = (static_cast<uint64_t>(sh) << 16) / static_cast<uint64_t>(target->nHeight) + 1;
  const int64_t stepX = (static_cast<uint64_t>(sw) << 16) / static_cast<uint64_t>(target->nWidth) + 1;
  for (int j = 0; j < target->nHeight; ++j) {
    const int64_t posY = (stepY >> 1) - 32768 + j * stepY;
    const int64_t sy = posY >> 16, fy = (posY >> 8) & 255;
    // When enlarging, the first positions fall before pixel 0, and the lower neighbour of the last
    // row does not exist. Clamping both neighbours repeats the border pixel instead of reading
    // outside the buffer.
    const int64_t y0 = std::clamp<int64_t>(sy, 0, sh - 1), y1 = std::clamp<int64_t>(sy + 1, 0, sh - 1);
    uint8_t* out = target->pData + static_cast<int64_t>(j) * target->nBytesPerLine;
    for (int i = 0; i < target->nWidth; ++i) {
      const int64_t posX = (stepX >> 1) - 32768 + i * stepX;
      const int64_t sx = posX >> 16, fx = (posX >> 8) & 255;
      const int64_t x0 = std::clamp<int64_t>(sx, 0, sw - 1), x1 = std::clamp<int64_t>(sx + 1, 0, sw - 1);
      for (int c = 0; c < kChannels; ++c) {
        auto p = [&](int64_t x, int64_t y) -> int64_t {
          return source->pData[y * source->nBytesPerLine + x * kChannels + c];
        };
        // The four weights add up to 256 * 256 = 65536, so the shift by 16 brings the sum back
        // into byte range.
        const int64_t v = ((256 - fx) * (256 - fy) * p(x0, y0) + fx * (256 - fy) * p(x1, y0) +
                           (256 - fx) * fy * p(x0, y1) + fx * fy * p(x1, y1)) >>
                          16;
        out[i * kChannels + c] = static_cast<uint8_t>(v);
      }
    }
  }
}

}  // namespace

// 41 / 1024 stands in for 1 / 25 without a division. Twenty-five pixels of 255 sum to 6375, and
// 6375 * 41 >> 10 is 255, so the mean still fits a byte.
void GetStDev_Mono(const uint8_t* p, int stride, uint32_t* dev, uint32_t* mean, int) {
  *mean = (WindowSum<uint32_t>(p, stride, 1) * 41) >> 10;
  *dev = 0;
}

void GetStDev_RGB(const uint8_t* p, int stride, uint32_t* dev, uint32_t* mean, int) {
  *mean = (WindowSum<uint32_t>(p, stride, 3) * 41) >> 10;
  *dev = 0;
}

void GetStDev_Mono(const uint8_t* p, int stride, double* dev, double* mean, int) {
  *mean = WindowSum<uint32_t>(p, stride, 1) / 25.0;
  *dev = 0;
}

void GetStDev_RGB(const uint8_t* p, int stride, double* dev, double* mean, int) {
  *mean = WindowSum<uint32_t>(p, stride, 3) / 25.0;
  *dev = 0;
}

// The window reaches two rows up and down, so row must lie between 2 and the height - 3. For
// depths other than 24 bits the channel is ignored.
void GetStDevH(const _HX5IMG* image, int row, int channel, uint8_t* dev, uint8_t* mean) {
  const bool rgb = image->nBitsPerPixel == 24;
  WindowProfile(image->nWidth, dev, mean, [&](int x, uint32_t* d, uint32_t* m) {
    const uint8_t* p = At(image, x, row, rgb ? channel : 0);
    if (rgb) {
      GetStDev_RGB(p, image->nBytesPerLine, d, m, 1);
    } else {
      GetStDev_Mono(p, image->nBytesPerLine, d, m, 1);
    }
  });
}

// Here the column is the fixed coordinate and must lie between 2 and the width - 3; the buffers
// need one entry per image row.
void GetStDevV(const _HX5IMG* image, int column, int channel, uint8_t* dev, uint8_t* mean) {
  const bool rgb = image->nBitsPerPixel == 24;
  WindowProfile(image->nHeight, dev, mean, [&](int y, uint32_t* d, uint32_t* m) {
    const uint8_t* p = At(image, column, y, rgb ? channel : 0);
    if (rgb) {
      GetStDev_RGB(p, image->nBytesPerLine, d, m, 1);
    } else {
      GetStDev_Mono(p, image->nBytesPerLine, d, m, 1);
    }
  });
}

void MakeStdData(const _HX5IMG* image, int bottom, uint8_t* devRow, uint8_t* meanRow) {
  // These are the outermost rows whose 5 x 5 window stays inside the image. Each buffer needs
  // width * planes bytes, with plane c starting at c * width.
  const int row = bottom != 0 ? image->nHeight - 3 : 2;
  const int planes = BytesPerPixel(image), w = image->nWidth;
  for (int c = 0; c < planes; ++c) GetStDevH(image, row, c, devRow + c * w, meanRow + c * w);
}

uint8_t GetAve_Mono(const uint8_t* p, int stride) {
  int sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) sum += p[dy * stride + dx];
  // Adding 0.5 before the truncation rounds to nearest: a sum of 13 gives 1, a sum of 14 gives 2.
  return static_cast<uint8_t>(sum / 9.0 + 0.5);
}

uint8_t GetAve_RGB(const uint8_t* p, int stride) {
  int sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) sum += p[dy * stride + 3 * dx];
  return static_cast<uint8_t>(sum / 9.0 + 0.5);
}

// With n = 100, channel 1 lands in out[100] to out[199]. The 3 x 3 window reaches one pixel beyond
// the run, so column must be at least 1 and column + n at most the width - 1.
void GetAveH(const _HX5IMG* image, int row, int column, int n, uint8_t* out) {
  const int planes = BytesPerPixel(image);
  for (int c = 0; c < planes; ++c)
    for (int i = 0; i < n; ++i) {
      const uint8_t* p = At(image, column + i, row, c);
      out[c * n + i] = planes == 3 ? GetAve_RGB(p, image->nBytesPerLine) : GetAve_Mono(p, image->nBytesPerLine);
    }
}

void GetAveV(const _HX5IMG* image, int column, int row, int n, uint8_t* out) {
  const int planes = BytesPerPixel(image);
  for (int c = 0; c < planes; ++c)
    for (int i = 0; i < n; ++i) {
      const uint8_t* p = At(image, column, row + i, c);
      out[c * n + i] = planes == 3 ? GetAve_RGB(p, image->nBytesPerLine) : GetAve_Mono(p, image->nBytesPerLine);
    }
}

// The values 10, 10, 50, 50 give 0, 40, 40, 0: a sharp step shows up in both entries beside it.
void GetGrad(const uint8_t* p, int* g, int n) {
  if (n < 1) return;
  for (int i = 1; i <= n - 2; ++i) g[i] = static_cast<int>(p[i + 1]) - static_cast<int>(p[i - 1]);
  g[0] = 0;
  g[n - 1] = 0;
}

// Reads both neighbours, so i must not be the first or last index. A tie on one side still counts:
// in 3, 5, 5, 3 both fives are reported as maxima. kind is also 0 when the result is false, so
// test the result first.
bool IsPeak_1(const int* g, int i, int* kind) {
  const int a = g[i - 1], b = g[i], c = g[i + 1];
  *kind = 0;
  if (a == b && b == c) return false;
  if (b >= a && b >= c) {
    *kind = 1;
    return true;
  }
  return b <= a && b <= c;
}

// The triple -5, -2, -4 is a maximum for IsPeak_1 but is refused here, because a maximum needs
// values of 0 or more and a minimum values of 0 or less.
bool IsPeak_NV(const int* g, int i, int* kind) {
  const int a = g[i - 1], b = g[i], c = g[i + 1];
  *kind = 0;
  if (a == b && b == c) return false;
  if (b >= a && b >= c && a >= 0 && b >= 0 && c >= 0) {
    *kind = 1;
    return true;
  }
  return b <= a && b <= c && a <= 0 && b <= 0 && c <= 0;
}

void DoGamma(_HX5IMG* image, uint8_t upper, uint8_t lower, double gamma) {
  uint8_t table[256];
  for (int i = 0; i <= lower; ++i) table[i] = 0;
  for (int i = upper; i <= 255; ++i) table[i] = 255;
  // m counts the levels strictly between the limits. With limits 100 and 200 it is 99, so level
  // 199 already maps to 255; at gamma 2 level 150 maps to 181, so a gamma above 1 brightens the
  // middle tones.
  const int m = upper - lower - 1;
  for (int i = 1; i <= m; ++i) {
    const int v = static_cast<int>(pow(i * (255.0 / m) / 255, 1 / gamma) * 255 + 0.5);
    table[lower + i] = static_cast<uint8_t>(std::min(v, 255));
  }
  for (int y = 0; y < image->nHeight; ++y) {
    uint8_t* row = image->pData + static_cast<int64_t>(y) * image->nBytesPerLine;
    // The whole line is mapped, so all channels share one table and any padding bytes change too.
    for (int i = 0; i < image->nBytesPerLine; ++i) row[i] = table[row[i]];
  }
}

int GetMiniImg(const _HX5IMG* source, _HX5IMG* mini) {
  if (!HasPixels(source) || mini == nullptr || mini->nBitsPerPixel != source->nBitsPerPixel) return -1;
  if (mini->nXResolution == 0) mini->nXResolution = 100;
  if (mini->nYResolution == 0) mini->nYResolution = 100;
  const int channels = BytesPerPixel(source);
  // The horizontal resolutions alone choose the method. From 300 to 100 every third pixel is
  // taken; from 250 to 100 the remainder is 50, so 1000 columns are resampled to 400.
  if (source->nXResolution % mini->nXResolution != 0) {
    const int width = static_cast<int>(static_cast<double>(mini->nXResolution) / source->nXResolution * source->nWidth);
    const int height =
        static_cast<int>(static_cast<double>(mini->nYResolution) / source->nYResolution * source->nHeight);
    SetImageSize(mini, width, height, channels);
    // At least one byte is requested, so a null result means a failed allocation and not an empty
    // image.
    mini->pData = static_cast<uint8_t*>(calloc(std::max(mini->nImageSize, 1), 1));
    if (mini->pData == nullptr) return -2;
    // The buffer already exists when a source of 5 pixels or fewer is refused, so the caller has
    // to release it on -1 as well.
    return NOIPP_Resize(source, mini);
  }
  const int fx = source->nXResolution / mini->nXResolution, fy = source->nYResolution / mini->nYResolution;
  // Catches a source resolution of 0, which passes the remainder test, and a vertical resolution
  // below the one wanted.
  if (fx < 1 || fy < 1) return -1;
  // Rounding up keeps the last partial step without reading outside: 1000 columns at a ratio of 3
  // give 334, the last one read from column 999.
  const int width = (source->nWidth + fx - 1) / fx, height = (source->nHeight + fy - 1) / fy;
  SetImageSize(mini, width, height, channels);
  mini->pData = static_cast<uint8_t*>(calloc(std::max(mini->nImageSize, 1), 1));
  if (mini->pData == nullptr) return -2;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) memcpy(At(mini, i, j, 0), At(source, i * fx, j * fy, 0), channels);
  return 0;
}

int NOIPP_Resize(const _HX5IMG* source, _HX5IMG* target) {
  if (!HasPixels(source) || !HasPixels(target) || source->nWidth <= 5 || source->nHeight <= 5) return -1;
  if (source->nBitsPerPixel == 24) {
    Resize_Color(source, target);
  } else {
    Resize_Gray(source, target);
  }
  return 0;
}

void Resize_Gray(const _HX5IMG* source, _HX5IMG* target) { Resize<1>(source, target); }
void Resize_Color(const _HX5IMG* source, _HX5IMG* target) { Resize<3>(source, target); }

int GetHalfImage(const _HX5IMG* source, _HX5IMG* half) {
  const int channels = BytesPerPixel(source);
  half->nBitsPerPixel = source->nBitsPerPixel;
  half->nColorOrder = source->nColorOrder;
  // Odd sizes round up, so 5 columns become 3, taken from columns 0, 2 and 4.
  SetImageSize(half, (source->nWidth + 1) / 2, (source->nHeight + 1) / 2, channels);
  half->nXResolution = source->nXResolution >> 1;
  half->nYResolution = source->nYResolution >> 1;
  half->pData = static_cast<uint8_t*>(malloc(std::max(half->nImageSize, 1)));
  if (half->pData == nullptr) return -2;
  for (int j = 0; j < half->nHeight; ++j)
    for (int i = 0; i < half->nWidth; ++i) memcpy(At(half, i, j, 0), At(source, 2 * i, 2 * j, 0), channels);
  return 0;
}

int DuplicateImage(const _HX5IMG* source, _HX5IMG* copy) {
  *copy = *source;
  // The record copy has just brought the source's pixel pointer along. Replacing it at once keeps
  // the two records from sharing one buffer, even when the allocation fails.
  copy->pData = static_cast<uint8_t*>(malloc(std::max(source->nImageSize, 1)));
  if (copy->pData == nullptr) return -2;
  if (source->nImageSize > 0) memcpy(copy->pData, source->pData, source->nImageSize);
  return 0;
}

}  // namespace hx5crppr
