/*
 * Writes a constant into a frame four pixels wide around a buffer and leaves the interior as it
 * was. Both overloads share one template, which addresses rows by a step in bytes for either
 * sample type.
 */
#include "fringe.h"

#include <algorithm>
#include <cstddef>

namespace helper {
namespace {

template <typename T>
bool Fill(T* buffer, int step, int width, int height, T value) {
    if (!buffer || height < kFringe || width < 1) return false;
    auto row = [&](int y) {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(buffer) + static_cast<std::ptrdiff_t>(y) * step);
    };
    auto fillRows = [&](int from, int to) {
        for (int y = from; y <= to; ++y) std::fill(row(y), row(y) + width, value);
    };
    fillRows(0, kFringe - 1);
    // Without an interior row every row is filled: height 8 fills rows 0 to 7, while height 9
    // leaves row 4 to the side fills.
    if (height < 2 * kFringe + 1) {
        fillRows(kFringe, height - 1);
        return true;
    }
    // Clamped for narrow buffers: width 6 gives left 4 and right 2, so the two fills overlap and
    // cover the row without leaving it.
    const int left = std::min(kFringe, width);
    const int right = std::max(0, width - kFringe);
    for (int y = kFringe; y <= height - kFringe - 1; ++y) {
        std::fill(row(y), row(y) + left, value);
        std::fill(row(y) + right, row(y) + width, value);
    }
    fillRows(height - kFringe, height - 1);
    return true;
}

}  // namespace

bool FillFringe(Ipp8u* buffer, int step, int width, int height) {
    return Fill<Ipp8u>(buffer, step, width, height, 1);
}

bool FillFringe(Ipp16s* buffer, int step, int width, int height, Ipp16s value) {
    return Fill<Ipp16s>(buffer, step, width, height, value);
}

}  // namespace helper
