// The classic cropper on A4 pages at 300 dpi. Run from build/bench/.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "KeztCrp/crop_state.h"
#include "QorKeztCtl/kezt_exports.h"
#include "KeztCrp/doc_pos.h"
#include "KeztCrp/rotation.h"
#include "KeztCrp/side_fitting.h"
#include "KeztCrp/tone_tables.h"
#include "KeztCrp/working_images.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

// Owns both pixel buffers, while src and dst only point into them, so neither vector may be
// resized once the headers are filled. Moving the struct keeps the pointers valid, as a moved
// vector keeps its storage; the headers of a copy would still point at the first object's pixels.
struct TurnedPage {
  std::vector<uint8_t> bytes;
  _HX5IMG src{};
  std::vector<uint8_t> outBytes;
  _HX5IMG dst{};
  double x0 = 0, y0 = 0;
};

// An A4 text page turned 3 degrees, and an output of the upright sheet's size.
TurnedPage MakeTurnedPage(int depth) {
  testkit::PageSpec spec;
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = 3;
  spec.background_color = {8, 8, 8};
  spec.document_color = {230, 230, 230};
  const testkit::Page page = testkit::GeneratePage(spec);
  TurnedPage t;
  t.bytes = testkit::PageBytes(page);
  // Bytes per pixel: 1 at depth 8, 3 at depth 24. Rows are laid out without padding, so a line is
  // exactly width times p.
  const int p = depth / 8;
  t.src = _HX5IMG{t.bytes.data(), static_cast<uint32_t>(depth), 0, page.image.cols, page.image.rows,
                  page.image.cols * p, page.image.cols * p * page.image.rows, 300, 300, 0, 0, 0, 0};
  // The sheet's true size from the generator, not the larger canvas, sets the output.
  const int w = page.truth.document_size.width, h = page.truth.document_size.height;
  // Filling with zeros also touches the whole buffer here, before any timed loop starts.
  t.outBytes.assign(static_cast<size_t>(w) * p * h, 0);
  t.dst = _HX5IMG{t.outBytes.data(), static_cast<uint32_t>(depth), 0, w, h, w * p, w * p * h, 300, 300, 0, 0, 0, 0};
  t.x0 = page.truth.corners[0].x;
  t.y0 = page.truth.corners[0].y;
  return t;
}

void BM_Rotate12_Gray(benchmark::State& state) {
  TurnedPage t = MakeTurnedPage(8);
  // The angle has to match the skew_deg that MakeTurnedPage sets. Page and output are built once,
  // so the loop times the rotation alone.
  for (auto _ : state) benchmark::DoNotOptimize(keztcrp::hx5Rotate12_Gray(&t.src, &t.dst, 3.0, t.x0, t.y0));
}
BENCHMARK(BM_Rotate12_Gray)->Unit(benchmark::kMillisecond);

void BM_Rotate12_Color(benchmark::State& state) {
  TurnedPage t = MakeTurnedPage(24);
  for (auto _ : state) benchmark::DoNotOptimize(keztcrp::hx5Rotate12_Color(&t.src, &t.dst, 3.0, t.x0, t.y0));
}
BENCHMARK(BM_Rotate12_Color)->Unit(benchmark::kMillisecond);

// The side search on the page's own pixels (300 dpi: analysed as it is).
void DocPos(benchmark::State& state, int depth) {
  TurnedPage t = MakeTurnedPage(depth);
  // These are process-wide settings of the cropper, so they are put in place before the first
  // GetDocPos call.
  keztcrp::gdblGrayZone = 1.0;
  keztcrp::gbInv = 0;
  keztcrp::SetSearchThresholds();
  keztcrp::MakeLUT4InvXf(0, nullptr);
  // Pixels per millimetre: 300 / 25.4 is about 11.81.
  keztcrp::gd1mm = 300 / 25.4;
  // One length sizes the work buffers and is handed to the search with them, so both calls must
  // get the same value.
  const int len = keztcrp::GetDiagonalLength(&t.src);
  uint32_t* ave = nullptr;
  int* grad = nullptr;
  if (!keztcrp::AllcAveBuff(len, depth == 24, &ave, &grad)) return;
  _STRTLINE lines[4];
  double skew = 0;
  int nSL = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(keztcrp::GetDocPos(&t.src, 1, ave, grad, len, lines, &skew, &nSL, nullptr, nullptr));
  // Both counters follow from the page size alone and do not depend on how many passes ran.
  state.counters["diagonal_px"] = len;
  state.counters["accumulator_bytes"] = static_cast<double>(keztcrp::HoughAccumulatorBytes(len));
  keztcrp::FreeAveBuff(ave, grad);
}

void BM_GetDocPos_Gray(benchmark::State& state) { DocPos(state, 8); }
BENCHMARK(BM_GetDocPos_Gray)->Unit(benchmark::kMillisecond);
void BM_GetDocPos_Color(benchmark::State& state) { DocPos(state, 24); }
BENCHMARK(BM_GetDocPos_Color)->Unit(benchmark::kMillisecond);

// kezt_control with flag 0x2000 on an A4 text page at 300 dpi.
void ControlCrop(benchmark::State& state, int depth, double skew) {
  testkit::PageSpec spec;
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = skew;
  spec.background_color = {8, 8, 8};
  spec.document_color = {230, 230, 230};
  const testkit::Page page = testkit::GeneratePage(spec);
  std::vector<uint8_t> bytes = testkit::PageBytes(page);
  uint8_t tone[256];
  // An identity table: entry 200 holds 200, so applying it leaves a pixel as it was.
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x2000;
  ctl.bADF = 1;
  // Set up before the loop and released after it, so the tables' cost stays out of the timing.
  kezt_InitSinCos();
  for (auto _ : state) {
    // Both arrays are rebuilt on each pass, so nothing a call writes into them reaches the next
    // one. The second input stays zeroed: just one side is given.
    keztctl_image in[2] = {{bytes.data(), 300, static_cast<uint32_t>(page.image.cols),
                            static_cast<uint32_t>(page.image.rows), static_cast<uint32_t>(depth),
                            static_cast<uint32_t>(bytes.size()), 0},
                           {}};
    keztctl_image out[2] = {};
    // SkipWithError does not leave the loop body, so the free below still runs; out starts zeroed,
    // and free accepts null.
    if (kezt_control(&ctl, in, out, tone) != 0) state.SkipWithError("crop failed");
    // The caller releases the output, and this happens inside the timed part.
    free(out[0].data);
  }
  kezt_FreeSinCos();
}

// Skew 0 and skew 3 differ in nothing else, so each pair shows what a turned page costs over a
// straight one.
void BM_Control_Gray_0(benchmark::State& s) { ControlCrop(s, 8, 0); }
void BM_Control_Gray_3(benchmark::State& s) { ControlCrop(s, 8, 3); }
void BM_Control_Color_0(benchmark::State& s) { ControlCrop(s, 24, 0); }
void BM_Control_Color_3(benchmark::State& s) { ControlCrop(s, 24, 3); }
BENCHMARK(BM_Control_Gray_0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Control_Gray_3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Control_Color_0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Control_Color_3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
