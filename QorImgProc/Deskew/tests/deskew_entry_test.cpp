/*
 * Runs the full deskew-and-crop call on generated pages whose true size, skew and corners are
 * known, and on malformed or empty input. A page spec is rendered, wrapped in an owned image and
 * passed to DeskewAndCropping, and the crop is then measured against the page's truth. That call
 * does not report the angle or the edge lists, so tests that need them run LocateDocument on the
 * same input. The calls depend on process-wide state, the sine table and gpastmode, which the
 * fixture sets before each test.
 */
#include "Deskew/deskew_entry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Deskew/document_position.h"
#include "Deskew/line_geometry.h"
#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

using deskew_test::kPi;

class DeskewEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The crop call refuses with 52 while the table pointer is null, so the table is built first.
    // A failure here is fatal and the test body does not run.
    ASSERT_EQ(CreateSinCosTable(), 0);
    // A global outlives a test, so it is reset to give every test the same start.
    gpastmode = 0;
  }
};

// Value initialisation leaves the fields not set here at zero: no fill mode, no torn-edge fill and
// no allocation callback. Tests that need those set them on the returned copy.
_I3IP_CROP_INFO CropRequest() {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  r.uCropMode = I3IP_CROP_MODE_CROP;
  return r;
}

// The output of a call, freed with it.
struct Cropped {
  // Differs from the codes the tests expect (0, 52, 54), so a call that never ran cannot pass for
  // one that did.
  int result = -1;
  I3ipImageInfo out{};
  // A marker value: if it is still -7 afterwards, the call did not write the torn-edge result.
  int32_t torn = -7;
  // After a refused call the pointer is still null and free does nothing. A Cropped must not be
  // copied, since both copies would free the same buffer; it is therefore filled through a
  // pointer.
  ~Cropped() { free(out.data); }
};

// The request is taken by value, so whatever the call writes into it is lost to the caller. Tests
// that read the request afterwards call DeskewAndCropping directly.
void Crop(OwnedImage& in, _I3IP_CROP_INFO request, Cropped* c) {
  c->result = ::DeskewAndCropping(in.get(), &request, &c->out, &c->torn);
}

testkit::PageSpec Sheet(double widthMm, double heightMm, int dpi, int depth, double skew) {
  testkit::PageSpec spec = deskew_test::DarkSheet(dpi, skew, depth);
  spec.width_mm = widthMm;
  spec.height_mm = heightMm;
  // Room for the turned sheet.
  const double a = fabs(skew) * kPi / 180;
  // The bounding box of the turned rectangle plus 20 mm in each direction. For 148 x 210 mm at 15
  // degrees that is 143.0 + 54.4 + 20 = 217.3 mm wide and 38.3 + 202.8 + 20 = 261.1 mm high. The
  // angle's sign does not change the box, hence fabs above.
  spec.canvas_width_mm = widthMm * cos(a) + heightMm * sin(a) + 20;
  spec.canvas_height_mm = widthMm * sin(a) + heightMm * cos(a) + 20;
  return spec;
}

// Share of backing-coloured pixels (darker than half-way to the paper).
double BackingShare(const I3ipImageInfo& img) {
  const int channels = img.bitsPerPixel == 24 ? 3 : 1;
  size_t dark = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = img.data + y * img.bytesPerLine + x * channels;
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += p[c];
      // The comparison adds 1 or 0. The channel mean is an integer division: a colour sum of 389
      // gives 129 and counts as backing, 390 gives 130 and does not.
      dark += sum / channels < 130;
    }
  // An image of no pixels gives 0/0, a NaN, which fails the callers' EXPECT_LT instead of passing
  // as a clean crop.
  return static_cast<double>(dark) / (static_cast<double>(img.width) * img.height);
}

struct SweepStats {
  double worstSizeMm = 0, worstAngleDeg = 0, sumAngleDeg = 0, worstBacking = 0;
  int n = 0;
};

