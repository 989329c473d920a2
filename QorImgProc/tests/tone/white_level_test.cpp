// White-level following: its row schedule and its effect on synthetic pages.
#include "Tone/white_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tone/conv.h"
#include "tone_test_image.h"

namespace kezttone {
namespace {

using tonetest::Page;

const KEZT_S_WHITELVFOLLOW kParam{12, 1, 1};

int Follow(Page& page, KEZT_S_IMAGEINFO* out = nullptr) {
  CConv conv;
  return conv.WhiteLvFollow(&page.info, &kParam, out);
}

TEST(WhiteLevelSchedule, RowsFollowTheStageSequence) {
  struct Case {
    int row, stage;
  } cases[] = {{0, -1},   {15, -1},  {16, 1},   {47, 1},   {48, -1},  {49, 2},   {50, -1},  {51, 3},
               {52, 4},   {53, -1},  {99, 3},   {100, 4},  {101, -1}, {102, 5},  {103, -1}, {104, 6},
               {105, -1}, {106, 7},  {107, -1}, {108, 8},  {109, -1}, {140, -1}, {141, 5},  {147, 8},
               {180, 5},  {1000, (1000 - 102) % 39 == 0 ? 5 : -1}};
  for (const Case& c : cases) EXPECT_EQ(WhiteStageOfRow(c.row).stage, c.stage) << "row " << c.row;
  // Exactly 32 stage-1 rows, 17 of each triple stage, and one of each cycle
  // stage per 39 rows.
  int count[9] = {};
  for (int y = 0; y < 102 + 39; ++y) {
    const int s = WhiteStageOfRow(y).stage;
    if (s >= 0) ++count[s];
  }
  const int expected[9] = {0, 32, 1, 17, 17, 1, 1, 1, 1};
  for (int s = 0; s < 9; ++s) EXPECT_EQ(count[s], expected[s]) << "stage " << s;
  EXPECT_EQ(WhiteStageOfRow(102).weight, 64);
  EXPECT_EQ(WhiteStageOfRow(102).lower, 256);
  EXPECT_EQ(WhiteStageOfRow(102).upper, 276);
  EXPECT_EQ(WhiteStageOfRow(52).step, WhiteStep::kFollowMean);
}

// The follower divides by a level with a multiply and a shift: exact for
// every level and sample it can meet.
TEST(WhiteLevelSchedule, LevelQuotientIsTheExactQuotientForEveryLevelAndSample) {
  for (int level = 1; level < 256; ++level) {
    const uint32_t m = LevelMultiplier(level);
    for (uint32_t sample = 0; sample < 256; ++sample)
      ASSERT_EQ(LevelQuotient(m, sample), static_cast<int32_t>(sample * 255 / level))
          << "level " << level << " sample " << sample;
  }
}

// A gradient page: paper from 170 (left) to 245 (right) darkening by one
// level every 8 rows, with a dark mark in column 2, rows 70-75.
Page GradientPage() {
  Page page(6, 200, 8, 8, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 6; ++x)
      page.Row(y)[x] = static_cast<uint8_t>((x == 2 && y >= 70 && y < 76) ? 40 : 170 + 15 * x - y / 8);
  return page;
}

TEST(WhiteLevelFollow, GradientPageComesOutWhiteOnTheSchedule) {
  Page page = GradientPage();
  ASSERT_EQ(Follow(page), 0);
  const struct {
    int row;
    uint8_t out[6];
  } golden[] = {
      {15, {169, 184, 199, 214, 229, 244}},  // untouched before the first update
      {16, {168, 183, 198, 213, 228, 243}},
      {17, {175, 189, 204, 218, 231, 244}},
      {30, {239, 242, 247, 250, 252, 255}},
      {47, {255, 255, 255, 255, 255, 255}},
      {48, {253, 253, 253, 253, 253, 253}},
      {50, {248, 253, 253, 253, 253, 255}},  // after smoothing
      {52, {250, 255, 255, 255, 255, 255}},
      {72, {253, 253, 53, 253, 253, 253}},  // the mark stays dark
      {103, {255, 255, 255, 255, 255, 255}},
      {120, {251, 252, 252, 252, 252, 252}},
      {142, {248, 249, 249, 249, 250, 250}},
      {150, {250, 250, 250, 251, 251, 251}},
      {199, {243, 244, 245, 245, 246, 247}},
  };
  for (const auto& g : golden)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(page.Row(g.row)[x], g.out[x]) << "row " << g.row << " col " << x;
  // Padding bytes of the rows are not written.
  for (int y = 0; y < 200; ++y) EXPECT_EQ(page.Row(y)[6], 0);
}

TEST(WhiteLevelFollow, ShortPageIsUnchanged) {
  Page page(7, 16, 8, 8, 0);
  for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<uint8_t>(i * 13);
  const auto before = page.pixels;
  ASSERT_EQ(Follow(page), 0);
  EXPECT_EQ(page.pixels, before);
}

TEST(WhiteLevelFollow, UniformGrayRisesTowardWhite) {
  Page page(3, 60, 8, 4, 0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 3; ++x) page.Row(y)[x] = 200;
  ASSERT_EQ(Follow(page), 0);
  for (int y = 0; y <= 16; ++y) EXPECT_EQ(page.Row(y)[0], 200) << y;
  // Level 255 -> 248 after one stage-1 row: 200 * 255 / 248.
  EXPECT_EQ(page.Row(17)[0], 205);
  EXPECT_EQ(page.Row(18)[0], 210);
  for (int y = 18; y < 36; ++y) EXPECT_GT(page.Row(y)[0], page.Row(y - 1)[0]) << y;
  for (int y = 36; y < 60; ++y) EXPECT_EQ(page.Row(y)[0], 255) << y;
}

TEST(WhiteLevelFollow, OnePixelWidePageSmoothsAgainstItself) {
  Page wide(1, 60, 8, 4, 0);
  Page narrow(3, 60, 8, 4, 0);
  for (int y = 0; y < 60; ++y) {
    wide.Row(y)[0] = 180;
    for (int x = 0; x < 3; ++x) narrow.Row(y)[x] = 180;
  }
  ASSERT_EQ(Follow(wide), 0);
  ASSERT_EQ(Follow(narrow), 0);
  // A uniform row smooths to itself whatever the width.
  for (int y = 0; y < 60; ++y) EXPECT_EQ(wide.Row(y)[0], narrow.Row(y)[1]) << y;
}

TEST(WhiteLevelFollow, TextDoesNotPullTheLevelDown) {
  // Column 1 carries dark text (q below 96) from row 16 on.
  Page page(3, 60, 8, 4, 0);
  for (int y = 0; y < 60; ++y) {
    page.Row(y)[0] = page.Row(y)[2] = 230;
    page.Row(y)[1] = y >= 16 && y < 48 ? 30 : 230;
  }
  ASSERT_EQ(Follow(page), 0);
  EXPECT_EQ(page.Row(47)[1], 30);  // level still 255
  EXPECT_EQ(page.Row(48)[1], 255 * 230 / 255);
}

TEST(WhiteLevelFollow, SeparateOutputGetsOnlyTheWidthOfEachRow) {
  Page page(3, 20, 8, 4, 0);
  for (auto& b : page.pixels) b = 100;
  const auto before = page.pixels;
  std::vector<uint8_t> dst(80, 0xEE);
  KEZT_S_IMAGEINFO out = page.info;
  out.pImageData = dst.data();
  ASSERT_EQ(Follow(page, &out), 0);
  EXPECT_EQ(page.pixels, before);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(dst[y * 4], y <= 16 ? 100 : dst[y * 4]);
    EXPECT_EQ(dst[y * 4 + 3], 0xEE);
  }
  EXPECT_GT(dst[19 * 4], 100);

