#include "testkit/simd_levels.h"

#include <gtest/gtest.h>

namespace testkit {
namespace {

// A fixture whose tear-down needs what its set-up made, as the stand-in
// fixtures of the library tests do.
class NeedsItsSetUp : public ::testing::Test {
public:
  static inline int tearDowns = 0;

protected:
  void SetUp() override { made_ = &tearDowns; }
  void TearDown() override { ++*made_; }

private:
  int* made_ = nullptr;
};

class LevelProbe : public AtSimdLevelOf<NeedsItsSetUp> {
public:
  void TestBody() override {}
  void TearDownAfterASkippedSetUp() { TearDown(); }
};

// A level this machine lacks skips the set-up; the tear-down that follows
// must not reach the fixture's own (here it would follow a null pointer).
TEST(AtSimdLevelOf, ASkippedLevelLeavesTheFixtureUntouched) {
  NeedsItsSetUp::tearDowns = 0;
  LevelProbe probe;
  probe.TearDownAfterASkippedSetUp();
  EXPECT_EQ(NeedsItsSetUp::tearDowns, 0);
}

}  // namespace
}  // namespace testkit
