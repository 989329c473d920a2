// Cost of DeskewAndCropping on an A4 page at 300 dpi (skew 3 degrees, dark
// backing), whole and split into its stages, with the engine's peak heap;
// and the edge-repair request (crop mode 67) on a torn A4 page next to the
// plain crop (mode 3) of the same page. Single-threaded: one core.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "Deskew/analysis_image.h"
#include "Deskew/bilinear_rotation.h"
#include "Deskew/deskew_crop.h"
#include "Deskew/deskew_entry.h"
#include "Deskew/document_position.h"
#include "Deskew/image_buffers.h"
#include "Deskew/sincos_tables.h"
#include "rowcode/row_code.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

// Heap accounting of everything linked into this program (the engine is a
// static library here): current and peak bytes handed out.
namespace {
std::atomic<int64_t> g_heapNow{0}, g_heapPeak{0};
void Count(void* p) {
  if (p == nullptr) return;
  const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak;
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t size);
void __real_free(void* p);
void* __wrap_malloc(size_t n) {
  void* p = __real_malloc(n);
  Count(p);
  return p;
}
void* __wrap_calloc(size_t n, size_t size) {
  void* p = __real_calloc(n, size);
  Count(p);
  return p;
}
void __wrap_free(void* p) {
  if (p != nullptr) g_heapNow -= static_cast<int64_t>(malloc_usable_size(p));
  __real_free(p);
}
}

namespace {

struct A4Page {
  std::vector<uint8_t> pixels;
  I3ipImageInfo info{};
  explicit A4Page(int depth, bool torn = false) {
    testkit::PageSpec spec;  // A4 portrait by default
    spec.dpi = 300;
    spec.depth = depth;
    spec.skew_deg = 3;
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 30;
    spec.background_color = {25, 25, 25};
    spec.canvas_width_mm = 230;
    spec.canvas_height_mm = 320;
    if (torn) {
      spec.torn_corner = {testkit::Corner::TopRight, 30};
      spec.bites = {{testkit::Side::Left, 120, 40, 10, 1}};
    }
    const testkit::Page page = testkit::GeneratePage(spec);
    pixels = testkit::PageBytes(page);
    info.bitsPerPixel = static_cast<uint8_t>(depth);
    info.resolution = 300;
    info.width = static_cast<uint32_t>(page.image.cols);
    info.height = static_cast<uint32_t>(page.image.rows);
    info.bytesPerLine = static_cast<uint32_t>(testkit::TightBytesPerLine(page));
    info.dataSize = info.bytesPerLine * info.height;
    info.data = pixels.data();
  }
};

const A4Page& Page(int depth) {
  deskew::CreateSinCosTable();
  static const A4Page gray(8), colour(24);
  return depth == 24 ? colour : gray;
}

_I3IP_CROP_INFO Request() {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  r.uCropMode = I3IP_CROP_MODE_CROP;
  return r;
}

void BM_DeskewAndCroppingA4At300Dpi(benchmark::State& state) {
  const A4Page& page = Page(static_cast<int>(state.range(0)));
  I3ipImageInfo in = page.info;
  int64_t peak = 0;
  for (auto _ : state) {
    _I3IP_CROP_INFO request = Request();
    I3ipImageInfo out{};
    int32_t torn = 0;
    const int64_t before = g_heapNow;
    g_heapPeak = before;
    if (::DeskewAndCropping(&in, &request, &out, &torn) != 0) state.SkipWithError("crop failed");
    peak = std::max<int64_t>(peak, g_heapPeak - before);
    free(out.data);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_DeskewAndCroppingA4At300Dpi)->ArgNames({"depth"})->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// The backend's edge-repair request (67: torn edges traced and filled with
// neighbouring colours) against the plain crop (3) on a page with a torn
// corner and a bite.
void BM_TornA4At300Dpi(benchmark::State& state) {
  deskew::CreateSinCosTable();
  static const A4Page gray(8, true), colour(24, true);
  I3ipImageInfo in = state.range(0) == 24 ? colour.info : gray.info;
  for (auto _ : state) {
    _I3IP_CROP_INFO request = Request();
    request.uCropMode = static_cast<uint32_t>(state.range(1));
    request.nFillMode = 2;
    request.nTornEdgeFill = 3;
    I3ipImageInfo out{};
    int32_t torn = 0;
    if (::DeskewAndCropping(&in, &request, &out, &torn) != 0) state.SkipWithError("crop failed");
    free(out.data);
  }
}
BENCHMARK(BM_TornA4At300Dpi)
    ->ArgNames({"depth", "mode"})
    ->Args({8, 3})
    ->Args({8, 67})
    ->Args({24, 3})
    ->Args({24, 67})
    ->Unit(benchmark::kMillisecond);

void BM_AnalysisImage(benchmark::State& state) {
  const A4Page& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    I3ipImageInfo analysis;
    double scale;
    bool allocated;
    deskew::GetAnalyticalImage(&page.info, I3IP_ANALYSIS_SUBTRACT_BACKGROUND, &analysis, &scale, &allocated);
    if (allocated) free(analysis.data);
  }
}
BENCHMARK(BM_AnalysisImage)->ArgNames({"depth"})->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// The position step (edge search, Hough, sides) on the analysis image.
void BM_DocumentPosition(benchmark::State& state) {
  const A4Page& page = Page(static_cast<int>(state.range(0)));
  I3ipImageInfo analysis;
  double scale;
  bool allocated;
  deskew::GetAnalyticalImage(&page.info, I3IP_ANALYSIS_SUBTRACT_BACKGROUND, &analysis, &scale, &allocated);
  const int diagonal = deskew::GetDiagonalLength(&analysis);
  std::vector<unsigned> profile(diagonal + 2);
  std::vector<int> gradient(diagonal + 2);
  for (auto _ : state) {
    deskew::_LINE lines[4];
    double angle;
    int count;
    if (deskew::GetDocumentPosition(&analysis, profile.data(), gradient.data(), diagonal, lines, &angle, &count,
                                    deskew::kCommonBlock, nullptr) != 0)
      state.SkipWithError("no position");
  }
  free(analysis.data);
}
BENCHMARK(BM_DocumentPosition)->ArgNames({"depth"})->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// Rotate-and-crop into one buffer kept from page to page, as the page pool
// serves it.
int32_t KeptBuffer(I3ipImageInfo* image, void* context) {
  auto* kept = static_cast<std::vector<uint8_t>*>(context);
  if (kept->size() < image->dataSize) kept->resize(image->dataSize);
  image->data = kept->data();
  return 0;
}

// The rotate-and-crop of the found rectangle at instruction level `level`
// (0 plain, 1 avx2; skipped where the CPU or DRAVO_SIMD has not got it).
// `keptBuffer` writes every page into the same buffer: the rotation's own
// cost, without the kernel's faults on a fresh one.
void CropDocument(benchmark::State& state, bool keptBuffer) {
  const A4Page& page = Page(static_cast<int>(state.range(0)));
  const auto level = static_cast<rowcode::SimdLevel>(state.range(1));
  if (!rowcode::SimdLevelAvailable(level))
    return state.SkipWithError((std::string("level ") + rowcode::SimdLevelName(level) + " not available").c_str());
  rowcode::ScopedSimdLevel chosen(level);
  std::vector<uint8_t> kept;
  _I3IP_CROP_INFO request = Request();
  if (keptBuffer) {
    request.pfnAllocImage = &KeptBuffer;
    request.pAllocContext = &kept;
  }
  int32_t torn = 0;
  deskew::DocumentGeometry g;
  if (deskew::LocateDocument(&page.info, &request, &torn, &g) != 0) state.SkipWithError("no position");
  for (auto _ : state) {
    I3ipImageInfo out{};
    double x, y;
    if (deskew::CropDocument(&page.info, g.lines, g.angle, &request, &out, &x, &y) != 0)
      state.SkipWithError("crop failed");
    benchmark::DoNotOptimize(out.data);
    if (!keptBuffer) free(out.data);
  }
}

void BM_CropDocument(benchmark::State& state) { CropDocument(state, false); }
BENCHMARK(BM_CropDocument)
    ->ArgNames({"depth", "level"})
    ->ArgsProduct({{8, 24}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_CropDocumentKeptBuffer(benchmark::State& state) { CropDocument(state, true); }
BENCHMARK(BM_CropDocumentKeptBuffer)
    ->ArgNames({"depth", "level"})
    ->ArgsProduct({{8, 24}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