// A failed ASSERT leaves only this function, before the statistics are updated, so a sweep carries
// on with its next sheet and that one is not counted in n.
void CheckSheet(const testkit::PageSpec& spec, SweepStats* stats) {
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  const std::string what = std::to_string(spec.width_mm) + " mm, " + std::to_string(spec.depth) + " bits, " +
                           std::to_string(spec.dpi) + " dpi, skew " + std::to_string(spec.skew_deg);
  Cropped c;
  Crop(in, CropRequest(), &c);
  ASSERT_EQ(c.result, 0) << what;
  EXPECT_EQ(c.torn, -7) << "torn-edge result untouched";
  // The size limit is in millimetres so that it holds at each resolution: at 200 dpi there are
  // 7.87 pixels to the millimetre, and 0.5 mm is about 3.9 pixels.
  const double pxPerMm = spec.dpi / 25.4;
  const double dw = fabs(static_cast<double>(c.out.width) - page.truth.document_size.width) / pxPerMm;
  const double dh = fabs(static_cast<double>(c.out.height) - page.truth.document_size.height) / pxPerMm;
  EXPECT_LE(dw, 0.5) << what;
  EXPECT_LE(dh, 0.5) << what;
  const double backing = BackingShare(c.out);
  EXPECT_LT(backing, 0.01) << what;

  DocumentGeometry g;
  _I3IP_CROP_INFO request = CropRequest();
  int32_t torn = 0;
  ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &g), 0);
  // The located angle is in radians and has the opposite sign to the page's skew: a skew of 3
  // degrees should come back as about -0.052, which this turns into 3 again.
  const double angleError = fabs(-g.angle * 180 / kPi - spec.skew_deg);
  EXPECT_LE(angleError, 0.3) << what;

  stats->worstSizeMm = std::max({stats->worstSizeMm, dw, dh});
  stats->worstAngleDeg = std::max(stats->worstAngleDeg, angleError);
  stats->sumAngleDeg += angleError;
  stats->worstBacking = std::max(stats->worstBacking, backing);
  ++stats->n;
}

// Writes the figures into the test report and checks nothing. The mean divides by n, so it means
// something only after at least one sheet got through CheckSheet.
void Record(const SweepStats& s) {
  ::testing::Test::RecordProperty("worst_size_mm", std::to_string(s.worstSizeMm));
  ::testing::Test::RecordProperty("worst_angle_deg", std::to_string(s.worstAngleDeg));
  ::testing::Test::RecordProperty("mean_angle_deg", std::to_string(s.sumAngleDeg / s.n));
  ::testing::Test::RecordProperty("worst_backing_share", std::to_string(s.worstBacking));
}

TEST_F(DeskewEntry, GraySheetsAtEverySkew) {
  SweepStats stats;
  for (const double width : {210.0, 148.0})
    for (int skew = -15; skew <= 15; ++skew) {
      // Pairs each width with its own height, 210 x 297 and 148 x 210, giving 62 sheets over the
      // 31 whole-degree skews.
      const double height = width == 210.0 ? 297.0 : 210.0;
      CheckSheet(Sheet(width, height, 200, 8, skew), &stats);
    }
  Record(stats);
}

TEST_F(DeskewEntry, GraySheetsBetweenTheAngleSteps) {
  SweepStats stats;
  // The 22 skews run from -14.93 to 13.84 and none of them is a whole degree, so they complement
  // the sweep above.
  for (double skew = -14.93; skew < 15; skew += 1.37) CheckSheet(Sheet(148, 210, 200, 8, skew), &stats);
  Record(stats);
}

TEST_F(DeskewEntry, ColourSheetsAt300Dpi) {
  SweepStats stats;
  for (const double skew : {-7.0, 0.0, 3.0, 15.0}) {
    CheckSheet(Sheet(210, 297, 300, 24, skew), &stats);
    CheckSheet(Sheet(148, 210, 300, 24, skew), &stats);
  }
  Record(stats);
}

