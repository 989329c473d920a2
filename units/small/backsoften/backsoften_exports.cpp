// The exported entries of libbacksoften.
#include "color_smoothing.h"
#include "frame/small_unit.h"

// C linkage keeps the entry names unmangled for lookup by symbol, and default visibility exports
// them even from a build that hides symbols.
#define BACKSOFTEN_EXPORT extern "C" __attribute__((visibility("default")))

BACKSOFTEN_EXPORT int I3ipIpunitProcess_BGSmoothing(I3ipImageInfo* in, int mode, int level, I3ipImageInfo* out) {
    return small_unit::Guard([&] { return backsoften::BGSmoothing(in, mode, level, out); });
}

// Here out->data must already point to a buffer; BGSmoothing allocates its own.
BACKSOFTEN_EXPORT int i3ColorSmoothing(I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens,
                                       I3ipImageInfo* out) {
    return small_unit::Guard([&] { return backsoften::CheckedColorSmoothing(in, level, mode, bIqvr, Binsens, out); });
}
