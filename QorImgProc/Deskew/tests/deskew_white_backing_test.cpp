// An A4 sheet as the feeder models without a backing setting send it with
// automatic size: on their white backing (250, the lamp's shadow along the
// leading edge), 4 mm of backing read before and after the sheet and a few
// millimetres beside it, and through JPEG at quality 90. The paper stands
// only 5 levels above the backing there, and the JPEG's ringing beside the
// shadow and the sheet's edges is about as strong, so the edge search sees
// the sheet only with the second attempt's threshold. At every resolution a
// model offers the cut must be the sheet: never a strip of it, never a band
// of backing.
#include "Deskew/deskew_entry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"
#include "imagecodec/jpeg_codec.h"
#include "testkit/white_backing.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

// How far each side of the cut may lie from the sheet's edge.
constexpr double kToleranceMm = 1.5;

// A sheet as the generated pages of the simulator draw it: print bars and
// blocks of colour on white paper, hard edges.
testkit::Page WhiteBackedA4(int dpi) {
  const testkit::WhiteBackingLook look;
  testkit::PageSpec spec;
  spec.dpi = dpi;
  spec.depth = 24;
  spec.width_mm = 210;
  spec.height_mm = 297;
  spec.canvas_width_mm = 221;
  spec.canvas_height_mm = 297 + 2 * 4;
  spec.content = testkit::Content::Mixed;
  spec.document_color = {255, 255, 255};
  spec.background_color = {look.backing, look.backing, look.backing};
  spec.shadow = look.shadow;
  spec.antialias = false;
  return testkit::GeneratePage(spec);
}

OwnedImage ThroughJpeg(const testkit::Page& page) {
  const std::vector<uint8_t> stream = imagecodec::EncodeJpeg(page.image, 90);
  const cv::Mat decoded = imagecodec::DecodeJpeg(stream.data(), stream.size(), imagecodec::JpegLayout::Bgr);
  testkit::Page received = page;
  received.image = decoded;
  return deskew_test::FromPage(received);
}

// The backend's request for an automatic-size page with edge repair.
_I3IP_CROP_INFO BackendRequest() {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  r.uCropMode = I3IP_CROP_MODE_CROP | I3IP_CROP_MODE_TORN_FILL;
  r.nFillMode = I3IP_FILL_MODE_BACKEND;
  r.nTornEdgeFill = I3IP_TORN_FILL_NEIGHBOURING;
  return r;
}

struct Sides {
  double left, top, right, bottom;  // page pixels: columns and rows of the edges
};

// The sheet's edges from the truth (an upright sheet: corners on pixel
// boundaries, outer edges at -0.5).
Sides TruthSides(const testkit::PageTruth& t) {
  return Sides{t.corners[0].x, t.corners[0].y, t.corners[2].x, t.corners[2].y};
}

// The edges of the found rectangle (upright: two vertical and two flat lines).
bool FoundSides(const DocumentGeometry& g, Sides* s) {
  double xs[2], ys[2];
  int nx = 0, ny = 0;
  for (const _LINE& l : g.lines) {
    if (l.bVertical && nx < 2) {
      xs[nx++] = l.dX;
    } else if (!l.bVertical && fabs(l.dSlope) < 1e-3 && ny < 2) {
      ys[ny++] = -l.dIntercept;
    }
  }
  if (nx != 2 || ny != 2) return false;
  *s = Sides{std::min(xs[0], xs[1]), std::min(ys[0], ys[1]), std::max(xs[0], xs[1]), std::max(ys[0], ys[1])};
  return true;
}

class DeskewWhiteBacking : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

TEST_P(DeskewWhiteBacking, JpegA4IsCutToTheSheet) {
  const int dpi = GetParam();
  const testkit::Page page = WhiteBackedA4(dpi);
  OwnedImage in = ThroughJpeg(page);
  const double pxPerMm = dpi / 25.4;
  const Sides truth = TruthSides(page.truth);

  _I3IP_CROP_INFO request = BackendRequest();
  int32_t torn = 0;
  DocumentGeometry g;
  ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &g), 0);
  Sides found{};
  ASSERT_TRUE(FoundSides(g, &found)) << "an upright sheet has two upright and two flat sides";
  EXPECT_NEAR(found.left, truth.left, kToleranceMm * pxPerMm);
  EXPECT_NEAR(found.right, truth.right, kToleranceMm * pxPerMm);
  EXPECT_NEAR(found.top, truth.top, kToleranceMm * pxPerMm);
  EXPECT_NEAR(found.bottom, truth.bottom, kToleranceMm * pxPerMm);

  request = BackendRequest();
  I3ipImageInfo out{};
  const int result = ::DeskewAndCropping(in.get(), &request, &out, &torn);
  const std::unique_ptr<uint8_t, decltype(&free)> owned(out.data, &free);
  ASSERT_EQ(result, 0);
  const double widthMm = out.width / pxPerMm, heightMm = out.height / pxPerMm;
  EXPECT_NEAR(widthMm, 210, kToleranceMm) << out.width << " x " << out.height;
  EXPECT_NEAR(heightMm, 297, kToleranceMm) << out.width << " x " << out.height;
  RecordProperty("size_mm", std::to_string(widthMm) + " x " + std::to_string(heightMm));
}

// The lowest resolutions (analysed four times enlarged), the bands' edges
// and the common ones up to the highest offered.
INSTANTIATE_TEST_SUITE_P(Resolutions, DeskewWhiteBacking,
                         ::testing::Values(50, 51, 52, 53, 54, 60, 74, 75, 100, 149, 150, 200, 299, 300, 600),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "dpi";
                         });

}  // namespace
}  // namespace deskew
