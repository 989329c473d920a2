// Several documents on one page: the area search on hand-made analysis
// images, the conditions and the page turn with a stand-in detection, and
// business cards from the generator located through the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "docpos_driver.h"
#include "multi_doc.h"
#include "params.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace {

using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

class MultiDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
    vdl::ResetParametersForTest();
    g_GdpInfo = 0;
  }
  void TearDown() override { vdl::FreeSinCosTable(); }
};

// ---- area search on 100 dpi analysis images (1 px = 0.254 mm) --------------

struct Rect {
  int x0, y0, x1, y1;  // inclusive
};

// White documents on a black backing; the border profiles of the page.
struct AnalysisPage {
  OwnedImage image;
  std::vector<unsigned char> profiles;
  vdl::BorderProfiles border{};

  AnalysisPage(int width, int height, const std::vector<Rect>& docs) : image(MakeImage(width, height, 8, 100, 100)) {
    for (const Rect& r : docs) FillRect(image, r.x0, r.y0, r.x1, r.y1, 255);
    profiles.resize(2 * static_cast<size_t>(width + height));
    unsigned char* b = profiles.data();
    vdl::N7744_MakeStdData(&image.img, b, b + width, b + 2 * width, b + 2 * width + height);
    border = {b, b + width, b + 2 * width, b + 2 * width + height};
    image.img.nRoiLeft = 0;
    image.img.nRoiTop = 0;
    image.img.nRoiRight = width - 1;
    image.img.nRoiBottom = height - 1;
  }

  std::vector<vdl::Area> Areas() {
    vdl::EdgeTable rows;
    vdl::EdgeTable columns;
    const int w = image.img.nWidth;
    const int h = image.img.nHeight;
    EXPECT_EQ(vdl::GetEdgeH_ForMulti(&image.img, border, w, h, &rows), 0);
    EXPECT_EQ(vdl::GetEdgeV_ForMulti(&image.img, border, w, h, &columns), 0);
    std::vector<vdl::Area> areas;
    EXPECT_EQ(vdl::FindAreas(&image.img, border, w, h, &rows, &columns, &areas), 0);
    return areas;
  }
};

// The sweep grid at 100 dpi is every 7th row and column from 7; documents
// start and end 3 pixels past a grid line, out of reach of the scanners'
// 5 x 5 mean on the free grid lines round them.

TEST_F(MultiDocuments, TablesHoldEveryGridLineBetweenTheBorderEntries) {
  AnalysisPage page(300, 200, {{52, 38, 150, 136}});
  vdl::EdgeTable rows;
  ASSERT_EQ(vdl::GetEdgeH_ForMulti(&page.image.img, page.border, 300, 200, &rows), 0);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows.front().x, vdl::kNoLeftEdge);
  EXPECT_EQ(rows[1].x, vdl::kNoRightEdge);
  EXPECT_EQ(rows.back().y, 199);
  EXPECT_EQ(rows.size(), 2u * (2 + 28));  // rows 7 .. 196 and the two border rows
  for (const _POINTP& p : rows) {
    const bool inside = p.y >= 38 && p.y <= 136;
    if (p.side == vdl::kSideLeft) {
      EXPECT_NEAR(p.x, inside ? 52 : int64_t{vdl::kNoLeftEdge}, 1) << "row " << p.y;
    } else if (inside) {
      EXPECT_NEAR(p.x, 150, 1) << "row " << p.y;
    } else {
      EXPECT_EQ(p.x, vdl::kNoRightEdge) << "row " << p.y;
    }
  }
  vdl::EdgeTable columns;
  ASSERT_EQ(vdl::GetEdgeV_ForMulti(&page.image.img, page.border, 0, 200, &columns), 0);
  EXPECT_EQ(columns.size(), 2u * (2 + 42));  // columns 7 .. 294
  for (const _POINTP& p : columns) {
    const bool inside = p.x >= 52 && p.x <= 150;
    if (inside) {
      EXPECT_NEAR(p.y, p.side == vdl::kSideTop ? 38 : 136, 1) << "column " << p.x;
    } else {
      EXPECT_EQ(p.y, p.side == vdl::kSideTop ? vdl::kNoTopEdge : vdl::kNoBottomEdge) << "column " << p.x;
    }
  }
}

