// The main detection's flow with edge lists fed in, and its completion and
// check steps on hand-made side lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "detect_steps.h"
#include "fake_edges.h"
#include "params.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;
using vdltest::FakeEdges;
using vdltest::Rectangle;
using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

class DetectionFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
    vdl::ResetParametersForTest();
    vdl::gbTatesujiJudge = vdl::gbFreeSet = vdl::gnYokoSuji = vdl::gbReso100dpi = vdl::gbTekari = 0;
    vdl::gbSkipTopSns = 1;  // the top line stays where the fit puts it
    g_GdpInfo = 0;
    request_ = _HX5GDPINFO{};
  }
  void TearDown() override { vdl::FreeSinCosTable(); }

  int Run(FakeEdges& edges, _HX5DOCPOS* out) {
    return vdl::GetDocPosWith(edges, &page_.img, &mini_.img, &request_, out, 0, 0, 0);
  }

  OwnedImage page_ = MakeImage(1200, 1500, 8, 300, 300, 30);
  OwnedImage mini_ = MakeImage(400, 500, 8, 100, 100, 30);
  _HX5GDPINFO request_{};
};

TEST_F(DetectionFlow, LargeCoarseResultIsAcceptedAndCountedAtFourMillimetres) {
  FakeEdges edges;
  // 27 rows and 20 columns on a 16-pixel (4 mm) grid: 108 by 80 mm when
  // counted at 4 mm, a receipt; 54 by 40 mm at 2 mm would not be one.
  Rectangle(40, 40, 360, 472, 16, &edges.coarseLr, &edges.coarseTb);
  ASSERT_EQ(edges.coarseLr.size(), 2u * 27);
  ASSERT_EQ(edges.coarseTb.size(), 2u * 20);
  _HX5DOCPOS out{};
  ASSERT_EQ(Run(edges, &out), 0);
  EXPECT_EQ(edges.scans, 1);
  EXPECT_EQ(vdl::g_bRecieptSize, 1);
  EXPECT_NEAR(out.pt[0].x, 121, 2);  // 40 * 3 plus the inward pixel
  EXPECT_NEAR(out.pt[2].y, -1413, 3);
}

TEST_F(DetectionFlow, ThreeLinesOrASmallDocumentScanOnceMoreInDetail) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "small document" : "three lines");
    FakeEdges edges;
    if (small) {
      Rectangle(100, 100, 250, 250, 16, &edges.coarseLr, &edges.coarseTb);  // 1.5 inches
      Rectangle(100, 100, 250, 250, 8, &edges.detailedLr, &edges.detailedTb);
    } else {
      Rectangle(40, 40, 360, 460, 16, &edges.coarseLr, &edges.coarseTb, true, false);
      Rectangle(40, 40, 360, 460, 8, &edges.detailedLr, &edges.detailedTb);
    }
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, &out), 0);
    EXPECT_EQ(edges.scans, 2);
  }
}

TEST_F(DetectionFlow, DetailedPassAddsTheMissingRightSide) {
  FakeEdges edges;
  Rectangle(40, 40, 360, 460, 16, &edges.coarseLr, &edges.coarseTb, true, false);
  // Top, bottom and the left side only: the right side comes through the
  // rightmost top/bottom point (x = 356), parallel to the left.
  Rectangle(40, 40, 360, 460, 8, &edges.detailedLr, &edges.detailedTb, true, false);
  _HX5DOCPOS out{};
  ASSERT_EQ(Run(edges, &out), 0);
  EXPECT_EQ(edges.scans, 2);
  EXPECT_NEAR(out.pt[2].x, 356 * 3 - 1, 2);
  EXPECT_NEAR(out.pt[3].x, 356 * 3 - 1, 2);
}

TEST_F(DetectionFlow, SteepSideRightOfCentreGetsItsLeftPartner) {
  // Top, bottom and a steep (not vertical) right side turned 5 degrees: the
  // side found lies right of the centre, so the left side is added.
  char dir[] = "/tmp/vdl-flow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  snprintf(vdl::g_szLogPath, sizeof vdl::g_szLogPath, "%s/", dir);
  vdl::g_iLogMode = 3;
  FakeEdges edges;
  for (int y = 44; y < 460; y += 8) {
    edges.coarseLr.push_back({360 + (y - 40) * 875 / 10000, y, vdl::kSideRight, 0});
  }
  for (int x = 44; x < 360; x += 8) {
    edges.coarseTb.push_back({x, 40, vdl::kSideTop, 0});
    edges.coarseTb.push_back({x, 460, vdl::kSideBottom, 0});
  }
  edges.detailedLr = edges.coarseLr;
  edges.detailedTb = edges.coarseTb;
  _HX5DOCPOS out{};
  EXPECT_EQ(Run(edges, &out), 0);
  const std::string log = vdltest::ReadFile(std::string(dir) + "/Hx5CrpprVDL.log");
  const std::string firstFit = log.substr(0, log.find("CopyEdgePnt START"));
  EXPECT_NE(firstFit.find("Add Left Line"), std::string::npos) << firstFit;
  EXPECT_NEAR(out.pt[0].x, 44 * 3, 4);
  vdl::g_iLogMode = 0;
  vdl::g_szLogPath[0] = '\0';
  unlink((std::string(dir) + "/Hx5CrpprVDL.log").c_str());
  rmdir(dir);
}

