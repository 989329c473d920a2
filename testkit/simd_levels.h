// Bit-exactness tests of loops that have an AVX2 (or AVX-512) copy: each
// level a loop has a copy for runs against the plain code, and a level this
// CPU lacks (or DRAVO_SIMD caps) is skipped with a message naming it, so that
// no test passes by comparing a copy with itself.
//
//   class MyLoop : public testkit::AtSimdLevel {};
//   TEST_P(MyLoop, GivesThePlainBytes) {
//     const auto plain = testkit::AtPlainLevel([&] { return Run(); });
//     EXPECT_EQ(Run(), plain);  // at GetParam()'s level
//   }
//   INSTANTIATE_TEST_SUITE_P(Levels, MyLoop, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
//                            testkit::SimdLevelName);
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "rowcode/row_code.h"

namespace testkit {

// Why `level` cannot run here; empty when it can.
inline std::string SimdLevelMissing(rowcode::SimdLevel level) {
  const std::string name = rowcode::SimdLevelName(level);
  if (rowcode::SimdLevelAvailable(level)) return "";
  if (level <= rowcode::CpuSimdLevel()) return "level " + name + " skipped: DRAVO_SIMD caps the level below it";
  return "level " + name + " skipped: this CPU lacks it";
}

// Skips the running test, naming the level, where `level` cannot run here.
#define TESTKIT_SKIP_UNLESS_LEVEL(level)                                     \
  do {                                                                       \
    const std::string testkitMissing = testkit::SimdLevelMissing(level);     \
    if (!testkitMissing.empty()) GTEST_SKIP() << testkitMissing;             \
  } while (0)

// The fixture of a test run at its parameter's level (skipped where that
// level cannot run), on top of a fixture of its own; the level is dropped
// afterwards.
template <typename Fixture>
class AtSimdLevelOf : public Fixture, public ::testing::WithParamInterface<rowcode::SimdLevel> {
protected:
  void SetUp() override {
    TESTKIT_SKIP_UNLESS_LEVEL(this->GetParam());
    Fixture::SetUp();
    fixtureSetUp_ = true;
    rowcode::ChooseSimdLevel(this->GetParam());
  }
  void TearDown() override {
    rowcode::ResetSimdLevel();
    // A skipped level never set the fixture up: there is nothing to undo.
    if (fixtureSetUp_) Fixture::TearDown();
  }

private:
  bool fixtureSetUp_ = false;
};

using AtSimdLevel = AtSimdLevelOf<::testing::Test>;

// What `run` gives at the plain level; the test's level is chosen again after.
template <typename Run>
auto AtPlainLevel(const Run& run) {
  const rowcode::SimdLevel level = rowcode::ActiveSimdLevel();
  rowcode::ChooseSimdLevel(rowcode::SimdLevel::kPlain);
  auto result = run();
  rowcode::ChooseSimdLevel(level);
  return result;
}

// The levels a loop has copies for, as test parameters.
inline auto SimdLevels(std::initializer_list<rowcode::SimdLevel> levels) { return ::testing::ValuesIn(levels); }

// Parameter names: "avx2", "avx512".
inline std::string SimdLevelName(const ::testing::TestParamInfo<rowcode::SimdLevel>& info) {
  return rowcode::SimdLevelName(info.param);
}

}  // namespace testkit
