// Punch-hole candidates on hand-made profiles, and hole outlines on test-kit
// pages.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/edge_points.h"
#include "KeztCrp/hole_candidates.h"
#include "KeztCrp/hole_outline.h"
#include "crop_test_support.h"
#include "testkit/simd_levels.h"

namespace {

using namespace keztcrp;

// A profile with its gradient and work buffers, exactly `len` entries per
// channel (an over-read shows under the address sanitizer).
struct Profile {
  int len, channels;
  std::vector<uint32_t> ave, smooth;
  std::vector<int32_t> grad, smoothGrad;
  Profile(int n, int ch, uint32_t fill) : len(n), channels(ch), ave(n * ch, fill), smooth(n * ch), grad(n * ch), smoothGrad(n * ch) {}
  void Set(int from, int to, uint32_t v, int channel = -1) {
    for (int i = from; i < to; ++i)
      for (int c = 0; c < channels; ++c)
        if (channel < 0 || c == channel) ave[i * channels + c] = v;
  }
  _PHCLUE2 Clue(int minSize, int maxSize) {
    GetGrad(ave.data(), len, channels == 3, grad.data());
    _PHCLUE2 c;
    c.bColor = channels == 3;
    c.puAve = ave.data();
    c.pnGrad = grad.data();
    c.nLen = len;
    c.nFrom = 1;
    c.nTo = len - 1;
    c.nMinPHSize = minSize;
    c.nMaxPHSize = maxSize;
    c.puSmooth = smooth.data();
    c.pnSmoothGrad = smoothGrad.data();
    c.slSide = VerticalLineForTest();
    return c;
  }
  static _STRTLINE VerticalLineForTest() {
    _STRTLINE l{};
    l.bVertical = 1;
    return l;
  }
};

using croptest::kPaper;
constexpr uint32_t kHole = 8 * 256;

std::list<_PHCNDDT> Find(const _PHCLUE2& clue, int mode = 0, bool adf = true, uint8_t white = 0) {
  std::list<_PHCNDDT> out;
  FindPHCnddts(clue, &out, mode, adf, white, 0);
  return out;
}

class HoleSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    gd1mm = 200 / 25.4;
    gbInv = 0;
  }
  void TearDown() override { gbInv = 0; }
};

TEST_F(HoleSearch, GrayTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> holes;  // dark stretches [from, to)
    int minSize, maxSize;
    size_t expected;
  } cases[] = {
      {"clean hole", {{100, 140}}, 20, 100, 1},
      {"no strong minimum", {}, 20, 100, 0},
      // The fall is a two-sample plateau (99, 100) that restarts at 100; the
      // rise's first sample is 139: length 39.
      {"length exactly min", {{100, 140}}, 39, 100, 1},
      {"one pixel short of min", {{100, 140}}, 40, 100, 0},
      {"length exactly max", {{100, 140}}, 20, 39, 1},
      {"one pixel beyond max", {{100, 140}}, 20, 38, 0},
      {"too short for a flat run", {{100, 102}}, 1, 100, 0},
  };
  for (const Case& c : cases) {
    Profile p(300, 1, kPaper);
    for (auto [from, to] : c.holes) p.Set(from, to, kHole);
    const std::list<_PHCNDDT> found = Find(p.Clue(c.minSize, c.maxSize));
    EXPECT_EQ(found.size(), c.expected) << c.name;
    if (c.expected == 1) {
      EXPECT_EQ(found.front().nStart, 100) << c.name;
      EXPECT_EQ(found.front().nEnd, 139) << c.name;
    }
  }
}

TEST_F(HoleSearch, GrayFallAfterFallAndTwoPlateaus) {
  // A grey step down, then the hole: the search starts again at the second fall.
  Profile p(300, 1, kPaper);
  p.Set(80, 100, 120 * 256);
  p.Set(100, 140, kHole);
  std::list<_PHCNDDT> found = Find(p.Clue(20, 100));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front().nStart, 100);

  // Two dark plateaus inside one pair of edges: rejected.
  Profile two(300, 1, kPaper);
  two.Set(100, 140, kHole);
  two.Set(118, 122, 30 * 256);
  EXPECT_TRUE(Find(two.Clue(20, 100)).empty());
}

