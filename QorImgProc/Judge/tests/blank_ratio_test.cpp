#include "Judge/blank_ratio.h"

#include <gtest/gtest.h>

#include <vector>

namespace hx5judge {
namespace {

// A 1-bit page of `bytes` bytes with the first `setBits` bits set.
std::vector<uint8_t> PageWithSetBits(size_t bytes, size_t setBits) {
  std::vector<uint8_t> page(bytes, 0);
  for (size_t i = 0; i < setBits; ++i) page[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return page;
}

TEST(BlankRatio, CountsWordsByPopulation) {
  EXPECT_EQ(GetNumOfBits(0), 0);
  EXPECT_EQ(GetNumOfBits(0xFFFFFFFFu), 32);
  EXPECT_EQ(GetNumOfBits(0x80000001u), 2);
  EXPECT_EQ(GetNumOfBits(0x0F0F0F0Fu), 16);
}

TEST(BlankRatio, PerMilleRoundsUpFromPoint445) {
  // 8000 bits: 83 set bits are 10.375 per mille + 0.555 -> 10; 84 are 10.5 -> 11.
  uint16_t p = 0, q = 0;
  std::vector<uint8_t> page = PageWithSetBits(1000, 83);
  ASSERT_EQ(GetRatio(page.data(), 100, 10, &p, &q), 1);
  EXPECT_EQ(p, 10);
  EXPECT_EQ(q, 990);
  page = PageWithSetBits(1000, 84);
  GetRatio(page.data(), 100, 10, &p, &q);
  EXPECT_EQ(p, 11);
  EXPECT_EQ(GetRatio(nullptr, 100, 10, &p, &q), 0);
}

struct RatioCase {
  const char* name;
  size_t bytes;
  size_t setBits;
  uint16_t whiteLevel;
  uint16_t blackLevel;
  int expected;
};

class BlankRatioLimits : public ::testing::TestWithParam<RatioCase> {};

TEST_P(BlankRatioLimits, Verdict) {
  const RatioCase& c = GetParam();
  std::vector<uint8_t> page = PageWithSetBits(c.bytes, c.setBits);
  EXPECT_EQ(CheckBlanckPage(page.data(), 0, 1, static_cast<int>(c.bytes), 1, c.whiteLevel, c.blackLevel),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankRatioLimits,
    ::testing::Values(
        RatioCase{"AllClearBlackLevel1", 1000, 0, 0, 1, 1},
        RatioCase{"AllClearNoLevels", 1000, 0, 0, 0, 0},
        RatioCase{"AllSetWhiteLevel1", 1000, 8000, 1, 0, 1},
        RatioCase{"AllSetBlackLevelOnly", 1000, 8000, 0, 15, 0},
        // Black level 5 allows 10 per mille: 83 of 8000 bits stay blank, 84 do not.
        RatioCase{"BlackLimitInside", 1000, 83, 0, 5, 1},
        RatioCase{"BlackLimitOutside", 1000, 84, 0, 5, 0},
        // White level 5 allows 10 per mille clear: 84 clear bits blank, 85 not.
        RatioCase{"WhiteLimitInside", 1000, 8000 - 84, 5, 0, 1},
        RatioCase{"WhiteLimitOutside", 1000, 8000 - 85, 5, 0, 0},
        // Level 15 is 3.0 %: 240 set bits of 8000 (30.555 -> 30) stay blank.
        RatioCase{"BlackLevel15", 1000, 243, 0, 15, 1},
        RatioCase{"BlackLevel15Over", 1000, 244, 0, 15, 0}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

TEST(BlankRatio, TrailingBytesAreNotCounted) {
  // Five bytes: only the first word is counted, so the full last byte is ignored.
  std::vector<uint8_t> page = {0, 0, 0, 0, 0xFF};
  EXPECT_EQ(CheckBlanckPage(page.data(), 0, 1, 5, 1, 0, 1), 1);
  uint16_t p = 7, q = 0;
  GetRatio(page.data(), 5, 1, &p, &q);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(q, 1000);
}

TEST(BlankRatio, OtherDepths) {
  std::vector<uint8_t> page(16, 0);
  EXPECT_EQ(CheckBlanckPage(page.data(), 1, 8, 4, 4, 15, 15), 0);
  EXPECT_EQ(CheckBlanckPage(page.data(), 2, 24, 4, 4, 15, 15), 0);
  EXPECT_EQ(CheckBlanckPage(page.data(), 0, 4, 4, 4, 15, 15), -2);
  EXPECT_EQ(CheckBlanckPage(nullptr, 0, 1, 4, 4, 15, 15), -2);
}

}  // namespace
}  // namespace hx5judge
