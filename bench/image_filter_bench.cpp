// Cost of the image filter entry and the binarization methods on an A4 page
// at 300 dpi.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "Filter/binarize.h"
#include "Filter/filter_exports.h"
#include "a4_page.h"

namespace {

using bench::A4Page;

// Times the filter entry and six binarization calls on pages that are built once and shared
// between runs. Page constructs both the gray and the colour page on its first call, whichever
// depth is asked for, and then hands out references; a depth other than 24 gets the gray one. Each
// benchmark copies the page's image record, allocates its output buffer before the loop and
// repeats one call on the same input.
const A4Page& Page(int depth) {
  static const A4Page gray(8), colour(24);
  return depth == 24 ? colour : gray;
}

// Arguments: depth; filter mode (1 emphasis, 2 white level, 3 both); emphasis
// code (2 sharpen, 4 smooth).
void BM_ImageFilterA4At300Dpi(benchmark::State& state) {
  const A4Page& page = Page(static_cast<int>(state.range(0)));
  KEZT_S_IMAGEINFO in = page.info;
  // The result goes to a separate buffer as large as the input, so the page that later runs share
  // is not the output target.
  std::vector<uint8_t> work(page.pixels.size());
  KEZT_S_IMAGEEMPHASIS emphasis{24, static_cast<uint32_t>(state.range(2)), 7, 1, 2, 1};
  KEZT_S_WHITELVFOLLOW white{12, 1, 1};
  KEZT_S_IMAGEFILTER filter{};
  filter.cbSize = 72;
  filter.dwFlags = static_cast<uint32_t>(state.range(1));
  strncpy(filter.szScanner, "qx-3714QHT", sizeof(filter.szScanner) - 1);
  filter.pEmphasis = &emphasis;
  filter.pWhiteLvFollow = &white;
  for (auto _ : state) {
    KEZT_S_IMAGEINFO out{};
    out.pImageData = work.data();
    if (kezt_ImageFilter(&in, &filter, &out, nullptr) != 0) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_ImageFilterA4At300Dpi)
    ->ArgNames({"depth", "mode", "code"})
    ->Args({8, 1, 2})
    ->Args({8, 1, 4})
    ->Args({8, 2, 2})
    ->Args({8, 3, 2})
    ->Args({24, 1, 2})
    ->Args({24, 1, 4})
    ->Args({24, 2, 2})
    ->Args({24, 3, 2})
    ->Unit(benchmark::kMillisecond);

// Arguments: method (0 fixed, 1 dither, 2 narrow diffusion, 3 wide
// diffusion, 4 threshold curve 3x3, 5 threshold curve 5x5).
void BM_BinarizeA4At300Dpi(benchmark::State& state) {
  const A4Page& page = Page(8);
  KEZT_S_IMAGEINFO in = page.info;
  KEZT_S_IMAGEINFO out = in;
  out.nPixelType = 0;
  out.nDepth = 1;
  // Rows of the one-bit output are padded to whole 32-bit words: a width of 2480 gives 2511 / 32 =
  // 78 words, so 312 bytes where 310 would hold the pixels.
  out.nBytesPerLine = (in.nWidth + 31) / 32 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(out.nBytesPerLine) * out.nHeight);
  out.pImageData = bits.data();
  std::vector<uint8_t> matrix(64);
  // Entries run from 2 to 254 in steps of 4, so each fits a byte and none repeats.
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<uint8_t>(4 * i + 2);
  const KEZT_S_ERROR_DIFFUSION narrow{20, 1, 2, 200, 40}, wide{20, 2, 2, 200, 40};
  // The curve record holds the address of in, so in has to outlive the loop.
  const KEZT_S_SQVREX curve{36, 40, 4, 128, 40, 40, 1, &in};
  const int method = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int rc = 0;
    switch (method) {
      case 0: rc = keztfilter::FixThreshold(&in, &out, 128); break;
      case 1: rc = keztfilter::Dither(&in, &out, matrix.data()); break;
      case 2: rc = keztfilter::ErrorDiffusion(&in, &out, &narrow, 1); break;
      case 3: rc = keztfilter::ErrorDiffusion(&in, &out, &wide, 1); break;
      case 4: rc = keztfilter::SimpleQVR(&in, &out, &curve, nullptr, 0, 1, 0); break;
      default: rc = keztfilter::SimpleQVR(&in, &out, &curve, nullptr, 1, 1, 0); break;
    }
    if (rc != 0) state.SkipWithError("binarization failed");
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_BinarizeA4At300Dpi)->ArgName("method")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
