// The torn-edge trace on test-kit sheets: after the interpolation the four
// edge lists are 8-connected chains on the real paper outline, tears
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Deskew/document_position.h"
#include "Deskew/edge_interpolation.h"
#include "Deskew/image_buffers.h"
#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;
using testkit::Corner;
using testkit::Side;

constexpr double kTolerancePx = 2.0;
constexpr double kNearPx = 4.0;  // the interpolation's near-point distance

// The real outline of a torn sheet: the nominal rectangle less the torn
// areas.
class Outline {
 public:
  explicit Outline(const testkit::PageTruth& truth) {
    sheet_.assign(truth.corners, truth.corners + 4);
    for (const auto& area : truth.torn_areas) torn_.emplace_back(area.begin(), area.end());
  }

  bool OnPaper(cv::Point2f p) const {
    if (cv::pointPolygonTest(sheet_, p, false) < 0) return false;
    for (const auto& area : torn_)
      if (cv::pointPolygonTest(area, p, false) > 0) return false;
    return true;
  }

  // How far p lies from the outline, in quarter pixels (up to 20).
  double Distance(cv::Point2f p) const {
    double r = 0.25;
    while (r < 20 && !Near(p, r)) r += 0.25;
    return r;
  }

  // Paper and no paper both lie within `r` of p: p is that near the outline.
  bool Near(cv::Point2f p, double r) const {
    bool paper = false, none = false;
    for (double dy = -r; dy <= r; dy += 0.25)
      for (double dx = -r; dx <= r; dx += 0.25) {
        if (dx * dx + dy * dy > r * r) continue;
        (OnPaper(p + cv::Point2f(static_cast<float>(dx), static_cast<float>(dy))) ? paper : none) = true;
        if (paper && none) return true;
      }
    return false;
  }

  // Points every pixel along the torn outlines (the triangle's cut, the
  // bites' jagged paths), inside the image.
  std::vector<cv::Point2f> TearSamples(cv::Size image) const {
    std::vector<cv::Point2f> samples;
    for (const auto& area : torn_) {
      // A triangle's tear is its second edge; a bite's all but the closing one.
      const size_t first = area.size() == 3 ? 1 : 0, last = area.size() == 3 ? 2 : area.size() - 1;
      for (size_t i = first; i < last; ++i) {
        const cv::Point2f a = area[i], b = area[i + 1];
        const int steps = std::max(1, static_cast<int>(cv::norm(b - a)));
        for (int k = 0; k <= steps; ++k) {
          const cv::Point2f p = a + (b - a) * (static_cast<float>(k) / steps);
          if (p.x >= 0 && p.y >= 0 && p.x < image.width && p.y < image.height) samples.push_back(p);
        }
      }
    }
    return samples;
  }

 private:
  std::vector<cv::Point2f> sheet_;
  std::vector<std::vector<cv::Point2f>> torn_;
};

struct TornCase {
  const char* name;
  double skew;
  Corner corner;
  double cornerMm;
  Side biteSide;
};