TEST_F(DeskewEntry, LowResolutions) {
  OwnedImage tiny(100, 100, 8, 40, 0);
  Cropped c;
  Crop(tiny, CropRequest(), &c);
  EXPECT_EQ(c.result, 52);
  // A refused call leaves the output record as it was passed in, here all zeros.
  EXPECT_EQ(c.out.width, 0u);
  EXPECT_EQ(c.out.data, nullptr);
  EXPECT_EQ(c.torn, -7);

  // At 60 dpi the analysis image is four times as large and the lines come
  // back divided by 4: the crop is the sheet.
  const testkit::Page page = testkit::GeneratePage(Sheet(148, 210, 60, 8, 4));
  OwnedImage in = deskew_test::FromPage(page);
  Cropped small;
  Crop(in, CropRequest(), &small);
  ASSERT_EQ(small.result, 0);
  EXPECT_NEAR(small.out.width, page.truth.document_size.width, 2);
  EXPECT_NEAR(small.out.height, page.truth.document_size.height, 2);
  // Looser than the 1 % of the sweeps: this sheet is only about 350 x 496 pixels, so a rim of
  // backing one pixel wide is already close to 1 % of it.
  EXPECT_LT(BackingShare(small.out), 0.02);
}

TEST_F(DeskewEntry, MalformedCallsAreRefused) {
  OwnedImage in(100, 100, 8, 200, 0);
  _I3IP_CROP_INFO request = CropRequest();
  I3ipImageInfo out{};
  int32_t torn = 0;
  EXPECT_EQ(::DeskewAndCropping(nullptr, &request, &out, &torn), 52);
  EXPECT_EQ(::DeskewAndCropping(in.get(), nullptr, &out, &torn), 52);
  EXPECT_EQ(::DeskewAndCropping(in.get(), &request, nullptr, &torn), 52);  // a crop needs an output
  EXPECT_EQ(::DeskewAndCropping(in.get(), &request, &out, nullptr), 52);
  // The altered records are copies that still point at the pixels of in; they own nothing, and
  // each one breaks a single field.
  I3ipImageInfo shortRows = in.info;
  shortRows.bytesPerLine = 99;
  EXPECT_EQ(::DeskewAndCropping(&shortRows, &request, &out, &torn), 52);
  I3ipImageInfo shortData = in.info;
  shortData.dataSize -= 1;
  EXPECT_EQ(::DeskewAndCropping(&shortData, &request, &out, &torn), 52);
  I3ipImageInfo colourInGrayRows = in.info;
  // 100 colour pixels need 300 bytes a row, while the row length is still that of the gray image.
  colourInGrayRows.bitsPerPixel = 24;
  EXPECT_EQ(::DeskewAndCropping(&colourInGrayRows, &request, &out, &torn), 52);

  _SINCOS* table = gSinCos;
  gSinCos = nullptr;  // before kezt_InitSinCos
  EXPECT_EQ(::DeskewAndCropping(in.get(), &request, &out, &torn), 52);
  // The pointer is shared by the whole process and has to be put back. The check before it is an
  // EXPECT, which does not return on failure, so this line is still reached.
  gSinCos = table;
  // All the calls above that were given an output used this one, so a single check covers them.
  EXPECT_EQ(out.data, nullptr);
}

TEST_F(DeskewEntry, NothingOnThePageIs54) {
  // A well-formed image of one even dark tone: it passes the argument checks that give 52, and the
  // failure comes from finding no document.
  OwnedImage dark(400, 500, 8, 200, 25);
  Cropped c;
  Crop(dark, CropRequest(), &c);
  EXPECT_EQ(c.result, 54);
  EXPECT_EQ(c.out.data, nullptr);
}

