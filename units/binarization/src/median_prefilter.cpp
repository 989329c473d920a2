/*
 * Runs a median primitive over the interior of an 8-bit image and takes the border from the
 * source. MedianForLevel turns a level into the size and mode that FilterMedianIpp expects. The
 * filter hands the primitive a region inset by half the mask, then CopyFrame fills the pixels
 * round it.
 */
#include "median_prefilter.h"

#include "primitive_table.h"
#include "work_buffer.h"

#include <cstring>

namespace binarization {
namespace {

// The frame of `half` pixels round the filtered region is the source's.
void CopyFrame(const unsigned char* src, unsigned char* dst, int height, int width, int half) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        if (y < half || y >= height - half) {
            std::memcpy(dst + row, src + row, w);
            continue;
        }
        // Clamped so that neither copy leaves the row when the image is narrower than the frame.
        const std::size_t side = static_cast<std::size_t>(half < width ? half : width);
        std::memcpy(dst + row, src + row, side);
        std::memcpy(dst + row + w - side, src + row + w - side, side);
    }
}

}  // namespace

// On false the caller's choice is left untouched, so the result has to be tested before it is
// used.
bool MedianForLevel(int level, MedianChoice* choice) {
    static const MedianChoice kChoices[] = {{3, 0}, {3, 1}, {5, 0}, {5, 1}, {7, 1}};
    if (level < 1 || level > 5) return false;
    *choice = kChoices[level - 1];
    return true;
}

void FilterMedianIpp(const unsigned char* src, unsigned char* dst, int height, int width, int maskSize, int mode) {
    if (height <= 0 || width <= 0) return;
    const int half = maskSize / 2;
    const IppiSize region{width - 2 * half, height - 2 * half};
    // Offset of the first pixel whose whole mask lies in the image. A 7 x 7 mask has half = 3, so
    // the region starts at row 3, column 3 and is 6 smaller each way.
    const std::size_t start = static_cast<std::size_t>(half) * width + half;
    const PrimitiveFunctions& ipp = gPrimitives.ipp;
    if (region.width > 0 && region.height > 0) {
        if (mode == 1) {
            if (ipp.FilterMedian_8u_C1R)
                ipp.FilterMedian_8u_C1R(src + start, width, dst + start, width, region, IppiSize{maskSize, maskSize},
                                        IppiPoint{half, half});
        } else {
            // The cross and weighted-centre primitives only check their
            // arguments, so the region keeps the source in these modes.
            for (int y = half; y < height - half; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width + half;
                std::memcpy(dst + row, src + row, static_cast<std::size_t>(region.width));
            }
            if (mode == 2 || mode == 3) {
                if (ipp.FilterMedianWeightedCenter3x3_8u_C1R)
                    ipp.FilterMedianWeightedCenter3x3_8u_C1R(src + start, width, dst + start, width, region,
                                                              mode == 2 ? 3 : 5);
            } else if (ipp.FilterMedianCross_8u_C1R) {
                ipp.FilterMedianCross_8u_C1R(src + start, width, dst + start, width, region,
                                             maskSize == 3 ? 33 : 55);
            }
        }
    }
    // Runs even when the region is empty, and then copies the whole image: with height 4 and half
    // = 2, rows 0 and 1 count as the top frame and rows 2 and 3 as the bottom one.
    CopyFrame(src, dst, height, width, half);
}

}  // namespace binarization