struct AreaCase {
  const char* name;
  int width, height;
  std::vector<Rect> docs;
  std::vector<vdl::Area> expected;
};

TEST_F(MultiDocuments, AreaSearch) {
  const AreaCase cases[] = {
      {"one document: the nearest free grid lines round it",
       300, 200, {{52, 38, 150, 136}},
       {{49, 35, 154, 140}}},
      {"one document touching the top and left borders: the page border",
       300, 200, {{3, 3, 150, 136}},
       {{0, 0, 154, 140}}},
      {"side by side with a gap: the left one first, then the right one",
       400, 200, {{31, 38, 129, 136}, {199, 38, 346, 157}},
       {{28, 35, 133, 140}, {196, 35, 350, 161}}},
      {"one below the other",
       300, 400, {{31, 31, 129, 129}, {38, 199, 185, 339}},
       {{28, 28, 133, 133}, {35, 196, 189, 343}}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisPage page(c.width, c.height, c.docs);
    const std::vector<vdl::Area> areas = page.Areas();
    ASSERT_EQ(areas.size(), c.expected.size());
    for (size_t i = 0; i < areas.size(); ++i) {
      EXPECT_EQ(areas[i].left, c.expected[i].left) << i;
      EXPECT_EQ(areas[i].top, c.expected[i].top) << i;
      EXPECT_EQ(areas[i].right, c.expected[i].right) << i;
      EXPECT_EQ(areas[i].bottom, c.expected[i].bottom) << i;
    }
  }
}

// ---- the whole search with a stand-in detection -----------------------------

// The stand-in reports the window it was given, as a document filling it
// (Y-up frame), and records each call.
struct Call {
  int64_t width, height;
  double sensorY;
};
std::vector<Call> g_calls;
int g_result = 0;

int WindowAsDocument(_HX5IMG* page, _HX5IMG*, const _HX5GDPINFO* request, _HX5DOCPOS* position, int, int, int) {
  g_calls.push_back({page->nWidth, page->nHeight, request->dSensorPosY});
  position->dSkew = 0.0;
  position->pt[HX5_CORNER_UL] = {0, 0};
  position->pt[HX5_CORNER_DL] = {0, -(page->nHeight - 1)};
  position->pt[HX5_CORNER_DR] = {page->nWidth - 1, -(page->nHeight - 1)};
  position->pt[HX5_CORNER_UR] = {page->nWidth - 1, 0};
  return g_result;
}
int FallbackNotUsed(_HX5IMG*, _HX5IMG*, const _HX5GDPINFO*, _HX5DOCPOS*, int) { return -4; }
const vdl::Detectors kStandIn = {&WindowAsDocument, &FallbackNotUsed};

// A 300 dpi page, width and height 3k + 1 so that the analysis image's last
// column and row are the page's: documents in analysis pixels times 3.
OwnedImage Page300(int miniWidth, int miniHeight, const std::vector<Rect>& docs) {
  OwnedImage page = MakeImage(3 * (miniWidth - 1) + 1, 3 * (miniHeight - 1) + 1, 8, 300, 300);
  for (const Rect& r : docs) FillRect(page, 3 * r.x0, 3 * r.y0, 3 * r.x1 + 2, 3 * r.y1 + 2, 255);
  return page;
}

struct Search {
  int result = 0;
  _HX5MULTIDOCPOS documents{};
  _HX5GDPINFO request{};
};

Search RunStandIn(OwnedImage& page, int model, int side, double sensorYmm, int detectionResult = 0) {
  g_calls.clear();
  g_result = detectionResult;
  Search s;
  s.documents.nCount = 77;  // shows whether the record was written
  s.request.nScannerModel = model;
  s.request.nScanSide = side;
  s.request.dSensorPosY = sensorYmm;
  s.result = vdl::GetMultiDocPosUsing(kStandIn, &page.img, &s.request, &s.documents);
  return s;
}

// The document of a stand-in result as an analysis-image rectangle.
Rect AnalysisRect(const _HX5DOCPOS& d) {
  return {static_cast<int>(d.pt[HX5_CORNER_UL].x / 3), static_cast<int>(-d.pt[HX5_CORNER_UL].y / 3),
          static_cast<int>(d.pt[HX5_CORNER_DR].x / 3), static_cast<int>(-d.pt[HX5_CORNER_DR].y / 3)};
}

void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_EQ(got.x0, want.x0);
  EXPECT_EQ(got.y0, want.y0);
  EXPECT_EQ(got.x1, want.x1);
  EXPECT_EQ(got.y1, want.y1);
}