TEST_F(DetectionFlow, FailuresOfTheFirstScanAndFit) {
  {
    SCOPED_TRACE("two sides and one horizontal line");
    FakeEdges edges;
    Rectangle(40, 40, 360, 460, 16, &edges.coarseLr, &edges.coarseTb, true, true, true, false);
    Rectangle(40, 40, 360, 460, 8, &edges.detailedLr, &edges.detailedTb, true, true, true, false);
    _HX5DOCPOS out{};
    out.dSkew = 7.0;
    EXPECT_EQ(Run(edges, &out), -4);
    EXPECT_EQ(out.dSkew, 7.0);  // not written
  }
  {
    SCOPED_TRACE("no edge point");
    FakeEdges edges;
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, &out), -3);
    EXPECT_EQ(edges.scans, 1);
  }
  {
    SCOPED_TRACE("a scanner's code is passed on");
    FakeEdges edges;
    edges.scanResult = -2;
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, &out), -2);
  }
  {
    SCOPED_TRACE("one line in the final fit");
    FakeEdges edges;
    Rectangle(40, 40, 360, 472, 16, &edges.coarseLr, &edges.coarseTb);
    edges.finalKeepsLeftOnly = true;
    _HX5DOCPOS out{};
    EXPECT_EQ(Run(edges, &out), -4);
  }
}

TEST_F(DetectionFlow, PointsReachPageScale) {
  const struct {
    const char* what;
    int pageX, pageY, miniX, miniY, reso100;
    double fx, fy;
  } cases[] = {
      {"300 over 100 dpi: tripled", 300, 300, 100, 100, 0, 3.0, 3.0},
      {"150 dpi with the 100 dpi switch: times 1.5", 150, 150, 100, 100, 1, 1.5, 1.5},
      {"150 dpi without it: the integer step 1", 150, 150, 100, 100, 0, 1.0, 1.0},
      {"300 x 150 dpi page: both axes", 300, 150, 100, 75, 0, 3.0, 2.0},
      {"300 x 100 dpi page: x scaled as well (mend)", 300, 100, 100, 100, 0, 3.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vdl::gbReso100dpi = c.reso100;
    OwnedImage page = MakeImage(1200, 1500, 8, c.pageX, c.pageY, 30);
    OwnedImage mini = MakeImage(400, 500, 8, c.miniX, c.miniY, 30);
    FakeEdges edges;
    Rectangle(40, 40, 360, 472, 16, &edges.coarseLr, &edges.coarseTb);
    vdl::Detection d;
    d.page = &page.img;
    d.mini = &mini.img;
    d.request = &request_;
    _HX5DOCPOS out{};
    d.position = &out;
    d.edges = &edges;
    ASSERT_EQ(vdl::FitFinalLines(d), 0);
    EXPECT_EQ(d.sx, c.fx);
    EXPECT_EQ(d.sy, c.fy);
    const _POINTP& first = d.lr.front();  // mini (40, 48)
    EXPECT_EQ(first.x, static_cast<int64_t>(40 * c.fx));
    EXPECT_EQ(first.y, static_cast<int64_t>(48 * c.fy));
    EXPECT_EQ(d.tbCopy.front().x, static_cast<int64_t>(48 * c.fx));
  }
}

TEST(CalcAveV, TwoColumnsOfTheStripAtPixelPositions) {
  OwnedImage grey = MakeImage(10, 4, 8, 100, 100, 0);
  FillRect(grey, 4, 0, 4, 3, 10);
  FillRect(grey, 5, 0, 5, 3, 20);
  FillRect(grey, 6, 0, 6, 3, 90);
  EXPECT_EQ(vdl::CalcAveV(&grey.img, 5, 0, 3, 3, 1), 15);  // columns 4 and 5
  OwnedImage colour = MakeImage(10, 4, 24, 100, 100, 0);
  FillRect(colour, 4, 0, 4, 3, 10);
  FillRect(colour, 5, 0, 5, 3, 20);
  FillRect(colour, 6, 0, 6, 3, 90);
  EXPECT_EQ(vdl::CalcAveV(&colour.img, 5, 1, 2, 3, 3), 15);  // the bytes of pixels 4 and 5
  EXPECT_EQ(vdl::CalcAveV(&colour.img, 0, 0, 3, 3, 3), 0);   // pixel -1 is not counted
  EXPECT_EQ(vdl::CalcAveV(&grey.img, 5, 7, 9, 3, 1), 0);     // rows below the image: nothing
}

// ---- completion and checks on hand-made lines (page 300 dpi) -------------

class SideCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    vdl::ResetParametersForTest();
    vdl::gbTatesujiJudge = vdl::gbFreeSet = vdl::gnYokoSuji = vdl::gbReso100dpi = vdl::gbTekari = 0;
    vdl::gbSkipTopSns = 0;
    vdl::gbTopSLOK = 0;
    vdl::g_bRecieptSize = 0;
    g_GdpInfo = 0;
    request_ = _HX5GDPINFO{};
    request_.dSensorPosX = 300 * 25.4 / 300;  // column 300
    request_.dSensorPosY = 150 * 25.4 / 300;  // row 150
    Rectangle(100, 150, 500, 900, 20, &d_.lr, &d_.tb);
    d_.page = &page_.img;
    d_.mini = &page_.img;
    d_.request = &request_;
    d_.position = &out_;
  }

  void Lines(std::initializer_list<_STRTLINE> lines) {
    d_.n = 0;
    for (const _STRTLINE& l : lines) d_.lines[d_.n++] = l;
  }

  static _STRTLINE X(double x) { return _STRTLINE{0, 0, 1, x}; }
  static _STRTLINE Row(double row, double slope = 0.0) { return _STRTLINE{slope, -row, 0, 0}; }

  OwnedImage page_ = MakeImage(700, 1100, 8, 300, 300, 30);
  _HX5GDPINFO request_{};
  _HX5DOCPOS out_{};
  vdl::Detection d_;
};

