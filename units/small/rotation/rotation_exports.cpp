// The exported entry of librotation.
#include "frame/small_unit.h"
#include "split.h"

extern "C" __attribute__((visibility("default"))) int I3ipIpunitProcess_Split(I3ipImageInfo* in,
                                                                              I3ipImageInfo* upper,
                                                                              I3ipImageInfo* lower) {
    // SplitImage runs with its default allocator, so both halves come from calloc and the caller
    // releases them with free.
    return small_unit::Guard([&] { return rotation_unit::SplitImage(in, upper, lower); });
}
