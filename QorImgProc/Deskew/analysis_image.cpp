#include "analysis_image.h"

#include <string.h>

#include <algorithm>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rowcode/row_code.h"
#include "image_buffers.h"
#include "page_scratch.h"

namespace deskew {
namespace {

constexpr int kReferenceRows = 16;

uint8_t* Row(const I3ipImageInfo* img, int64_t y) { return img->data + y * img->bytesPerLine; }

// The header of `from` with a new size and a zero-filled buffer of packed
// rows at the same number of bytes per pixel.
int NewImageLike(const I3ipImageInfo* from, uint32_t width, uint32_t height, I3ipImageInfo* out) {
  *out = *from;
  out->width = width;
  out->height = height;
  const uint64_t bpl = static_cast<uint64_t>(width) * BytesPerPixel(from);
  const uint64_t size = bpl * height;
  out->data = nullptr;
  if (size > UINT32_MAX) return 34;
  out->bytesPerLine = static_cast<uint32_t>(bpl);
  out->dataSize = static_cast<uint32_t>(size);
  return AllocMem(&out->data, static_cast<int64_t>(size));
}

void EnlargeFourTimes(const I3ipImageInfo* in, I3ipImageInfo* out) {
  const int bpp = BytesPerPixel(in);
  const int count = static_cast<int>(in->width) * 4 * bpp;
  const int64_t h = in->height;
  for (int64_t k = 0; k < h; ++k) {
    ZoomQuadrupleOneLine(Row(in, k), static_cast<int>(in->width), bpp == 3, Row(out, 4 * k));
    if (k >= 1) InterpolateThreeLines(Row(out, 4 * (k - 1)), Row(out, 4 * k), count, static_cast<int>(out->bytesPerLine));
  }
  if (h == 0) return;
  for (int64_t r = 4 * h - 3; r < 4 * h; ++r) memcpy(Row(out, r), Row(out, 4 * (h - 1)), count);
}

void EnlargeTwice(const I3ipImageInfo* in, I3ipImageInfo* out) {
  const int bpp = BytesPerPixel(in);
  for (int64_t y = 0; y < in->height; ++y) {
    const uint8_t* src = Row(in, y);
    uint8_t* dst = Row(out, 2 * y);
    for (uint32_t x = 0; x < in->width; ++x) {
      memcpy(dst + 2 * x * bpp, src + x * bpp, bpp);
      memcpy(dst + (2 * x + 1) * bpp, src + x * bpp, bpp);
    }
    memcpy(Row(out, 2 * y + 1), dst, out->bytesPerLine);
  }
}

// The top-left pixel of every 2 x 2 block.
void Halve(const I3ipImageInfo* in, I3ipImageInfo* out) {
  const int bpp = BytesPerPixel(in);
  for (int64_t y = 0; y < out->height; ++y) {
    const uint8_t* src = Row(in, 2 * y);
    uint8_t* dst = Row(out, y);
    for (uint32_t x = 0; x < out->width; ++x) memcpy(dst + x * bpp, src + 2 * x * bpp, bpp);
  }
}

// Every byte less its column's background, clamped at 0.
void SubtractBackground(const I3ipImageInfo* in, const uint8_t* background, I3ipImageInfo* out) {
  const size_t count = static_cast<size_t>(in->width) * BytesPerPixel(in);
  for (int64_t y = 0; y < in->height; ++y) {
    const uint8_t* src = Row(in, y);
    uint8_t* dst = Row(out, y);
    for (size_t i = 0; i < count; ++i) dst[i] = src[i] > background[i] ? src[i] - background[i] : 0;
  }
}

// The background row of a page sampled every `step` pixels and rows (1 or
// 2), `width` x `height` after sampling: the mean of its 16 reference rows
// per byte column. False (row untouched) when the sampled page is too short.
bool SampledBackground(const I3ipImageInfo* in, int step, uint32_t width, uint32_t height, bool bottom,
                       uint8_t* row) {
  const int64_t h = height;
  if (h < kReferenceRows || (bottom && h == kReferenceRows)) return false;
  const int64_t first = bottom ? h - kReferenceRows - 1 : 0;
  const int bpp = BytesPerPixel(in);
  const size_t count = static_cast<size_t>(width) * bpp;
  unsigned sums[3 * 256];  // a block of byte columns at a time, summed row by row
  for (size_t start = 0; start < count; start += sizeof sums / sizeof sums[0]) {
    const size_t n = std::min(count - start, sizeof sums / sizeof sums[0]);
    memset(sums, 0, n * sizeof sums[0]);
    for (int64_t y = first; y < first + kReferenceRows; ++y) {
      const uint8_t* src = Row(in, y * step);
      for (size_t i = 0; i < n; ++i) {
        const size_t j = start + i;
        sums[i] += src[(j / bpp) * step * bpp + j % bpp];
      }
    }
    for (size_t i = 0; i < n; ++i) row[start + i] = static_cast<uint8_t>(sums[i] >> 4);
  }
  return true;
}

// Pixels [from, width) of a colour analysis row: the largest of each pixel's
// bytes, less the background first where `bg` is given (clamped at 0).
void ColourRow(const uint8_t* src, const uint8_t* bg, uint32_t from, uint32_t width, size_t pixelStep, uint8_t* dst) {
  src += from * pixelStep;
  if (bg) {
    for (uint32_t x = from; x < width; ++x, src += pixelStep) {
      const uint8_t* b = bg + 3 * size_t{x};
      const uint8_t r = src[0] > b[0] ? src[0] - b[0] : 0;
      const uint8_t g = src[1] > b[1] ? src[1] - b[1] : 0;
      const uint8_t u = src[2] > b[2] ? src[2] - b[2] : 0;
      dst[x] = std::max({r, g, u});
    }
  } else {
    for (uint32_t x = from; x < width; ++x, src += pixelStep) dst[x] = std::max({src[0], src[1], src[2]});
  }
}

// Pixels [from, width) of a halved colour analysis row (every second 3-byte
// pixel), as ColourRow gives them, in two loops the compiler vectorises at
// every level: the largest of bytes i, i + 1, i + 2 (less `bg6`, the
// background spread to 6 bytes a pixel, where given) at every byte of the
// row into `largest`, then every sixth of those.
void HalvedColourRow(const uint8_t* __restrict src, const uint8_t* __restrict bg6, uint32_t from, uint32_t width,
                     uint8_t* __restrict largest, uint8_t* __restrict dst) {
  if (from >= width) return;
  const size_t first = 6 * size_t{from}, last = 6 * size_t{width - 1};
  // a less b clamped at 0, written as a byte maximum and a difference, which
  // the compiler vectorises without selects.
  auto less = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::max(a, b) - b); };
  if (bg6) {
    for (size_t i = first; i <= last; ++i)
      largest[i] = std::max({less(src[i], bg6[i]), less(src[i + 1], bg6[i + 1]), less(src[i + 2], bg6[i + 2])});
  } else {
    for (size_t i = first; i <= last; ++i) largest[i] = std::max({src[i], src[i + 1], src[i + 2]});
  }
  for (uint32_t x = from; x < width; ++x) dst[x] = largest[6 * size_t{x}];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The halved colour row (every second 3-byte pixel) reduced to the largest
// of each pixel's bytes, less the background first where `bg6` is given (the
// background row spread to 6 bytes a pixel): 16 pixels, 96 source bytes, a
// step, in three 32-byte loads whose two lanes hold consecutive 16-byte
// pieces. Each piece's red, green and blue bytes are moved to their pixel's
// byte by a shuffle per channel (the rest zero), and the largest of all is
// taken, the two lanes' at the end. Saturating subtraction is the scalar
// clamp at 0, so the bytes are the scalar loop's.
struct HalvedChannels {
  alignas(32) uint8_t index[3][3][32];  // [load][channel][lane byte]
  constexpr HalvedChannels() : index() {
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 32; ++b) {
          const int piece = 2 * j + b / 16, at = 6 * (b % 16) + c - 16 * piece;
          index[j][c][b] = static_cast<uint8_t>(at >= 0 && at < 16 ? at : 0x80);
        }
  }
};
constexpr HalvedChannels kHalvedChannels;