TEST_F(MultiDocuments, PagesOfTwentyMillimetresOrLessAreRefused) {
  OwnedImage page = MakeImage(236, 600, 8, 300, 300);
  EXPECT_EQ(RunStandIn(page, 0, 0, 0.0).result, -8);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(MultiDocuments, AreasSmallerThanTwentyMillimetresAreDroppedBeforeDetection) {
  // 60 analysis pixels are 15 mm: with its grid margins the area stays under 79.
  OwnedImage narrow = Page300(300, 300, {{38, 38, 94, 199}});
  Search s = RunStandIn(narrow, 0, 0, 0.0);
  EXPECT_EQ(s.result, -4);
  EXPECT_EQ(s.documents.nCount, 77) << "the record is written only on success";
  EXPECT_TRUE(g_calls.empty());

  OwnedImage mixed = Page300(400, 300, {{17, 38, 115, 199}, {199, 17, 297, 73}, {199, 150, 346, 283}});
  s = RunStandIn(mixed, 0, 0, 0.0);
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(s.documents.nCount, 2) << "the 20 x 15 mm document goes";
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(MultiDocuments, FortyOneDocumentsGiveForty) {
  std::vector<Rect> docs;
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 7 && docs.size() < 41; ++col)
      docs.push_back({3 + col * 98, 3 + row * 98, 3 + col * 98 + 84, 3 + row * 98 + 84});
  OwnedImage page = Page300(690, 590, docs);
  const Search s = RunStandIn(page, 0, 0, 0.0);
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(s.documents.nCount, 40);
  EXPECT_EQ(g_calls.size(), 40u);
  // The first 40 in discovery order: the last one of the last row is left out.
  for (int i = 0; i < 40; ++i) {
    const Rect got = AnalysisRect(s.documents.docs[i]);
    EXPECT_LE(got.x0, docs[i].x0) << i;
    EXPECT_GE(got.x1, docs[i].x1) << i;
    EXPECT_LE(got.y0, docs[i].y0) << i;
    EXPECT_GE(got.y1, docs[i].y1) << i;
  }
}

TEST_F(MultiDocuments, OrderFromTheTopAndDiscoveryOrderAtEqualHeight) {
  // Two at the same height: the left one is found first and stays first.
  OwnedImage level = Page300(400, 300, {{17, 38, 115, 199}, {199, 38, 346, 248}});
  Search s = RunStandIn(level, 0, 0, 0.0);
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(s.documents.nCount, 2);
  EXPECT_LT(s.documents.docs[0].pt[HX5_CORNER_UL].x, s.documents.docs[1].pt[HX5_CORNER_UL].x);
  EXPECT_EQ(s.documents.docs[0].pt[HX5_CORNER_UL].y, s.documents.docs[1].pt[HX5_CORNER_UL].y);

  // The right one two grid rows higher: it comes first.
  OwnedImage higher = Page300(400, 300, {{17, 38, 115, 199}, {199, 17, 346, 248}});
  s = RunStandIn(higher, 0, 0, 0.0);
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(s.documents.nCount, 2);
  EXPECT_GT(s.documents.docs[0].pt[HX5_CORNER_UL].x, s.documents.docs[1].pt[HX5_CORNER_UL].x);
  EXPECT_GT(s.documents.docs[0].pt[HX5_CORNER_UL].y, s.documents.docs[1].pt[HX5_CORNER_UL].y);
}

TEST_F(MultiDocuments, MarginsFromTheSensorPositionStopHalfWayToANeighbour) {
  // Sensor position Y 5 mm: 19 analysis pixels on every side, but only half
  // the 21-pixel gap between the two areas.
  OwnedImage page = Page300(500, 300, {{52, 52, 150, 199}, {178, 52, 276, 199}});
  const Search s = RunStandIn(page, 0, 0, 5.0);
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(s.documents.nCount, 2);
  const Rect a = AnalysisRect(s.documents.docs[0]);
  const Rect b = AnalysisRect(s.documents.docs[1]);
  ExpectRect(a, {49 - 19, 49 - 19, 154 + (175 - 154) / 2, 203 + 19});
  // The second area sees the first one already grown.
  ExpectRect(b, {175 - (175 - a.x1) / 2, 49 - 19, 280 + 19, 203 + 19});
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_NEAR(g_calls[0].sensorY, 19 * 25.4 / 100, 1e-9) << "the bottom margin in millimetres";
}

struct ConditionCase {
  const char* name;
  int model, side;
  Rect doc;
  Rect area;
  int condition;
};

TEST_F(MultiDocuments, ConditionsAndThePageTurn) {
  const Rect top{59, 3, 199, 150};
  const Rect bottom{59, 150, 199, 296};
  const ConditionCase cases[] = {
      {"touching the top", 0, 0, top, {56, 0, 203, 154}, 1},
      {"touching the bottom", 0, 0, bottom, {56, 147, 203, 299}, 2},
      {"inside", 0, 0, {59, 38, 199, 150}, {56, 35, 203, 154}, 0},
      {"model 1, side 0: turned and back", 1, 0, top, {56, 0, 203, 154}, 1},
      {"model 1, side 1: not turned", 1, 1, bottom, {56, 147, 203, 299}, 2},
      {"model 7: always turned", 7, 1, bottom, {56, 147, 203, 299}, 2},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage page = Page300(300, 300, {c.doc});
    const std::vector<uint8_t> before = page.bytes;
    const Search s = RunStandIn(page, c.model, c.side, 0.0);
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.documents.nCount, 1);
    EXPECT_EQ(s.documents.nCondition[0], c.condition);
    EXPECT_TRUE(page.bytes == before) << "the page is turned back";
    ExpectRect(AnalysisRect(s.documents.docs[0]), c.area);
    if (c.model == 1) {
      EXPECT_DOUBLE_EQ(s.request.dSensorPosX, c.side == 0 ? 220.0 - 118.4 : 101.6);
    }
  }
}

