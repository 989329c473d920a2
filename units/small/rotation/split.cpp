/*
 * Cuts a page image in two by copying its rows into fresh buffers. SplitImage works out rows and
 * bytes, obtains both buffers, copies, and only then fills the outputs through Half, so a failed
 * call leaves them as they were.
 */
#include "split.h"

#include <cstdlib>
#include <cstring>

#include "frame/small_unit.h"

namespace rotation_unit {
namespace {

// The output record: the input's header words with the half's own rows.
I3ipImageInfo Half(const I3ipImageInfo& in, uint32_t height, uint32_t bytes, uint8_t* pixels) {
    I3ipImageInfo half = in;
    half.height = height;
    half.bytesPerLine = in.bytesPerLine;
    half.dataSize = bytes;
    half.data = pixels;
    return half;
}

}  // namespace

int SplitImage(const I3ipImageInfo* in, I3ipImageInfo* upper, I3ipImageInfo* lower, Allocator allocate) {
    if (!in || !upper || !lower) return small_unit::kParameterError;
    const uint32_t upperRows = in->height / 2;
    // Taking the remainder loses no row: 7 rows give 3 and 4.
    const uint32_t lowerRows = in->height - upperRows;
    // Unsigned 32-bit products, like the record's own data-size field.
    const uint32_t upperBytes = upperRows * in->bytesPerLine;
    const uint32_t lowerBytes = lowerRows * in->bytesPerLine;

    // An empty half keeps this null, and free accepts it on the failure path.
    uint8_t* upperPixels = nullptr;
    uint8_t* lowerPixels = nullptr;
    if (upperBytes != 0) {
        upperPixels = static_cast<uint8_t*>(allocate(upperBytes, 1));
        if (!upperPixels) return small_unit::kOutOfMemory;
    }
    if (lowerBytes != 0) {
        lowerPixels = static_cast<uint8_t*>(allocate(lowerBytes, 1));
        if (!lowerPixels) {
            std::free(upperPixels);
            return small_unit::kOutOfMemory;
        }
    }
    if (upperPixels) std::memcpy(upperPixels, in->data, upperBytes);
    // With 3 upper rows of 12 bytes, the lower half starts at byte 36.
    if (lowerPixels) std::memcpy(lowerPixels, in->data + upperBytes, lowerBytes);

    *upper = Half(*in, upperRows, upperBytes, upperPixels);
    *lower = Half(*in, lowerRows, lowerBytes, lowerPixels);
    return small_unit::kDone;
}

}  // namespace rotation_unit