template <bool kSubtract>
__attribute__((target("avx2"))) void HalvedColourStepsAvx2(const uint8_t* s, const uint8_t* bg6, uint32_t steps,
                                                           uint8_t* dst) {
  for (uint32_t k = 0; k < steps; ++k, s += 96, bg6 += kSubtract ? 96 : 0, dst += 16) {
    __m256i largest;
    for (int j = 0; j < 3; ++j) {
      __m256i pieces = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * j));
      if (kSubtract)
        pieces = _mm256_subs_epu8(pieces, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bg6 + 32 * j)));
      for (int c = 0; c < 3; ++c) {
        const __m256i channel = _mm256_shuffle_epi8(
            pieces, _mm256_load_si256(reinterpret_cast<const __m256i*>(kHalvedChannels.index[j][c])));
        largest = j == 0 && c == 0 ? channel : _mm256_max_epu8(largest, channel);
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_max_epu8(_mm256_castsi256_si128(largest), _mm256_extracti128_si256(largest, 1)));
  }
}

// Returns the pixels done; reads below byte 96 steps of the row and of `bg6`.
uint32_t HalvedColourMaxAvx2(const uint8_t* src, const uint8_t* bg6, uint32_t width, size_t rowBytes, uint8_t* dst) {
  if (width < 16 || rowBytes < 96) return 0;
  // Step k reads bytes 96 k to 96 k + 95.
  const uint32_t steps = static_cast<uint32_t>(std::min<size_t>(width / 16, (rowBytes - 96) / 96 + 1));
  if (bg6)
    HalvedColourStepsAvx2<true>(src, bg6, steps, dst);
  else
    HalvedColourStepsAvx2<false>(src, nullptr, steps, dst);
  return 16 * steps;
}
#endif

