// The main detection on generator pages: documents of three kinds, turned
// both ways (model 0 switches, analysis image by GetMiniImg).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>

#include "detect_main.h"
#include "params.h"
#include "reduced_image.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

// The tolerances the detector is held to.
constexpr double kCornerTolerancePx = 3.0;
constexpr double kSkewToleranceDeg = 0.3;

// The detection moves its lines inward on purpose before it takes the
// corners: at 300 dpi the bottom line 3 pixels up, the others 1 pixel in.
// Corners are compared with the truth moved the same way (Y-up frame).
const double kInward[4][2] = {{1, -1}, {1, 3}, {-1, 3}, {-1, -1}};

struct Document {
  const char* name;
  double width_mm, height_mm;
  double canvas_width_mm, canvas_height_mm;
  bool receipt;
};

// An 80 x 300 mm receipt does not fit an A4 canvas (297 mm): it lies on a
// canvas 330 mm long.
const Document kDocuments[] = {
    {"A5", 148, 210, 210, 297, false},
    {"card", 85, 55, 210, 297, false},
    {"receipt", 80, 300, 210, 330, true},
};

struct Outcome {
  int result = 0;
  double cornerError = 0.0;     // largest coordinate difference from the moved truth, page pixels
  double rawCornerError = 0.0;  // the same from the truth itself
  double skewError = 0.0;
  int receipt = 0;
};

Outcome Detect(const Document& doc, testkit::Rgb backing, testkit::OutlineShadow shadow, double skew) {
  testkit::PageSpec spec;
  spec.width_mm = doc.width_mm;
  spec.height_mm = doc.height_mm;
  spec.canvas_width_mm = doc.canvas_width_mm;
  spec.canvas_height_mm = doc.canvas_height_mm;
  spec.dpi = 300;
  spec.depth = 24;
  spec.content = testkit::Content::Text;
  spec.text_lines = 8;
  spec.background_color = backing;
  spec.shadow = shadow;
  spec.skew_deg = skew;
  const testkit::Page page = testkit::GeneratePage(spec);
  vdltest::OwnedImage full = vdltest::FromMat(page.image, 300);
  _HX5IMG mini{};
  mini.nBitsPerPixel = 24;
  EXPECT_EQ(vdl::GetMiniImg(&full.img, &mini), 0);
  std::unique_ptr<uint8_t, decltype(&free)> owner(mini.pData, &free);

  // The paper sensor at the canvas's middle column, seeing the leading edge
  // where the sheet's top side crosses it.
  const std::vector<cv::Point2d> c = vdltest::CropperCorners(page.truth, false);
  const double sensorColumn = full.img.nWidth / 2.0;
  const double t = (sensorColumn - c[0].x) / (c[3].x - c[0].x);
  _HX5GDPINFO request{};
  request.dSensorPosX = sensorColumn * 25.4 / 300;
  request.dSensorPosY = (c[0].y + t * (c[3].y - c[0].y)) * 25.4 / 300;
  _HX5DOCPOS pos{};
  Outcome o;
  o.result = vdl::_GetDocPos(&full.img, &mini, &request, &pos, 0, 0, 0);
  o.receipt = vdl::g_bRecieptSize;
  if (o.result != 0) return o;
  const std::vector<cv::Point2d> truth = vdltest::CropperCorners(page.truth, true);
  for (int i = 0; i < 4; ++i) {
    const double dx = pos.pt[i].x - truth[i].x;
    const double dy = pos.pt[i].y - truth[i].y;
    o.rawCornerError = std::max({o.rawCornerError, std::fabs(dx), std::fabs(dy)});
    o.cornerError = std::max({o.cornerError, std::fabs(dx - kInward[i][0]), std::fabs(dy - kInward[i][1])});
  }

  o.skewError = std::fabs(pos.dSkew - vdltest::CropperSkew(page.truth));
  return o;
}

class MainDetectionOnGeneratorPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
    vdl::ResetParametersForTest();
    vdl::gbTatesujiJudge = vdl::gbFreeSet = vdl::gnYokoSuji = vdl::gbReso100dpi = vdl::gbTekari = 0;
    vdl::gbSkipTopSns = 0;
  }
  void TearDown() override { vdl::FreeSinCosTable(); }
};

TEST_F(MainDetectionOnGeneratorPages, SheetsRimmedByTheirShadowAreFound) {
  // A scanner with a light backing sees a dark rim around the sheet; the
  // bottom edge is then a fall into the rim and a rise back to the backing,
  // which is the step the bottom refiner looks for.
  const struct {
    testkit::Rgb backing;
    testkit::OutlineShadow shadow;
  } backings[] = {{{60, 60, 60}, {0.5, 10}}, {{128, 128, 128}, {0.5, 20}}};
  double worstCorner = 0.0;
  double worstRaw = 0.0;
  double worstSkew = 0.0;
  for (const Document& doc : kDocuments) {
    for (const auto& b : backings) {
      for (double skew : {-2.0, 0.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << doc.name << ", backing " << int(b.backing.r) << ", skew " << skew);
        const Outcome o = Detect(doc, b.backing, b.shadow, skew);
        ASSERT_EQ(o.result, 0);
        EXPECT_LE(o.cornerError, kCornerTolerancePx);
        EXPECT_LE(o.skewError, kSkewToleranceDeg);
        // Known miss, reported: turned by 2 degrees the 300 mm strip spans
        // about 90 mm of sampled columns, over the receipt width of 82.375 mm.
        EXPECT_EQ(o.receipt, doc.receipt && skew == 0.0 ? 1 : 0);
        worstCorner = std::max(worstCorner, o.cornerError);
        worstRaw = std::max(worstRaw, o.rawCornerError);
        worstSkew = std::max(worstSkew, o.skewError);
      }
    }
  }
  std::printf("rimmed sheets: worst corner error %.2f px (%.2f from the unmoved truth), worst skew error %.3f deg\n",
              worstCorner, worstRaw, worstSkew);
}

TEST_F(MainDetectionOnGeneratorPages, BareSheetsOnDarkAndGreyBackingsLoseTheirBottomEdge) {
  // Known miss: a white sheet straight on a
  // darker backing ends in a fall with no rise after it, so the final
  // refinement drops every bottom point and the detection ends with -4; the
  // driver then runs the fallback detection.
  for (const Document& doc : kDocuments) {
    for (const uint8_t level : {30, 128}) {
      for (double skew : {-2.0, 0.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << doc.name << ", backing " << int(level) << ", skew " << skew);
        EXPECT_EQ(Detect(doc, {level, level, level}, {}, skew).result, -4);
      }
    }
  }
}

}  // namespace
