// The one allocator of the recognizer. Every working buffer of the recognizer
// comes from here and is released with free(), so that tests can make any
// single allocation fail and check that the path behind it leaks nothing.
#pragma once

#include <cstddef>

namespace muki {

void* Malloc(size_t size);
void* Calloc(size_t count, size_t size);
void* Realloc(void* block, size_t size);

// Test hook: the n-th allocation from now on fails (1 = the next one); 0
// switches failures off. Allocation counting restarts with each call.
void FailAllocation(long n);
// Allocations asked for since the last FailAllocation call.
long AllocationsSinceReset();

}  // namespace muki
