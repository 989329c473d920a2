// Per-call working memory of the stages: zero-filled blocks from the C
// allocator, so that a page too large for memory is a result code, never an
// exception.
#pragma once

#include <algorithm>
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

// A block of `count` elements left as the allocator gives it, for a caller
// that writes every element it reads; null when it cannot be had.
template <typename T>
WorkBuffer<T> AllocateUninitialised(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return WorkBuffer<T>();
    return WorkBuffer<T>(static_cast<T*>(std::malloc((count ? count : 1) * sizeof(T))));
}

// Zeroes the rows and columns within `margin` of the edge of a height x width
// image (all of it where the margins meet).
template <typename T>
void ZeroFrame(T* image, int height, int width, int margin) {
    if (height <= 0 || width <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    auto zeroRows = [&](int from, int to) {
        if (from < to) std::fill(image + from * w, image + to * w, T{0});
    };
    if (height <= 2 * margin || width <= 2 * margin) {
        zeroRows(0, height);
        return;
    }
    zeroRows(0, margin);
    for (int y = margin; y < height - margin; ++y) {
        std::fill(image + y * w, image + y * w + margin, T{0});
        std::fill(image + y * w + w - margin, image + (y + 1) * w, T{0});
    }
    zeroRows(height - margin, height);
}

// Pixels of a height x width image in size_t, so products never wrap.
inline std::size_t PixelCount(int height, int width) {
    return (height > 0 && width > 0) ? static_cast<std::size_t>(height) * static_cast<std::size_t>(width) : 0;
}

}  // namespace binarization
