/*
 * Numbers every allocation request and returns null for the one whose number was armed, passing
 * the others to the C library.
 */
#include "muki_alloc.h"

#include <atomic>
#include <cstdlib>

namespace muki {
namespace {

std::atomic<long> g_failAt{0};
std::atomic<long> g_count{0};

bool ShouldFail() {
    // Counting starts at 1 after a reset, so an armed value of 1 hits the next request.
    const long n = ++g_count;
    const long at = g_failAt.load();
    return at > 0 && n == at;
}

}  // namespace

// Zero sizes become 1, so that null can only mean failure.
void* Malloc(size_t size) { return ShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : size); }

void* Calloc(size_t count, size_t size) {
    if (ShouldFail()) return nullptr;
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void* Realloc(void* block, size_t size) { return ShouldFail() ? nullptr : std::realloc(block, size == 0 ? 1 : size); }

void FailAllocation(long n) {
    g_count = 0;
    g_failAt = n;
}

long AllocationsSinceReset() { return g_count.load(); }

}  // namespace muki
