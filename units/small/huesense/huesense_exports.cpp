// The exported entry of libhuesense.
#include "frame/small_unit.h"
#include "hue_sense.h"

// Guard turns an exception into a result without touching *code, so the colour judgement for that
// case is stored here.
extern "C" __attribute__((visibility("default"))) int I3ipIpunitProcess_HueSense(I3ipImageInfo* in, int* code) {
    const int result = small_unit::Guard([&] { return huesense::HueSense(in, code); });
    if (result == small_unit::kOutOfMemory && code) *code = huesense::kJudgedColour;
    return result;
}
