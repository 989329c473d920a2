/*
 * Resamples an image along a turned grid using integer steps only. Hx5RotateSteps turns the angle
 * into per-pixel steps, and hx5Rotate12 walks the output with them, blending four input pixels at
 * each position through a product table built anew for each call.
 */
#include "rotate12.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vdl_state.h"

namespace vdl {
namespace {

// M[a][b] = (a * b) >> 8, row a.
std::vector<uint8_t> ProductTable() {
  std::vector<uint8_t> m(256 * 256);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) m[a * 256 + b] = static_cast<uint8_t>((a * b) >> 8);
  return m;
}

}  // namespace

RotateSteps Hx5RotateSteps(double angle) {
  const double r = angle * kPiNineDigits / 180.0;
  return RotateSteps{static_cast<int>(std::cos(r) * 1024.0), static_cast<int>(std::sin(-r) * 1024.0)};
}

int hx5Rotate12(const _HX5IMG* in, _HX5IMG* out, double angle, double x0, double y0) {
  const RotateSteps k = Hx5RotateSteps(angle);
  const int32_t startX = static_cast<int32_t>(x0 * 1024.0);
  const int32_t startY = static_cast<int32_t>(y0 * 1024.0);
  const std::vector<uint8_t> table = ProductTable();
  const uint8_t* m = table.data();
  const auto mul = [m](int a, int b) { return static_cast<int>(m[a * 256 + b]); };
  const int bpp = BytesPerPixel(*in);
  // Limits the walk to what one output line can hold, so a short line length never spills into the
  // next row.
  const int columns = std::min(out->nWidth, out->nBytesPerLine / bpp);
  int32_t rowX = startX;
  int32_t rowY = startY;
  for (int j = 0; j < out->nHeight; ++j) {
    uint8_t* dst = out->pData + static_cast<int64_t>(j) * out->nBytesPerLine;
    int32_t x = rowX;
    int32_t y = rowY;
    for (int i = 0; i < columns; ++i, x += k.kc, y += k.ks) {
      const int px = x >> 10;
      const int py = y >> 10;
      uint8_t* o = dst + i * bpp;
      // The last column and row are excluded too, because the blend reads the neighbours to the
      // right and below.
      if (px < 0 || px >= in->nWidth - 1 || py < 0 || py >= in->nHeight - 1) {
        std::fill(o, o + bpp, 255);
        continue;
      }
      // Keeps the upper 8 of the 10 fraction bits: x = 1536 is pixel 1 with fx 128, half way.
      const int fx = (x >> 2) & 255;
      const int fy = (y >> 2) & 255;
      const uint8_t* p00 = in->pData + static_cast<int64_t>(py) * in->nBytesPerLine + px * bpp;
      const uint8_t* p10 = p00 + in->nBytesPerLine;
      for (int c = 0; c < bpp; ++c) {
        const int top = mul(p00[c], 255 - fx) + mul(p00[c + bpp], fx);
        const int bottom = mul(p10[c], 255 - fx) + mul(p10[c + bpp], fx);
        o[c] = static_cast<uint8_t>(mul(top, 255 - fy) + mul(bottom, fy));
      }
    }
    // The row start moves at right angles to the pixel step (kc, ks), hence the exchanged steps
    // and the minus sign.
    rowX -= k.ks;
    rowY += k.kc;
  }
  return 0;
}

}  // namespace vdl
