// Per-call working memory of the stages: zero-filled blocks from the C
// allocator, so that a page too large for memory is a result code, never an
// exception.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace binarization {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using WorkBuffer = std::unique_ptr<T[], FreeDeleter>;

// A zero-filled block of `count` elements, or null when it cannot be had.
template <typename T>
WorkBuffer<T> AllocateZeroed(std::size_t count) {
    return WorkBuffer<T>(static_cast<T*>(std::calloc(count ? count : 1, sizeof(T))));
}

// Pixels of a height x width image in size_t, so products never wrap.
inline std::size_t PixelCount(int height, int width) {
    return (height > 0 && width > 0) ? static_cast<std::size_t>(height) * static_cast<std::size_t>(width) : 0;
}

}  // namespace binarization