TEST_F(HoleSearch, ColourTable) {
  // Dark in red only: green and blue above the level.
  Profile red(300, 3, kPaper);
  red.Set(100, 140, kHole, 0);
  red.Set(100, 140, 90 * 256, 1);
  red.Set(100, 140, 90 * 256, 2);
  EXPECT_TRUE(Find(red.Clue(20, 100)).empty());

  Profile black(300, 3, kPaper);
  black.Set(100, 140, kHole);
  EXPECT_EQ(Find(black.Clue(20, 100)).size(), 1u);

  // Inverted sense: the interior must reach 49152 in every channel.
  gbInv = 1;
  for (uint32_t level : {200u, 190u}) {  // 51200 and 48640 against 49152
    Profile dip(300, 3, kPaper);
    dip.Set(100, 140, level * 256);
    const _PHCLUE2 clue = dip.Clue(20, 100);
    EXPECT_EQ(IsStable(clue, 100, 139, 2560), level == 200) << level;
  }
}

// The colour search passes over weak stretches 8 positions a step on AVX2:
// holes starting at every offset from the block edges, in each plane alone,
// and strong but short steps (rejected) between them, give the plain code's
// candidates at each level, each hole found where it is.
class HoleSearchAtLevel : public testkit::AtSimdLevelOf<HoleSearch> {};

TEST_P(HoleSearchAtLevel, ColourSearchFindsWhatThePlainCodeFinds) {
  for (int start = 90; start < 106; ++start)
    for (int plane = -1; plane < 3; ++plane) {
      Profile p(301, 3, kPaper);
      p.Set(start, start + 40, kHole, plane);
      p.Set(start + 90, start + 93, kHole);  // too short for a hole
      const auto find = [&] {
        _PHCLUE2 clue = p.Clue(20, 100);
        clue.nFrom = start % 7;
        return Find(clue);
      };
      const std::list<_PHCNDDT> found[2] = {testkit::AtPlainLevel(find), find()};
      ASSERT_EQ(found[0].size(), found[1].size()) << start << " plane " << plane;
      for (auto a = found[0].begin(), b = found[1].begin(); a != found[0].end(); ++a, ++b) {
        EXPECT_EQ(a->nStart, b->nStart) << start << " plane " << plane;
        EXPECT_EQ(a->nEnd, b->nEnd) << start << " plane " << plane;
      }
      if (plane < 0) {
        ASSERT_EQ(found[1].size(), 1u) << start;
        EXPECT_NEAR(found[1].front().nStart, start, 2) << start;
      }
    }
}