class TornTrace : public ::testing::TestWithParam<TornCase> {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

// The entry's way to the lists: the analysis image, the position step with
// edge lists, then the interpolation.
struct Traced {
  OwnedImage analysed;
  EdgeList lists[kSides];
  int count = 0;
};

Traced Trace(const testkit::Page& page) {
  Traced t;
  t.analysed = deskew_test::Analysed(page);
  const I3ipImageInfo* img = t.analysed.get();
  const int diagonal = GetDiagonalLength(img);
  std::vector<unsigned> profile(diagonal + 2);
  std::vector<int> gradient(diagonal + 2);
  _LINE lines[kSides];
  for (_LINE& l : lines) l = _LINE{true, 0, 0, 0};
  double angle = 0;
  EXPECT_EQ(GetDocumentPosition(img, profile.data(), gradient.data(), diagonal, lines, &angle, &t.count,
                                kCommonBlock, t.lists),
            0);
  InterpolateEdges(img, t.lists, lines, t.count, profile.data(), gradient.data(), diagonal, kCommonBlock);
  return t;
}

TEST_P(TornTrace, ListsFollowTheRealOutline) {
  const TornCase& c = GetParam();
  testkit::PageSpec spec = deskew_test::DarkSheet(200, c.skew);
  spec.width_mm = 148;  // A5, wholly on the scan area at every skew
  spec.height_mm = 210;
  spec.canvas_width_mm = 190;
  spec.canvas_height_mm = 250;
  spec.torn_corner = {c.corner, c.cornerMm};
  spec.bites = {{c.biteSide, 80, 35, 10, 3}};
  const testkit::Page page = testkit::GeneratePage(spec);
  const Traced t = Trace(page);
  ASSERT_EQ(t.count, 4);
  const Outline outline(page.truth);

  // Within 2 pixels of the real outline, except next to the side line:
  // edge samples come every 2 mm, and one that falls on the slope where a
  // tear leaves or rejoins the side lies within the near-point distance
  // (4 pixels from the side line), so the straight run from it to the next
  // sample cuts across the paper's corner there, by at most that distance
  // (measured: 2.5 pixels).
  auto allowed = [&](cv::Point2f p) {
    return deskew_test::DistanceToOutline(p, page.truth.corners) < kNearPx + kTolerancePx ? kNearPx : kTolerancePx;
  };
  int off = 0;
  double worstOff = 0;
  std::vector<cv::Point2f> all;
  for (int side = 0; side < kSides; ++side) {
    const EdgeList& list = t.lists[side];
    ASSERT_FALSE(list.empty()) << side;
    EXPECT_TRUE(deskew_test::EightConnected(list)) << side;
    for (auto it = list.begin(); it != list.end(); ++it) {
      const cv::Point2f p(static_cast<float>(it->x), static_cast<float>(it->y));
      all.push_back(p);
      const double d = outline.Distance(p);
      worstOff = std::max(worstOff, d);
      if (d > allowed(p) && ++off <= 5) ADD_FAILURE() << "side " << side << ": " << *it << " is " << d << " px off";
    }
  }
  EXPECT_EQ(off, 0) << "of " << all.size() << " points";
  // Every pixel of the tears has a list point as near.
  int uncovered = 0;
  double worstGap = 0;
  const std::vector<cv::Point2f> tear = outline.TearSamples(cv::Size(page.image.cols, page.image.rows));
  ASSERT_GT(tear.size(), 100u);
  for (const cv::Point2f& s : tear) {
    double nearest = 1e9;
    for (const cv::Point2f& p : all) nearest = std::min(nearest, static_cast<double>(cv::norm(p - s)));
    worstGap = std::max(worstGap, nearest);
    if (nearest > allowed(s)) ++uncovered;
  }
  EXPECT_EQ(uncovered, 0) << "of " << tear.size() << " tear samples";
  RecordProperty("worst_off_px", std::to_string(worstOff));
  RecordProperty("worst_tear_gap_px", std::to_string(worstGap));
  std::cout << c.name << ": points off the outline by at most " << worstOff << " px, tear samples at most "
            << worstGap << " px from a point\n";
}

INSTANTIATE_TEST_SUITE_P(Sheets, TornTrace,
                         ::testing::Values(TornCase{"skew0_tl15_bottom", 0, Corner::TopLeft, 15, Side::Bottom},
                                           TornCase{"skew0_br40_right", 0, Corner::BottomRight, 40, Side::Right},
                                           TornCase{"skew5_tr40_left", 5, Corner::TopRight, 40, Side::Left},
                                           TornCase{"skew5_bl15_top", 5, Corner::BottomLeft, 15, Side::Top},
                                           TornCase{"skewm5_tl40_top", -5, Corner::TopLeft, 40, Side::Top}),
                         [](const ::testing::TestParamInfo<TornCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace deskew
