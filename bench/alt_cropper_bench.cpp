// The alternate cropper on synthetic pages: the rotated crop of an A5
// document turned 2 degrees on an A4 page at 300 dpi, colour and grey; and a
// whole side through the exports (thick-paper judgement, position, crop
// geometry, crop) for an A4 colour sheet turned 2 degrees at 300 and 600 dpi;
// and nine business cards on one A4 page through the multi-document export.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corner_adjust.h"
#include "crop.h"
#include "testkit/page_generator.h"
#include "vdl_exports.h"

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

struct Side {
  std::vector<uint8_t> bytes;
  _HX5IMG img{};
  _HX5GDPINFO request{};
};

// An A4 sheet with 10 mm of light backing around it, rimmed by its shadow.
Side MakeSide(int dpi) {
  testkit::PageSpec spec;
  spec.dpi = dpi;
  spec.skew_deg = 2.0;
  spec.background_color = {200, 200, 200};
  spec.shadow = {0.5, 20};
  const testkit::Page page = testkit::GeneratePage(spec);
  Side s;
  const size_t row = static_cast<size_t>(page.image.cols) * 3;
  s.bytes.resize(row * page.image.rows);
  for (int y = 0; y < page.image.rows; ++y) std::memcpy(&s.bytes[y * row], page.image.ptr(y), row);
  s.img.pData = s.bytes.data();
  s.img.nBitsPerPixel = 24;
  s.img.nWidth = page.image.cols;
  s.img.nHeight = page.image.rows;
  s.img.nBytesPerLine = static_cast<int>(row);
  s.img.nImageSize = static_cast<int>(s.bytes.size());
  s.img.nXResolution = s.img.nYResolution = dpi;
  s.img.nRoiRight = s.img.nWidth - 1;
  s.img.nRoiBottom = s.img.nHeight - 1;
  // The paper sensor at the middle column sees the sheet's leading edge.
  const cv::Point2d tl = page.truth.corners[0], tr = page.truth.corners[1];
  const double column = s.img.nWidth / 2.0;
  s.request.dSensorPosX = column * 25.4 / dpi;
  s.request.dSensorPosY = (tl.y + (column - tl.x) / (tr.x - tl.x) * (tr.y - tl.y)) * 25.4 / dpi;
  s.request.nScannerModel = 9;
  s.request.nScanSide = 1;
  return s;
}

void BM_WholeSide(benchmark::State& state) {
  Side side = MakeSide(static_cast<int>(state.range(0)));
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    _HX5GDPINFO request = side.request;
    bool thick = false;
    Hx5IsThickPaper(&side.img, &request, &thick);
    request.byThickness = thick ? 1 : 2;
    _HX5DOCPOS pos{};
    if (Hx5GetDocPos2(&side.img, &request, 0, nullptr, &pos) != 0) {
      state.SkipWithError("not located");
      break;
    }
    _HX5IMG out{};
    Hx5GetCropPrm2(&side.img, &pos, &out);
    buffer.resize(static_cast<size_t>(out.nImageSize));
    out.pData = buffer.data();
    pos.nMode |= 0x20;
    benchmark::DoNotOptimize(Hx5Cropping2(&side.img, &pos, &out));
  }
  state.SetLabel("A4 colour sheet at 2 degrees, " + std::to_string(state.range(0)) + " dpi, model 9");
}
BENCHMARK(BM_WholeSide)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// Nine business cards (85 x 55 mm, standing, turned -3 to +3 degrees) on an
// A4 colour page at 300 dpi with a dark backing, located and adjusted.
void BM_MultiDocuments(benchmark::State& state) {
  const double skews[9] = {-3.0, 1.5, 3.0, -1.5, 0.0, 2.25, -2.25, 0.75, -0.75};
  std::vector<testkit::PageSpec> specs;
  for (int i = 0; i < 9; ++i) {
    testkit::PageSpec s;
    s.width_mm = 55;
    s.height_mm = 85;
    s.canvas_width_mm = 210;
    s.canvas_height_mm = 297;
    s.dpi = 300;
    s.background_color = {30, 30, 30};
    s.shadow = {0.5, 10};
    s.offset_x_mm = -67.0 + 67.0 * (i % 3);
    s.offset_y_mm = -95.0 + 95.0 * (i / 3) + (i % 3 == 1 ? 4.0 : 0.0);
    s.skew_deg = skews[i];
    specs.push_back(s);
  }
  const testkit::SheetsPage cards = testkit::GenerateSheets(specs);
  const cv::Mat& image = cards.page.image;
  const size_t row = static_cast<size_t>(image.cols) * 3;
  std::vector<uint8_t> bytes(row * image.rows);
  for (int y = 0; y < image.rows; ++y) std::memcpy(&bytes[y * row], image.ptr(y), row);
  _HX5IMG img{};
  img.pData = bytes.data();
  img.nBitsPerPixel = 24;
  img.nWidth = image.cols;
  img.nHeight = image.rows;
  img.nBytesPerLine = static_cast<int>(row);
  img.nImageSize = static_cast<int>(bytes.size());
  img.nXResolution = img.nYResolution = 300;
  img.nRoiRight = img.nWidth - 1;
  img.nRoiBottom = img.nHeight - 1;
  for (auto _ : state) {
    _HX5GDPINFO request{};
    _HX5MULTIDOCPOS documents{};
    if (Hx5GetDocPosMulti(&img, &request, 0, nullptr, &documents) != 0 || documents.nCount != 9) {
      state.SkipWithError("cards not located");
      break;
    }
  }
  state.SetLabel("9 cards on an A4 colour page, 300 dpi, model 0");
}
BENCHMARK(BM_MultiDocuments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
