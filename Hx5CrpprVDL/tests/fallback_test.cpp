// The fallback detection with edge lists fed in.
#include <gtest/gtest.h>

#include "detect_fallback.h"
#include "fake_edges.h"
#include "params.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdltest::FakeEdges;
using vdltest::MakeImage;
using vdltest::OwnedImage;

// Runs the fallback on edge points supplied by FakeEdges, so the expected corners follow from the
// point lists. Those are in pixels of the 400 x 500 analysis image at 100 dpi; results are in page
// pixels with rows as negative y.
class Fallback : public ::testing::Test {
 protected:
  void SetUp() override {
    vdl::ResetParametersForTest();
    vdl::gnYokoSuji = 0;
    // PointsScaledToThePage changes this switch, so it is put back before each test.
    vdl::gbReso100dpi = 0;
  }
  int Run(FakeEdges& edges, OwnedImage& page, _HX5DOCPOS* out, int eScan = 0) {
    _HX5GDPINFO request{};
    request.nEScanMode = eScan;
    return vdl::GetDocPos2With(edges, &page.img, &mini_.img, &request, out, 0);
  }
  OwnedImage mini_ = MakeImage(400, 500, 8, 100, 100, 30);
};

// At 150 dpi the switch decides between the true ratio 150 / 100 = 1.5, which puts the left side
// at column 60, and the integer quotient 1, which leaves it at 40. At 300 dpi both ways give 3.
TEST_F(Fallback, PointsScaledToThePage) {
  const struct {
    const char* what;
    int pageDpi, reso100;
    double factor;
  } cases[] = {
      {"150 dpi with the 100 dpi switch: 1.5", 150, 1, 1.5},
      {"150 dpi without it: the integer step 1", 150, 0, 1.0},
      {"300 dpi: 3", 300, 1, 3.0},
      {"300 dpi without the switch: 3", 300, 0, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vdl::gbReso100dpi = c.reso100;
    OwnedImage page = MakeImage(1200, 1500, 8, c.pageDpi, c.pageDpi, 30);
    FakeEdges edges;
    // Only the detailed lists are filled; the coarse ones stay empty.
    vdltest::Rectangle(40, 40, 360, 460, 8, &edges.detailedLr, &edges.detailedTb);
    _HX5DOCPOS out{};
    ASSERT_EQ(Run(edges, page, &out), 0);
    EXPECT_NEAR(out.pt[0].x, 40 * c.factor, 1.0);
    EXPECT_NEAR(out.pt[2].x, 360 * c.factor, 1.0);
    EXPECT_NEAR(out.pt[2].y, -460 * c.factor, 1.0);
    EXPECT_EQ(out.dSkew, 0.0);
  }
}

TEST_F(Fallback, SkewIsStoredClockwisePositive) {
  OwnedImage page = MakeImage(1200, 1500, 8, 300, 300, 30);
  FakeEdges edges;
  // Turned 1.2 degrees counter-clockwise: the search finds +1.2.
  vdltest::TurnedRectangle(200, 250, 300, 400, 1.2, 8, &edges.detailedLr, &edges.detailedTb);
  _HX5DOCPOS out{};
  ASSERT_EQ(Run(edges, page, &out), 0);
  EXPECT_NEAR(out.dSkew, -1.2, 0.05);
}

TEST_F(Fallback, EScanCornerLeftOfThePage) {
  OwnedImage page = MakeImage(1200, 1500, 8, 300, 300, 30);
  FakeEdges edges;
  // The upper left corner lies at 150 - 150 * cos(1.2) - 200 * sin(1.2), about -4, which is
  // roughly -12 on the page.
  vdltest::TurnedRectangle(150, 250, 300, 400, 1.2, 8, &edges.detailedLr, &edges.detailedTb);  // left at x = -4
  for (int eScan : {1, 0}) {
    SCOPED_TRACE(eScan);
    _HX5DOCPOS out{};
    const int r = Run(edges, page, &out, eScan);
    // The same corner is an error code of its own in E-scan mode and a success otherwise.
    EXPECT_EQ(r, eScan ? -9 : 0);
    EXPECT_LT(out.pt[0].x, 0);  // written either way, the upper-left corner left of column 0
    EXPECT_NEAR(out.dSkew, -1.2, 0.05);
  }
}

TEST_F(Fallback, ImplausibleSizesAreRefused) {
  {
    SCOPED_TRACE("narrower than 20 mm (236 pixels at 300 dpi)");
    OwnedImage page = MakeImage(1200, 1500, 8, 300, 300, 30);
    FakeEdges edges;
    vdltest::Rectangle(40, 40, 118, 460, 8, &edges.detailedLr, &edges.detailedTb);  // 78 * 3 = 234
    _HX5DOCPOS out{};
    // A marker value: finding it unchanged shows that a refusal does not write the skew.
    out.dSkew = 7.0;
    EXPECT_EQ(Run(edges, page, &out), -4);
    EXPECT_EQ(out.dSkew, 7.0);
  }
  {
    SCOPED_TRACE("the top side twice the page's width");
    OwnedImage page = MakeImage(480, 1500, 8, 300, 300, 30);
    FakeEdges edges;
    // The top side is (360 - 40) * 3 = 960 page pixels, exactly twice the 480 of the page.
    vdltest::Rectangle(40, 40, 360, 460, 8, &edges.detailedLr, &edges.detailedTb);  // 960 wide
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, page, &out), -4);
  }
  {
    SCOPED_TRACE("no point: too few edges");
    OwnedImage page = MakeImage(1200, 1500, 8, 300, 300, 30);
    FakeEdges edges;
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, page, &out), -4);
  }
  {
    SCOPED_TRACE("an analysis image without a resolution");
    OwnedImage page = MakeImage(1200, 1500, 8, 300, 300, 30);
    OwnedImage mini = MakeImage(400, 500, 8, 0, 0, 30);
    FakeEdges edges;
    _HX5GDPINFO request{};
    _HX5DOCPOS out{};
    // Called directly because Run always passes mini_. The code is -1, distinct from the -4 of a
    // detection that found no plausible document.
    EXPECT_EQ(vdl::GetDocPos2With(edges, &page.img, &mini.img, &request, &out, 0), -1);
  }
}

}  // namespace
