// The built-in Hx5 cropper (document on a white backing) on A4 at 300 dpi,
// one core: the position, then the classic cropper's two crop calls. Run
// from build/bench/.
#include <benchmark/benchmark.h>

#include <vector>

#include "Deskew/sincos_tables.h"
#include "Hx5Crppr/hx5crppr_exports.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

// image points into bytes, so the vector must stay alive and keep its size while the header is in
// use.
struct WhiteBackedPage {
  std::vector<uint8_t> bytes;
  _HX5IMG image{};
};

WhiteBackedPage MakePage(int depth) {
  testkit::PageSpec spec;
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = 3;
  // The backing is just 22 levels brighter than the sheet, so the edges have little contrast apart
  // from the shadow.
  spec.background_color = {250, 250, 250};
  spec.document_color = {228, 228, 228};
  spec.shadow = {0.3, 220};
  const testkit::Page page = testkit::GeneratePage(spec);
  WhiteBackedPage p;
  p.bytes = testkit::PageBytes(page);
  const int bpp = depth / 8;
  p.image = _HX5IMG{p.bytes.data(), static_cast<uint32_t>(depth), 0, page.image.cols, page.image.rows,
                    page.image.cols * bpp, page.image.cols * bpp * page.image.rows, 300, 300, 0, 0, 0, 0};
  return p;
}

void BM_Hx5GetDocPos(benchmark::State& state) {
  // The table is process-wide: whichever benchmark runs first builds it, and later runs find it
  // ready.
  if (deskew::gpSinCos_1 == nullptr) deskew::MakeSinCosTbl();
  WhiteBackedPage p = MakePage(static_cast<int>(state.range(0)));
  _HX5GDPINFO info{};
  info.nScannerModel = state.range(1);
  info.dSensorPosX = 105;
  info.dSensorPosY = 10;
  for (auto _ : state) {
    // Zeroed on each pass, so no search starts from the previous result.
    _HX5DOCPOS pos{};
    benchmark::DoNotOptimize(Hx5GetDocPos(&p.image, &info, nullptr, &pos));
  }
}
// Four runs: depths 8 and 24, each with scanner model 0 and 3.
BENCHMARK(BM_Hx5GetDocPos)->ArgsProduct({{8, 24}, {0, 3}})->Unit(benchmark::kMillisecond);

// Geometry, then the pixels into the caller's buffer.
void BM_Hx5CroppingTwoCalls(benchmark::State& state) {
  if (deskew::gpSinCos_1 == nullptr) deskew::MakeSinCosTbl();
  WhiteBackedPage p = MakePage(static_cast<int>(state.range(0)));
  _HX5GDPINFO info{};
  info.dSensorPosX = 105;
  info.dSensorPosY = 10;
  _HX5DOCPOS pos{};
  // The position is found once, ahead of the loop, so just the cropping is timed.
  Hx5GetDocPos(&p.image, &info, nullptr, &pos);
  _HX5CRPINFO found{};
  found.dSkew = pos.dSkew;
  for (int i = 0; i < 4; ++i) found.pt[i] = pos.pt[i];
  found.nCropMode = 1;
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    // Each call gets a fresh copy of found, so the mode bits do not pile up: 1 | 0x10 = 0x11
    // first, then 1 | 0x20 = 0x21.
    _HX5CRPINFO r = found;
    r.nCropMode |= 0x10;
    _HX5IMG out{};
    Hx5Cropping(&p.image, &r, &out);
    // The size comes from the first call, so the order is fixed. After the first pass the vector
    // already has the room, but the 0xFF fill is still timed on each pass.
    buffer.assign(static_cast<size_t>(out.nImageSize), 0xFF);
    out.pData = buffer.data();
    r = found;
    r.nCropMode |= 0x20;
    benchmark::DoNotOptimize(Hx5Cropping(&p.image, &r, &out));
  }
}
BENCHMARK(BM_Hx5CroppingTwoCalls)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
