// Torn sheets through DeskewAndCropping: the missing paper is painted, the
// rest of the page is left as the crop made it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Deskew/deskew_entry.h"
#include "Deskew/image_buffers.h"
#include "Deskew/sincos_tables.h"
#include "Deskew/torn_fill.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::kLevelTolerance;
using deskew_test::kPaper;
using deskew_test::Output;
using deskew_test::OwnedImage;
using testkit::Corner;
using testkit::Side;

constexpr double kMinFilledShare = 0.95;

void Request(OwnedImage& in, uint32_t mode, int fillKind, Output* o) {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  r.uCropMode = mode;
  r.nFillMode = 2;
  r.nTornEdgeFill = fillKind;
  o->result = ::DeskewAndCropping(in.get(), &r, &o->out, &o->torn);
}

// Where each output pixel lies on the sheet: paper, missing (more than 2
// pixels inside a torn area) or near a torn outline; and how far paper
// pixels lie from the real outline.
struct SheetMap {
  cv::Mat missing;  // 255: more than 2 px inside a torn area
  cv::Mat deepPaper;  // 255: paper more than `depth` px inside the real outline

  SheetMap(const testkit::PageTruth& t, cv::Size size, double depth) {
    const cv::Point2d tl = t.corners[0];
    const cv::Point2d ex = (t.corners[1] - tl) / cv::norm(t.corners[1] - tl);
    const cv::Point2d ey = (t.corners[3] - tl) / cv::norm(t.corners[3] - tl);
    std::vector<std::vector<cv::Point2f>> torn;
    for (const auto& a : t.torn_areas) torn.emplace_back(a.begin(), a.end());
    missing = cv::Mat(size, CV_8UC1, cv::Scalar(0));
    cv::Mat paper(size, CV_8UC1, cv::Scalar(255));
    for (int v = 0; v < size.height; ++v)
      for (int u = 0; u < size.width; ++u) {
        const cv::Point2d p = tl + (u + 0.5) * ex + (v + 0.5) * ey;
        for (const auto& area : torn) {
          const double d = cv::pointPolygonTest(area, cv::Point2f(p), true);
          if (d > 2) missing.at<uchar>(v, u) = 255;
          if (d > -0.5) paper.at<uchar>(v, u) = 0;
        }
      }
    // The crop's borders are the sheet's straight sides.
    paper.row(0).setTo(0);
    paper.row(size.height - 1).setTo(0);
    paper.col(0).setTo(0);
    paper.col(size.width - 1).setTo(0);
    cv::Mat distance;
    cv::distanceTransform(paper, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    deepPaper = distance > depth;
  }
};

struct FillCase {
  const char* name;
  int dpi, depth;
  double skew;
  Corner corner;
  double cornerMm;
  Side biteSide;
  int kind;
};

template <typename Case>
class SheetCases : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

// A6 on room enough for every skew; its top edge 16 mm down the scan area.
testkit::PageSpec A6Sheet(int dpi, double skew, int depth) {
  testkit::PageSpec spec = deskew_test::DarkSheet(dpi, skew, depth);
  spec.width_mm = 105;
  spec.height_mm = 148;
  spec.canvas_width_mm = 140;
  spec.canvas_height_mm = 180;
  return spec;
}

using TornFillSheets = SheetCases<FillCase>;

TEST_P(TornFillSheets, MissingPaperIsPaintedAndTheRestKept) {
  const FillCase& c = GetParam();
  testkit::PageSpec spec = A6Sheet(c.dpi, c.skew, c.depth);
  spec.torn_corner = {c.corner, c.cornerMm};
  spec.bites = {{c.biteSide, 40, 30, 8, 5}};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  Output filled, plain;
  Request(in, 67, c.kind, &filled);
  Request(in, 3, c.kind, &plain);
  ASSERT_EQ(filled.result, 0);
  ASSERT_EQ(plain.result, 0);
  EXPECT_EQ(filled.torn, 1);
  ASSERT_EQ(filled.out.width, plain.out.width);
  ASSERT_EQ(filled.out.height, plain.out.height);

  uint8_t expected[3] = {kPaper, kPaper, kPaper};
  int tolerance = kLevelTolerance;
  if (c.kind == kTornFillBlack) {
    expected[0] = expected[1] = expected[2] = 0;
    tolerance = 0;
  } else if (c.kind == kTornFillDominant) {
    GetGroundColor(&plain.out, expected);
    tolerance = 0;
  }
  const cv::Mat got = deskew_test::AsMat(filled.out), before = deskew_test::AsMat(plain.out);
  const int w = TornFillBand(&filled.out);
  const SheetMap map(page.truth, got.size(), w + 2);
  const int channels = c.depth == 24 ? 3 : 1;
  int missing = 0, painted = 0, changedPaper = 0;
  const int deepPaper = cv::countNonZero(map.deepPaper);
  for (int y = 0; y < got.rows; ++y)
    for (int x = 0; x < got.cols; ++x) {
      const uchar* g = got.ptr(y) + x * channels;
      if (map.missing.at<uchar>(y, x)) {
        ++missing;
        bool near = true;
        for (int k = 0; k < channels; ++k) near = near && std::abs(g[k] - expected[k]) <= tolerance;
        painted += near;
      }
      if (map.deepPaper.at<uchar>(y, x) && std::memcmp(g, before.ptr(y) + x * channels, channels) != 0)
        ++changedPaper;
    }
  ASSERT_GT(missing, 500);
  const double share = static_cast<double>(painted) / missing;
  std::cout << c.name << ": " << 100 * share << " % of " << missing << " missing pixels painted, " << changedPaper
            << " paper pixels changed\n";
  RecordProperty("painted_share", std::to_string(share));
  EXPECT_GE(share, kMinFilledShare);
  // Measured: a handful of pixels just past w + 2 where the edge list lies
  // a pixel or two inside the paper (at 300 dpi the analysis runs at half
  // size, so edge points come in steps of 2 pixels; near torn corners the
  // corner search rounds). Allowed: one in 10000 of the deep paper.
  EXPECT_LE(changedPaper, deepPaper / 10000) << "of " << deepPaper;
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, TornFillSheets,
    ::testing::Values(FillCase{"gray200_skew0_tl15_kind3", 200, 8, 0, Corner::TopLeft, 15, Side::Bottom, 3},
                      FillCase{"gray200_skew5_br40_kind3", 200, 8, 5, Corner::BottomRight, 40, Side::Left, 3},
                      FillCase{"gray200_skewm5_tr15_kind2", 200, 8, -5, Corner::TopRight, 15, Side::Right, 2},
                      FillCase{"colour300_skew0_bl40_kind3", 300, 24, 0, Corner::BottomLeft, 40, Side::Top, 3},
                      FillCase{"colour300_skew5_tl40_kind4", 300, 24, 5, Corner::TopLeft, 40, Side::Right, 4},
                      FillCase{"colour300_skewm5_tr15_kind3", 300, 24, -5, Corner::TopRight, 15, Side::Bottom, 3}),
    [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

class TornFillEntry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

// The flatbed: framed analysis, no output record; the page itself is filled.
TEST_F(TornFillEntry, WithoutACropThePageIsFilledInPlace) {
  testkit::PageSpec spec = deskew_test::DarkSheet(200, 0);
  spec.width_mm = 105;
  spec.height_mm = 148;
  spec.canvas_width_mm = 125;
  spec.canvas_height_mm = 168;
  spec.background_color = {0, 0, 0};  // the framed analysis sees the frame's zeros as backing
  spec.torn_corner = {Corner::TopRight, 30};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_FRAMED;
  r.uCropMode = 64;
  r.nFillMode = 2;
  r.nTornEdgeFill = 3;
  int32_t torn = 0;
  ASSERT_EQ(::DeskewAndCropping(in.get(), &r, nullptr, &torn), 0);
  EXPECT_EQ(torn, 1);
  const std::vector<cv::Point2f> triangle(page.truth.torn_areas[0].begin(), page.truth.torn_areas[0].end());
  int missing = 0, painted = 0;
  for (int y = 0; y < static_cast<int>(in.info.height); ++y)
    for (int x = 0; x < static_cast<int>(in.info.width); ++x)
      if (cv::pointPolygonTest(triangle, cv::Point2f(x, y), true) > 2) {
        ++missing;
        painted += std::abs(in.at(x, y) - kPaper) <= kLevelTolerance;
      }
  ASSERT_GT(missing, 1000);
  EXPECT_GE(static_cast<double>(painted) / missing, kMinFilledShare);
}

// Off the bottom of the canvas three sides are found and the tab stage
// moves the virtual fourth: torn-edge processing goes off.
TEST_F(TornFillEntry, ASheetOffOneSideIsLeftUnfilled) {
  testkit::PageSpec spec = deskew_test::DarkSheet(200, 0);
  spec.width_mm = 105;
  spec.height_mm = 148;
  spec.canvas_width_mm = 125;
  spec.canvas_height_mm = 160;
  spec.offset_y_mm = 20;
  spec.torn_corner = {Corner::TopLeft, 30};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  const std::vector<uint8_t> original = in.pixels;
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  r.uCropMode = 64;
  r.nFillMode = 2;
  r.nTornEdgeFill = 3;
  int32_t torn = 0;
  ASSERT_EQ(::DeskewAndCropping(in.get(), &r, nullptr, &torn), 0);
  EXPECT_EQ(torn, 2);
  EXPECT_EQ(in.pixels, original);
}

// A long sheet cut by the page length: left, right and top are found, and the
// bottom is a virtual side put 50, 40 or 30 mm below the top (the first of
// these that lies on the page). When the paper reaches less than 2 mm past it,
// the tab stage leaves it there and torn-edge processing stays on with an
// empty bottom list: crop kind 1 fills after every crop, so the call gives 54
// with the cropped page in the output. The backend's request (67) fills only
// with four sides found; further past, the tab stage moves the side and
// switches torn-edge processing off.
struct CutCase {
  const char* name;
  int dpi, depth;
  double paperMm;  // how far the sheet reaches down the page before it ends
  int result65;
  int32_t torn65;
};

using TornFillCutSheets = SheetCases<CutCase>;

TEST_P(TornFillCutSheets, AnEmptyBottomListEndsTheFillWithTheCropDone) {
  const CutCase& c = GetParam();
  testkit::PageSpec spec = A6Sheet(c.dpi, 0, c.depth);
  spec.page_length_mm = 16 + c.paperMm;
  spec.torn_corner = {Corner::TopLeft, 8};
  const testkit::Page page = testkit::GeneratePage(spec);
  ASSERT_LT(page.image.rows, page.truth.corners[2].y);
  OwnedImage in = deskew_test::FromPage(page);
  const std::vector<uint8_t> original = in.pixels;
  Output fill, backend, plain;
  Request(in, 65, 3, &fill);
  Request(in, 67, 3, &backend);
  Request(in, 3, 3, &plain);
  EXPECT_EQ(in.pixels, original);
  ASSERT_EQ(plain.result, 0);
  EXPECT_EQ(fill.result, c.result65);
  EXPECT_EQ(fill.torn, c.torn65);
  EXPECT_EQ(backend.result, 0);
  EXPECT_EQ(backend.torn, c.torn65);

  // The sheet's full width, down to the virtual side or the page's end.
  const double sheetWidth = page.truth.corners[1].x - page.truth.corners[0].x;
  const double paperRows = page.image.rows - page.truth.corners[0].y;
  EXPECT_NEAR(plain.out.width, sheetWidth, 2);
  EXPECT_GE(plain.out.height, paperRows - testkit::MmToPx(2, c.dpi));
  EXPECT_LE(plain.out.height, paperRows);
  for (const Output* o : {&fill, &backend}) {
    ASSERT_NE(o->out.data, nullptr);
    ASSERT_EQ(o->out.width, plain.out.width);
    ASSERT_EQ(o->out.height, plain.out.height);
    ASSERT_EQ(o->out.dataSize, plain.out.dataSize);
    EXPECT_EQ(std::memcmp(o->out.data, plain.out.data, plain.out.dataSize), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, TornFillCutSheets,
    ::testing::Values(CutCase{"gray200_50mm_side_1mm_short", 200, 8, 51, 54, 0},
                      CutCase{"colour300_40mm_side_1mm_short", 300, 24, 41, 54, 0},
                      CutCase{"gray200_50mm_side_5mm_short", 200, 8, 55, 0, 2}),
    [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace deskew