// The analysis image of `in` sampled every `step` pixels and rows (1, or 2
// for the half size: the top-left pixel of every 2 x 2 block), `width` x
// `height` after sampling: the background form (the background row less,
// clamped at 0) or the framed form, 24-bit pixels reduced to the largest of
// their three bytes, in one pass into an 8-bit buffer of exactly its size.
// The same bytes as resampling, then ModifyImageForAnalysis.
int SampledAnalysisImage(const I3ipImageInfo* in, int step, uint32_t width, uint32_t height, bool subtract,
                         bool bottom, I3ipImageInfo* out) {
  const int bpp = BytesPerPixel(in);
  const uint32_t frame = subtract ? 0 : kAnalysisFrame;
  const uint64_t outWidth = uint64_t{width} + 2 * frame, outHeight = uint64_t{height} + 2 * frame;
  if (outWidth * outHeight * bpp > UINT32_MAX) return 34;  // what the resampled image could not hold either
  I3ipImageInfo result = *in;
  result.width = static_cast<uint32_t>(outWidth);
  result.height = static_cast<uint32_t>(outHeight);
  result.bitsPerPixel = 8;
  result.bytesPerLine = result.width;
  result.dataSize = static_cast<uint32_t>(outWidth * outHeight);
  result.data = static_cast<uint8_t*>(qorimgproc::TakePageScratch(result.dataSize > 0 ? result.dataSize : 1));
  if (result.data == nullptr) return 34;
  uint8_t background[3 * 1024];
  uint8_t* bg = background;
  uint8_t* heapBackground = nullptr;
  const size_t count = static_cast<size_t>(width) * bpp;
  if (subtract && count > sizeof background) {
    heapBackground = static_cast<uint8_t*>(malloc(count));
    if (heapBackground == nullptr) {
      qorimgproc::GivePageScratch(result.data);
      return 34;
    }
    bg = heapBackground;
  }
  if (subtract && !SampledBackground(in, step, width, height, bottom, bg)) memset(bg, 0, count);
  if (frame > 0) {
    memset(result.data, 0, static_cast<size_t>(frame) * result.bytesPerLine);
    memset(result.data + (result.height - frame) * static_cast<size_t>(result.bytesPerLine), 0,
           static_cast<size_t>(frame) * result.bytesPerLine);
  }
  const size_t pixelStep = static_cast<size_t>(step) * bpp;
  // The halved colour page in lanes where the CPU has them; the background
  // spread to the source's 6 bytes a pixel, with room for the last loads.
  const bool halvedColour = bpp == 3 && step == 2;
  const bool lanes = halvedColour && rowcode::Uses(rowcode::SimdLevel::kAvx2);
  std::vector<uint8_t> bg6, largest;
  if (halvedColour) largest.resize(6 * size_t{width});
  if (halvedColour && subtract) {
    bg6.assign(6 * size_t{width} + 16, 0);
    for (uint32_t x = 0; x < width; ++x) memcpy(&bg6[6 * size_t{x}], bg + 3 * size_t{x}, 3);
  }
  const size_t rowBytes = size_t{in->width} * 3;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = Row(in, static_cast<int64_t>(y) * step);
    uint8_t* dst = Row(&result, y + frame);
    memset(dst, 0, frame);
    memset(dst + frame + width, 0, frame);
    dst += frame;
    uint32_t from = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (lanes) from = HalvedColourMaxAvx2(src, subtract ? bg6.data() : nullptr, width, rowBytes, dst);
#endif
    if (halvedColour) {
      HalvedColourRow(src, subtract ? bg6.data() : nullptr, from, width, largest.data(), dst);
    } else if (bpp == 3) {
      ColourRow(src, subtract ? bg : nullptr, from, width, pixelStep, dst);
    } else if (subtract) {
      for (uint32_t x = 0; x < width; ++x, src += pixelStep) dst[x] = *src > bg[x] ? *src - bg[x] : 0;
    } else {
      for (uint32_t x = 0; x < width; ++x, src += pixelStep) dst[x] = *src;
    }
  }
  free(heapBackground);
  *out = result;
  return 0;
}

}  // namespace

