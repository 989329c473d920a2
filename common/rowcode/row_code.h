// Pixel-row loops compiled twice: for the baseline x86-64 target and for AVX2.
// Loops over 3-byte pixels vectorise only with byte shuffles, which the
// baseline target lacks, so GCC leaves them scalar there. ForEachRow runs a
// row loop from the AVX2 copy where the CPU has it; both copies compute the
// same integers, so the output bytes never depend on the CPU.
#pragma once

namespace rowcode {

enum class RowCode { kBaseline, kAvx2 };

// The copy the row loops run from: the best this CPU has, unless a test chose.
RowCode ActiveRowCode();
// Tests run the baseline copy too; a choice the CPU lacks falls back to it.
void ChooseRowCode(RowCode code);
// Drops a test's choice.
void ResetRowCode();
bool CpuHasAvx2();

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
  if (ActiveRowCode() == RowCode::kAvx2) {
    row_code_detail::EachRowAvx2(rows, fn);
    return;
  }
#endif
  row_code_detail::EachRowBaseline(rows, fn);
}

}  // namespace rowcode
