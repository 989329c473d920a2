// The alternate cropper on synthetic A4 pages at 300 dpi: the rotated crop of
// an A5 document turned 2 degrees, colour and grey.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corner_adjust.h"
#include "crop.h"
#include "testkit/page_generator.h"

namespace {

struct Page {
  std::vector<uint8_t> bytes;
  _HX5IMG img{};
  _HX5DOCPOS adjusted{};
};

Page MakePage(int depth) {
  testkit::PageSpec spec;
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.canvas_width_mm = 210;
  spec.canvas_height_mm = 297;
  spec.dpi = 300;
  spec.depth = depth;
  spec.skew_deg = 2.0;
  spec.background_color = {30, 30, 30};
  const testkit::Page generated = testkit::GeneratePage(spec);
  Page p;
  const int k = depth == 24 ? 3 : 1;
  const size_t row = static_cast<size_t>(generated.image.cols) * k;
  p.bytes.resize(row * generated.image.rows);
  for (int y = 0; y < generated.image.rows; ++y) std::memcpy(&p.bytes[y * row], generated.image.ptr(y), row);
  p.img.pData = p.bytes.data();
  p.img.nBitsPerPixel = static_cast<uint32_t>(depth);
  p.img.nWidth = generated.image.cols;
  p.img.nHeight = generated.image.rows;
  p.img.nBytesPerLine = static_cast<int>(row);
  p.img.nImageSize = static_cast<int>(p.bytes.size());
  p.img.nXResolution = p.img.nYResolution = 300;
  p.img.nRoiRight = p.img.nWidth - 1;
  p.img.nRoiBottom = p.img.nHeight - 1;
  // The truth corners in the cropper's order and Y-up frame, adjusted.
  const int order[4] = {0, 3, 2, 1};
  p.adjusted.dSkew = -generated.truth.skew_deg;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d c = generated.truth.corners[order[i]];
    p.adjusted.pt[i] = tagPOINT{std::lround(c.x), -std::lround(c.y)};
  }
  vdl::GetAdjustPos(&p.img, &p.adjusted, 0, 1);
  return p;
}

void BM_CropImg2Rotated(benchmark::State& state) {
  Page page = MakePage(static_cast<int>(state.range(0)));
  _HX5IMG geometry{};
  vdl::GetCropPrm2(&page.img, &geometry, &page.adjusted);
  std::vector<uint8_t> buffer(static_cast<size_t>(geometry.nImageSize));
  for (auto _ : state) {
    _HX5DOCPOS pos = page.adjusted;
    pos.nMode = 0x20;
    _HX5IMG out = geometry;
    out.pData = buffer.data();
    benchmark::DoNotOptimize(vdl::CropImg2(&page.img, &pos, &out));
  }
  state.SetLabel(std::string(state.range(0) == 24 ? "colour" : "grey") + " A5 at 2 degrees from A4 300 dpi");
}
BENCHMARK(BM_CropImg2Rotated)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
