#include "rowcode/row_code.h"

#include <atomic>

namespace rowcode {
namespace {

RowCode BestRowCode() { return CpuHasAvx2() ? RowCode::kAvx2 : RowCode::kBaseline; }

std::atomic<RowCode>& Active() {
  static std::atomic<RowCode> active{BestRowCode()};
  return active;
}

}  // namespace

bool CpuHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

RowCode ActiveRowCode() { return Active().load(std::memory_order_relaxed); }

void ChooseRowCode(RowCode code) {
  Active().store(code == RowCode::kAvx2 ? BestRowCode() : RowCode::kBaseline, std::memory_order_relaxed);
}

void ResetRowCode() { Active().store(BestRowCode(), std::memory_order_relaxed); }

}  // namespace rowcode
