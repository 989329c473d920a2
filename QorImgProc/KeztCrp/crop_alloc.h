// Allocations of the cropper's working buffers (released with free): zeroed,
// or left as they come for buffers that are written whole. One seam, so that
// tests can make a chosen allocation fail.
#pragma once

#include <stddef.h>

namespace keztcrp {

void* CropCalloc(size_t count, size_t size);
void* CropMalloc(size_t bytes);

namespace testing {
// The n-th CropCalloc or CropMalloc from now on returns null (n = 1: the
// next); 0 ends it.
void FailAllocation(int n);
}  // namespace testing

}  // namespace keztcrp
