// The document-position driver with recording stand-ins for the detections.
#include <gtest/gtest.h>

#include <vector>

#include "docpos_driver.h"
#include "entry_points.h"
#include "params.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace {

using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

// What the stand-ins saw and answer.
struct Seen {
  int mainCalls = 0, fallbackCalls = 0;
  int miniWidth = 0, miniHeight = 0, miniXRes = 0, miniYRes = 0;
  // These start at -1 so that a value never passed differs from a passed 0. FakeFallback receives
  // neither face nor longRamp, so both stay -1 when it runs alone.
  int thick = -1, face = -1, longRamp = -1;
  uint8_t markerAtTopLeft = 0;  // the page's first pixel when the detection ran
  int mainResult = 0, fallbackResult = 0;
  _HX5DOCPOS mainPosition{}, fallbackPosition{};
};
// Global because the detectors are plain function pointers with nowhere else to keep state. SetUp
// clears it for each test, and loops that change the answers reset it themselves.
Seen g_seen;

// Copies the mini image's numbers instead of keeping its pointer, so the checks do not depend on
// how long that image lives. The position is written even when mainResult is a failure code.
int FakeMain(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO*, _HX5DOCPOS* position, int thick, int face,
             int longRamp) {
  ++g_seen.mainCalls;
  g_seen.miniWidth = mini->nWidth;
  g_seen.miniHeight = mini->nHeight;
  g_seen.miniXRes = mini->nXResolution;
  g_seen.miniYRes = mini->nYResolution;
  g_seen.thick = thick;
  g_seen.face = face;
  g_seen.longRamp = longRamp;
  // Has to be read during the call: the driver turns the page back before it returns, and
  // afterwards the pixel would look the same for turned and unturned models.
  g_seen.markerAtTopLeft = page->pData[0];
  *position = g_seen.mainPosition;
  return g_seen.mainResult;
}

int FakeFallback(_HX5IMG*, _HX5IMG*, const _HX5GDPINFO*, _HX5DOCPOS* position, int thick) {
  ++g_seen.fallbackCalls;
  g_seen.thick = thick;
  *position = g_seen.fallbackPosition;
  return g_seen.fallbackResult;
}

const vdl::Detectors kFakes = {&FakeMain, &FakeFallback};

class Driver : public ::testing::Test {
 protected:
  // The parameters, the record and the info word are globals that outlive a test, so each test
  // starts by putting them back; otherwise results would depend on the order of the tests.
  void SetUp() override {
    vdl::ResetParametersForTest();
    g_seen = Seen{};
    g_GdpInfo = 0;
  }
  // Fields not set here are zero, so byNonSeparate is off unless a test turns it on. The sensor X
  // of 50.0 doubles as a marker: model 1 replaces it, while a refused page must leave it alone.
  _HX5GDPINFO Request(int model, int side = 1, int option = 0) {
    _HX5GDPINFO r{};
    r.nScannerModel = model;
    r.nScanSide = side;
    r.byOptionFlag = static_cast<uint8_t>(option);
    r.byThickness = 2;  // judged: not thick
    r.dSensorPosX = 50.0;
    r.dSensorPosY = 10.0;
    return r;
  }
};

// 20 mm at 300 dpi is 236.2 pixels, so 236 is refused with -8 and 237 is accepted. The last case
// applies the same limit to the height.
TEST_F(Driver, PagesOfTwentyMillimetresOrLessAreRefused) {
  // Neither 0 nor 1, so an assignment by the model switches would show.
  vdl::gbTatesujiJudge = 7;
  OwnedImage narrow = MakeImage(236, 400, 8, 300, 300, 100);
  // Model 1 on side 0 gets a new dSensorPosX once its page is accepted. The unchanged 50.0
  // therefore shows that the size is checked before the request is altered.
  _HX5GDPINFO request = Request(1, 0);
  _HX5DOCPOS pos{};
  EXPECT_EQ(vdl::GetDocPosUsing(kFakes, &narrow.img, &request, &pos), -8);
  EXPECT_EQ(vdl::gbTatesujiJudge, 7);      // no switch set
  EXPECT_EQ(request.dSensorPosX, 50.0);    // the request untouched
  EXPECT_EQ(g_seen.mainCalls, 0);
  OwnedImage enough = MakeImage(237, 400, 8, 300, 300, 100);
  EXPECT_EQ(vdl::GetDocPosUsing(kFakes, &enough.img, &request, &pos), 0);
  OwnedImage low = MakeImage(400, 236, 8, 300, 300, 100);
  EXPECT_EQ(vdl::GetDocPosUsing(kFakes, &low.img, &request, &pos), -8);
}