TEST_F(DeskewEntry, TheBackendsRequests) {
  const testkit::Page page = testkit::GeneratePage(Sheet(148, 210, 200, 24, 2));
  OwnedImage in = deskew_test::FromPage(page);
  const std::vector<uint8_t> original = in.pixels;

  // ADF with edge repair: 67, fill mode 2, neighbouring colours. The input
  // is copied, never written; the crop comes back.
  _I3IP_CROP_INFO repair = CropRequest();
  // 67 is 64, the edge repair bit, added to 3, the mode the crop tests use.
  repair.uCropMode = 67;
  repair.nFillMode = 2;
  repair.nTornEdgeFill = 3;
  Cropped c;
  c.torn = 0;
  // Called directly rather than through Crop, so that the request can be read afterwards.
  c.result = ::DeskewAndCropping(in.get(), &repair, &c.out, &c.torn);
  EXPECT_EQ(c.result, 0);
  EXPECT_NEAR(c.out.width, page.truth.document_size.width, 4);
  EXPECT_EQ(repair.nTornEdgeFill, 3);
  EXPECT_EQ(in.pixels, original);

  // Flatbed: the framed analysis, no output record, nothing to crop. With
  // edge repair (64) the torn edges are filled in the page itself.
  for (uint32_t mode : {0u, 64u}) {
    _I3IP_CROP_INFO flatbed{};
    flatbed.uAnalysisFlags = I3IP_ANALYSIS_FRAMED;
    flatbed.uCropMode = mode;
    flatbed.nFillMode = mode ? 2 : 0;
    flatbed.nTornEdgeFill = mode ? 3 : 0;
    int32_t torn = 0;
    // A null output is accepted here because these modes crop nothing; with a crop request the
    // same null gives 52.
    EXPECT_EQ(::DeskewAndCropping(in.get(), &flatbed, nullptr, &torn), 0) << mode;
    EXPECT_EQ(torn, mode ? 1 : 0);
    if (mode == 0) {
      EXPECT_EQ(in.pixels, original);
    }
    // Mode 64 writes into the page, so its pixels are restored after each pass. The data pointer
    // is set again because it must follow the vector's storage.
    in.pixels = original;
    in.info.data = in.pixels.data();
  }

  // Fill mode 4 marks the request after a crop.
  _I3IP_CROP_INFO four = CropRequest();
  four.nFillMode = 4;
  Cropped d;
  // Crop passes on a copy of the request, so only the result code shows here; the next test reads
  // the mark itself.
  Crop(in, four, &d);
  EXPECT_EQ(d.result, 0);
}

TEST_F(DeskewEntry, FillModeFourSetsTheTornEdgeFillAfterACrop) {
  const testkit::Page page = testkit::GeneratePage(Sheet(148, 210, 200, 8, 0));
  OwnedImage in = deskew_test::FromPage(page);
  _I3IP_CROP_INFO request = CropRequest();
  request.nFillMode = 4;
  I3ipImageInfo out{};
  int32_t torn = 0;
  ASSERT_EQ(::DeskewAndCropping(in.get(), &request, &out, &torn), 0);
  EXPECT_EQ(request.nTornEdgeFill, 3);
  free(out.data);
  request.uCropMode = 2;  // no output written
  // Cleared so that the 3 expected below can only come from the second call.
  request.nTornEdgeFill = 0;
  // The old buffer has been freed; without this reset the null check below would see its stale
  // address.
  out = I3ipImageInfo{};
  ASSERT_EQ(::DeskewAndCropping(in.get(), &request, &out, &torn), 0);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(request.nTornEdgeFill, 3);
}

