// Punch-hole removal through kezt_control on A4 pages at 300 dpi with two
// holes: single pages (flag 0x10) and a duplex sheet (flag 0x4, the duplex
// crop with hole removal). Run from build/bench/. The fill is in place, so
// every iteration starts from a fresh copy of the page.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "QorKeztCtl/kezt_exports.h"
#include "testkit/back_side.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

testkit::Page HolePage(int depth) {
  testkit::PageSpec spec;
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = 1;
  spec.content = testkit::Content::Text;
  spec.background_color = {8, 8, 8};
  spec.document_color = {230, 230, 230};
  spec.holes = {{{12, 108.5}, 6}, {{12, 188.5}, 6}};
  return testkit::GeneratePage(spec);
}

keztctl_image Describe(const testkit::Page& page, std::vector<uint8_t>* bytes) {
  return keztctl_image{bytes->data(), 300, static_cast<uint32_t>(page.image.cols),
                       static_cast<uint32_t>(page.image.rows), static_cast<uint32_t>(page.depth),
                       static_cast<uint32_t>(bytes->size()), 0};
}

void SingleSide(benchmark::State& state, int depth) {
  const testkit::Page page = HolePage(depth);
  const std::vector<uint8_t> original = testkit::PageBytes(page);
  std::vector<uint8_t> bytes = original;
  uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x10;
  ctl.bADF = 1;
  ctl.bOVS = 1;
  ctl.dwHoleFill = 1;  // white
  {
    keztctl_image in[2] = {Describe(page, &bytes), {}};
    keztctl_image out[2] = {};
    const int rc = kezt_control(&ctl, in, out, tone);
    if (rc != 0) {
      state.SkipWithError(("kezt_control " + std::to_string(rc)).c_str());
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(bytes.data(), original.data(), bytes.size());
    keztctl_image in[2] = {Describe(page, &bytes), {}};
    keztctl_image out[2] = {};
    state.ResumeTiming();
    benchmark::DoNotOptimize(kezt_control(&ctl, in, out, tone));
  }
}

void BM_PunchHoleRemove_Gray(benchmark::State& state) { SingleSide(state, 8); }
BENCHMARK(BM_PunchHoleRemove_Gray)->Unit(benchmark::kMillisecond);

void BM_PunchHoleRemove_Colour(benchmark::State& state) { SingleSide(state, 24); }
BENCHMARK(BM_PunchHoleRemove_Colour)->Unit(benchmark::kMillisecond);

// Both sides of a sheet; the time covers two page sides.
void BM_DuplexCrop_Gray(benchmark::State& state) {
  const testkit::Page front = HolePage(8);
  const testkit::Page back = testkit::MakeBackSide(front, 0, 0, 8);
  std::vector<uint8_t> frontBytes = testkit::PageBytes(front), backBytes = testkit::PageBytes(back);
  uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x4;
  ctl.bADF = 1;
  for (auto _ : state) {
    keztctl_image in[2] = {Describe(front, &frontBytes), Describe(back, &backBytes)};
    keztctl_image out[2] = {};
    const int rc = kezt_control(&ctl, in, out, tone);
    benchmark::DoNotOptimize(rc);
    state.PauseTiming();
    free(out[0].data);
    free(out[1].data);
    state.ResumeTiming();
  }
  state.counters["page_sides"] = 2;
}
BENCHMARK(BM_DuplexCrop_Gray)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