TEST_F(Driver, SwitchesPerModel) {
  const struct {
    int model, side, option;
    int tatesuji, freeSet, yokoSuji, reso100, tekari, skipTop, face, longRamp;
    bool turned;
  } rows[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},  {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, true},
      {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, false},  {7, 1, 0, 1, 1, 2, 1, 1, 0, 0, 0, true},
      {9, 0, 0, 1, 1, 2, 1, 1, 0, 1, 0, true},   {9, 1, 0, 1, 1, 2, 1, 1, 0, 2, 0, false},
      {9, 1, 1, 1, 1, 2, 1, 0, 0, 2, 0, false},  {10, 1, 0, 1, 0, 2, 1, 1, 1, 0, 1, true},
      {10, 0, 1, 1, 0, 2, 1, 0, 1, 0, 1, true},  {4, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, false},
      {11, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, false},
  };
  // The globals are not reset between rows, so a switch that one model turns on must be turned off
  // by the next. Model 9 leaves gbFreeSet at 1, for example, and model 10 has to bring it back to
  // 0.
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "model " << r.model << " side " << r.side << " option " << r.option);
    _HX5GDPINFO request = Request(r.model, r.side, r.option);
    // Set to 1 beforehand so that clearing it is visible; Request leaves it 0.
    request.byNonSeparate = 1;
    const vdl::ModelSwitches m = vdl::SetModelSwitches(&request);
    EXPECT_EQ(vdl::gbTatesujiJudge, r.tatesuji);
    EXPECT_EQ(vdl::gbFreeSet, r.freeSet);
    EXPECT_EQ(vdl::gnYokoSuji, r.yokoSuji);
    EXPECT_EQ(vdl::gbReso100dpi, r.reso100);
    EXPECT_EQ(vdl::gbTekari, r.tekari);
    EXPECT_EQ(vdl::gbSkipTopSns, r.skipTop);
    EXPECT_EQ(m.face, r.face);
    EXPECT_EQ(m.longRamp, r.longRamp);
    EXPECT_EQ(m.turned, r.turned);
    // Models 9 and 10 with the option flag leave the non-separate mode.
    EXPECT_EQ(request.byNonSeparate, (r.model == 9 || r.model == 10) && r.option ? 0 : 1);
  }
}