// The weak-run skip: weak gradients up to the limit in magnitude, either
// sign, with one just past it in one plane at each position, from every start
// and to several ends; at each level the first strong position or the end,
// as a position-by-position look finds it.
TEST_P(HoleSearchAtLevel, FirstStrongPositionOfThreePlanes) {
  const int len = 40;
  for (int strong = -1; strong < len; ++strong)
    for (int plane = 0; plane < 3; ++plane) {
      std::vector<int32_t> g(3 * len);
      for (size_t k = 0; k < g.size(); ++k) g[k] = static_cast<int32_t>((k * 2654435761u) % 16385) - 8192;
      g[0] = 8192, g[len + 1] = -8192;
      if (strong >= 0) g[plane * len + strong] = (strong + plane) % 2 ? 8193 : -8193;
      for (int from = 0; from < len; ++from)
        for (int end : {from, from + 1, from + 7, len - 3, len}) {
          if (end < from || end > len) continue;
          const int want = strong >= from && strong < end ? strong : end;
          ASSERT_EQ(FirstStrong(g.data(), g.data() + len, g.data() + 2 * len, from, end), want)
              << "strong " << strong << " plane " << plane << " from " << from << " end " << end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HoleSearchAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Inverted sense: paper dark, the backing bright through the hole. The hole
// starts with a rise and ends with a fall; its interior must reach 49152.
TEST_F(HoleSearch, InvertedSenseFindsBrightHoles) {
  struct Case {
    const char* name;
    int channels;
    uint32_t interior;
    bool inverted;
    size_t expected;
  } cases[] = {
      {"gray bright hole", 1, 247 * 256, true, 1},
      {"gray interior under 49152", 1, 190 * 256, true, 0},
      {"gray bright hole read in normal sense", 1, 247 * 256, false, 0},
      {"colour bright hole", 3, 247 * 256, true, 1},
      {"colour interior under 49152", 3, 190 * 256, true, 0},
  };
  for (const Case& c : cases) {
    gbInv = c.inverted ? 1 : 0;
    Profile p(300, c.channels, 25 * 256);
    p.Set(100, 140, c.interior);
    const std::list<_PHCNDDT> found = Find(p.Clue(20, 100));
    EXPECT_EQ(found.size(), c.expected) << c.name;
    if (c.expected == 1) {
      EXPECT_EQ(found.front().nStart, 100) << c.name;
      EXPECT_EQ(found.front().nEnd, 139) << c.name;
    }
  }
}

TEST_F(HoleSearch, ColourEndAtTheNextSampleTestsOnlyTheStartPlane) {
  // Red falls through one sample (a single strong minimum at 99); green and
  // blue fall one sample later (strong minima at 100). At k = i + 1 only red
  // is tested, so the candidate keeps its start at 99.
  Profile p(300, 3, kPaper);
  p.Set(99, 100, 120 * 256, 0);
  p.Set(100, 140, kHole, 0);
  for (int c : {1, 2}) {
    p.Set(100, 101, 120 * 256, c);
    p.Set(101, 140, kHole, c);
  }
  const std::list<_PHCNDDT> found = Find(p.Clue(20, 100));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front().nStart, 99);
  EXPECT_EQ(found.front().nEnd, 139);
}

TEST_F(HoleSearch, BackgroundLevels) {
  struct Case {
    int mode;
    bool adf;
    int level;
  } cases[] = {{0x201, true, 11008}, {0x200, false, 5376}, {0x001, false, 16384}, {0x000, true, 2560},
               {0x000, false, 6400}, {0x202, true, 5376}};
  for (const Case& c : cases) EXPECT_EQ(GetBGLevel(c.mode, c.adf), c.level) << std::hex << c.mode;
}

TEST_F(HoleSearch, WhiteBackgroundPatternsAndLength) {
  Profile p(40, 3, 0);
  p.Set(0, 40, 50177, 0);
  p.Set(0, 40, 100, 1);
  const _PHCLUE2 clue = p.Clue(1, 100);
  EXPECT_EQ(WindowPattern(clue, 0, 10), SDP_BRIGHT) << "bright when the largest mean is 50177";
  p.Set(0, 40, 50176, 0);
  EXPECT_EQ(WindowPattern(clue, 0, 10), SDP_DARK);
  EXPECT_FALSE(IsStartPunchHoleCandidate(clue, 10, 3, 4096, 5120));
  EXPECT_FALSE(IsEndPunchHoleCandidate(clue, 10, 3, 4096, 5120));

  Profile steep(40, 1, kPaper);
  steep.Set(10, 15, kHole);
  _PHCLUE2 c2 = steep.Clue(1, 100);
  EXPECT_TRUE(IsPuchHoleCandidate(c2, 10, 15, {}));  // 5 samples: the length alone decides
  c2.nMinPHSize = 6;
  EXPECT_FALSE(IsPuchHoleCandidate(c2, 10, 15, {}));
}

// A gray profile searched on the white-background road: read as one channel,
// never beyond its nLen entries.
TEST_F(HoleSearch, WhiteBackgroundGrayProfileStaysInsideItsBuffer) {
  Profile p(200, 1, kPaper);
  p.Set(80, 120, 120 * 256);  // a grey hole with its shadow edges
  _PHCLUE2 clue = p.Clue(20, 100);
  clue.nTo = p.len - 1;
  const std::list<_PHCNDDT> found = Find(clue, 0, true, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front().nStart, 80);
  EXPECT_EQ(found.front().nEnd, 120);
}

TEST_F(HoleSearch, ShadowPointsOfTheFiller) {
  const uint8_t row[] = {200, 200, 200, 100, 100, 100, 100, 100, 100, 200, 200, 200};
  EXPECT_TRUE(IsShadowStartPointForCoverPHHorz(row, 1, 1));
  EXPECT_FALSE(IsShadowStartPointForCoverPHHorz(row, 2, 1)) << "no fall from pixel 1";
  EXPECT_TRUE(IsShadowEndPointForCoverPHHorz(row, 2, 1));
  EXPECT_EQ(GetMaxToneValueByteH(row, 1, 0), 200);
  EXPECT_EQ(GetMinToneValueByteH(row, 1, 1), 100);
  const uint8_t col[] = {200, 0, 100, 0, 100, 0, 200, 0};  // a column two pixels apart
  EXPECT_TRUE(IsShadowStartPointForCoverPHVert(col, 2, 1, 0));
  EXPECT_TRUE(IsShadowEndPointForCoverPHVert(col, 2, 2, 0));
}

}  // namespace
