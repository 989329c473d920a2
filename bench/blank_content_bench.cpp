// What a page must hold for blank-page skip to keep it, at each sensitivity
// (option values 1 to 5) and resolution: the band along the edges that the
// judgement does not look at, the shortest line of 10-point text kept
// wherever it lies on the judgement's sampling grid (and the longest one
// dropped wherever it lies), and the shortest 0.25 mm ruled line kept where
// the grid crosses it, with the share of positions in which it does. Text
// is the test kit's stroke type (capital height 0.7 of the size, strokes an
// eighth of it). Printed on stderr by BM_KeptContent; the README's figures
// come from here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Judge/white_paper.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"
#include "testkit/sparse_pages.h"

namespace {

constexpr double kTextPt = 10.0;
constexpr double kRuleMm = 0.25;
const char kLine[] = "Page 3 of 7 Invoice Number 4711 Total Amount Date 2024 Delivery Hamburg";

uint8_t g_tone[256];

// kezt_control's blank verdict on an 8-bit page: 1 blank, 0 kept, -1 failure.
int Verdict(const cv::Mat& gray, int dpi, int level) {
  std::vector<uint8_t> bytes = testkit::ImageBytes(gray);
  KEZT_S_CTL ctl{};
  ctl.dwFunction = KEZT_FUNC_BLANK_PAGE;
  ctl.nDetectLevel = level;
  keztctl_image in[2] = {};
  in[0].data = bytes.data();
  in[0].resolution = static_cast<uint32_t>(dpi);
  in[0].width = static_cast<uint32_t>(gray.cols);
  in[0].height = static_cast<uint32_t>(gray.rows);
  in[0].depth = 8;
  keztctl_image out[2] = {};
  if (kezt_control(&ctl, in, out, g_tone) != 0) return -1;
  return static_cast<int>(out[0].result);
}

// A 150 x 40 mm strip of white paper (sides under 160.5 mm: a 4 mm band) with
// the print the spec adds, as an 8-bit page.
cv::Mat Strip(int dpi, const std::vector<testkit::PlacedText>& text, const std::vector<testkit::PlacedRule>& rules) {
  testkit::PageSpec spec = testkit::PaperOnly(150, 40, dpi);
  spec.depth = 8;
  spec.placed_text = text;
  spec.placed_rules = rules;
  return testkit::GeneratePage(spec).image;
}

// The page moved right and down by (dx, dy) pixels, white coming in.
cv::Mat Shifted(const cv::Mat& page, int dx, int dy) {
  cv::Mat moved(page.size(), page.type(), cv::Scalar::all(255));
  page(cv::Rect(0, 0, page.cols - dx, page.rows - dy)).copyTo(moved(cv::Rect(dx, dy, page.cols - dx, page.rows - dy)));
  return moved;
}

int GridStep(int dpi) { return dpi / 25 / 2 + 1; }

// How many of the grid's positions keep the page.
int KeptPositions(const cv::Mat& page, int dpi, int level, bool acrossToo) {
  const int step = GridStep(dpi);
  int kept = 0;
  for (int dy = 0; dy < step; ++dy)
    for (int dx = 0; dx < (acrossToo ? step : 1); ++dx) kept += Verdict(Shifted(page, dx, dy), dpi, level) == 0;
  return kept;
}

struct TextBounds {
  int alwaysKeptFrom = -1;   // characters
  int alwaysDroppedUpTo = 0;
};

TextBounds TextLine(int dpi, int level) {
  TextBounds b;
  const int positions = GridStep(dpi) * GridStep(dpi);
  for (int n = 1; n < static_cast<int>(sizeof kLine) - 1; ++n) {
    if (kLine[n - 1] == ' ') continue;
    const cv::Mat page = Strip(dpi, {{std::string(kLine, n), kTextPt, 5.0, 15.0}}, {});
    const int kept = KeptPositions(page, dpi, level, true);
    if (kept == 0) b.alwaysDroppedUpTo = n;
    if (kept == positions) {
      b.alwaysKeptFrom = n;
      break;
    }
  }
  return b;
}

struct RuleBounds {
  int shortestKeptMm = -1;
  int caughtPositions = 0;
  int positions = 0;
};

RuleBounds Rule(int dpi, int level) {
  RuleBounds b;
  b.positions = GridStep(dpi);
  b.caughtPositions = KeptPositions(Strip(dpi, {}, {{5.0, 20.0, 120.0, kRuleMm}}), dpi, level, false);
  for (int mm = 5; mm <= 120 && b.caughtPositions > 0; ++mm) {
    if (KeptPositions(Strip(dpi, {}, {{5.0, 20.0, double(mm), kRuleMm}}), dpi, level, false) > 0) {
      b.shortestKeptMm = mm;
      break;
    }
  }
  return b;
}

void BM_KeptContent(benchmark::State& state) {
  for (int i = 0; i < 256; ++i) g_tone[i] = static_cast<uint8_t>(i);
  keztctl::testing::SetPathsForTest("/nonexistent/kezt.conf", "/nonexistent");
  for (auto _ : state) {
    std::fprintf(stderr, "%4s %5s %9s %9s %11s %11s %10s %13s\n", "dpi", "sens.", "band mm", "band mm", "text kept",
                 "text drop.", "rule kept", "rule caught");
    std::fprintf(stderr, "%4s %5s %9s %9s %11s %11s %10s %13s\n", "", "", ">=160.5mm", "<160.5mm", "from chars",
                 "to chars", "from mm", "positions");
    for (int dpi : {200, 300}) {
      const int perMm = dpi / 25;
      for (int option = 1; option <= 5; ++option) {
        const int level = option - 3;
        const TextBounds t = TextLine(dpi, level);
        const RuleBounds r = Rule(dpi, level);
        std::fprintf(stderr, "%4d %5d %9.1f %9.1f %11d %11d %10d %10d/%d\n", dpi, option,
                     hx5judge::MarginPixels(158 * perMm, perMm) * 25.4 / dpi,
                     hx5judge::MarginPixels(157 * perMm, perMm) * 25.4 / dpi, t.alwaysKeptFrom, t.alwaysDroppedUpTo,
                     r.shortestKeptMm, r.caughtPositions, r.positions);
      }
    }
  }
}
BENCHMARK(BM_KeptContent)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
