// Error diffusion with a narrow (4-neighbour) and a wide (12-neighbour)
// kernel, mid-tone noise from the C library's generator sequence seeded with
// 1, so that equal pages give equal results. The sequence comes from a
// private copy of the generator: the step shares no hidden state with the
// process (nor with another thread diffusing a page).
//
// Positions beyond either end of a row hold the store's reset value (128),
// and every pixel's error is carried to the next row.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <memory>
#include <vector>

#include "Filter/bit_rows.h"
#include "Filter/emphasis_tables.h"
#include "Filter/libc_random.h"

namespace keztfilter {
namespace {

constexpr int32_t kResetError = 128;

struct FreeDeleter {
  void operator()(int32_t* p) const { free(p); }
};
using ErrorRows = std::unique_ptr<int32_t, FreeDeleter>;

ErrorRows AllocRows(size_t count) { return ErrorRows(static_cast<int32_t*>(malloc(sizeof(int32_t) * count))); }

void Fill(int32_t* slots, size_t count, int32_t value) { std::fill(slots, slots + count, value); }

// The pixel as the diffusion sees it: clipped to white or black when asked.
struct Clip {
  bool on;
  int white;
  int black;
  explicit Clip(const KEZT_S_ERROR_DIFFUSION& r)
      : on(r.dwClip == 2), white(static_cast<int>(r.dwWhite & 0xFF)), black(static_cast<int>(r.dwBlack & 0xFF)) {}

  int Sum(int error, int pixel) const {
    if (on && pixel > white) return error + 255;
    if (on && pixel < black) return error;
    return error + pixel;
  }
};

inline int MidToneNoise(int pixel, LibcRandom& random) { return pixel >= 112 && pixel <= 144 ? (random.Next() & 31) : 0; }

// Non-zero-variant decision: the error stays within 0..254.
inline bool DecideClamped(int sum, int32_t* error) {
  if (sum < 255) {
    *error = std::max(sum, 0);
    return false;
  }
  int e = sum - 255;
  if (e >= 255) e = sum - 510;
  *error = std::max(e, 0);
  return true;
}

bool WideKernel(const KEZT_S_IMAGEINFO& in, const KEZT_S_ERROR_DIFFUSION& record) {
  if (record.dwKernel == 2) return true;
  return record.dwKernel == 0 && in.nXResolution >= kHighResolution;
}

}  // namespace

int ErrorDiffusion(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_ERROR_DIFFUSION* record,
                   int variant) {
  if (record == nullptr || !ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  if (WideKernel(*in, *record)) return ErrorDiffusionWide(in, out, record);

  const int width = out->nWidth;
  // Pixel x at slot x + 1 of its row; slots 0 and width + 1 lie outside.
  const size_t slots = static_cast<size_t>(width) + 2;
  ErrorRows store = AllocRows(2 * slots);
  if (!store) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* prev = store.get();
  int32_t* cur = prev + slots;
  Fill(store.get(), 2 * slots, variant == 0 ? 0 : kResetError);
  LibcRandom random(1);

  const Clip clip(*record);
  for (int y = 0; y < out->nHeight; ++y) {
    const uint8_t* src = in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine;
    uint8_t* dst = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
    PackRow(dst, width, RowEnd::Keep, [&](int x) {
      const int e = (prev[x] >> 3) + (prev[x + 1] >> 2) + (prev[x + 2] >> 3) + (cur[x] >> 1);
      const int pixel = src[x];
      const int sum = clip.Sum(e, pixel) + MidToneNoise(pixel, random);
      bool light;
      if (variant == 0) {
        light = sum >= 255;
        cur[x + 1] = light ? sum - 255 : sum;
      } else {
        light = DecideClamped(sum, &cur[x + 1]);
      }
      return light;
    });
    std::swap(prev, cur);
    Fill(cur, slots, kResetError);
  }
  return KEZT_C_ERR_NOERROR;
}

int ErrorDiffusionWide(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_ERROR_DIFFUSION* record) {
  if (record == nullptr || !ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  const int width = out->nWidth;
  // Pixel x at slot x + 2; two slots outside on either side.
  const size_t slots = static_cast<size_t>(width) + 4;
  ErrorRows store = AllocRows(3 * slots);
  if (!store) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* up2 = store.get();
  int32_t* up1 = up2 + slots;
  int32_t* cur = up1 + slots;
  Fill(store.get(), 3 * slots, kResetError);
  LibcRandom random(1);

  const Clip clip(*record);
  auto part = [](int32_t error, int weight) { return (error * weight) >> 5; };
  for (int y = 0; y < out->nHeight; ++y) {
    const uint8_t* src = in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine;
    uint8_t* dst = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
    PackRow(dst, width, RowEnd::Keep, [&](int x) {
      // Slots x .. x + 4 hold pixels x - 2 .. x + 2.
      const int e = part(up2[x], 1) + part(up2[x + 1], 2) + part(up2[x + 2], 3) + part(up2[x + 3], 2) +
                    part(up2[x + 4], 1) + part(up1[x], 2) + part(up1[x + 1], 4) + part(up1[x + 2], 4) +
                    part(up1[x + 3], 3) + part(up1[x + 4], 2) + part(cur[x + 1], 5) + part(cur[x], 3);
      const int pixel = src[x];
      const int sum = clip.Sum(e, pixel) + MidToneNoise(pixel, random);
      return DecideClamped(sum, &cur[x + 2]);
    });
    int32_t* oldest = up2;
    up2 = up1;
    up1 = cur;
    cur = oldest;
    Fill(cur, slots, kResetError);
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter
