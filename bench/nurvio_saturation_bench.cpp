// The Nurvio family's saturation adjustment on one A4 colour side: at 299 dpi
// (two passes with a 12-byte record per pixel) and at 300 dpi (one pass).
// Each iteration adjusts a fresh copy of the page in place, as the pipeline
// does; the copy is made outside the timing. The counters give the record
// buffer's size and the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "nurvio_saturation.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

std::atomic<std::size_t> g_recordBytes{0};

void* CountingAllocator(std::size_t bytes) {
  g_recordBytes = bytes;
  return std::malloc(bytes);
}

struct ColourSide {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, bytesPerLine = 0;

  explicit ColourSide(int dpi) {
    testkit::PageSpec spec;  // A4 portrait, the side cut to the sheet
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    spec.dpi = dpi;
    spec.depth = 24;
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 30;
    const testkit::Page page = testkit::GeneratePage(spec);
    pixels = testkit::PageBytes(page);
    width = page.image.cols;
    height = page.image.rows;
    bytesPerLine = static_cast<int>(testkit::TightBytesPerLine(page));
  }
};

void BM_AdjustSaturationA4(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const ColourSide side(dpi);
  std::vector<uint8_t> work;
  nurviosat::SetRecordAllocatorForTesting(&CountingAllocator);
  g_recordBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work = side.pixels;
    state.ResumeTiming();
    _HX5IMG image{};
    image.pData = work.data();
    image.nBitsPerPixel = 24;
    image.nWidth = side.width;
    image.nHeight = side.height;
    image.nBytesPerLine = side.bytesPerLine;
    image.nImageSize = side.height * side.bytesPerLine;
    image.nXResolution = image.nYResolution = dpi;
    image.nRoiRight = side.width - 1;
    image.nRoiBottom = side.height - 1;
    if (nurviosat::AdjustSaturation(&image, &image) != 1) state.SkipWithError("no memory for the records");
    benchmark::DoNotOptimize(work.data());
  }
  nurviosat::SetRecordAllocatorForTesting(nullptr);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["side_MB"] = double(side.pixels.size()) / 1e6;
  state.counters["width"] = side.width;
  state.counters["height"] = side.height;
  state.counters["records_MB"] = double(g_recordBytes.load()) / 1e6;
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1e3;
}
BENCHMARK(BM_AdjustSaturationA4)->Arg(300)->Arg(299)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
