// Cost of drawing the synthetic pages that image tests and the simulator use.
#include <benchmark/benchmark.h>

#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

// Times two stages separately: drawing a page from its specification, and copying a finished page
// out into a byte buffer. A4 supplies the same mixed page with two holes to both, varying only
// depth and skew. The copy benchmark draws its page before the loop, so only PageBytes is measured
// there.
testkit::PageSpec A4(int depth, double skew) {
  testkit::PageSpec spec;  // A4 portrait by default
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = skew;
  spec.content = testkit::Content::Mixed;
  spec.text_lines = 20;
  spec.holes = {{{12, 100}, 6}, {{12, 197}, 6}};
  return spec;
}

// Arguments: depth, skew in degrees.
void BM_GeneratePageA4At300Dpi(benchmark::State& state) {
  const testkit::PageSpec spec = A4(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)));
  for (auto _ : state) {
    testkit::Page page = testkit::GeneratePage(spec);
    benchmark::DoNotOptimize(page.image.data);
  }
}
BENCHMARK(BM_GeneratePageA4At300Dpi)
    ->ArgNames({"depth", "skew"})
    ->Args({24, 0})
    ->Args({24, 3})
    ->Args({8, 3})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);

void BM_PageBytesA4At300Dpi(benchmark::State& state) {
  const testkit::Page page = testkit::GeneratePage(A4(24, 0));
  // Rounds the row length up to a multiple of 4: 7441 bytes become 7444, while 7440 stays as it
  // is.
  const size_t stride = (testkit::TightBytesPerLine(page) + 3) / 4 * 4;
  for (auto _ : state) {
    std::vector<uint8_t> bytes = testkit::PageBytes(page, stride);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PageBytesA4At300Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
