// Blank-page detection and best-depth decision on synthetic A4 pages at 300 dpi.
//
// BM_Corpus judges a corpus of 225 pages once (blank pages with sensor noise,
// specks, show-through, yellowish paper and punch holes; pages with a line or
// two of text; gray forms with and without a colour logo) and reports the
// share of blank pages caught, of text pages wrongly dropped, and of the
// best-depth verdicts, per category on stderr. The other benchmarks time one
// page through kezt_control.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

constexpr int kDpi = 300;
// Nine categories of 25 pages make the 225 pages of the corpus. Keep it at 1000 or below, because
// BM_Corpus spaces the seeds of neighbouring categories 1000 apart.
constexpr int kPerCategory = 25;

enum class Kind { Clean, Specks, ShowThrough, Yellowish, PunchHoles, OneLine, TwoLines, FormWithLogo, GrayForm };

struct Category {
  Kind kind;
  const char* name;
  // Chooses the totals a category feeds: true counts blank verdicts as caught, false counts them
  // as wrongly dropped.
  bool blank;
  bool colour;  // what the best-depth decision should say
};

// The position in this table is the tally key and also enters the page seeds, so reordering the
// rows or inserting one before the end changes the generated pages and may shift the reported
// shares.
const Category kCategories[] = {
    {Kind::Clean, "blank, sensor noise", true, false},
    {Kind::Specks, "blank, 1-40 specks", true, false},
    {Kind::ShowThrough, "blank, show-through 6-22%", true, false},
    {Kind::Yellowish, "blank, yellowish paper", true, false},
    {Kind::PunchHoles, "blank, punch holes", true, false},
    {Kind::OneLine, "one text line", false, false},
    {Kind::TwoLines, "two text lines", false, false},
    {Kind::FormWithLogo, "gray form, colour logo", false, true},
    {Kind::GrayForm, "gray form", false, false},
};

// Returns a fraction that callers truncate where they need whole pixels: 20 mm is 236.2, used as
// 236.
double Px(double mm) { return mm * kDpi / 25.4; }

testkit::PageSpec BaseSpec(int seed) {
  testkit::PageSpec spec;
  spec.dpi = kDpi;
  spec.depth = 24;
  spec.canvas_width_mm = spec.width_mm;  // a cropped page
  spec.canvas_height_mm = spec.height_mm;
  spec.content = testkit::Content::Blank;
  // The noise cycles through sigma 2, 3 and 4 with the seed, so each category mixes all three
  // levels.
  spec.noise_sigma = 2.0 + seed % 3;
  spec.noise_seed = static_cast<uint64_t>(seed) + 1;
  return spec;
}

// Draws in the page's RGB order.
cv::Scalar Rgb(int r, int g, int b) { return cv::Scalar(r, g, b); }

void AddSpecks(cv::Mat& image, std::mt19937& rng) {
  std::uniform_int_distribution<int> count(1, 40);
  std::uniform_real_distribution<double> x(Px(20), image.cols - Px(20));
  std::uniform_real_distribution<double> y(Px(20), image.rows - Px(20));
  // The range is about 0.94 to 3.54 pixels. Truncation would turn the smallest into 0, so the
  // radius is raised to at least 1, which leaves specks of radius 1, 2 or 3.
  std::uniform_real_distribution<double> radius(Px(0.08), Px(0.3));
  const int n = count(rng);
  for (int i = 0; i < n; ++i)
    cv::circle(image, cv::Point(static_cast<int>(x(rng)), static_cast<int>(y(rng))),
               std::max(1, static_cast<int>(radius(rng))), Rgb(40, 40, 40), cv::FILLED, cv::LINE_AA);
}