TEST_F(MultiDocuments, LostAndFailingDetections) {
  OwnedImage page = Page300(300, 300, {{59, 38, 199, 150}});
  for (int lost : {-4, -9}) {
    const Search s = RunStandIn(page, 0, 0, 0.0, lost);
    EXPECT_EQ(s.result, -4) << lost;
    EXPECT_EQ(s.documents.nCount, 77) << lost;
  }
  const std::vector<uint8_t> before = page.bytes;
  for (int fatal : {-1, -2, -3}) {
    const Search s = RunStandIn(page, 1, 0, 0.0, fatal);
    EXPECT_EQ(s.result, fatal);
    EXPECT_EQ(s.documents.nCount, 77);
    EXPECT_TRUE(page.bytes == before) << "turned back when a detection ends the call";
  }
  // Another code keeps the document with what the detection wrote.
  const Search s = RunStandIn(page, 0, 0, 0.0, -5);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.documents.nCount, 1);
}

// ---- business cards from the generator, through the export -----------------


// Cards of 85 x 55 mm standing upright on an A4 bed at 300 dpi, three by
// three, turned between -3 and +3 degrees, the first `count` of them, on a
// dark backing, bare or rimmed by their shadow. (Ten
// turned up to 3 degrees do not fit on A4 with a free grid row or column
// between neighbours, which the area search needs.)
testkit::SheetsPage Cards(int count, bool rim) {
  const double skews[9] = {-3.0, 1.5, 3.0, -1.5, 0.0, 2.25, -2.25, 0.75, -0.75};
  std::vector<testkit::PageSpec> specs;
  for (int i = 0; i < count; ++i) {
    testkit::PageSpec s;
    s.width_mm = 55;
    s.height_mm = 85;
    s.canvas_width_mm = 210;
    s.canvas_height_mm = 297;
    s.dpi = 300;
    s.depth = 24;
    s.content = testkit::Content::Text;
    s.text_lines = 4;
    s.background_color = {30, 30, 30};
    if (rim) s.shadow = {0.5, 10};
    s.offset_x_mm = -67.0 + 67.0 * (i % 3);
    s.offset_y_mm = -95.0 + 95.0 * (i / 3) + (i % 3 == 1 ? 4.0 : 0.0);
    s.skew_deg = skews[i];
    specs.push_back(s);
  }
  return testkit::GenerateSheets(specs);
}