TEST_F(DeskewEntry, SheetOffTheBottomIsCutAtTheLastRow) {
  testkit::PageSpec spec = Sheet(148, 210, 200, 8, 0);
  spec.canvas_height_mm = 180;  // the sheet's lower 40 mm are beyond the canvas
  spec.offset_y_mm = 25;
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  Cropped c;
  Crop(in, CropRequest(), &c);
  ASSERT_EQ(c.result, 0);
  const double top = page.truth.corners[0].y + 0.5;
  // The true document size covers the whole sheet, so the expected height is taken from the
  // sheet's top edge down to the end of the image.
  EXPECT_NEAR(c.out.height, in.info.height - top, 2);
  EXPECT_NEAR(c.out.width, page.truth.document_size.width, 2);
  // Paper down to the last rows, which the rotation leaves black (the
  // input's last row has no row below it to blend with).
  EXPECT_LT(BackingShare(c.out), 0.01);
  const cv::Mat m = deskew_test::AsMat(c.out);
  // The third row from the bottom lies above the black last rows and must still be paper.
  EXPECT_GT(cv::mean(m.row(m.rows - 3))[0], 200);
}

// The backend's torn-edge crop request.
_I3IP_CROP_INFO TornRequest(uint32_t analysisFlags) {
  _I3IP_CROP_INFO r{};
  r.uAnalysisFlags = analysisFlags;
  r.uCropMode = 67;
  r.nFillMode = 2;
  r.nTornEdgeFill = 3;
  return r;
}

TEST_F(DeskewEntry, TornEdgeListsReachTheInputsFrame) {
  testkit::PageSpec spec = Sheet(148, 210, 200, 8, 3);
  spec.background_color = {0, 0, 0};  // the framed analysis sees the frame's zeros as backing
  spec.torn_corner = {testkit::Corner::TopLeft, 20};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  for (uint32_t flags : {uint32_t{I3IP_ANALYSIS_SUBTRACT_BACKGROUND}, uint32_t{I3IP_ANALYSIS_FRAMED}}) {
    _I3IP_CROP_INFO request = TornRequest(flags);
    DocumentGeometry g;
    int32_t torn = 0;
    ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &g), 0) << flags;
    ASSERT_EQ(g.count, 4);
    EXPECT_TRUE(g.fill);
    for (int side = 0; side < kSides; ++side) {
      ASSERT_FALSE(g.edges[side].empty()) << flags << " side " << side;
      EXPECT_TRUE(deskew_test::EightConnected(g.edges[side])) << flags << " side " << side;
      // Untorn sides lie on the sheet's outline in input pixels.
      if (side == kBottom || side == kRight) {
        // The top and left sides meet at the torn corner, where their points may leave the
        // outline, so those two are only tested for gaps.
        for (const _EDGE& e : g.edges[side])
          ASSERT_LE(deskew_test::DistanceToOutline(cv::Point2d(e.x, e.y), page.truth.corners), 2.5)
              << flags << " " << e;
      }
    }
  }
}

TEST_F(DeskewEntry, ASideFarFromItsImageCornerSwitchesTheTornEdgeStagesOff) {
  testkit::PageSpec spec = Sheet(105, 148, 200, 8, 0);
  spec.background_color = {0, 0, 0};
  // Centred, a 105 x 148 mm sheet leaves 47.5 mm at the sides and 51 mm above and below.
  spec.canvas_width_mm = 200;  // every side more than 40 mm from its image corner
  spec.canvas_height_mm = 250;
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  _I3IP_CROP_INFO request = TornRequest(I3IP_ANALYSIS_FRAMED);
  DocumentGeometry g;
  int32_t torn = 0;
  ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &g), 0);
  EXPECT_FALSE(g.fill);
  for (const EdgeList& l : g.edges) EXPECT_TRUE(l.empty());
  // The crop still follows the detected lines.
  Cropped c;
  c.result = ::DeskewAndCropping(in.get(), &request, &c.out, &c.torn);
  ASSERT_EQ(c.result, 0);
  EXPECT_NEAR(c.out.width, page.truth.document_size.width, 3);
  EXPECT_NEAR(c.out.height, page.truth.document_size.height, 3);
  // The background-subtracted analysis skips the check: the lists are made.
  request = TornRequest(I3IP_ANALYSIS_SUBTRACT_BACKGROUND);
  // A fresh record, so that the lists seen below cannot be left over from the first run.
  DocumentGeometry h;
  ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &h), 0);
  EXPECT_TRUE(h.fill);
  EXPECT_FALSE(h.edges[kLeft].empty());
}