TEST_F(Driver, TurnedModelsDetectOnTheTurnedPageAndMapBack) {
  // A marker in the top-left pixel shows which way the page lay.
  for (const auto& c : {std::make_tuple(10, 1, true, 0), std::make_tuple(9, 1, false, 2),
                        std::make_tuple(9, 0, true, 1)}) {
    const int model = std::get<0>(c);
    const int side = std::get<1>(c);
    const bool turned = std::get<2>(c);
    SCOPED_TRACE(::testing::Message() << "model " << model << " side " << side);
    OwnedImage page = MakeImage(400, 300, 8, 300, 300, 100);
    // A half turn carries this pixel to the lower right, so a detection on the turned page reads
    // the background 100 at the top left, and one on the unturned page reads 7.
    page.bytes[0] = 7;
    const std::vector<uint8_t> before = page.bytes;
    g_seen = Seen{};
    g_seen.mainPosition.dSkew = 1.5;
    // Corners run upper-left, lower-left, lower-right, upper-right. Y is negative downwards, so
    // -250 lies near the lower edge of the 300-row page.
    g_seen.mainPosition.pt[0] = {10, -5};
    g_seen.mainPosition.pt[1] = {12, -250};
    g_seen.mainPosition.pt[2] = {380, -252};
    g_seen.mainPosition.pt[3] = {378, -7};
    _HX5GDPINFO request = Request(model, side);
    _HX5DOCPOS pos{};
    ASSERT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos), 0);
    EXPECT_EQ(g_seen.markerAtTopLeft, turned ? 100 : 7);
    EXPECT_EQ(g_seen.face, std::get<3>(c));
    EXPECT_EQ(page.bytes, before);  // turned back
    if (turned) {
      // Upper-left and lower-right exchanged by the mapping: the new
      // upper-left is the old lower-right seen from the unturned page. The
      // corners lie on the document's edges and turn with the page's
      // outline (400 x 300), not as pixel indices.
      EXPECT_EQ(pos.pt[0].x, 400 - 380);
      // With y negative downwards the half turn maps y to -300 - y: the old lower-right corner
      // (380, -252) becomes the upper-left corner (20, -48).
      EXPECT_EQ(pos.pt[0].y, 252 - 300);
      EXPECT_EQ(pos.pt[2].x, 400 - 10);
      EXPECT_EQ(pos.pt[2].y, 5 - 300);
    } else {
      EXPECT_EQ(pos.pt[0].x, 10);
      EXPECT_EQ(pos.pt[0].y, -5);
    }
    // A half turn does not change the angle of a line, so the skew passes through unaltered in
    // both cases.
    EXPECT_EQ(pos.dSkew, 1.5);
  }
}

// Both sides must end at the same position, whatever X the request came with. The 220 in the turn
// is no page width: 400 pixels at 300 dpi are only about 34 mm.
TEST_F(Driver, ModelOneSensorPosition) {
  OwnedImage page = MakeImage(400, 300, 8, 300, 300, 100);
  _HX5GDPINFO request = Request(1, 0);
  _HX5DOCPOS pos{};
  ASSERT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos), 0);
  EXPECT_NEAR(request.dSensorPosX, 101.6, 1e-9);  // 118.4, then 220 - 118.4 by the turn
  _HX5GDPINFO back = Request(1, 1);
  ASSERT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &back, &pos), 0);
  EXPECT_NEAR(back.dSensorPosX, 101.6, 1e-9);  // no turn
}

TEST_F(Driver, AnalysisImageResolution) {
  const struct {
    int model, dpi;
    int width, height, miniRes, miniWidth, miniHeight;
  } cases[] = {
      {9, 150, 450, 300, 100, 300, 200},  // two of three columns and rows
      {0, 200, 400, 300, 100, 200, 150},
      {1, 200, 400, 300, 100, 200, 150},
      {0, 150, 450, 300, 75, 225, 150},
      {1, 150, 450, 300, 75, 225, 150},
      {9, 100, 300, 200, 100, 300, 200},
  };
  // The mini size follows from the ratio of the resolutions: 450 columns at 150 dpi become 300 at
  // 100 dpi and 225 at 75 dpi. Models 0 and 1 get half of 150 dpi, where model 9 gets 100.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << " at " << c.dpi);
    OwnedImage page = MakeImage(c.width, c.height, 24, c.dpi, c.dpi, 100);
    _HX5GDPINFO request = Request(c.model, 1);
    _HX5DOCPOS pos{};
    ASSERT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos), 0);
    EXPECT_EQ(g_seen.miniXRes, c.miniRes);
    EXPECT_EQ(g_seen.miniYRes, c.miniRes);
    EXPECT_EQ(g_seen.miniWidth, c.miniWidth);
    EXPECT_EQ(g_seen.miniHeight, c.miniHeight);
  }
  // Models 0 and 1 below 75 dpi: the target is above the page.
  OwnedImage coarse = MakeImage(300, 300, 8, 60, 60, 100);
  // 300 pixels at 60 dpi are 127 mm, well above the size limit, so the -1 comes from the
  // resolution and is not the -8 of a small page.
  _HX5GDPINFO request = Request(0);
  _HX5DOCPOS pos{};
  EXPECT_EQ(vdl::GetDocPosUsing(kFakes, &coarse.img, &request, &pos), -1);
}

