/*
 * Overwrites low pixels in place through one template shared by the 8-bit and 16-bit entry points.
 * The comparison includes equality: with threshold 100, a pixel of 100 is replaced and 101 stays.
 */
#include "threshold_loops.h"

#include <cstddef>

namespace {

template <typename T>
void ThresholdLoop(T* pixels, int step, int width, int height, T threshold, T value)
{
    if (width <= 0 || height <= 0)
        return;
    unsigned char* row = reinterpret_cast<unsigned char*>(pixels);
    // The step counts bytes, not pixels, so rows advance through a byte pointer.
    for (int y = 0; y < height; ++y, row += static_cast<std::ptrdiff_t>(step)) {
        T* p = reinterpret_cast<T*>(row);
        for (int x = 0; x < width; ++x) {
            if (p[x] <= threshold)
                p[x] = value;
        }
    }
}

}  // namespace

void Threshold_LTVal_8u_C1IR(Ipp8u* pixels, int step, int width, int height, Ipp8u threshold, Ipp8u value)
{
    ThresholdLoop(pixels, step, width, height, threshold, value);
}

void Threshold_LTVal_16s_C1IR(Ipp16s* pixels, int step, int width, int height, Ipp16s threshold, Ipp16s value)
{
    ThresholdLoop(pixels, step, width, height, threshold, value);
}