// The print of the other side, mirrored and seen faintly through the paper.
void AddShowThrough(cv::Mat& image, int seed) {
  testkit::PageSpec back = BaseSpec(seed);
  back.content = testkit::Content::Mixed;
  back.text_lines = 20;
  // The back carries no noise of its own; otherwise it would be subtracted from the front along
  // with the print and add to the front's noise.
  back.noise_sigma = 0;
  testkit::Page other = testkit::GeneratePage(back);
  cv::Mat mirrored;
  cv::flip(other.image, mirrored, 1);
  cv::GaussianBlur(mirrored, mirrored, cv::Size(5, 5), 1.5);
  const double strength = 0.06 + 0.04 * (seed % 5);  // 6 % to 22 % of the ink
  cv::Mat darkness;
  // Inverts the back so that white becomes 0 and takes nothing from the front, while dark print
  // gives large values.
  cv::subtract(cv::Scalar::all(255), mirrored, darkness);
  cv::Mat scaled;
  darkness.convertTo(scaled, CV_8UC3, strength);
  // Darkens the caller's image in place. At strength 0.22 a fully black spot on the back lowers
  // the front by 56 levels, and cv::subtract stops at 0 instead of wrapping round.
  cv::subtract(image, scaled, image);
}

void AddLogo(cv::Mat& image, std::mt19937& rng) {
  std::uniform_int_distribution<int> hue(0, 2);
  const cv::Scalar colours[] = {Rgb(200, 30, 40), Rgb(20, 80, 190), Rgb(30, 150, 60)};
  const cv::Scalar c = colours[hue(rng)];
  // The disc sits 40 mm from the right edge and 30 mm from the top. Its radius is 8 mm and the bar
  // starts 10 mm below the centre, so about 2 mm of paper lies between them.
  const cv::Point centre(static_cast<int>(image.cols - Px(40)), static_cast<int>(Px(30)));
  cv::circle(image, centre, static_cast<int>(Px(8)), c, cv::FILLED, cv::LINE_AA);
  cv::rectangle(image, cv::Rect(centre.x - static_cast<int>(Px(20)), centre.y + static_cast<int>(Px(10)),
                                static_cast<int>(Px(40)), static_cast<int>(Px(3))),
                c, cv::FILLED);
}

testkit::Page MakePage(Kind kind, int seed) {
  // The generator depends on the seed alone, so the same kind and seed give the same random draws
  // in each run. Adding a draw before an existing one changes the later values.
  std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
  testkit::PageSpec spec = BaseSpec(seed);
  std::uniform_real_distribution<double> skew(-0.5, 0.5);
  switch (kind) {
    case Kind::Clean: break;
    case Kind::Specks: break;
    case Kind::ShowThrough: break;
    case Kind::Yellowish: spec.document_color = {250, 240, 205}; break;
    case Kind::PunchHoles: {
      spec.background_color = {20, 20, 20};
      const int holes = seed % 2 == 0 ? 2 : 4;
      // Spaces the holes 80 mm apart around 148.5 mm, half the height of A4. Two holes fall at
      // 108.5 and 188.5 mm, four at 28.5, 108.5, 188.5 and 268.5 mm.
      for (int i = 0; i < holes; ++i) spec.holes.push_back({{12.0, 148.5 + (i - (holes - 1) / 2.0) * 80.0}, 6.0});
      break;
    }
    case Kind::OneLine:
    case Kind::TwoLines:
      spec.content = testkit::Content::Text;
      spec.text_lines = kind == Kind::OneLine ? 1 : 2;
      spec.skew_deg = skew(rng);
      // About a third of the text pages get yellowish paper. The noise level follows the same
      // remainder, so these are also the pages with sigma 2.
      if (seed % 3 == 0) spec.document_color = {250, 240, 205};
      break;
    case Kind::FormWithLogo:
    case Kind::GrayForm:
      spec.content = testkit::Content::Table;
      spec.document_color = {228, 228, 228};
      spec.skew_deg = skew(rng);
      break;
  }
  testkit::Page page = testkit::GeneratePage(spec);
  // Specks, show-through and logo are drawn on the finished image, so they do not follow the skew
  // or noise set in the spec.
  if (kind == Kind::Specks) AddSpecks(page.image, rng);
  if (kind == Kind::ShowThrough) AddShowThrough(page.image, seed);
  if (kind == Kind::FormWithLogo) AddLogo(page.image, rng);
  return page;
}

