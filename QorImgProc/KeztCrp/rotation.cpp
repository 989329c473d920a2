/*
 * Fills the destination by walking its pixels and fetching each value from the source, so the
 * result has no gaps. One template serves gray and colour, which differ only in bytes per pixel.
 * The source position is an integer with 10 fractional bits that moves by a fixed step per column
 * and per row. Source and destination must not share pixels, since source rows are read again
 * after output has been written.
 */
#include "rotation.h"

#include <math.h>
#include <stdint.h>

#include <vector>

#include "numeric/pi.h"

namespace keztcrp {
namespace {

using dravo::kPiNineDigits;

bool Usable(const _HX5IMG* image) {
  return image != nullptr && image->pData != nullptr && image->nWidth > 0 && image->nHeight > 0;
}

// T[a][b] = (a * b) >> 8, built once per call.
std::vector<uint8_t> ProductTable() {
  std::vector<uint8_t> t(256 * 256);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) t[a * 256 + b] = static_cast<uint8_t>((a * b) >> 8);
  return t;
}

template <int kChannels>
int Rotate(const _HX5IMG* src, _HX5IMG* dst, double angle, double x0, double y0) {
  if (!Usable(src) || !Usable(dst)) return 0;
  const double rad = angle * kPiNineDigits / 180.0;
  const int64_t X0 = static_cast<int64_t>(x0 * 1024.0), Y0 = static_cast<int64_t>(y0 * 1024.0);
  // Truncated to 1/1024 pixel: 10 degrees gives Ks = -177 and Kc = 1008. The error of under 1/1024
  // per step adds up to less than 2 px over 2000 columns.
  const int64_t Ks = static_cast<int64_t>(sin(-rad) * 1024.0), Kc = static_cast<int64_t>(cos(rad) * 1024.0);
  const std::vector<uint8_t> table = ProductTable();
  auto T = [&](int a, int b) { return table[a * 256 + b]; };
  const int64_t w = src->nWidth, h = src->nHeight;
  const int64_t stride = src->nBytesPerLine;
  int64_t rowX = X0, rowY = Y0;
  for (int j = 0; j < dst->nHeight; ++j, rowX -= Ks, rowY += Kc) {
    uint8_t* out = dst->pData + int64_t{j} * dst->nBytesPerLine;
    int64_t X = rowX, Y = rowY;
    for (int i = 0; i < dst->nWidth; ++i, X += Kc, Y += Ks, out += kChannels) {
      // The shift rounds down, so -0.5 becomes -1 and is rejected, where a division would give 0.
      // The limits w - 1 and h - 1 leave room for the right and lower neighbours.
      const int64_t ix = X >> 10, iy = Y >> 10;
      if (ix < 0 || ix >= w - 1 || iy < 0 || iy >= h - 1) {
        for (int c = 0; c < kChannels; ++c) out[c] = 0;
        continue;
      }
      const int fx = static_cast<int>((X >> 2) & 0xFF), fy = static_cast<int>((Y >> 2) & 0xFF);
      const uint8_t* p0 = src->pData + iy * stride + ix * kChannels;
      const uint8_t* p1 = p0 + stride;
      for (int c = 0; c < kChannels; ++c) {
        const int top = T(p0[c], 255 - fx) + T(p0[c + kChannels], fx);
        const int bottom = T(p1[c], 255 - fx) + T(p1[c + kChannels], fx);
        out[c] = static_cast<uint8_t>(T(top, 255 - fy) + T(bottom, fy));
      }
    }
  }
  return 1;
}

}  // namespace

int hx5Rotate12_Gray(const _HX5IMG* src, _HX5IMG* dst, double angle, double x0, double y0) {
  return Rotate<1>(src, dst, angle, x0, y0);
}

int hx5Rotate12_Color(const _HX5IMG* src, _HX5IMG* dst, double angle, double x0, double y0) {
  return Rotate<3>(src, dst, angle, x0, y0);
}

}  // namespace keztcrp