TEST_F(SideCompletion, ThreeLinesGetTheTopLineThroughTheSensor) {
  Lines({X(100), X(500), Row(900, 0.01)});
  ASSERT_EQ(vdl::CompleteSides(d_), 0);
  // The top line through (300, -150) with the bottom slope, then 1 pixel in.
  EXPECT_NEAR(out_.pt[0].y, 0.01 * 101 - 3 - 150 - 1, 1.0);
  EXPECT_NEAR(out_.pt[3].y, 0.01 * 499 - 3 - 150 - 1, 1.0);

  vdl::g_bRecieptSize = 1;
  d_.skew = 1.0;
  Lines({X(100), X(500), Row(900, 0.01)});
  ASSERT_EQ(vdl::CompleteSides(d_), 0);
  const double a = std::tan(-1.0 * 3.141592654 / 180.0);  // the receipt slope
  EXPECT_NEAR(out_.pt[3].y - out_.pt[0].y, a * (499 - 101), 1.0);
}

TEST_F(SideCompletion, OneSideLineGetsItsPerpendicularPartner) {
  Lines({X(100), Row(150), Row(900)});
  ASSERT_EQ(vdl::CompleteSides(d_), 0);
  // Through the rightmost bottom point (490), then 1 pixel in.
  EXPECT_EQ(out_.pt[2].x, 489);
  EXPECT_EQ(out_.pt[3].x, 489);
  EXPECT_EQ(out_.pt[0].x, 101);
}

TEST_F(SideCompletion, TwoLinesAreTooFew) {
  Lines({X(100), X(500)});
  EXPECT_EQ(vdl::CompleteSides(d_), -4);
}

TEST_F(SideCompletion, TopFarBelowTheSensorWithFreeReference) {
  vdl::gbFreeSet = 1;
  // 6 mm (71 rows) below the sensor row 150.
  for (const auto& c : {std::make_pair(0.2, -4), std::make_pair(0.1, 0)}) {
    SCOPED_TRACE(c.first);
    Lines({X(100), X(500), Row(221), Row(900, c.first)});
    ASSERT_EQ(vdl::CompleteSides(d_), c.second);
    if (c.second == 0) {
      // Moved through the upper corner (500, -150) with slope 0.1, 1 pixel in.
      EXPECT_NEAR(out_.pt[3].y, -151, 1.0);
      EXPECT_NEAR(out_.pt[0].y, -151 - 0.1 * 398, 1.5);
    }
  }
}