struct Verdicts {
  int blank = -1;  // kezt_control result, or -1 on failure
  int colour = -1;
};

// SetUp fills this table and Control passes it to kezt_control, so a benchmark has to call SetUp
// first.
uint8_t g_tone[256];

int Control(uint32_t function, uint8_t* data, int width, int height, int depth, uint32_t* result) {
  // Zeroing leaves nDetectLevel at 0 for the blank-page judgement, the level that
  // bench/blank_content_bench.cpp derives from option value 3.
  KEZT_S_CTL ctl{};
  ctl.dwFunction = function;
  keztctl_image in[2] = {};
  in[0].data = data;
  in[0].resolution = kDpi;
  in[0].width = static_cast<uint32_t>(width);
  in[0].height = static_cast<uint32_t>(height);
  in[0].depth = static_cast<uint32_t>(depth);
  keztctl_image out[2] = {};
  const int rc = kezt_control(&ctl, in, out, g_tone);
  *result = out[0].result;
  // The result is copied out even when the call fails, and out starts at 0, so a 0 there means
  // something only together with a return code of 0.
  return rc;
}

int BlankVerdict(std::vector<uint8_t>& bytes, const cv::Size& size, int depth) {
  uint32_t result = 0;
  return Control(KEZT_FUNC_BLANK_PAGE, bytes.data(), size.width, size.height, depth, &result) == 0
             ? static_cast<int>(result)
             : -1;
}

void SetUp() {
  for (int i = 0; i < 256; ++i) g_tone[i] = static_cast<uint8_t>(i);
  // No kezt.conf and no log folder: nothing is logged or dumped.
  keztctl::testing::SetPathsForTest("/nonexistent/kezt.conf", "/nonexistent");
}

struct Tally {
  int pages = 0;
  int judgedBlankColour = 0;  // on the 24-bit page
  int judgedBlankGray = 0;    // on the 8-bit page
  int judgedColour = 0;
  int failures = 0;
};