struct CardsCase {
  int cards;
  int64_t model;
  bool rim;
  double marginMm;  // the request's sensor position Y: the margin round each area
  double boundPx;   // largest corner difference allowed, page pixels
};

// The tolerance is 3 pixels from each card's truth. Known misses, held here
// to their measured figures:
// - without a margin an area ends on the first grid row whose 5 x 5 mean no
//   longer reaches the card, which can be the third row below the card's
//   last one. The bottom refiner's window then ends at the area's second
//   last row and its extremes stop two rows before that, on the card's last
//   row, one short of the first backing row: the upright card's bottom
//   corners come out 4.5 pixels inside. One more analysis row of margin puts
//   them at 1.5.
// - with the series scanners (model 2) the grid row just above a skewed
//   card's highest corner sees the corner through its 5 x 5 mean; its side
//   point lies two analysis pixels outside the side, its refiner window
//   holds no step, and the skew search lays the side line through it as the
//   outermost point: 0.3 degrees off (6.04 px without a margin, 4.31 with
//   2 mm).
constexpr double kCardTolerancePx = 3.0;

TEST_F(MultiDocuments, BusinessCardsOnAnA4Bed) {
  const CardsCase cases[] = {
      {2, 0, true, 0.0, kCardTolerancePx}, {4, 0, true, 0.0, kCardTolerancePx}, {9, 0, true, 0.0, 4.5},
      {9, 2, true, 0.0, 4.5},          {9, 0, false, 0.0, 4.5},         {9, 2, false, 0.0, 6.1},
      {9, 0, false, 2.0, kCardTolerancePx}, {9, 2, false, 2.0, 4.4}};
  for (const CardsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cards << " cards, model " << c.model << (c.rim ? ", rimmed" : ", bare")
                                      << ", margin " << c.marginMm << " mm");
    const testkit::SheetsPage cards = Cards(c.cards, c.rim);
    OwnedImage page = vdltest::FromMat(cards.page.image, 300);
    _HX5GDPINFO request{};
    request.nScannerModel = c.model;
    request.dSensorPosY = c.marginMm;
    _HX5MULTIDOCPOS documents{};
    ASSERT_EQ(Hx5GetDocPosMulti(&page.img, &request, 0, nullptr, &documents), 0);
    ASSERT_EQ(documents.nCount, c.cards);
    std::vector<bool> matched(c.cards, false);
    int64_t lastTop = INT64_MIN;
    double worst = 0.0;
    for (int i = 0; i < documents.nCount; ++i) {
      const _HX5DOCPOS& d = documents.docs[i];
      const int64_t top = std::min(d.pt[HX5_CORNER_UL].y, d.pt[HX5_CORNER_UR].y);
      EXPECT_GE(top, lastTop) << "ordered from the top";
      lastTop = top;
      // The card whose centre is nearest.
      int best = -1;
      double bestDistance = 1e9;
      for (int k = 0; k < c.cards; ++k) {
        const std::vector<cv::Point2d> t = vdltest::CropperCorners(cards.sheets[k], false);
        const double distance = std::hypot((t[0].x + t[2].x - d.pt[0].x - d.pt[2].x) / 2.0,
                                           (t[0].y + t[2].y - d.pt[0].y - d.pt[2].y) / 2.0);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = k;
        }
      }
      ASSERT_GE(best, 0);
      EXPECT_FALSE(matched[best]) << "one document per card";
      matched[best] = true;
      const std::vector<cv::Point2d> t = vdltest::CropperCorners(cards.sheets[best], false);
      double error = 0.0;
      for (int k = 0; k < 4; ++k) error = std::max({error, std::fabs(d.pt[k].x - t[k].x), std::fabs(d.pt[k].y - t[k].y)});
      worst = std::max(worst, error);
      EXPECT_LE(error, c.boundPx) << "card " << best << " skew " << cards.sheets[best].skew_deg;
    }
    std::printf("%d cards, model %d, %s, margin %.0f mm: worst corner error %.2f px\n", c.cards,
                static_cast<int>(c.model), c.rim ? "rimmed" : "bare", c.marginMm, worst);
  }
}

}  // namespace