TEST_F(SideCompletion, TopLineAgainstTheSensorPoint) {
  const struct {
    const char* what;
    int topSLOK;
    double topRow;
    bool replaced;
  } cases[] = {
      {"strong, 0.5 mm off: stays", 1, 156, false},
      {"strong, 1 mm off: replaced", 1, 162, true},
      {"not strong, on the sensor: replaced", 0, 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vdl::gbTopSLOK = c.topSLOK;
    // A top line rising 0.02 (its row at column 300 is topRow); a flat bottom.
    Lines({X(100), X(500), _STRTLINE{0.02, -c.topRow - 0.02 * 300, 0, 0}, Row(900)});
    ASSERT_EQ(vdl::CompleteSides(d_), 0);
    const int64_t rise = out_.pt[0].y - out_.pt[3].y;  // 0 once flat
    if (c.replaced) {
      EXPECT_EQ(rise, 0);
      EXPECT_EQ(out_.pt[0].y, -151);
    } else {
      EXPECT_NEAR(static_cast<double>(rise), -0.02 * 398, 1.0);
    }
  }
}

TEST_F(SideCompletion, EScanCornerOutsideThePage) {
  request_.nEScanMode = 1;
  d_.skew = 0.5;
  Lines({X(-1), X(500), Row(150), Row(900)});
  EXPECT_EQ(vdl::CompleteSides(d_), -9);
  EXPECT_EQ(out_.pt[0].x, -1);
  EXPECT_EQ(out_.dSkew, 0.5);
}

TEST_F(SideCompletion, BottomEdgeBeyondTheCornerExtendsTheSide) {
  // Paper on rows 150..899 from column 100, with its bottom 50 rows reaching
  // 24 columns (2 mm, over the 17 of 1.5 mm) further left.
  FillRect(page_, 100, 150, 500, 899, 230);
  FillRect(page_, 76, 850, 99, 899, 230);
  Lines({X(100), X(500), Row(150), Row(900)});
  ASSERT_EQ(vdl::CompleteSides(d_), 0);
  EXPECT_NEAR(out_.pt[1].x, 76, 2);  // the new left side, 1 pixel in
  EXPECT_NEAR(out_.pt[0].x, 76, 2);
  EXPECT_EQ(out_.pt[2].x, 499);  // the right side stays
}

TEST_F(SideCompletion, OutOfLineCorrectionAndItsSwitch) {
  for (int doModLine : {1, 0}) {
    SCOPED_TRACE(doModLine);
    vdl::g_DoModLine = doModLine;
    g_GdpInfo = 0;
    OwnedImage wide = MakeImage(1200, 1100, 8, 300, 300, 30);
    d_.page = &wide.img;
    // Copies with points far left of the fitted left line at 450, and
    // top points from there across the document.
    d_.lrCopy.clear();
    d_.tbCopy.clear();
    for (int y = 200; y <= 650; y += 50) d_.lrCopy.push_back({100, y, vdl::kSideLeft, 0});
    for (int y = 200; y <= 650; y += 50) d_.lrCopy.push_back({1000, y, vdl::kSideRight, 0});
    for (int x = 100; x <= 1000; x += 20) d_.tbCopy.push_back({x, 150, vdl::kSideTop, 0});
    Lines({X(450), X(1000), Row(150), Row(900)});
    ASSERT_EQ(vdl::CompleteSides(d_), 0);
    EXPECT_EQ((g_GdpInfo & 0x8000000u) != 0, doModLine == 1);
    EXPECT_EQ(out_.pt[0].x, doModLine ? 101 : 451);
  }
}

TEST_F(SideCompletion, ChippedReceipt) {
  vdl::g_bRecieptSize = 1;
  vdl::gbSkipTopSns = 1;
  // The bottom falls to the right by 47 rows (4 mm) or 71 rows (6 mm); the
  // limit of "ChippedLength" 5 mm is 59 pixels.
  for (const auto& c : {std::make_pair(47.0, 0), std::make_pair(71.0, -9)}) {
    SCOPED_TRACE(c.first);
    const double slope = -c.first / 400.0;
    Lines({X(100), X(500), Row(150), _STRTLINE{slope, -900 - slope * 100, 0, 0}});
    out_ = _HX5DOCPOS{};
    EXPECT_EQ(vdl::CompleteSides(d_), c.second);
    if (c.second != 0) {
      EXPECT_EQ(out_.pt[0].x, 0);  // not written
    }
  }
}

TEST_F(SideCompletion, InwardAdjustmentAt300Dpi) {
  vdl::gbSkipTopSns = 1;
  Lines({X(100), X(500), Row(150), Row(900)});
  ASSERT_EQ(vdl::CompleteSides(d_), 0);
  const int64_t expected[4][2] = {{101, -151}, {101, -897}, {499, -897}, {499, -151}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out_.pt[i].x, expected[i][0]) << i;
    EXPECT_EQ(out_.pt[i].y, expected[i][1]) << i;
  }
}

}  // namespace