void BM_Corpus(benchmark::State& state) {
  SetUp();
  std::map<int, Tally> tallies;
  for (auto _ : state) {
    // Empties the counts so that a further pass would not add to those of the first.
    tallies.clear();
    for (int c = 0; c < static_cast<int>(std::size(kCategories)); ++c) {
      Tally& t = tallies[c];
      for (int seed = 0; seed < kPerCategory; ++seed) {
        testkit::Page page = MakePage(kCategories[c].kind, 1000 * c + seed);
        std::vector<uint8_t> colour = testkit::ImageBytes(page.image);
        cv::Mat grayImage;
        // The page is in RGB order; the BGR conversion code would swap the weights of red and blue
        // and give different grays.
        cv::cvtColor(page.image, grayImage, cv::COLOR_RGB2GRAY);
        std::vector<uint8_t> gray = testkit::ImageBytes(grayImage);
        const int bc = BlankVerdict(colour, page.image.size(), 24);
        const int bg = BlankVerdict(gray, page.image.size(), 8);
        uint32_t depthResult = 0;
        const int rc = Control(KEZT_FUNC_BEST_DEPTH, colour.data(), page.image.cols, page.image.rows, 24,
                               &depthResult);
        ++t.pages;
        // Compared with 1 because a failure is -1, which would count as true if used directly.
        t.judgedBlankColour += bc == 1;
        t.judgedBlankGray += bg == 1;
        // Result 0 stands for colour here, so the return code must be tested too; a failed call
        // can also leave 0.
        t.judgedColour += rc == 0 && depthResult == 0;
        // Counts calls and not pages: one page can add up to three.
        t.failures += (bc < 0) + (bg < 0) + (rc != 0);
      }
    }
  }
  int blankPages = 0, caughtColour = 0, caughtGray = 0, textPages = 0, droppedColour = 0, droppedGray = 0;
  int depthRight = 0, allPages = 0, failures = 0;
  fprintf(stderr, "%-28s %5s %12s %12s %12s\n", "category", "pages", "blank(24bit)", "blank(8bit)", "colour");
  for (const auto& [c, t] : tallies) {
    const Category& cat = kCategories[c];
    fprintf(stderr, "%-28s %5d %12d %12d %12d\n", cat.name, t.pages, t.judgedBlankColour, t.judgedBlankGray,
            t.judgedColour);
    allPages += t.pages;
    failures += t.failures;
    // Counts agreement with the table. If 2 of 25 gray forms are judged colour, 23 are right; for
    // the logo forms the colour verdicts themselves are the right ones.
    depthRight += cat.colour ? t.judgedColour : t.pages - t.judgedColour;
    if (cat.blank) {
      blankPages += t.pages;
      caughtColour += t.judgedBlankColour;
      caughtGray += t.judgedBlankGray;
    } else {
      // Holds everything not marked blank, forms included: 100 pages against 125 blank ones. One
      // wrongly dropped page is therefore 1 %, one caught blank page 0.8 %.
      textPages += t.pages;
      droppedColour += t.judgedBlankColour;
      droppedGray += t.judgedBlankGray;
    }
  }
  state.counters["pages"] = allPages;
  state.counters["blank_caught_24bit_%"] = 100.0 * caughtColour / blankPages;
  state.counters["blank_caught_8bit_%"] = 100.0 * caughtGray / blankPages;
  state.counters["text_dropped_24bit_%"] = 100.0 * droppedColour / textPages;
  state.counters["text_dropped_8bit_%"] = 100.0 * droppedGray / textPages;
  state.counters["depth_as_expected_%"] = 100.0 * depthRight / allPages;
  state.counters["failures"] = failures;
}
// One pass is enough for the shares, since the pages are fixed by their seeds. The reported time
// includes generating the pages.
BENCHMARK(BM_Corpus)->Iterations(1)->Unit(benchmark::kSecond);

// One A4 page at 300 dpi through kezt_control. Arguments: depth, content
// (0 blank, 1 two text lines).
void BM_BlankPageA4(benchmark::State& state) {
  SetUp();
  const int depth = static_cast<int>(state.range(0));
  testkit::Page page = MakePage(state.range(1) == 0 ? Kind::Clean : Kind::TwoLines, 1);
  cv::Mat image = page.image;
  // The gray result has another type than the shared pixels, so OpenCV allocates a new buffer for
  // image and page.image keeps its colours.
  if (depth == 8) cv::cvtColor(page.image, image, cv::COLOR_RGB2GRAY);
  std::vector<uint8_t> bytes = testkit::ImageBytes(image);
  for (auto _ : state) benchmark::DoNotOptimize(BlankVerdict(bytes, image.size(), depth));
}
BENCHMARK(BM_BlankPageA4)
    ->ArgNames({"depth", "text"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Unit(benchmark::kMillisecond);

// Argument: 0 gray form, 1 form with a colour logo (reaches the region test), 2 yellowish paper.
void BM_BestDepthA4(benchmark::State& state) {
  SetUp();
  const Kind kinds[] = {Kind::GrayForm, Kind::FormWithLogo, Kind::Yellowish};
  testkit::Page page = MakePage(kinds[state.range(0)], 1);
  std::vector<uint8_t> bytes = testkit::ImageBytes(page.image);
  for (auto _ : state) {
    uint32_t result = 0;
    benchmark::DoNotOptimize(
        Control(KEZT_FUNC_BEST_DEPTH, bytes.data(), page.image.cols, page.image.rows, 24, &result));
  }
}
// DenseRange includes both ends, so 0 to 2 matches the three entries of kinds; extend both
// together.
BENCHMARK(BM_BestDepthA4)->ArgName("page")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
