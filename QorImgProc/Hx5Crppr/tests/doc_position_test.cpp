#include "Hx5Crppr/doc_position.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Deskew/sincos_tables.h"
#include "Hx5Crppr/edge_search.h"
#include "Hx5Crppr/hx5crppr_exports.h"
#include "Hx5Crppr/line_helpers.h"
#include "hx5_test_support.h"
#include "testkit/white_backing.h"

namespace hx5crppr {
namespace {

using hx5_test::OwnedHx5;

class Hx5DocPos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (deskew::gpSinCos_1 == nullptr) {
      ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
    }
  }
};

// A sheet on a white backing with the shadow a scanner's lamp draws along
// its edges (0.5 mm of 180): without a step of more than 32 levels below the
// lower edge, the fine search of most series finds no lower side.
testkit::PageSpec ShadowedSheet(int dpi, double skew, uint8_t paper, int depth = 8) {
  testkit::PageSpec spec = hx5_test::WhiteBackedSheet(dpi, skew, paper, depth);
  spec.shadow = {0.5, 180};
  return spec;
}

_HX5GDPINFO Request(int64_t series, int64_t side = 0) {
  _HX5GDPINFO info{};
  info.nScannerModel = series;
  info.nScanSide = side;
  info.dSensorPosX = 100.0;
  info.dSensorPosY = 10.0;
  return info;
}

// The truth's corners as upper-left, lower-left, lower-right, upper-right of
// the page, in the line frame.
void TruthCorners(const testkit::PageTruth& truth, tagPOINT* out) {
  for (int i = 0; i < 4; ++i)
    out[i] = tagPOINT{static_cast<int64_t>(std::lround(truth.corners[i].x)),
                      static_cast<int64_t>(std::lround(truth.corners[i].y))};
  SortXPoints(out);
  for (int i = 0; i < 4; ++i) out[i].y = -out[i].y;
}

