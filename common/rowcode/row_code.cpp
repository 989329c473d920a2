/*
 * Settles which SIMD level the row code may use. The ceiling is the CPU's best level, which the
 * DRAVO_SIMD environment variable can lower but not raise. The active level starts at that
 * ceiling; later choices are clamped to it, and a reset returns there.
 */
#include "rowcode/row_code.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <initializer_list>

namespace rowcode {
namespace {

// Needs the enumerators ordered from plain up to avx512.
SimdLevel Lower(SimdLevel a, SimdLevel b) { return a < b ? a : b; }

// The level this process was allowed at start: read once, so that every
// dispatch point of a page agrees.
SimdLevel ReadAllowedLevel() {
  const char* setting = getenv("DRAVO_SIMD");
  SimdLevel named;
  if (setting != nullptr && *setting != '\0' && !ParseSimdLevel(setting, &named))
    fprintf(stderr, "DRAVO_SIMD=%s is not plain, avx2 or avx512: using the best level the CPU has\n", setting);
  // Naming avx512 on an AVX2 CPU yields avx2; an unset or unknown name leaves the CPU's level.
  return CapSimdLevel(CpuSimdLevel(), setting);
}

std::atomic<SimdLevel>& Active() {
  static std::atomic<SimdLevel> active{AllowedSimdLevel()};
  return active;
}

}  // namespace

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
  case SimdLevel::kPlain: return "plain";
  case SimdLevel::kAvx2: return "avx2";
  case SimdLevel::kAvx512: return "avx512";
  }
  return "plain";
}

// Matches case-sensitively and leaves *level untouched on failure, so the result must be checked
// first.
bool ParseSimdLevel(const char* text, SimdLevel* level) {
  if (text == nullptr) return false;
  for (SimdLevel l : {SimdLevel::kPlain, SimdLevel::kAvx2, SimdLevel::kAvx512})
    if (strcmp(text, SimdLevelName(l)) == 0) {
      *level = l;
      return true;
    }
  return false;
}

SimdLevel CapSimdLevel(SimdLevel cpu, const char* setting) {
  SimdLevel named;
  return ParseSimdLevel(setting, &named) ? Lower(cpu, named) : cpu;
}

SimdLevel CpuSimdLevel() {
#if defined(__x86_64__) && defined(__GNUC__)
  // Needed in case a static initialiser gets here before the runtime has filled in the CPU data.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return SimdLevel::kAvx512;
  if (avx2) return SimdLevel::kAvx2;
#endif
  return SimdLevel::kPlain;
}

SimdLevel AllowedSimdLevel() {
  static const SimdLevel allowed = ReadAllowedLevel();
  return allowed;
}

// Relaxed order suffices because no other data is published through the level.
SimdLevel ActiveSimdLevel() { return Active().load(std::memory_order_relaxed); }

void ChooseSimdLevel(SimdLevel level) {
  Active().store(Lower(level, AllowedSimdLevel()), std::memory_order_relaxed);
}

void ResetSimdLevel() { Active().store(AllowedSimdLevel(), std::memory_order_relaxed); }

}  // namespace rowcode
