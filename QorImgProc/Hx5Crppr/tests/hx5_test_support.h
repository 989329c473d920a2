// Images for the Hx5 cropper's tests.
#pragma once

#include <stdint.h>

#include <vector>

#include "records/hx5_records.h"
#include "records/kezt_records.h"
#include "testkit/page_generator.h"

namespace hx5_test {

// An _HX5IMG over pixels it owns (rows packed).
struct OwnedHx5 {
  std::vector<uint8_t> pixels;
  _HX5IMG img{};

  OwnedHx5(int width, int height, int bits, int dpi, uint8_t fill = 0);
  OwnedHx5(const OwnedHx5&) = delete;
  OwnedHx5(OwnedHx5&& other) noexcept;

  uint8_t& at(int x, int y, int channel = 0);
  _HX5IMG* get() { return &img; }
};

OwnedHx5 FromPage(const testkit::Page& page);

// A sheet on a white backing (250): paper `paper`, a thin faint outline
// shadow (0.3 mm of 220).
testkit::PageSpec WhiteBackedSheet(int dpi, double skew, uint8_t paper, int depth = 8);

// Lines: a vertical one at x, a horizontal one through y = intercept.
inline _STRTLINE Vertical(double x) { return _STRTLINE{0.0, 0.0, 1, x}; }
inline _STRTLINE Flat(double intercept) { return _STRTLINE{0.0, intercept, 0, 0.0}; }

}  // namespace hx5_test
