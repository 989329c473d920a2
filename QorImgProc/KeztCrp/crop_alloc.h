// Allocations of the cropper's working buffers (released with free): zeroed,
// or, for a page-sized buffer that is written whole, one kept from an
// earlier call (see page_scratch.h). One seam, so that tests can make a
// chosen allocation fail.
#pragma once

#include <stddef.h>

namespace keztcrp {

void* CropCalloc(size_t count, size_t size);
void* CropPageScratch(size_t bytes);

namespace testing {
// The n-th CropCalloc or CropPageScratch from now on returns null (n = 1: the
// next); 0 ends it.
void FailAllocation(int n);
}  // namespace testing

}  // namespace keztcrp
