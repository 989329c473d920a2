// Torn corners the neighbouring-colour fill meets on real pages: print at the
// tear, a corner torn deeper than the edge lists may stray, and the flatbed
// on the grey backing. Each case is held to its measured result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Deskew/deskew_entry.h"
#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::kLevelTolerance;
using deskew_test::kPaper;
using deskew_test::Output;
using deskew_test::OwnedImage;
using testkit::Corner;

constexpr int kInk = 30;

// The backend's torn-edge request, neighbouring colours: on the feeder the
// background subtracted and a crop with edge repair (67), on the flatbed the
// framed analysis and the page filled in place (64).
_I3IP_CROP_INFO BackendRequest(uint32_t analysisFlags, uint32_t mode) {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = analysisFlags;
  r.uCropMode = mode;
  r.nFillMode = 2;
  r.nTornEdgeFill = 3;
  return r;
}

// An unskewed A6 sheet, 150 dpi, on the dark feeder backing.
testkit::PageSpec A6(Corner corner, double legMm) {
  testkit::PageSpec sheet = deskew_test::DarkSheet(150, 0);
  sheet.width_mm = 105;
  sheet.height_mm = 148;
  sheet.canvas_width_mm = 125;
  sheet.canvas_height_mm = 168;
  sheet.torn_corner = {corner, legMm};
  return sheet;
}

// A printed rule across the whole sheet at `fromTopMm`, 0.5 mm thick, drawn
// on the paper only (not into the torn-off corner).
void PrintRule(testkit::Page* page, int dpi, double fromTopMm) {
  const testkit::PageTruth& t = page->truth;
  const double scale = dpi / 25.4;
  const int y0 = static_cast<int>(t.corners[0].y + fromTopMm * scale);
  const int y1 = y0 + std::max(1, static_cast<int>(0.5 * scale));
  const std::vector<cv::Point2f> sheet(t.corners, t.corners + 4);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < page->image.cols; ++x) {
      const cv::Point2f p(static_cast<float>(x), static_cast<float>(y));
      if (cv::pointPolygonTest(sheet, p, false) <= 0) continue;
      bool torn = false;
      for (const auto& area : t.torn_areas)
        torn = torn || cv::pointPolygonTest(std::vector<cv::Point2f>(area.begin(), area.end()), p, false) >= 0;
      if (!torn) page->image.at<uchar>(y, x) = kInk;
    }
}

// How the torn-off area of an unskewed sheet came out in a crop that starts
// at the sheet's top-left corner: its pixels more than 2 pixels inside.
struct Missing {
  int count = 0;
  int painted = 0;  // within kLevelTolerance of the paper
  double mean = 0;  // mean level
  double PaintedShare() const { return count ? static_cast<double>(painted) / count : 0; }
};

Missing Measure(const testkit::Page& page, const cv::Mat& got, cv::Point2d origin) {
  Missing m;
  std::vector<std::vector<cv::Point2f>> torn;
  for (const auto& a : page.truth.torn_areas) torn.emplace_back(a.begin(), a.end());
  double sum = 0;
  for (int y = 0; y < got.rows; ++y)
    for (int x = 0; x < got.cols; ++x) {
      const cv::Point2f p(static_cast<float>(origin.x + x), static_cast<float>(origin.y + y));
      bool inside = false;
      for (const auto& area : torn) inside = inside || cv::pointPolygonTest(area, p, true) > 2;
      if (!inside) continue;
      const int v = got.at<uchar>(y, x);
      ++m.count;
      sum += v;
      m.painted += std::abs(v - kPaper) <= kLevelTolerance;
    }
  m.mean = m.count ? sum / m.count : 0;
  return m;
}

struct LimitCase {
  const char* name;
  testkit::Content content;
  double ruleMm;  // a printed rule this far below the top, or 0 for none
  Corner corner;
  double legMm;
  bool filled;              // measured: 100 % of the missing area painted, else 0 %
  double meanLow, meanHigh;  // measured mean level of the missing area, rounded out
};

