// Where the cut falls on a sharp, unskewed sheet on the black backing, and
// the line of backing it can leave. The edge search takes the first gradient
// peak met from the outside; across a sharp step the 3 x 3 average makes the
// two positions astride the step tie when the paper's level above the
// backing is a multiple of 3 (white on black), and the tie goes to the
// backing pixel. Other levels tip it to the paper's outermost pixel. The cut
// runs from the left and top sides up to (not including) the right and
// bottom ones, and 300 dpi pages are analysed at half size, so the
// difference doubles there.
#include "Deskew/deskew_entry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

// Mean level of a row or a column of the output, all channels.
double LineMean(const I3ipImageInfo& img, bool row, uint32_t index) {
  const uint32_t channels = img.bitsPerPixel == 24 ? 3 : 1;
  const uint32_t n = row ? img.width : img.height;
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = row ? img.data + index * img.bytesPerLine + i * channels
                           : img.data + i * img.bytesPerLine + index * channels;
    for (uint32_t c = 0; c < channels; ++c) sum += p[c];
  }
  return sum / (static_cast<double>(n) * channels);
}

struct EdgeCase {
  int dpi;
  uint8_t paper;
  bool edgeRepair;  // the backend's request with its torn-edge setting on
  int extra;        // output size minus sheet size, both ways
  bool darkTopLeft;
};

TEST(DeskewSheetEdge, CutAgainstTheSheetAndItsBorderLines) {
  ASSERT_EQ(CreateSinCosTable(), 0);
  const EdgeCase cases[] = {
      {150, 255, false, 1, true},  {200, 255, false, 1, true},  {300, 255, false, 2, true},
      {150, 250, false, -1, false}, {200, 250, false, -1, false}, {300, 250, false, -2, false},
      {150, 255, true, 1, false},  {200, 255, true, 1, false},  {300, 255, true, 2, false},
  };
  for (const EdgeCase& c : cases) {
    const std::string what = std::to_string(c.dpi) + " dpi, paper " + std::to_string(c.paper) +
                             (c.edgeRepair ? ", edge repair" : "");
    testkit::PageSpec spec = deskew_test::DarkSheet(c.dpi, 0, 24);
    spec.width_mm = 148;
    spec.height_mm = 210;
    spec.background_color = {0, 0, 0};
    spec.document_color = {c.paper, c.paper, c.paper};
    spec.antialias = false;  // the simulated scanner's sheet edge is sharp too
    const testkit::Page page = testkit::GeneratePage(spec);
    OwnedImage in = deskew_test::FromPage(page);

    _I3IP_CROP_INFO request{};
    request.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
    request.uCropMode = I3IP_CROP_MODE_CROP;
    if (c.edgeRepair) {
      request.uCropMode |= I3IP_CROP_MODE_TORN_FILL;
      request.nFillMode = I3IP_FILL_MODE_BACKEND;
      request.nTornEdgeFill = I3IP_TORN_FILL_NEIGHBOURING;
    }
    I3ipImageInfo out{};
    int32_t torn = 0;
    const int result = ::DeskewAndCropping(in.get(), &request, &out, &torn);
    const std::unique_ptr<uint8_t, decltype(&free)> owned(out.data, &free);
    ASSERT_EQ(result, 0) << what;
    EXPECT_EQ(static_cast<int>(out.width), page.truth.document_size.width + c.extra) << what;
    EXPECT_EQ(static_cast<int>(out.height), page.truth.document_size.height + c.extra) << what;

    // Backing reads near 0, paper a few levels under its own (the resampler's
    // weights sum to 255).
    const double top = LineMean(out, true, 0), left = LineMean(out, false, 0);
    const double bottom = LineMean(out, true, out.height - 1), right = LineMean(out, false, out.width - 1);
    const double paper = c.paper - 4;
    if (c.darkTopLeft) {
      EXPECT_LT(top, 8) << what;
      EXPECT_LT(left, 8) << what;
    } else {
      EXPECT_GT(top, paper) << what;
      EXPECT_GT(left, paper) << what;
    }
    // One pixel past the sheet leaves the bottom and right on paper; at half
    // size the second pixel may fall on either side.
    if (c.extra != 2 || c.edgeRepair) {
      EXPECT_GT(bottom, paper) << what;
      EXPECT_GT(right, paper) << what;
    }
    RecordProperty("dpi" + std::to_string(c.dpi) + "_paper" + std::to_string(c.paper) + (c.edgeRepair ? "_repair" : ""),
                   std::to_string(top) + "/" + std::to_string(left) + "/" + std::to_string(bottom) + "/" +
                       std::to_string(right));
  }
}

}  // namespace
}  // namespace deskew
