#include <cstdio>
#include <cstring>
#include <string>
#include <new>

#include "cnn_net.h"
#include "cvbridge/cvbridge_exports.h"
#include "diagnostic_hooks.h"
#include "loader/dravo_dlopen.h"
#include "module_path.h"
#include "primitive_table.h"
#include "tiltsense_unit.h"
#include "unit_log.h"
#include "unit_median.h"

extern "C" {
__attribute__((visibility("default"))) unsigned char gInitialized = 0;
// Only 2 switches the colour median of the card smoothing on; nothing
// changes it.
__attribute__((visibility("default"))) int gTD1_Card_mode = 1;
// Cleared by every detection; nothing else writes them.
__attribute__((visibility("default"))) int gSmoothingFlag = 0;
__attribute__((visibility("default"))) int gccth = 0;
}

namespace tiltsense {
namespace unit {

using unitsupport::I3Log;

ENGINE_BUNDLE* gOcrEngine = nullptr;
ColourMedians gColourMedians;

namespace {

constexpr std::size_t kPathSize = 256;
char gMyPath_TiltSense3[kPathSize] = {};
std::string gFolderForTesting;

// The folder of the unit's library file (or the one tests chose).
bool FindOwnFolder() {
    if (gFolderForTesting.empty())
        return unitsupport::getModulePath("libtiltsense3", gMyPath_TiltSense3, sizeof gMyPath_TiltSense3) == 0;
    if (gFolderForTesting.size() >= sizeof gMyPath_TiltSense3) return false;
    std::memcpy(gMyPath_TiltSense3, gFolderForTesting.c_str(), gFolderForTesting.size() + 1);
    return true;
}

void ReleaseEngines() {
    release_engine(gOcrEngine);
    gOcrEngine = nullptr;
}

// "<folder>/<rest>" into `out`; false when it does not fit (never cut).
bool JoinPath(char (&out)[kPathSize], const char* folder, const char* rest) {
    const int n = std::snprintf(out, sizeof out, "%s/%s", folder, rest);
    return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

// The names libcvbridge gives the unit besides those of the black-and-white
// core: the two colour medians and the networks' matrix product.
bool BindUnitPrimitives() {
    void* library = binarization::gPrimitives.primitiveLibrary;
    dravo::BindSymbol(library, "IPPShare_ippiFilterMedian_8u_C3R", gColourMedians.median);
    dravo::BindSymbol(library, "IPPShare_ippiFilterMedianColor_8u_C3R", gColourMedians.medianColor);
    dravo::BindSymbol(library, "OPCV_cblas_sgemm", gIPPShare_cblas_sgemm);
    // libcvbridge has no IPPShare_ippsMalloc_8u: looked up, never required.
    return gColourMedians.median && gColourMedians.medianColor && gIPPShare_cblas_sgemm;
}

}  // namespace

int LoadOcrEngine() {
    constexpr const char* kTag = "TiltSense3::LoadOcrEngine";
    I3Log(64, "%s start", kTag);
    int result = kUnitOk;
    if (!gOcrEngine) {
        char plain[kPathSize], binary[kPathSize];
        if (!FindOwnFolder() ||
            !JoinPath(plain, gMyPath_TiltSense3, "dic_DL/engine2") ||
            !JoinPath(binary, gMyPath_TiltSense3, "dic_DL/engine2_2")) {
            result = kNoEngines;
        } else {
            try {
                gOcrEngine = init_engine(plain, binary);
                result = gOcrEngine ? kUnitOk : kNoEngines;
            } catch (const std::bad_alloc&) {
                I3Log(1, "%s bad memory allocation", kTag);
                result = kNoMemory;
            } catch (...) {
                result = kNoEngines;
            }
        }
    }
    I3Log(64, "%s end", kTag);
    return result;
}

void SetUnitFolderForTesting(const char* folder) { gFolderForTesting = folder ? folder : ""; }

int FreeI3ipShare() {
    if (binarization::gPrimitives.primitiveLibrary) binarization::FreeI3ipShare();
    backsoften::SetDiagnosticHooks(backsoften::DiagnosticHooks{});
    gColourMedians = ColourMedians{};
    gIPPShare_cblas_sgemm = nullptr;
    return 0;
}

int FreeI3Helper() {
    binarization::UnloadI3Helper();
    return 0;
}

int StartUp() {
    if (gInitialized == 1) return kUnitOk;
    unitsupport::I3LogInitFor("I3ipTiltSense3.ini", "I3ipTiltSense3.log");
    int result = LoadOcrEngine();
    if (result != kUnitOk) return result;
    result = binarization::LoadI3HelperFrom(gMyPath_TiltSense3);
    if (result != binarization::kBindOk) {
        // A missing name has unbound libhelper again; a failed initialisation
        // leaves it bound for the life of the process.
        ReleaseEngines();
        return result == binarization::kBindHelperNameMissing ? kHelperNameMissing
               : result == binarization::kBindInitFailed     ? kNoEngines
                                                              : kCannotOpen;
    }
    if (binarization::LoadI3ipShareFrom(gMyPath_TiltSense3) != binarization::kBindOk) {
        ReleaseEngines();
        FreeI3Helper();
        return kCannotOpen;
    }
    if (!BindUnitPrimitives()) {
        FreeI3ipShare();
        ReleaseEngines();
        FreeI3Helper();
        return kCannotOpen;
    }
    // The card smoothing's diagnostics go to the unit log, its colour median
    // to the bound primitive.
    backsoften::DiagnosticHooks hooks;
    hooks.log = &I3Log;
    hooks.medianColor = gColourMedians.medianColor;
    backsoften::SetDiagnosticHooks(hooks);
    gInitialized = 1;
    return kUnitOk;
}

int ShutDown() {
    if (gInitialized == 0) return 0;
    ReleaseEngines();
    if (binarization::gPrimitives.primitiveLibrary) FreeI3ipShare();
    if (binarization::gPrimitives.helperLibrary) FreeI3Helper();
    gInitialized = 0;
    return 0;
}

}  // namespace unit
}  // namespace tiltsense