TEST_F(Driver, FallbackAfterTooFewEdges) {
  ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
  OwnedImage page = MakeImage(400, 300, 8, 300, 300, 100);
  for (int doGetDoc2 : {1, 0}) {
    SCOPED_TRACE(doGetDoc2);
    g_seen = Seen{};
    // The main detection fails with -4 in both runs; only g_DoGetDoc2 decides whether the fallback
    // is then tried or the -4 is returned.
    g_seen.mainResult = -4;
    g_seen.fallbackResult = 0;
    g_seen.fallbackPosition.pt[0] = {20, -20};
    g_seen.fallbackPosition.pt[1] = {20, -280};
    g_seen.fallbackPosition.pt[2] = {380, -280};
    g_seen.fallbackPosition.pt[3] = {380, -20};
    _HX5GDPINFO request = Request(0);
    _HX5DOCPOS pos{};
    vdl::g_DoGetDoc2 = doGetDoc2;
    const int result = vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos);
    uint32_t info = 0;
    EXPECT_EQ(Hx5GetInfo(&info), 0);
    if (doGetDoc2) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(g_seen.fallbackCalls, 1);
      // The failed main detection leaves 0x10000000 in both runs, and 0x20000000 joins it only
      // when the fallback has run. The mask keeps other info bits out of the comparison.
      EXPECT_EQ(info & 0x30000000u, 0x30000000u);
    } else {
      EXPECT_EQ(result, -4);
      EXPECT_EQ(g_seen.fallbackCalls, 0);
      EXPECT_EQ(info & 0x30000000u, 0x10000000u);
    }
    // Without this the bits of the first run could still be set in the second, which expects
    // 0x20000000 to be clear.
    g_GdpInfo = 0;
  }
  // The loop uses only EXPECT checks, which do not leave the test, so the table is released even
  // after a failed check.
  vdl::FreeSinCosTable();
}

// Both detections succeed here and the driver picks one record. A lower-left corner 10 pixels
// apart is within 1 mm and keeps the main record; 12 pixels apart gives the fallback's.
TEST_F(Driver, NonSeparateModeChoosesByTheLowerCorners) {
  OwnedImage page = MakeImage(400, 300, 8, 300, 300, 100);  // 1 mm = 11 pixels
  for (const auto& c : {std::make_pair(10, 1), std::make_pair(12, 3)}) {
    SCOPED_TRACE(c.first);
    g_seen = Seen{};
    // The skew serves as a label: 1.0 in the result means the main record was returned, 2.0 the
    // fallback's.
    g_seen.mainPosition.dSkew = 1.0;
    g_seen.mainPosition.pt[1] = {20, -280};
    g_seen.mainPosition.pt[2] = {380, -280};
    g_seen.fallbackPosition.dSkew = 2.0;
    g_seen.fallbackPosition.pt[1] = {20 + c.first, -280};
    g_seen.fallbackPosition.pt[2] = {380, -280};
    _HX5GDPINFO request = Request(0);
    request.byNonSeparate = 1;
    // Differs from the 2 that Request sets; the detections must get thick 0 in this mode all the
    // same.
    request.byThickness = 1;
    _HX5DOCPOS pos{};
    ASSERT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos), 0);
    EXPECT_EQ(g_seen.thick, 0);  // both run with thick 0
    EXPECT_EQ(pos.dSkew, c.second == 1 ? 1.0 : 2.0);
  }
  // One failing: the other's record; both failing: the fallback's code.
  g_seen = Seen{};
  // The two codes differ so that the result shows whose failure is reported.
  g_seen.mainResult = -4;
  g_seen.fallbackResult = -3;
  _HX5GDPINFO request = Request(0);
  request.byNonSeparate = 1;
  _HX5DOCPOS pos{};
  // A marker that must survive: when both detections fail, the caller's position is not written.
  pos.dSkew = 9.0;
  EXPECT_EQ(vdl::GetDocPosUsing(kFakes, &page.img, &request, &pos), -3);
  EXPECT_EQ(pos.dSkew, 9.0);
}

}  // namespace
