#include "crop_alloc.h"

#include <stdlib.h>

namespace keztcrp {
namespace {

int gFailCountdown = 0;

}  // namespace

void* CropCalloc(size_t count, size_t size) {
  if (gFailCountdown > 0 && --gFailCountdown == 0) return nullptr;
  return calloc(count, size);
}

void* CropMalloc(size_t bytes) {
  if (gFailCountdown > 0 && --gFailCountdown == 0) return nullptr;
  return malloc(bytes ? bytes : 1);
}

namespace testing {
void FailAllocation(int n) { gFailCountdown = n; }
}  // namespace testing

}  // namespace keztcrp