TEST_F(DeskewEntry, ATabSwitchesTheTornEdgeStagesOff) {
  testkit::PageSpec spec = Sheet(148, 210, 200, 8, 0);
  spec.canvas_height_mm = 180;  // off the bottom: three sides found, the tab stage runs
  spec.offset_y_mm = 25;
  spec.tabs = {{testkit::Side::Right, 40, 15, 8}};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);
  _I3IP_CROP_INFO request = TornRequest(I3IP_ANALYSIS_SUBTRACT_BACKGROUND);
  DocumentGeometry g;
  int32_t torn = 0;
  ASSERT_EQ(LocateDocument(in.get(), &request, &torn, &g), 0);
  ASSERT_NE(g.count, 4);
  EXPECT_TRUE(g.secondUsed) << "tabs found";
  // 2 reports tabs, as against the 1 seen when torn edges were filled.
  EXPECT_EQ(torn, 2);
  EXPECT_FALSE(g.fill);
  for (const EdgeList& l : g.edges) EXPECT_TRUE(l.empty());
}

TEST_F(DeskewEntry, CheckDetectedLines) {
  OwnedImage img(800, 1000, 8, 200);
  // The lines are ordered left, bottom, right, top, and horizontal ones hold the negated row: -980
  // is row 980. Each lies about 20 pixels inside the 800 x 1000 image.
  const _LINE near[4] = {{true, 20, 0, 0}, {false, 0, 0, -980}, {true, 780, 0, 0}, {false, 0, 0, -20}};
  EXPECT_TRUE(CheckDetectedLines(img.get(), near, 4));
  EXPECT_FALSE(CheckDetectedLines(img.get(), near, 3));
  _LINE far[4] = {near[0], near[1], near[2], near[3]};
  // 40 mm at 200 dpi is 314.96 pixels, so the line stands at 483.04, which is 315.96 from column
  // 799. Adding 2 below brings it to 313.96, just within the limit.
  far[kRight].dX = 799 - 200 / 25.4 * 40 - 1;  // the bottom-right corner 40 mm and a pixel away
  EXPECT_FALSE(CheckDetectedLines(img.get(), far, 4));
  far[kRight].dX += 2;
  EXPECT_TRUE(CheckDetectedLines(img.get(), far, 4));
}

TEST_F(DeskewEntry, FourThreadsGiveTheBytesOfOne) {
  std::vector<OwnedImage> pages;
  const double skews[4] = {-6, 2.5, 9, -13};
  for (int i = 0; i < 4; ++i) pages.push_back(deskew_test::FromPage(testkit::GeneratePage(Sheet(148, 210, 200, i % 2 ? 24 : 8, skews[i]))));
  std::vector<std::vector<uint8_t>> alone(4), together(4);
  // Each run has its own request, output and result vector; the threads share only the input pages
  // and the global tables. The vector stays empty when the call fails.
  auto run = [&](int i, std::vector<uint8_t>* bytes) {
    _I3IP_CROP_INFO request = CropRequest();
    I3ipImageInfo out{};
    int32_t torn = 0;
    if (::DeskewAndCropping(pages[i].get(), &request, &out, &torn) == 0) bytes->assign(out.data, out.data + out.dataSize);
    free(out.data);
  };
  for (int i = 0; i < 4; ++i) run(i, &alone[i]);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(run, i, &together[i]);
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    // Without this, two failed calls would compare equal as two empty vectors.
    ASSERT_FALSE(alone[i].empty()) << i;
    EXPECT_EQ(alone[i], together[i]) << i;
  }
}

}  // namespace
}  // namespace deskew