double Distance(const tagPOINT& a, const tagPOINT& b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// A scan starts where the sheet's leading edge meets the document sensor:
// the sensor at the page's middle column, on the sheet's upper side there.
void SensorOnTheLeadingEdge(const testkit::Page& page, _HX5GDPINFO* info) {
  const cv::Point2d* c = page.truth.corners;
  const double x = page.image.cols / 2.0;
  const double t = (x - c[0].x) / (c[1].x - c[0].x);
  const double row = c[0].y + t * (c[1].y - c[0].y);
  info->dSensorPosX = (x + 0.5) * 25.4 / page.dpi;
  info->dSensorPosY = (row + 0.5) * 25.4 / page.dpi;
}

struct Measured {
  int rc;
  double cornerError;  // pixels, largest of the four named corners
  double skewError;    // degrees
};

Measured Detect(const testkit::PageSpec& spec, int64_t series) {
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedHx5 image = hx5_test::FromPage(page);
  _HX5GDPINFO info = Request(series);
  SensorOnTheLeadingEdge(page, &info);
  _HX5DOCPOS pos{};
  Measured m{Hx5GetDocPos(image.get(), &info, nullptr, &pos), 0, 0};
  tagPOINT truth[4];
  TruthCorners(page.truth, truth);
  for (int i = 0; i < 4; ++i) m.cornerError = std::max(m.cornerError, Distance(pos.pt[i], truth[i]));
  // The detector's skew is positive for a sheet turned clockwise on the page.
  m.skewError = std::fabs(pos.dSkew + page.truth.skew_deg);
  return m;
}

struct SweepCase {
  std::string name;
  int dpi, depth;
  double widthMm, heightMm;
  uint8_t paper;
  std::vector<double> skews;
};

std::vector<double> EveryDegree() {
  std::vector<double> s;
  for (int d = -15; d <= 15; ++d) s.push_back(d);
  return s;
}

TEST(Hx5Exports, RecordsAndNullChecks) {
  EXPECT_EQ(offsetof(_HX5DOCPOS, ptUR) + sizeof(tagPOINT), 72u);  // the detector's part of the record
  EXPECT_EQ(sizeof(_HX5CRPINFO), 80u);
  EXPECT_EQ(offsetof(_HX5GDPINFO, dSensorPosX), 8u);
  EXPECT_EQ(offsetof(_HX5GDPINFO, byOpenBottom), 51u);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(Hx5GetCroppedImg(&a, &b, nullptr), -1);
  EXPECT_EQ(Hx5GetCroppedImg(nullptr, nullptr, &c), -1);
  EXPECT_EQ(Hx5GetCroppedImg(&a, &b, &c), 0);
  EXPECT_EQ(Hx5SetCallbackFunc(&a, nullptr), -1);
  EXPECT_EQ(Hx5SetCallbackFunc(&a, &b), 0);
  EXPECT_EQ(Hx5GetDocPosTest(), 0);
  Hx5ProcTime times;
  memset(&times, 0xAB, sizeof times);
  EXPECT_EQ(Hx5GetProcTime(nullptr, nullptr, nullptr, &times), 0);
  EXPECT_EQ(sizeof times, 36u);
  for (uint32_t slot : times.slot) EXPECT_EQ(slot, 0u);
  EXPECT_EQ(Hx5GetProcTime(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(gdblShadowCheckEdgeRange, 1.0);
  OwnedHx5 page(100, 100, 8, 100);
  _HX5GDPINFO info{};
  _HX5DOCPOS pos{};
  EXPECT_EQ(Hx5GetDocPos(nullptr, &info, nullptr, &pos), -1);
  EXPECT_EQ(Hx5GetDocPos(page.get(), nullptr, nullptr, &pos), -1);
  EXPECT_EQ(Hx5GetDocPos(page.get(), &info, nullptr, nullptr), -1);
}

TEST_F(Hx5DocPos, TenMillimetresIsTooSmall) {
  // At 100 dpi, 10 mm is (int)(39.37 + 0.5) = 39 pixels.
  for (int width : {39, 40}) {
    OwnedHx5 page(width, 200, 8, 100, 250);
    _HX5GDPINFO info = Request(0);
    _HX5DOCPOS pos{};
    const int rc = Hx5GetDocPos(page.get(), &info, nullptr, &pos);
    if (width == 39)
      EXPECT_EQ(rc, -8);
    else
      EXPECT_NE(rc, -8);
  }
}

TEST_F(Hx5DocPos, SeriesTableFlipsThePageAndRestoresIt) {
  struct Case {
    int64_t series, side;
    int flipped;
    signed char edgeLevel;
  };
  const Case cases[] = {{0, 0, 0, -32},  {14, 0, 0, -32}, {-1, 0, 0, -32}, {12, 0, 0, -32}, {1, 0, 1, -32},
                        {1, 1, 0, -32},  {2, 0, 1, -16},  {10, 1, 1, -16}, {5, 0, 1, -16},  {3, 0, 1, -16},
                        {4, 0, 0, -16},  {4, 1, 1, -16},  {7, 0, 1, -16},  {7, 1, 0, -16},  {6, 0, 0, -32}};
  testkit::PageSpec spec = ShadowedSheet(100, 2.0, 225);
  spec.width_mm = 100;
  spec.height_mm = 140;
  spec.offset_y_mm = 5;
  const testkit::Page sheet = testkit::GeneratePage(spec);
  for (const Case& c : cases) {
    for (bool blank : {false, true}) {
      OwnedHx5 page = blank ? OwnedHx5(300, 400, 8, 100, 250) : hx5_test::FromPage(sheet);
      const std::vector<uint8_t> before = page.pixels;
      _HX5GDPINFO info = Request(c.series, c.side);
      _HX5DOCPOS pos{};
      const int rc = Hx5GetDocPos(page.get(), &info, nullptr, &pos);
      EXPECT_EQ(gbTopShadow, c.flipped) << c.series << "/" << c.side;
      EXPECT_EQ(gcEdgeBckLevel, c.edgeLevel) << c.series;
      EXPECT_EQ(gbOVSJudge, (c.series == 0 || c.series == 14 || c.series == -1 || c.series == 1 ||
                             c.series == 6 || c.series == 7) ? 1 : 0) << c.series;
      EXPECT_TRUE(page.pixels == before) << c.series << "/" << c.side << (blank ? " blank" : "");
      if (blank) {
        EXPECT_NE(rc, 0) << c.series;
      }
    }
  }
}

TEST_F(Hx5DocPos, AFlippedPageAnswersInItsOwnOrientation) {
  testkit::PageSpec spec = ShadowedSheet(200, 4.0, 225);
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.offset_y_mm = 8;  // not symmetric top to bottom
  const testkit::Page sheet = testkit::GeneratePage(spec);
  tagPOINT truth[4];
  TruthCorners(sheet.truth, truth);
  for (int64_t side : {0, 1}) {
    OwnedHx5 page = hx5_test::FromPage(sheet);
    _HX5GDPINFO info = Request(4, side);  // flipped only for side 1
    _HX5DOCPOS pos{};
    ASSERT_EQ(Hx5GetDocPos(page.get(), &info, nullptr, &pos), 0) << side;
    for (int i = 0; i < 4; ++i) EXPECT_LE(Distance(pos.pt[i], truth[i]), 200 / 25.4) << side << " corner " << i;
    EXPECT_NEAR(pos.dSkew, -4.0, 0.3) << side;
  }
}

// An upright A5 sheet at 200 dpi and the position found for it.
struct Found {
  int rc;
  _HX5DOCPOS pos;
  testkit::Page sheet;
};

Found FindSheet(const testkit::PageSpec& spec, _HX5GDPINFO info) {
  Found f{0, {}, testkit::GeneratePage(spec)};
  OwnedHx5 page = hx5_test::FromPage(f.sheet);
  f.rc = Hx5GetDocPos(page.get(), &info, nullptr, &f.pos);
  return f;
}

testkit::PageSpec A5(int dpi = 200) {
  testkit::PageSpec spec = ShadowedSheet(dpi, 0.0, 225);
  spec.width_mm = 148;
  spec.height_mm = 210;
  return spec;
}

// A darker sheet (200) without shadow: its outline is the paper's own, so the
// checks that move sides can be measured against it.
testkit::PageSpec DarkA5() {
  testkit::PageSpec spec = A5();
  spec.document_color = {200, 200, 200};
  spec.shadow = {};
  return spec;
}

TEST_F(Hx5DocPos, ATabDoesNotPullTheSideOffTheSheet) {
  testkit::PageSpec spec = A5();
  spec.tabs = {testkit::Tab{testkit::Side::Right, 60.0, 15.0, 8.0}};
  const Found f = FindSheet(spec, Request(0));
  ASSERT_EQ(f.rc, 0);
  const double rightEdge = f.sheet.truth.corners[1].x;  // top-right, unskewed
  EXPECT_NEAR(static_cast<double>(f.pos.ptUR.x), rightEdge, 200 / 25.4);
  EXPECT_NEAR(static_cast<double>(f.pos.ptDR.x), rightEdge, 200 / 25.4);
}

TEST_F(Hx5DocPos, ANineMillimetreStripIsFoundAndItsCropRefused) {
  testkit::PageSpec spec = DarkA5();
  spec.width_mm = 9;
  spec.canvas_width_mm = 80;
  const Found f = FindSheet(spec, Request(0));
  ASSERT_EQ(f.rc, 0);
  // The strip's short sides are too short to fit: its position is the
  // rectangle around the coarse points, measured 10.0 mm wide (limit 1 mm).
  tagPOINT truth[4];
  TruthCorners(f.sheet.truth, truth);
  for (int i = 0; i < 4; ++i) EXPECT_LE(Distance(f.pos.pt[i], truth[i]), 200 / 25.4) << i;
  // Cut at the strip's own corners, every kind refuses it.
  for (uint32_t kind : {0u, 1u, 2u, 3u}) {
    OwnedHx5 page = hx5_test::FromPage(f.sheet);
    _HX5CRPINFO r{};
    for (int i = 0; i < 4; ++i) r.pt[i] = truth[i];
    r.nCropMode = kind;
    _HX5IMG out{};
    EXPECT_EQ(Hx5Cropping(page.get(), &r, &out), -4) << kind;
    EXPECT_EQ(out.nWidth, 72) << kind;
  }
}

TEST_F(Hx5DocPos, ATornCornerGivesARectangleHoldingThePaper) {
  testkit::PageSpec spec = A5();
  spec.skew_deg = 3;
  spec.torn_corner = {testkit::Corner::TopRight, 60.0};
  spec.shadow = {};  // only paper darker than the backing
  const Found f = FindSheet(spec, Request(0));
  ASSERT_EQ(f.rc, 0);
  // Every paper pixel (darker than the backing) lies inside the quadrilateral
  // (with one pixel of slack).
  const cv::Mat& img = f.sheet.image;
  tagPOINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = tagPOINT{f.pos.pt[i].x, -f.pos.pt[i].y};
  const tagPOINT ring[4] = {c[0], c[1], c[2], c[3]};  // upper-left, lower-left, lower-right, upper-right
  int outside = 0;
  for (int y = 0; y < img.rows; ++y)
    for (int x = 0; x < img.cols; ++x) {
      if (img.at<uint8_t>(y, x) > 232) continue;
      for (int i = 0; i < 4; ++i) {
        const tagPOINT& a = ring[i];
        const tagPOINT& b = ring[(i + 1) % 4];
        const double cross = static_cast<double>(b.x - a.x) * (y - a.y) - static_cast<double>(b.y - a.y) * (x - a.x);
        const double len = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
        if (cross / len > 1.5) {  // on this ring (rows downward) inside is cross <= 0
          ++outside;
          break;
        }
      }
    }
  EXPECT_EQ(outside, 0);
}

TEST_F(Hx5DocPos, UpperSideCheckedAgainstTheSensorRow) {
  const testkit::PageSpec spec = DarkA5();
  _HX5GDPINFO away = Request(0);
  away.dSensorPosX = 1.0;  // left of the sheet: the upper side is not checked
  const Found fitted = FindSheet(spec, away);
  ASSERT_EQ(fitted.rc, 0);
  const double topRow = static_cast<double>(-fitted.pos.ptUL.y);
  EXPECT_NEAR(topRow, fitted.sheet.truth.corners[0].y, 2.0);
  for (double offMm : {1.5, 3.0}) {
    _HX5GDPINFO info = Request(0);
    info.dSensorPosX = 84;  // the sheet's middle column
    info.dSensorPosY = topRow * 25.4 / 200 + offMm;
    const Found f = FindSheet(spec, info);
    ASSERT_EQ(f.rc, 0);
    const double upper = static_cast<double>(-f.pos.ptUL.y);
    if (offMm < 2.0) {
      EXPECT_EQ(upper, topRow) << offMm;
    } else {
      EXPECT_NEAR(upper, topRow + offMm * 200 / 25.4, 1.0) << offMm;
    }
  }
}

// The twelfth series' fine search takes a sheet's edge 1.3 to 4.9 mm past
// where the page first leaves the backing's level (2.2 mm when it finds no
// step there) and checks no side against the sensor row: its scanners show
// the sheet with a dark rim all round. By such a rim (3 mm of 200) the sheet
// is found within 1 mm wherever the sensor sits and at a skew of up to 5
// degrees; read with only the lamp's thin shadow along its leading edge, its
// upper and lower sides come out inside the paper, where the other series
// find the paper's own edge.
TEST_F(Hx5DocPos, TheTwelfthSeriesFindsTheSheetInsideItsDarkRim) {
  const testkit::OutlineShadow rim{3.0, 200, testkit::ShadowSide::Outline};
  const testkit::OutlineShadow lamp = testkit::WhiteBackingLook().shadow;
  struct Case {
    const char* name;
    int64_t series;
    testkit::OutlineShadow shadow;
    int dpi, depth;
    double sensorY;    // mm; the sheet's leading edge lies 4 mm down (20 mm when skewed)
    bool paperInside;  // upper and lower sides 1.0-2.5 mm inside the paper
    double skew = 0.0;
  } cases[] = {
      {"rim, 150 dpi gray, sensor 24 mm", 12, rim, 150, 8, 24.0, false},
      {"rim, 150 dpi gray, sensor 4 mm", 12, rim, 150, 8, 4.0, false},
      {"rim, 300 dpi gray, sensor 16 mm", 12, rim, 300, 8, 16.0, false},
      {"rim, 200 dpi colour, sensor 24 mm", 12, rim, 200, 24, 24.0, false},
      {"rim, 150 dpi gray, skew -5", 12, rim, 150, 8, 24.0, false, -5.0},
      {"rim, 300 dpi colour, skew 4", 12, rim, 300, 24, 16.0, false, 4.0},
      {"lamp's shadow, 150 dpi gray", 12, lamp, 150, 8, 24.0, true},
      {"lamp's shadow, 300 dpi colour", 12, lamp, 300, 24, 4.0, true},
      {"series 11, lamp's shadow", 11, lamp, 150, 8, 4.0, false},
      {"series 0, lamp's shadow", 0, lamp, 300, 24, 4.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::PageSpec spec = hx5_test::WhiteBackedSheet(c.dpi, c.skew, 225, c.depth);
    spec.content = testkit::Content::Text;
    spec.width_mm = 148;
    spec.height_mm = 210;
    spec.canvas_width_mm = spec.width_mm + (c.skew == 0.0 ? 30 : 40);
    spec.canvas_height_mm = spec.height_mm + (c.skew == 0.0 ? 8 : 40);
    spec.shadow = c.shadow;
    _HX5GDPINFO info = Request(c.series);
    info.dSensorPosX = spec.canvas_width_mm / 2 - 8.5;
    info.dSensorPosY = c.sensorY;
    const Found f = FindSheet(spec, info);
    ASSERT_EQ(f.rc, 0);
    tagPOINT truth[4], found[4];
    TruthCorners(f.sheet.truth, truth);
    for (int i = 0; i < 4; ++i) found[i] = f.pos.pt[i];
    for (tagPOINT& p : found) p.y = -p.y;
    SortXPoints(found);
    for (tagPOINT& p : found) p.y = -p.y;
    const double pxPerMm = c.dpi / 25.4;
    if (!c.paperInside) {
      for (int i = 0; i < 4; ++i) EXPECT_LE(Distance(found[i], truth[i]), pxPerMm) << "corner " << i;
      continue;
    }
    // Line frame: y is minus the row.
    const double top = (truth[0].y - found[0].y + truth[3].y - found[3].y) / 2.0 / pxPerMm;
    const double bottom = (found[1].y - truth[1].y + found[2].y - truth[2].y) / 2.0 / pxPerMm;
    EXPECT_GE(top, 1.0);
    EXPECT_LE(top, 2.5);
    EXPECT_GE(bottom, 1.0);
    EXPECT_LE(bottom, 2.5);
  }
}

TEST_F(Hx5DocPos, CornersOutsideThePageAnswerMinusNineWithThePosition) {
  testkit::PageSpec spec = A5();
  spec.skew_deg = 5;
  spec.offset_y_mm = -5;  // the upper-right corner lies 1 mm above the page
  for (int mode : {0, 1}) {
    _HX5GDPINFO info = Request(0);
    info.dSensorPosX = 1.0;  // off the sheet: the upper side found stands
    info.nEScanMode = mode;
    const Found f = FindSheet(spec, info);
    EXPECT_EQ(f.rc, mode ? -9 : 0);
    EXPECT_GT(f.pos.ptUR.y, 0) << "position written, the corner above the page";
    EXPECT_NEAR(f.pos.dSkew, -5.0, 0.3);
  }
}

TEST_F(Hx5DocPos, OpenBottomTakesTheLastRow) {
  testkit::PageSpec spec = A5();
  spec.offset_y_mm = 20;  // the sheet runs past the last row
  _HX5GDPINFO info = Request(0);
  info.byOpenBottom = 1;
  const Found f = FindSheet(spec, info);
  ASSERT_EQ(f.rc, 0);
  const int height = f.sheet.image.rows;
  EXPECT_GE(-f.pos.ptDL.y, height - 2);
  EXPECT_NEAR(static_cast<double>(f.pos.ptDL.x), f.sheet.truth.corners[3].x, 200 / 25.4);
  EXPECT_NEAR(static_cast<double>(f.pos.ptDR.x), f.sheet.truth.corners[2].x, 200 / 25.4);
}

TEST_F(Hx5DocPos, ALowerEdgeRunningPastTheCornerMovesTheSide) {
  // A strip along the lower edge sticking out left of the sheet; tolerance 1 mm.
  for (double depthMm : {0.5, 2.0}) {
    testkit::PageSpec spec = DarkA5();
    spec.tabs = {testkit::Tab{testkit::Side::Left, 180.0, 30.0, depthMm}};  // reaches the bottom
    const Found f = FindSheet(spec, Request(0));
    ASSERT_EQ(f.rc, 0);
    const double left = f.sheet.truth.corners[3].x;
    const double moved = static_cast<double>(f.pos.ptDL.x);
    if (depthMm < 1.0) {
      EXPECT_NEAR(moved, left, 2.0) << depthMm;
    } else {
      EXPECT_NEAR(moved, left - depthMm * 200 / 25.4, 2.0) << depthMm;
      EXPECT_NEAR(static_cast<double>(f.pos.ptUL.x), left - depthMm * 200 / 25.4, 2.0) << "a side, not a corner";
    }
  }
}

TEST_F(Hx5DocPos, AFoundSheetIsCutOutUpright) {
  // Found, then cut in the classic cropper's two calls: the output is the
  // sheet's own size, paper everywhere but a thin border.
  for (int depth : {8, 24}) {
    testkit::PageSpec spec = A5();
    spec.depth = depth;
    spec.skew_deg = -6;
    const testkit::Page sheet = testkit::GeneratePage(spec);
    OwnedHx5 page = hx5_test::FromPage(sheet);
    _HX5GDPINFO info = Request(0);
    SensorOnTheLeadingEdge(sheet, &info);
    _HX5DOCPOS pos{};
    ASSERT_EQ(Hx5GetDocPos(page.get(), &info, nullptr, &pos), 0);
    _HX5CRPINFO found{};
    found.dSkew = pos.dSkew;
    for (int i = 0; i < 4; ++i) found.pt[i] = pos.pt[i];
    found.nCropMode = 1;
    _HX5CRPINFO r = found;
    r.nCropMode |= 0x10;
    _HX5IMG out{};
    ASSERT_EQ(Hx5Cropping(page.get(), &r, &out), 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(out.nImageSize), 0xFF);
    out.pData = buffer.data();
    r = found;
    r.nCropMode |= 0x20;
    ASSERT_EQ(Hx5Cropping(page.get(), &r, &out), 0);
    const double mm = 200 / 25.4;
    EXPECT_NEAR(out.nWidth, sheet.truth.document_size.width, 2 * mm) << depth;
    EXPECT_NEAR(out.nHeight, sheet.truth.document_size.height, 2 * mm) << depth;
    const int bpp = depth == 24 ? 3 : 1, border = static_cast<int>(2 * mm);
    int notPaper = 0;
    for (int y = border; y < out.nHeight - border; ++y)
      for (int x = border; x < out.nWidth - border; ++x)
        notPaper += std::abs(out.pData[y * out.nBytesPerLine + x * bpp] - 225) > 6 ? 1 : 0;
    EXPECT_EQ(notPaper, 0) << depth;
  }
}

TEST_F(Hx5DocPos, SheetsOnWhiteBackingAreFoundAtEverySkew) {
  const std::vector<SweepCase> cases = {
      {"A4 gray 200 dpi", 200, 8, 210, 297, 225, EveryDegree()},
      {"A5 gray 200 dpi", 200, 8, 148, 210, 235, EveryDegree()},
      {"A4 colour 300 dpi", 300, 24, 210, 297, 230, {-7, 0, 3, 15}},
  };
  for (int64_t series : {0, 3}) {
    double worstSkew = 0, sumSkew = 0, worstCorner = 0;
    int n = 0;
    for (const SweepCase& c : cases) {
      for (double skew : c.skews) {
        testkit::PageSpec spec = ShadowedSheet(c.dpi, skew, c.paper, c.depth);
        spec.width_mm = c.widthMm;
        spec.height_mm = c.heightMm;
        const Measured m = Detect(spec, series);
        const double mm = m.cornerError * 25.4 / c.dpi;
        EXPECT_EQ(m.rc, 0) << c.name << " series " << series << " skew " << skew;
        EXPECT_LE(mm, 1.0) << c.name << " series " << series << " skew " << skew;
        EXPECT_LE(m.skewError, 0.3) << c.name << " series " << series << " skew " << skew;
        worstSkew = std::max(worstSkew, m.skewError);
        worstCorner = std::max(worstCorner, mm);
        sumSkew += m.skewError;
        ++n;
      }
    }
    RecordProperty("series" + std::to_string(series) + "_mean_skew_error", std::to_string(sumSkew / n));
    std::printf("series %d: mean skew error %.3f, largest %.3f deg, largest corner error %.2f mm\n",
                static_cast<int>(series), sumSkew / n, worstSkew, worstCorner);
  }
}

}  // namespace
}  // namespace hx5crppr
