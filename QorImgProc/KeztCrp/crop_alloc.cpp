/*
 * Both allocators count down one shared counter before allocating, and the call that brings it to
 * zero returns null.
 */
#include "crop_alloc.h"

#include <stdlib.h>

#include "page_scratch.h"

namespace keztcrp {
namespace {

int gFailCountdown = 0;

}  // namespace

void* CropCalloc(size_t count, size_t size) {
  // With n = 2 the first call allocates and the second fails; later calls allocate again.
  if (gFailCountdown > 0 && --gFailCountdown == 0) return nullptr;
  return calloc(count, size);
}

void* CropPageScratch(size_t bytes) {
  if (gFailCountdown > 0 && --gFailCountdown == 0) return nullptr;
  return qorimgproc::TakePageScratch(bytes);
}

namespace testing {
void FailAllocation(int n) { gFailCountdown = n; }
}  // namespace testing

}  // namespace keztcrp