  // An output record without pixels means in place.
  out.pImageData = nullptr;
  ASSERT_EQ(Follow(page, &out), 0);
  EXPECT_GT(page.Row(19)[0], 100);
}

TEST(WhiteLevelFollow, RefusesBadArguments) {
  Page page(3, 20, 8, 4, 0);
  CConv conv;
  KEZT_S_WHITELVFOLLOW bad1{12, 0, 1}, bad2{12, 1, 2};
  EXPECT_EQ(conv.WhiteLvFollow(&page.info, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.WhiteLvFollow(&page.info, &bad1, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.WhiteLvFollow(&page.info, &bad2, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.WhiteLvFollow(nullptr, &kParam, nullptr), KEZT_C_ERR_PARAMETER);
  page.info.nBytesPerLine = 2;  // rows shorter than the width
  EXPECT_EQ(conv.WhiteLvFollow(&page.info, &kParam, nullptr), KEZT_C_ERR_PARAMETER);
  page.info.pImageData = nullptr;
  page.info.nBytesPerLine = 4;
  EXPECT_EQ(conv.WhiteLvFollow(&page.info, &kParam, nullptr), KEZT_C_ERR_PARAMETER);
  Page empty(0, 5, 8, 4, 0);
  EXPECT_EQ(conv.WhiteLvFollow(&empty.info, &kParam, nullptr), 0);
}

}  // namespace
}  // namespace kezttone
