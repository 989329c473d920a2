// The work of the unit entry I3ipIpunitProcess_BinAuto: checks, the output
// record, the parameter block from the caller's four words, the pipeline.
#pragma once

#include "bin_params.h"
#include "records/i3ip_image_info.h"

namespace binarization {

// The defaults the unit fills at start-up (GetDeviceParam).
struct UnitDefaults {
    int mode = 0;
    int params[kParamCount] = {};
    int table[kKernelCount] = {};
};
UnitDefaults MakeUnitDefaults();

// request: Sens, Bkg, caller flag (1: no copy mark), copy mark (1: off).
// Frees in's pixels on every path (when in and they are not null). 0 or 47
// with `out` written whole and its buffer the caller's; 34 (out untouched)
// when the output cannot be allocated; 36 (nothing written) for a null
// record, pixel pointer or request, a set depth other than 8 bits, a set
// data size below width x height, or a page beyond the pipeline's sizes.
int BinAutoProcess(I3ipImageInfo* in, I3ipImageInfo* out, const int* request, const UnitDefaults& defaults);

}  // namespace binarization
