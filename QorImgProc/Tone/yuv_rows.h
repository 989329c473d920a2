// Row kernels of the 10-bit fixed-point Y/Cb/Cr conversion that the
// luminance split and rebuild use, shared by the converter and by the
// filter's row-by-row colour pass so that both give the same bytes.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "Tone/conv.h"
#include "rowcode/row_code.h"

namespace kezttone {

DRAVO_ROW_KERNEL int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Channel positions of a 24-bit pixel for the dropouts and the luminance
// split: order 6 is B,G,R, everything else R,G,B.
constexpr int RedAt(int order) { return order == kColorOrderBGR ? 2 : 0; }
constexpr int BlueAt(int order) { return order == kColorOrderBGR ? 0 : 2; }

struct Yuv {
  int y, cb, cr;
};

DRAVO_ROW_KERNEL int LumaOf(int r, int g, int b) { return (306 * r + 601 * g + 117 * b) >> 10; }

DRAVO_ROW_KERNEL Yuv ToYuv(const uint8_t* px, int order) {
  const int r = px[RedAt(order)], g = px[1], b = px[BlueAt(order)];
  return {LumaOf(r, g, b), ((512 * b - 339 * g - 172 * r) >> 10) + 128, ((512 * r - 429 * g - 83 * b) >> 10) + 128};
}

DRAVO_ROW_KERNEL void FromYuv(int y, int cb, int cr, uint8_t* px, int order) {
  const int u = cb - 128, v = cr - 128;
  px[RedAt(order)] = static_cast<uint8_t>(Clamp255((1024 * y + 1441 * v) >> 10));
  px[1] = static_cast<uint8_t>(Clamp255((1024 * y - 354 * u - 734 * v) >> 10));
  px[BlueAt(order)] = static_cast<uint8_t>(Clamp255((1024 * y + 1822 * u) >> 10));
}

// The luminance of a row of 24-bit pixels, the pixels left as they are.
template <int kOrder>
DRAVO_ROW_KERNEL void LumaRow(const uint8_t* px, uint8_t* luma, int width) {
  for (int x = 0; x < width; ++x, px += 3)
    luma[x] = static_cast<uint8_t>(LumaOf(px[RedAt(kOrder)], px[1], px[BlueAt(kOrder)]));
}

// A row of 24-bit pixels rebuilt in place from a new luminance and their own
// colour difference: the bytes the split into Y,Cb,Cr followed by the
// rebuild from that luminance give.
template <int kOrder>
DRAVO_ROW_KERNEL void RebuildRgbRow(uint8_t* px, const uint8_t* luma, int width) {
  for (int x = 0; x < width; ++x, px += 3) {
    const Yuv c = ToYuv(px, kOrder);
    FromYuv(luma[x], c.cb, c.cr, px, kOrder);
  }
}

// Calls body with the colour order as a compile-time constant.
template <typename Body>
void WithOrder(uint32_t colorSeq, const Body& body) {
  if (colorSeq == static_cast<uint32_t>(kColorOrderBGR))
    body(std::integral_constant<int, kColorOrderBGR>());
  else
    body(std::integral_constant<int, kColorOrderRGB>());
}

}  // namespace kezttone
