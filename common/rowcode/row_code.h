// The instruction level the pixel loops run at. Loops that have an AVX2 (and
// some an AVX-512) copy beside their plain x86-64 one pick the copy here, so
// one switch caps them all: the environment variable DRAVO_SIMD (plain, avx2
// or avx512), read once per process, caps the level; without it the level is
// the best the CPU has. Every copy computes the same integers (or the same
// floating-point operations in the same order) as the plain one, so output
// bytes never depend on the level.
//
// Loops over 3-byte pixels vectorise only with byte shuffles, which the
// baseline target lacks, so GCC leaves them scalar there; ForEachRow runs a
// row loop from its AVX2 copy where the level allows.
#pragma once

namespace rowcode {

// avx2 stands for AVX2 with FMA (every CPU with AVX2 has both); avx512 for
// AVX-512 F, BW and VBMI, what the AVX-512 copies use: a CPU with AVX-512 but
// without VBMI counts as avx2.
enum class SimdLevel { kPlain = 0, kAvx2 = 1, kAvx512 = 2 };

// "plain", "avx2", "avx512".
const char* SimdLevelName(SimdLevel level);
// The level a DRAVO_SIMD value names; false for anything else.
bool ParseSimdLevel(const char* text, SimdLevel* level);
// `cpu` capped by a DRAVO_SIMD value (null or unknown: no cap).
SimdLevel CapSimdLevel(SimdLevel cpu, const char* setting);

// What this CPU has.
SimdLevel CpuSimdLevel();
// What this CPU has, capped by DRAVO_SIMD: the levels tests can run.
SimdLevel AllowedSimdLevel();
inline bool SimdLevelAvailable(SimdLevel level) { return level <= AllowedSimdLevel(); }
// The level the loops run at: the allowed one unless a test chose lower.
SimdLevel ActiveSimdLevel();
// Whether the loops run at `level` or above.
inline bool Uses(SimdLevel level) { return ActiveSimdLevel() >= level; }

// Tests run the lower levels too; a level above the allowed one gives the
// allowed one.
void ChooseSimdLevel(SimdLevel level);
// Drops a test's choice.
void ResetSimdLevel();

// A test's choice for the length of a scope.
class ScopedSimdLevel {
public:
  explicit ScopedSimdLevel(SimdLevel level) { ChooseSimdLevel(level); }
  ~ScopedSimdLevel() { ResetSimdLevel(); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;
};

// Marks the per-row kernels, so that they are inlined into each copy and
// compiled for its target.
#define DRAVO_ROW_KERNEL inline __attribute__((always_inline))

namespace row_code_detail {

template <typename RowFn>
void EachRowBaseline(int rows, const RowFn& fn) {
  for (int y = 0; y < rows; ++y) fn(y);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <typename RowFn>
__attribute__((target("avx2"))) void EachRowAvx2(int rows, const RowFn& fn) {
  for (int y = 0; y < rows; ++y) fn(y);
}
#endif

}  // namespace row_code_detail

// Calls fn(y) for y = 0 .. rows-1; fn and the kernels it calls must be inline.
template <typename RowFn>
void ForEachRow(int rows, const RowFn& fn) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (Uses(SimdLevel::kAvx2)) {
    row_code_detail::EachRowAvx2(rows, fn);
    return;
  }
#endif
  row_code_detail::EachRowBaseline(rows, fn);
}

}  // namespace rowcode