int GetAnalyticalImage(const I3ipImageInfo* in, uint32_t flags, I3ipImageInfo* out, double* scale,
                       bool* allocated) {
  const int r = in->resolution;
  if (r < 50) return 52;
  const bool subtract = (flags & kAnalysisSubtractBackground) != 0;
  const bool bottom = (flags & kAnalysisBottomReference) != 0;
  const bool useResampled = (flags & kAnalysisUseResampled) != 0;

  if (r >= 150 && r < 300) {
    *scale = 1.0;
    if (useResampled) {
      *out = I3ipImageInfo{};
      *allocated = false;
      return 0;
    }
    const int result = ModifyImageForAnalysis(in, subtract, bottom, out);
    if (result != 0) return result;
    *allocated = true;
    return 0;
  }
  if (r >= 300 && !useResampled && (in->bitsPerPixel == 8 || in->bitsPerPixel == 24)) {
    // Halved, modified and reduced in one pass.
    *scale = 0.5;
    const int result = SampledAnalysisImage(in, 2, (in->width + 1) / 2, (in->height + 1) / 2, subtract, bottom, out);
    if (result != 0) return result;
    out->resolution = static_cast<uint16_t>(r / 2);
    *allocated = true;
    return 0;
  }

  I3ipImageInfo resampled;
  int result;
  if (r < 75) {
    *scale = 4.0;
    result = NewImageLike(in, in->width * 4, in->height * 4, &resampled);
    resampled.resolution = static_cast<uint16_t>(std::min(r * 4, 0xFFFF));
    if (result == 0) EnlargeFourTimes(in, &resampled);
  } else if (r < 150) {
    *scale = 2.0;
    result = NewImageLike(in, in->width * 2, in->height * 2, &resampled);
    resampled.resolution = static_cast<uint16_t>(r * 2);
    if (result == 0) EnlargeTwice(in, &resampled);
  } else {
    *scale = 0.5;
    result = NewImageLike(in, (in->width + 1) / 2, (in->height + 1) / 2, &resampled);
    resampled.resolution = static_cast<uint16_t>(r / 2);
    if (result == 0) Halve(in, &resampled);
  }
  if (result != 0) return result;

  if (useResampled) {
    *out = resampled;
    *allocated = true;
    return 0;
  }
  result = ModifyImageForAnalysis(&resampled, subtract, bottom, out);
  FreeMem(resampled.data);
  if (result != 0) return result;
  *allocated = true;
  return 0;
}

int ModifyImageForAnalysis(const I3ipImageInfo* in, bool subtract, bool bottom, I3ipImageInfo* out) {
  // An 8-bit background form keeps the input's row length and size, padding
  // included: that one is made as written below.
  if (in->bitsPerPixel == 24 || (in->bitsPerPixel == 8 && !subtract))
    return SampledAnalysisImage(in, 1, in->width, in->height, subtract, bottom, out);
  I3ipImageInfo result;
  if (!subtract) {
    if (OverScanImage(in, &result) != 0) return 34;
  } else {
    result = *in;
    if (AllocMem(&result.data, in->dataSize) != 0) return 34;
    uint8_t* background = nullptr;
    if (AllocMem(&background, in->bytesPerLine) != 0) {
      FreeMem(result.data);
      return 34;
    }
    GetBackgroundData(in, background, bottom);  // too short: no subtraction
    SubtractBackground(in, background, &result);
    FreeMem(background);
  }
  if (result.bitsPerPixel == 24) GetMaxImage(&result);
  *out = result;
  return 0;
}

