// Threshold curve: each pixel's threshold follows its left and upper
// neighbours' thresholds and the local mid value of a reference image, held
// within a band around the base threshold.
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "Filter/bit_rows.h"
#include "Filter/emphasis_tables.h"

namespace keztfilter {
namespace {

constexpr int kToneHeader = 10;

// The reference image's pixels, clipped or clamped at its edges.
struct Reference {
  const uint8_t* pixels;
  size_t bpl;
  int width;
  int height;

  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * bpl + x]; }
  int Clamped(int x, int y) const {
    return At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
  }

  // Maximum and minimum of every column over rows y - radius .. y + radius,
  // leaving out rows outside the image.
  void ColumnRanges(int y, int radius, uint8_t* __restrict hi, uint8_t* __restrict lo) const {
    // Locals: stores through the byte pointers could otherwise alias them.
    const int y0 = std::max(0, y - radius), y1 = std::min(height - 1, y + radius);
    const int n = width;
    const uint8_t* first = pixels + static_cast<size_t>(y0) * bpl;
    std::copy(first, first + n, hi);
    std::copy(first, first + n, lo);
    for (int yy = y0 + 1; yy <= y1; ++yy) {
      const uint8_t* __restrict row = pixels + static_cast<size_t>(yy) * bpl;
      for (int x = 0; x < n; ++x) {
        hi[x] = std::max(hi[x], row[x]);
        lo[x] = std::min(lo[x], row[x]);
      }
    }
  }

  // Sum of the four edge differences over the 5x5 window, edges replicated.
  int EdgeSum(int x, int y) const {
    auto p = [&](int r, int c) { return Clamped(x + c - 2, y + r - 2); };
    return abs(p(0, 1) + p(0, 3) - p(4, 1) - p(4, 3)) + abs(p(1, 0) + p(3, 0) - p(1, 4) - p(3, 4)) +
           abs(p(0, 1) + p(1, 0) - p(3, 4) - p(4, 3)) + abs(p(0, 3) + p(1, 4) - p(3, 0) - p(4, 1));
  }
};

// Maximum and minimum of the column ranges x - radius .. x + radius for
// every x, leaving out columns outside the image.
void WindowRanges(const uint8_t* colHi, const uint8_t* colLo, int width, int radius, uint8_t* hi, uint8_t* lo) {
  std::copy(colHi, colHi + width, hi);
  std::copy(colLo, colLo + width, lo);
  for (int d = 1; d <= radius; ++d) {
    for (int x = 0; x + d < width; ++x) {
      hi[x] = std::max(hi[x], colHi[x + d]);
      lo[x] = std::min(lo[x], colLo[x + d]);
    }
    for (int x = d; x < width; ++x) {
      hi[x] = std::max(hi[x], colHi[x - d]);
      lo[x] = std::min(lo[x], colLo[x - d]);
    }
  }
}

// B held within the band [t - D, t + H] as far as it reaches. Both sides
// are found and one chosen, without a branch the data would mispredict.
inline int Band(int base, int t, int upper, int lower) {
  const int above = std::max(base, t - lower);
  const int below = std::min(base, t + upper);
  return base < t ? above : below;
}

// One pixel of the curve that carries its banded thresholds, from the sum
// of its left and upper neighbours' thresholds. With every input
// non-negative, as the usual records give, the division is a shift and the
// band the sum of a max and a min: the chain from one pixel to the next
// stays short and free of branches.
template <bool kNonNegative>
inline int BandedThreshold(int weight, int neighbours, int rest, int base, int upper, int lower) {
  const int n = weight * neighbours + rest;
  if (!kNonNegative) return Band(base, n / 16, upper, lower);
  const int t = n >> 4;
  return std::max(base, t - lower) + std::min(0, t + upper - base);
}

// One row: store holds the row above's thresholds and receives this row's.
template <bool kNonNegative>
void BandedThresholdRow(int32_t* __restrict store, const int32_t* __restrict weight,
                        const int32_t* __restrict rest, int width, int base, int upper, int lower) {
  int left = base;
  for (int x = 0; x < width; ++x) {
    left = BandedThreshold<kNonNegative>(weight[x], left + store[x], rest[x], base, upper, lower);
    store[x] = left;
  }
}

