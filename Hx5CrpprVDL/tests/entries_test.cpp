// The exported entries' own steps (argument checks, adjust mode, multi-
// document adjustment) with stand-ins for the detections.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "corner_adjust.h"
#include "dravo_paths.h"
#include "entry_points.h"
#include "params.h"
#include "sincos_table.h"
#include "test_images.h"
#include "testkit/namespace.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace {

using vdltest::MakeImage;
using vdltest::OwnedImage;

// The corners that Main hands out. SetUp sets this and g_mainResult again for each test, so a test
// can change the result without affecting the next one.
_HX5DOCPOS g_detected{};
int g_mainResult = 0;

// Stores the position even when g_mainResult is a failure code. FailedDetectionIsNotAdjusted
// relies on this: it can then tell corners left as detected from corners that were adjusted.
int Main(_HX5IMG*, _HX5IMG*, const _HX5GDPINFO*, _HX5DOCPOS* position, int, int, int) {
  *position = g_detected;
  return g_mainResult;
}
// Fails without writing the position, so corners seen after a call can only come from Main or from
// later steps.
int Fallback(_HX5IMG*, _HX5IMG*, const _HX5GDPINFO*, _HX5DOCPOS*, int) { return -4; }
const vdl::Detectors kStandIns = {&Main, &Fallback};

// A document turned 2 degrees (Y-up corners).
_HX5DOCPOS Turned() {
  // Corners run upper left, lower left, lower right, upper right, with rows as negative y. The top
  // side falls 14 pixels over 400, and atan(14 / 400) is about 2.0 degrees, which agrees with
  // dSkew.
  _HX5DOCPOS p{};
  p.dSkew = 2.0;
  p.pt[0] = {110, -100};
  p.pt[1] = {100, -400};
  p.pt[2] = {500, -414};
  p.pt[3] = {510, -114};
  return p;
}

class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    vdl::ResetParametersForTest();
    // The table is built for each test and released in TearDown, so no test depends on one left by
    // another.
    ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
    g_detected = Turned();
    g_mainResult = 0;
  }
  void TearDown() override { vdl::FreeSinCosTable(); }
  OwnedImage page_ = MakeImage(700, 600, 8, 300, 300, 30);
};

TEST_F(Entries, NullPositionIsRefusedBeforeAnyBlock) {
  TESTKIT_REQUIRE_ISOLATION();
  const std::vector<std::string> paths = {DRAVO_ETC_DIR, DRAVO_LOG_DIR};
  EXPECT_ISOLATED(paths, [this] {
    // The ini file asks for a log. Finding no log file after both calls therefore shows that the
    // null position was refused before logging began; without this line the check would pass
    // trivially.
    vdltest::WriteFile(DRAVO_ETC_DIR "/Hx5CrpprVDL.ini", "LogMode=1\n");
    _HX5GDPINFO request{};
    EXPECT_EQ(Hx5GetDocPos2(&page_.img, &request, 0, nullptr, nullptr), -1);
    EXPECT_EQ(Hx5GetDocPos2(nullptr, &request, 0, nullptr, nullptr), -1);
    EXPECT_EQ(access(DRAVO_LOG_DIR "/Hx5CrpprVDL.log", F_OK), -1);
    return 0;
  });
}

// The caller passes mode 0 both times. With the flag set the result must equal mode 1, without it
// mode 0. The expected corners come from GetAdjustPos itself, so this checks which mode is chosen
// and not the arithmetic of the adjustment.
TEST_F(Entries, Model9WithTheOptionFlagExpandsWhateverTheCallerAsks) {
  for (int option : {1, 0}) {
    SCOPED_TRACE(option);
    _HX5GDPINFO request{};
    request.nScannerModel = 9;
    request.nScanSide = 1;
    request.byOptionFlag = static_cast<uint8_t>(option);
    request.byThickness = 2;
    _HX5DOCPOS pos{};
    ASSERT_EQ(vdl::DocPos2Entry(kStandIns, &page_.img, &request, 0, &pos), 0);
    _HX5DOCPOS expected = Turned();
    vdl::GetAdjustPos(&page_.img, &expected, option ? 1 : 0, 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pos.pt[i].x, expected.pt[i].x) << i;
      EXPECT_EQ(pos.pt[i].y, expected.pt[i].y) << i;
    }
  }
}

TEST_F(Entries, FailedDetectionIsNotAdjusted) {
  g_mainResult = -4;
  _HX5GDPINFO request{};
  request.byThickness = 2;
  _HX5DOCPOS pos{};
  EXPECT_EQ(vdl::DocPos2Entry(kStandIns, &page_.img, &request, 0, &pos), -4);
  EXPECT_EQ(pos.pt[0].y, -100);  // still the detection's Y-up corners
}