int GetBackgroundData(const I3ipImageInfo* img, uint8_t* row, bool bottom) {
  const int64_t h = img->height;
  // A bottom reference of a 16-row page would start above the page.
  if (h < kReferenceRows || (bottom && h == kReferenceRows)) return 52;
  const int64_t first = bottom ? h - kReferenceRows - 1 : 0;
  const size_t count = static_cast<size_t>(img->width) * BytesPerPixel(img);
  for (size_t i = 0; i < count; ++i) {
    unsigned sum = 0;
    for (int64_t y = first; y < first + kReferenceRows; ++y) sum += Row(img, y)[i];
    row[i] = static_cast<uint8_t>(sum >> 4);
  }
  return 0;
}

int OverScanImage(const I3ipImageInfo* in, I3ipImageInfo* out) {
  I3ipImageInfo framed;
  if (NewImageLike(in, in->width + 2 * kAnalysisFrame, in->height + 2 * kAnalysisFrame, &framed) != 0) return 34;
  const int bpp = BytesPerPixel(in);
  const size_t count = static_cast<size_t>(in->width) * bpp;
  for (int64_t y = 0; y < in->height; ++y)
    memcpy(Row(&framed, y + kAnalysisFrame) + kAnalysisFrame * bpp, Row(in, y), count);
  *out = framed;
  return 0;
}

int GetMaxImage(const I3ipImageInfo* in, I3ipImageInfo* out) {
  I3ipImageInfo gray = *in;
  gray.bitsPerPixel = 8;
  if (NewImageLike(&gray, in->width, in->height, &gray) != 0) return 34;
  const int bpp = BytesPerPixel(in);
  for (int64_t y = 0; y < in->height; ++y) {
    const uint8_t* src = Row(in, y);
    uint8_t* dst = Row(&gray, y);
    for (uint32_t x = 0; x < in->width; ++x)
      dst[x] = bpp == 3 ? std::max({src[3 * x], src[3 * x + 1], src[3 * x + 2]}) : src[x];
  }
  *out = gray;
  return 0;
}

int GetMaxImage(I3ipImageInfo* img) {
  if (img->bitsPerPixel != 24) return 0;
  // Each byte lands at or before the pixel it comes from, so one forward
  // pass converts in place.
  uint8_t* dst = img->data;
  for (int64_t y = 0; y < img->height; ++y) {
    const uint8_t* src = Row(img, y);
    for (uint32_t x = 0; x < img->width; ++x) *dst++ = std::max({src[3 * x], src[3 * x + 1], src[3 * x + 2]});
  }
  img->bitsPerPixel = 8;
  img->bytesPerLine = img->width;
  img->dataSize = img->width * img->height;
  return 0;
}

void ZoomQuadrupleOneLine(const uint8_t* src, int width, bool color, uint8_t* dst) {
  const int channels = color ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    auto s = [&](int x) { return static_cast<unsigned>(src[x * channels + c]); };
    for (int x = 0; x < width; ++x) {
      // The last pixel blends towards its left neighbour; a lone pixel repeats.
      const int other = x + 1 < width ? x + 1 : std::max(x - 1, 0);
      for (unsigned k = 0; k < 4; ++k)
        dst[(4 * x + k) * channels + c] = static_cast<uint8_t>((s(x) * (4 - k) + s(other) * k) >> 2);
    }
  }
}

void InterpolateThreeLines(uint8_t* upper, const uint8_t* lower, int count, int bytesPerLine) {
  uint8_t* first = upper + bytesPerLine;
  uint8_t* second = first + bytesPerLine;
  uint8_t* third = second + bytesPerLine;
  for (int i = 0; i < count; ++i) {
    const unsigned a = upper[i], b = lower[i];
    first[i] = static_cast<uint8_t>((3 * a + b) >> 2);
    second[i] = static_cast<uint8_t>((2 * a + 2 * b) >> 2);
    third[i] = static_cast<uint8_t>((a + 3 * b) >> 2);
  }
}

}  // namespace deskew
