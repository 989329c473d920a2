// Crops of generator pages from their truth corners: the deskewed document
// alone, without the backing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "corner_adjust.h"
#include "crop.h"
#include "test_images.h"

namespace {

struct Border {
  int minimum = 255;  // darkest byte of the outer rows and columns
  double mean = 0.0;
};

// The ring `inset` pixels inside the output's edges.
Border MeasureBorder(const _HX5IMG& out, int inset) {
  const int k = out.nBitsPerPixel == 24 ? 3 : 1;
  Border b;
  long sum = 0;
  long count = 0;
  const auto visit = [&](int x, int y) {
    const uint8_t* p = out.pData + static_cast<size_t>(y) * out.nBytesPerLine + x * k;
    for (int c = 0; c < k; ++c) {
      b.minimum = std::min<int>(b.minimum, p[c]);
      sum += p[c];
      ++count;
    }
  };
  for (int x = inset; x < out.nWidth - inset; ++x) visit(x, inset), visit(x, out.nHeight - 1 - inset);
  for (int y = inset; y < out.nHeight - inset; ++y) visit(inset, y), visit(out.nWidth - 1 - inset, y);
  b.mean = static_cast<double>(sum) / count;
  return b;
}

// Document white (255, sampled to 251..253), backing 30. The outermost pixels
// straddle the sheet's edge, and the 1/1024 steps of the resampling are
// truncated (sin 2 degrees gives 35, not 35.7), which drifts the far end of a
// 2480-row side by about 1.7 pixels. Tolerance: the ring two pixels inside the
// output's edges is document throughout; the outer ring is mostly document.
constexpr int kInset = 2;
constexpr int kDocumentMinimum = 200;
constexpr double kOuterRingMean = 180.0;

TEST(CropOfGeneratorPages, DeskewedDocumentWithoutBacking) {
  for (int depth : {24, 8}) {
    for (double skew : {2.0, -2.0}) {
      SCOPED_TRACE(::testing::Message() << depth << "-bit, generator skew " << skew);
      testkit::PageSpec spec;
      spec.width_mm = 148;
      spec.height_mm = 210;
      spec.canvas_width_mm = 210;
      spec.canvas_height_mm = 297;
      spec.dpi = 300;
      spec.depth = depth;
      spec.content = testkit::Content::Blank;
      spec.background_color = {30, 30, 30};
      spec.skew_deg = skew;
      const testkit::Page page = testkit::GeneratePage(spec);
      vdltest::OwnedImage in = vdltest::FromMat(page.image, 300);

      _HX5DOCPOS pos{};
      pos.dSkew = vdltest::CropperSkew(page.truth);
      const std::vector<cv::Point2d> corners = vdltest::CropperCorners(page.truth, true);
      for (int i = 0; i < 4; ++i) pos.pt[i] = tagPOINT{std::lround(corners[i].x), std::lround(corners[i].y)};
      ASSERT_EQ(vdl::GetAdjustPos(&in.img, &pos, 0, 1), 0);

      _HX5IMG geometry{};
      ASSERT_EQ(vdl::GetCropPrm2(&in.img, &geometry, &pos), 0);
      std::vector<uint8_t> buffer(static_cast<size_t>(geometry.nImageSize));
      _HX5IMG out = geometry;
      out.pData = buffer.data();
      pos.nMode |= 0x20;
      ASSERT_EQ(vdl::CropImg2(&in.img, &pos, &out), 0);

      EXPECT_NEAR(out.nWidth, page.truth.document_size.width, 2);
      EXPECT_NEAR(out.nHeight, page.truth.document_size.height, 2);
      const Border outer = MeasureBorder(out, 0);
      const Border inner = MeasureBorder(out, kInset);
      EXPECT_GE(inner.minimum, kDocumentMinimum);
      EXPECT_GE(outer.mean, kOuterRingMean);
      std::printf("%d-bit skew %+.1f: %d x %d (document %d x %d); outer ring min %d mean %.1f; ring %d min %d\n",
                  depth, skew, out.nWidth, out.nHeight, page.truth.document_size.width,
                  page.truth.document_size.height, outer.minimum, outer.mean, kInset, inner.minimum);
    }
  }
}

}  // namespace
