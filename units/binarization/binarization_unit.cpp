// libbinarization: the automatic black-and-white unit. Its start-up binds
// libhelper and libcvbridge from the library folder and fills the defaults;
// its entry turns an 8-bit page into a new 1-bit page.
#include "bin_auto.h"
#include "primitive_table.h"
#include "unit_log.h"

#define BINARIZATION_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) unsigned char gInitialized = 0;
}

namespace binarization {
namespace {

// gBinModeDefault, gCorParamDefault and gGaussLogFilterDefault: read-only
// once the start-up has filled them.
UnitDefaults gDefaults;

int StartUp() {
    if (gInitialized == 1) return 0;
    unitsupport::I3LogInit();
    int rc = LoadI3Helper();
    if (rc != 0) return rc;
    rc = LoadI3ipShare();
    if (rc != 0) {
        UnloadI3Helper();
        return rc;
    }
    gDefaults = MakeUnitDefaults();
    gInitialized = 1;
    return 0;
}

}  // namespace
}  // namespace binarization

BINARIZATION_EXPORT __attribute__((constructor)) int InitializeBinarization() {
    try {
        return binarization::StartUp();
    } catch (...) {
        return binarization::kBindInitFailed;
    }
}

BINARIZATION_EXPORT __attribute__((destructor)) int FinalizeBinarization() {
    if (gInitialized == 0) return 0;
    if (binarization::gPrimitives.primitiveLibrary) binarization::FreeI3ipShare();
    if (binarization::gPrimitives.helperLibrary) binarization::UnloadI3Helper();
    gInitialized = 0;
    return 0;
}

BINARIZATION_EXPORT int I3ipIpunitProcess_BinAuto(I3ipImageInfo* in, I3ipImageInfo* out, int* params) {
    return binarization::BinAutoProcess(in, out, params, binarization::gDefaults);
}