// Two rows at once, the lower one pixel behind: each step's two thresholds
// depend only on the step before, so the two chains run side by side. The
// upper row's thresholds go to `upperRow`, the lower row's to store.
void BandedThresholdRowPair(int32_t* __restrict store, int32_t* __restrict upperRow,
                            const int32_t* __restrict weightA, const int32_t* __restrict restA,
                            const int32_t* __restrict weightB, const int32_t* __restrict restB, int width, int base,
                            int upper, int lower) {
  int leftA = BandedThreshold<true>(weightA[0], base + store[0], restA[0], base, upper, lower);
  upperRow[0] = leftA;
  int leftB = base;
  for (int x = 1; x < width; ++x) {
    leftA = BandedThreshold<true>(weightA[x], leftA + store[x], restA[x], base, upper, lower);
    leftB = BandedThreshold<true>(weightB[x - 1], leftB + upperRow[x - 1], restB[x - 1], base, upper, lower);
    upperRow[x] = leftA;
    store[x - 1] = leftB;
  }
  store[width - 1] =
      BandedThreshold<true>(weightB[width - 1], leftB + upperRow[width - 1], restB[width - 1], base, upper, lower);
}

// The parts of each pixel's curve where flatness is the window's range
// below K: a flat pixel takes the mean of its neighbours' thresholds, any
// other one weighs them by W against its own mid value, (weight * (left +
// up) + rest) / 16 either way.
template <bool kTone>
void RangeCurveParts(const uint8_t* __restrict hi, const uint8_t* __restrict lo, const uint8_t* __restrict tone,
                     int width, int K, int W, int32_t* __restrict weight, int32_t* __restrict rest) {
  for (int x = 0; x < width; ++x) {
    const int mid = (hi[x] + lo[x]) >> 1;
    const bool flat = hi[x] - lo[x] < K;
    weight[x] = flat ? 8 : W;
    rest[x] = flat ? 0 : (8 - W) * 2 * (kTone ? tone[mid] : mid);
  }
}

bool Overlap(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes) {
  return a < b + bBytes && b < a + aBytes;
}

bool MakeReference(const KEZT_S_IMAGEINFO* in, const KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX& params,
                   Reference* ref) {
  const KEZT_S_IMAGEINFO* r = params.pReference;  // by value: the record is packed
  if (r == nullptr) r = in;
  ref->width = out->nWidth;
  ref->height = out->nHeight;
  ref->bpl = static_cast<size_t>(r->nBytesPerLine);
  if (r->nBytesPerLine < out->nWidth) return false;
  if (r->pImageData != nullptr) {
    ref->pixels = r->pImageData;
    return r->nWidth >= out->nWidth && r->nHeight >= out->nHeight;
  }
  // The input's pixels read at the reference's row length.
  ref->pixels = in->pImageData;
  return r->nBytesPerLine <= in->nBytesPerLine;
}

}  // namespace