class TornFillLimits : public ::testing::TestWithParam<LimitCase> {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

TEST_P(TornFillLimits, FeederPagesAsMeasured) {
  const LimitCase& c = GetParam();
  testkit::PageSpec sheet = A6(c.corner, c.legMm);
  sheet.content = c.content;
  sheet.ink_level = kInk;
  testkit::Page page = testkit::GeneratePage(sheet);
  if (c.ruleMm > 0) PrintRule(&page, sheet.dpi, c.ruleMm);
  OwnedImage in = deskew_test::FromPage(page);
  Output filled;
  _I3IP_CROP_INFO request = BackendRequest(I3IP_ANALYSIS_SUBTRACT_BACKGROUND, 67);
  filled.result = ::DeskewAndCropping(in.get(), &request, &filled.out, &filled.torn);
  ASSERT_EQ(filled.result, 0);
  EXPECT_EQ(filled.torn, 1);
  const Missing m = Measure(page, deskew_test::AsMat(filled.out), page.truth.corners[0]);
  std::cout << c.name << ": " << 100 * m.PaintedShare() << " % of " << m.count
            << " missing pixels painted, mean level " << m.mean << "\n";
  ASSERT_GT(m.count, 500);
  if (c.filled)
    EXPECT_GE(m.PaintedShare(), 0.99);
  else
    EXPECT_LE(m.PaintedShare(), 0.01);
  EXPECT_GE(m.mean, c.meanLow);
  EXPECT_LE(m.mean, c.meanHigh);
}

// Measured: a corner filled from blank paper comes out at 233, one whose
// paper carries text a few levels darker; a rule or a table line reaching
// the tear, or a leg over 40 mm, leaves the corner showing the backing (the
// edge lists then follow the straight sides, or the torn stages switch off).
INSTANTIATE_TEST_SUITE_P(
    Corners, TornFillLimits,
    ::testing::Values(
        LimitCase{"blank_20mm", testkit::Content::Blank, 0, Corner::TopLeft, 20, true, 232, 234},
        LimitCase{"rule_clear_of_the_tear", testkit::Content::Blank, 8, Corner::BottomLeft, 20, true, 232, 234},
        LimitCase{"rule_meets_the_tear", testkit::Content::Blank, 8, Corner::TopLeft, 20, false, 22, 25},
        LimitCase{"table_at_the_tear", testkit::Content::Table, 0, Corner::TopLeft, 40, false, 22, 25},
        LimitCase{"text_at_the_tear_top_left", testkit::Content::Text, 0, Corner::TopLeft, 40, true, 228, 232},
        LimitCase{"text_at_the_tear_bottom_left", testkit::Content::Text, 0, Corner::BottomLeft, 40, true, 223, 227},
        LimitCase{"leg_40mm", testkit::Content::Blank, 0, Corner::TopRight, 40, true, 232, 234},
        LimitCase{"leg_45mm", testkit::Content::Blank, 0, Corner::TopRight, 45, false, 22, 25},
        LimitCase{"leg_50mm", testkit::Content::Blank, 0, Corner::TopRight, 50, false, 22, 25}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// The flatbed: no crop, the page filled in place. The framed analysis takes
// the frame's zeros for the backing: over a black backing the corner is
// filled (TornFillEntry.WithoutACropThePageIsFilledInPlace), over the grey
// one the feeder pages lie on it stays as scanned.
TEST(TornFillLimitsFlatbed, AGreyBackingIsLeftAsScanned) {
  ASSERT_EQ(CreateSinCosTable(), 0);
  const testkit::Page page = testkit::GeneratePage(A6(Corner::TopRight, 30));
  OwnedImage in = deskew_test::FromPage(page);
  _I3IP_CROP_INFO request = BackendRequest(I3IP_ANALYSIS_FRAMED, 64);
  int32_t torn = 0;
  ASSERT_EQ(::DeskewAndCropping(in.get(), &request, nullptr, &torn), 0);
  EXPECT_EQ(torn, 1);
  const Missing m = Measure(page, deskew_test::AsMat(in.info), cv::Point2d(0, 0));
  std::cout << "flatbed on the grey backing: " << 100 * m.PaintedShare() << " % of " << m.count
            << " missing pixels painted, mean level " << m.mean << "\n";
  ASSERT_GT(m.count, 500);
  EXPECT_LE(m.PaintedShare(), 0.01);
  EXPECT_NEAR(m.mean, 25, 1);
}

}  // namespace
}  // namespace deskew
