/*
 * Checks how the loop level is chosen and that the row loop behaves the same at the two levels it
 * has copies for. The cap rule and the name parser are tested with fixed values, so those results
 * do not depend on the machine. The other tests start from the level this CPU and this process's
 * DRAVO_SIMD allow, and lower it through a scoped choice that is dropped at the end of the scope.
 * The environment itself is tested in a child process, because a process reads the variable only
 * once.
 */
#include "rowcode/row_code.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/run_program.h"

namespace {

using rowcode::SimdLevel;

// DRAVO_SIMD caps the CPU's level; anything but the three names leaves it.
TEST(SimdLevel, TheSettingCapsTheCpusLevel) {
  // The setting can lower a level but not raise it: kAvx2 with "avx512" stays kAvx2. Names must
  // match exactly, so "AVX2" and "avx2 " with its trailing blank count as unknown and leave
  // kAvx512 uncapped.
  struct Case {
    SimdLevel cpu;
    const char* setting;
    SimdLevel expected;
  } cases[] = {
      {SimdLevel::kAvx512, nullptr, SimdLevel::kAvx512},  {SimdLevel::kAvx512, "", SimdLevel::kAvx512},
      {SimdLevel::kAvx512, "plain", SimdLevel::kPlain},   {SimdLevel::kAvx512, "avx2", SimdLevel::kAvx2},
      {SimdLevel::kAvx512, "avx512", SimdLevel::kAvx512}, {SimdLevel::kAvx2, "avx512", SimdLevel::kAvx2},
      {SimdLevel::kAvx2, "plain", SimdLevel::kPlain},     {SimdLevel::kPlain, "avx2", SimdLevel::kPlain},
      {SimdLevel::kAvx512, "AVX2", SimdLevel::kAvx512},   {SimdLevel::kAvx2, "sse4", SimdLevel::kAvx2},
      {SimdLevel::kAvx512, "avx2 ", SimdLevel::kAvx512},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowcode::CapSimdLevel(c.cpu, c.setting), c.expected)
        << rowcode::SimdLevelName(c.cpu) << " with " << (c.setting ? c.setting : "(unset)");
}

TEST(SimdLevel, NamesReadBack) {
  for (SimdLevel level : {SimdLevel::kPlain, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
    SimdLevel parsed = SimdLevel::kPlain;
    ASSERT_TRUE(rowcode::ParseSimdLevel(rowcode::SimdLevelName(level), &parsed));
    EXPECT_EQ(parsed, level);
  }
  // A failed parse must leave the output as it was. The start value is not the zero level, so a
  // parser that cleared it would show.
  SimdLevel untouched = SimdLevel::kAvx2;
  EXPECT_FALSE(rowcode::ParseSimdLevel(nullptr, &untouched));
  EXPECT_FALSE(rowcode::ParseSimdLevel("best", &untouched));
  EXPECT_EQ(untouched, SimdLevel::kAvx2);
}

// The allowed level unless a test chose a lower one; a choice above it
// gives the allowed level.
TEST(SimdLevel, AllowedLevelUnlessATestChoseLower) {
  const SimdLevel allowed = rowcode::AllowedSimdLevel();
  EXPECT_LE(allowed, rowcode::CpuSimdLevel());
  EXPECT_EQ(rowcode::ActiveSimdLevel(), allowed);
  {
    rowcode::ScopedSimdLevel plain(SimdLevel::kPlain);
    EXPECT_EQ(rowcode::ActiveSimdLevel(), SimdLevel::kPlain);
    EXPECT_FALSE(rowcode::Uses(SimdLevel::kAvx2));
    EXPECT_TRUE(rowcode::Uses(SimdLevel::kPlain));
  }
  // Leaving the block ran the destructor, which drops the choice.
  EXPECT_EQ(rowcode::ActiveSimdLevel(), allowed);
  rowcode::ScopedSimdLevel highest(SimdLevel::kAvx512);
  EXPECT_EQ(rowcode::ActiveSimdLevel(), allowed);
}

// A process reads DRAVO_SIMD when it starts: plain caps every CPU's level,
// an unknown value leaves the CPU's. The test runs itself in a child process
// with the setting, which prints the level it was allowed.
TEST(SimdLevel, AProcessTakesItsLevelFromTheEnvironment) {
  // The child branch comes first: the child runs this same test, and without the early return it
  // would start children of its own.
  if (std::getenv("DRAVO_SIMD_TEST_CHILD") != nullptr) {
    std::printf("allowed level %s\n", rowcode::SimdLevelName(rowcode::AllowedSimdLevel()));
    return;
  }
  // The CPU's own level is used, not the allowed one, since this process may itself run under a
  // DRAVO_SIMD cap that the child's "bogus" replaces.
  const std::string cpu = rowcode::SimdLevelName(rowcode::CpuSimdLevel());
  for (const auto& [setting, expected] : {std::pair<std::string, std::string>{"plain", "plain"}, {"bogus", cpu}}) {
    int status = -1;
    const std::string out = testkit::RunProgram(
        {"/proc/self/exe", "--gtest_filter=SimdLevel.AProcessTakesItsLevelFromTheEnvironment"},
        {{"DRAVO_SIMD", setting}, {"DRAVO_SIMD_TEST_CHILD", "1"}}, &status);
    EXPECT_EQ(status, 0);
    // The child also prints the test framework's lines, so the level line is searched for within
    // the output.
    EXPECT_NE(out.find("allowed level " + expected + "\n"), std::string::npos) << setting << ": " << out;
  }
}

TEST(SimdLevel, EveryRowOnceInOrderFromEitherCopy) {
  // On a CPU without AVX2 the second choice falls back to the allowed level, so the test still
  // passes there.
  for (SimdLevel level : {SimdLevel::kPlain, SimdLevel::kAvx2}) {
    rowcode::ScopedSimdLevel chosen(level);
    std::vector<int> rows;
    rowcode::ForEachRow(5, [&](int y) { rows.push_back(y); });
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4}));
    rows.clear();
    rowcode::ForEachRow(0, [&](int y) { rows.push_back(y); });
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
