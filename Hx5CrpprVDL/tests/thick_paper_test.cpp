// The thick-paper judgement on hand-made working images (100 dpi: the image
// is its own working image).
#include <gtest/gtest.h>

#include "params.h"
#include "test_images.h"
#include "thick_paper.h"
#include "vdl_exports.h"

namespace {

using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

// A bright page of the given rows with band levels in the first and last
// three rows.
OwnedImage Page(int rows, uint8_t topBand, uint8_t bottomBand, int width = 300, int dpi = 100) {
  // The bands cover exactly the three rows averaged at either end, so topBand and bottomBand are
  // the means the judgement sees.
  OwnedImage img = MakeImage(width, rows, 8, dpi, dpi, 230);
  FillRect(img, 0, 0, width - 1, 2, topBand);
  FillRect(img, 0, rows - 3, width - 1, rows - 1, bottomBand);
  return img;
}

// The option flag defaults to 1 because model 9 answers not thick at once when it is 0.
_HX5GDPINFO Model(int model, int option = 1) {
  _HX5GDPINFO r{};
  r.nScannerModel = model;
  r.byOptionFlag = static_cast<uint8_t>(option);
  return r;
}

// EXPECT_EQ does not stop the test, so a failed call is reported and then counts as not thick.
int Judge(const OwnedImage& img, const _HX5GDPINFO& request) {
  bool thick = false;
  EXPECT_EQ(vdl::IsThickPaperMain(&img.img, &request, &thick), 0);
  return thick ? 1 : 0;
}

class ThickPaper : public ::testing::Test {
 protected:
  // The thresholds are process-wide and some tests overwrite them; without the reset a test would
  // depend on the ones run before it.
  void SetUp() override { vdl::ResetParametersForTest(); }
};

TEST_F(ThickPaper, FixedJudgementModes) {
  OwnedImage noResolution = MakeImage(50, 50, 8, 0, 0, 230);  // no working image could be made
  const _HX5GDPINFO model0 = Model(0);
  const _HX5GDPINFO model9 = Model(9);
  bool thick = false;
  vdl::g_ThickPaperJudgeMode = 1;
  // Modes 1 and 2 answer before the image or the model is looked at, so a resolution of 0 does no
  // harm and even model 0 comes out thick.
  EXPECT_EQ(vdl::IsThickPaperMain(&noResolution.img, &model0, &thick), 0);
  EXPECT_TRUE(thick);
  vdl::g_ThickPaperJudgeMode = 2;
  EXPECT_EQ(vdl::IsThickPaperMain(&noResolution.img, &model9, &thick), 0);
  EXPECT_FALSE(thick);
  vdl::g_ThickPaperJudgeMode = 0;
  // Preset to true so that an untouched flag can be told from one written as not thick.
  thick = true;
  EXPECT_EQ(vdl::IsThickPaperMain(&noResolution.img, &model9, &thick), -1);
  EXPECT_TRUE(thick);  // not written
}

TEST_F(ThickPaper, Table) {
  // With the side test off, a page that passes the tone and length tests ends as not thick, so the
  // table shows those two tests alone.
  vdl::g_DetectThickPaperWithSide = 0;
  const struct {
    const char* what;
    int model, option, rows;
    uint8_t top, bottom;
    int expected;
  } cases[] = {
      {"model 9, option 0: never", 9, 0, 300, 30, 30, 0},
      {"other models: never", 4, 1, 300, 30, 30, 0},
      {"model 9: 400 rows (101.6 mm) and shorter", 9, 1, 400, 230, 230, 1},
      {"model 9: 401 rows goes on", 9, 1, 401, 230, 230, 0},
      {"band means 200 and 189", 9, 1, 500, 200, 189, 1},
      {"both bands 186", 9, 1, 500, 186, 186, 0},
      {"a band at 185", 9, 1, 500, 230, 185, 1},
      {"model 10 ignores the option flag", 10, 0, 500, 200, 189, 1},
      {"model 10: 478 rows (121.6 mm)", 10, 1, 478, 230, 230, 1},
      {"model 10: 479 rows goes on", 10, 1, 479, 230, 230, 0},
  };
  // The 500-row pages are longer than either model's length limit, which leaves the bands to
  // decide. 200 and 189 are both above the dark limit and count as thick through their difference
  // of 11; 186 twice has no difference and stays just above the limit.
  for (const auto& c : cases) {
    EXPECT_EQ(Judge(Page(c.rows, c.top, c.bottom), Model(c.model, c.option)), c.expected) << c.what;
  }
}

TEST_F(ThickPaper, DarkSideColumns) {
  // 2 mm = 8 columns: the columns 8 and width - 8 are examined; 81 % of the
  // full height dark (rows counted from 1 to height - 2).
  const struct {
    const char* what;
    int leftDark, rightDark;
    int expected;
  } cases[] = {
      {"81 % on both sides", 405, 405, 1},
      {"80 % on one side", 400, 405, 0},
      {"none", 0, 0, 0},
  };
  for (const auto& c : cases) {
    OwnedImage img = Page(500, 230, 230);
    // Painting starts at row 1 because row 0 is not counted. 405 dark rows of 500 give 405 * 100 /
    // 500 = 81 percent, 400 give 80, which is not enough. The few dark pixels inside the top band
    // lower its mean by less than 1, so the tone test stays quiet.
    if (c.leftDark) FillRect(img, 8, 1, 8, c.leftDark, 100);
    if (c.rightDark) FillRect(img, 292, 1, 292, c.rightDark, 100);
    EXPECT_EQ(Judge(img, Model(9)), c.expected) << c.what;
  }
}

TEST_F(ThickPaper, Model10Corners) {
  // 10 mm = 39 rows: a piece of the corner columns with a spread over 20.
  OwnedImage plain = Page(600, 230, 230);
  EXPECT_EQ(Judge(plain, Model(10)), 0);
  OwnedImage cornered = Page(600, 230, 230);
  // The lower corner piece covers rows 561 to 597, so rows 580 to 590 fall inside it, and 230 -
  // 200 = 30 exceeds the spread of 20. The left column stays bright, so the side test cannot be
  // what answers.
  FillRect(cornered, 292, 580, 292, 590, 200);
  EXPECT_EQ(Judge(cornered, Model(10)), 1);
}

TEST_F(ThickPaper, A150DpiPageIsJudgedAt100Dpi) {
  // 600 rows at 150 dpi are 400 at 100 dpi: thick by the length; 603 are 402.
  vdl::g_DetectThickPaperWithSide = 0;
  EXPECT_EQ(Judge(Page(600, 230, 230, 450, 150), Model(9)), 1);
  EXPECT_EQ(Judge(Page(603, 230, 230, 450, 150), Model(9)), 0);
}

TEST_F(ThickPaper, TinyPagesReadNothingOutside) {
  for (int rows : {1, 2, 3, 5, 40}) {
    for (int width : {1, 4, 9, 17}) {
      OwnedImage img = MakeImage(width, rows, 8, 100, 100, 100);
      for (int model : {9, 10}) {
        const _HX5GDPINFO request = Model(model);
        bool thick = true;
        // One or two rows are answered before the three-row bands are averaged; from three rows
        // on, the length test ends the judgement, as 40 rows are far below the limit. The result
        // code is what counts here, not the verdict.
        EXPECT_EQ(vdl::IsThickPaperMain(&img.img, &request, &thick), 0);
      }
    }
  }
}

TEST_F(ThickPaper, EntryAnswersNullArguments) {
  OwnedImage img = Page(500, 230, 230);
  const _HX5GDPINFO request = Model(9);
  bool thick = false;
  // The entry takes a non-const request, hence the casts. One argument at a time is null, and the
  // last call shows that the same arguments succeed together.
  EXPECT_EQ(Hx5IsThickPaper(nullptr, const_cast<_HX5GDPINFO*>(&request), &thick), -1);
  EXPECT_EQ(Hx5IsThickPaper(&img.img, nullptr, &thick), -1);
  EXPECT_EQ(Hx5IsThickPaper(&img.img, const_cast<_HX5GDPINFO*>(&request), nullptr), -1);
  EXPECT_EQ(Hx5IsThickPaper(&img.img, const_cast<_HX5GDPINFO*>(&request), &thick), 0);
}

}  // namespace