TEST_F(Entries, PositionWithoutAdjustmentStaysYUp) {
  _HX5GDPINFO request{};
  request.byThickness = 2;
  _HX5DOCPOS pos{};
  ASSERT_EQ(vdl::DocPosEntry(kStandIns, &page_.img, &request, &pos), 0);
  EXPECT_EQ(pos.pt[1].y, -400);
}

// Multi-document stand-ins: one document, or three of which the second is
// too small to crop.
int OneSmallDocument(_HX5IMG*, _HX5GDPINFO*, _HX5MULTIDOCPOS* documents) {
  documents->nCount = 1;
  documents->docs[0] = Turned();
  // Only the right corners move; the left ones stay those of Turned(). The right side is then 16
  // rows high and the top 50 columns wide.
  documents->docs[0].pt[2] = {150, -120};  // a sliver
  documents->docs[0].pt[3] = {160, -104};
  documents->nCondition[0] = 0;
  return 0;
}

int ThreeDocuments(_HX5IMG*, _HX5GDPINFO*, _HX5MULTIDOCPOS* documents) {
  OneSmallDocument(nullptr, nullptr, documents);
  documents->nCount = 3;
  // The small document has to be copied to the second place before the first is overwritten with
  // the good one.
  documents->docs[1] = documents->docs[0];
  documents->docs[0] = Turned();
  documents->docs[2] = documents->docs[1];
  documents->nCondition[1] = 0;
  documents->nCondition[2] = 4;  // already set: kept
  return 0;
}

int NoArea(_HX5IMG*, _HX5GDPINFO*, _HX5MULTIDOCPOS*) { return -4; }

TEST_F(Entries, MultiDocumentAdjustment) {
  _HX5GDPINFO request{};
  _HX5MULTIDOCPOS documents{};
  // When the only document is too small, the whole call fails. With a usable one beside it, as
  // below, the call succeeds and the failure shows only in that document's nCondition.
  EXPECT_EQ(vdl::DocPosMultiEntry(&OneSmallDocument, &page_.img, &request, 0, &documents), -4);
  // Cleared so that nothing the failed call left in the record can pass for a result of the next
  // one.
  documents = _HX5MULTIDOCPOS{};
  ASSERT_EQ(vdl::DocPosMultiEntry(&ThreeDocuments, &page_.img, &request, 0, &documents), 0);
  EXPECT_EQ(documents.nCondition[0], 0);
  EXPECT_EQ(documents.nCondition[1], -4);
  EXPECT_EQ(documents.nCondition[2], 4);
  EXPECT_GT(documents.docs[0].pt[1].y, 0);  // adjusted into page rows
  EXPECT_EQ(vdl::DocPosMultiEntry(&NoArea, &page_.img, &request, 0, &documents), -4);
  EXPECT_EQ(Hx5GetDocPosMulti(&page_.img, &request, 0, nullptr, &documents), -4);  // a page without a document
  EXPECT_EQ(Hx5GetDocPosMulti(&page_.img, &request, 0, nullptr, nullptr), -1);
}

TEST_F(Entries, SmallEntries) {
  EXPECT_EQ(Hx5FreeCroppedImg(nullptr), -1);
  void* buffer = malloc(16);
  // The buffer is given up by address here, and the test does not free it again.
  EXPECT_EQ(Hx5FreeCroppedImg(&buffer), 0);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(Hx5SetCallbackFunc(&a, nullptr), -1);
  EXPECT_EQ(Hx5SetCallbackFunc(&a, &b), 0);
  EXPECT_EQ(Hx5GetCroppedImg(&a, &b, nullptr), -1);
  EXPECT_EQ(Hx5GetCroppedImg(&a, &b, &c), 0);
  EXPECT_EQ(Hx5GetProcTime(), 0);
  EXPECT_EQ(Hx5GetDocPosTest(), 0);
  EXPECT_EQ(Hx5GetInfo(nullptr), -1);
  _HX5DOCPOS pos{};
  _HX5IMG out{};
  EXPECT_EQ(Hx5GetCropPrm2(nullptr, &pos, &out), -1);
  EXPECT_EQ(Hx5Cropping2(&page_.img, nullptr, &out), -1);
  _HX5CRPINFO crop{};
  EXPECT_EQ(Hx5Cropping(&page_.img, &crop, nullptr), -1);
  EXPECT_EQ(CalcAveV(nullptr, 1, 0, 0, 3, 1), 0);
}

}  // namespace