int SimpleQVR(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX* params,
              const uint8_t* toneBlock, int wide, int variant, int scannerType) {
  if (params == nullptr || !ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  const int width = out->nWidth, height = out->nHeight;
  if (width == 0 || height == 0) return KEZT_C_ERR_NOERROR;
  Reference ref{};
  if (!MakeReference(in, out, *params, &ref)) return KEZT_C_ERR_PARAMETER;

  // Per column: the threshold carried down from the row above, then the
  // parts of each pixel's curve that do not depend on its neighbours'
  // thresholds (found for the whole row before the recurrence that needs
  // them), then the row's thresholds that the bits compare against.
  const size_t w = static_cast<size_t>(width);
  std::unique_ptr<int32_t, decltype(&free)> columns(static_cast<int32_t*>(malloc(sizeof(int32_t) * 7 * w)), &free);
  std::unique_ptr<uint8_t, decltype(&free)> rangeRows(static_cast<uint8_t*>(malloc(4 * w)), &free);
  if (!columns || !rangeRows) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* const store = columns.get();
  int32_t* const weight = store + w;     // of the sum left + up, of 16
  int32_t* const rest = weight + w;      // the mid value's share, of 16
  int32_t* const threshold = rest + w;   // what the pixel is compared with
  int32_t* const nextWeight = threshold + w;  // the same for the row below
  int32_t* const nextRest = nextWeight + w;
  uint8_t* const colHi = rangeRows.get();
  uint8_t* const colLo = colHi + w;
  uint8_t* const winHi = colLo + w;
  uint8_t* const winLo = winHi + w;

  const int K = params->nContrast, W = params->nWeight, B = params->nBase;
  const int H = params->nUpper, D = params->nLower;
  const int radius = wide != 0 ? 2 : 1;
  const bool edgeFlatness = scannerType == kScannerTypeTEMK2 && variant != 0;
  const uint8_t* tone = toneBlock != nullptr ? toneBlock + kToneHeader : nullptr;
  // Thresholds, weights and mid values that stay within 0..65535.
  constexpr int kSmall = 65535;
  const bool nonNegative = B >= 0 && B <= kSmall && H >= 0 && H <= kSmall && D >= 0 && D <= kSmall && W >= 0 && W <= 8;

  // A flat pixel takes the mean of its neighbours' thresholds, any other
  // one weighs them by W against its own mid value: (weight * (left + up)
  // + rest) / 16 either way. Each case gets its own loop, so that the usual
  // one (flat by the range, no tone) vectorises.
  auto curveParts = [&](int y, int32_t* weightOf, int32_t* restOf) {
    ref.ColumnRanges(y, radius, colHi, colLo);
    WindowRanges(colHi, colLo, width, radius, winHi, winLo);
    if (edgeFlatness) {
      for (int x = 0; x < width; ++x) {
        const int mid = (winHi[x] + winLo[x]) >> 1;
        const bool flat = ref.EdgeSum(x, y) / 8 < K;
        weightOf[x] = flat ? 8 : W;
        restOf[x] = flat ? 0 : (8 - W) * 2 * (tone != nullptr ? tone[mid] : mid);
      }
    } else if (tone != nullptr) {
      RangeCurveParts<true>(winHi, winLo, tone, width, K, W, weightOf, restOf);
    } else {
      RangeCurveParts<false>(winHi, winLo, nullptr, width, K, W, weightOf, restOf);
    }
  };
  auto rowOf = [&](int y) { return in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine; };
  auto bitsOf = [&](int y) { return out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine; };

  if (variant != 0) {
    // The row above of the first row is the base threshold.
    std::fill(store, store + w, B);
    // Two rows at a time read the lower row's pixels before the upper row's
    // bits are written: only when the bits cannot land on those pixels.
    const size_t outBytes = static_cast<size_t>(height) * out->nBytesPerLine;
    const bool apart = !Overlap(out->pImageData, outBytes, in->pImageData, static_cast<size_t>(height) * in->nBytesPerLine) &&
                       !Overlap(out->pImageData, outBytes, ref.pixels, static_cast<size_t>(height) * ref.bpl);
    int y = 0;
    for (; nonNegative && apart && y + 1 < height; y += 2) {
      curveParts(y, weight, rest);
      curveParts(y + 1, nextWeight, nextRest);
      BandedThresholdRowPair(store, threshold, weight, rest, nextWeight, nextRest, width, B, H, D);
      const uint8_t* upperSrc = rowOf(y);
      const uint8_t* lowerSrc = rowOf(y + 1);
      PackRow(bitsOf(y), width, RowEnd::Zero, [&](int x) { return upperSrc[x] >= threshold[x]; });
      PackRow(bitsOf(y + 1), width, RowEnd::Zero, [&](int x) { return lowerSrc[x] >= store[x]; });
    }
    for (; y < height; ++y) {
      curveParts(y, weight, rest);
      if (nonNegative)
        BandedThresholdRow<true>(store, weight, rest, width, B, H, D);
      else
        BandedThresholdRow<false>(store, weight, rest, width, B, H, D);
      const uint8_t* src = rowOf(y);
      PackRow(bitsOf(y), width, RowEnd::Zero, [&](int x) { return src[x] >= store[x]; });
    }
    return KEZT_C_ERR_NOERROR;
  }

  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rowOf(y);
    uint8_t* dst = bitsOf(y);
    curveParts(y, weight, rest);
    // The first row and column start from the base threshold; a column
    // carries its threshold before the band, the bits compare with it
    // after.
    int left = y == 0 ? B : (store[0] + B) / 2;
    store[0] = left;
    threshold[0] = Band(B, left, H, D);
    for (int x = 1; x < width; ++x) {
      left = y == 0 ? (left + B) / 2 : (weight[x] * (left + store[x]) + rest[x]) / 16;
      store[x] = left;
      threshold[x] = Band(B, left, H, D);
    }
    PackRow(dst, width, RowEnd::Zero, [&](int x) { return src[x] + B - threshold[x] >= 128; });
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter
