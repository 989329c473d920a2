/*
 * Opens two shared libraries at run time and fills the global table gPrimitives with function
 * pointers looked up by name. Each library has a load routine that stores the handle, binds the
 * names and backs out when one is missing, and a release routine that closes the handle and resets
 * the pointers. The pointers are null until they are bound, so loading has to come before calls
 * through the table. The helper library also has its own initialise and free functions, which its
 * load and unload routines run.
 */
#include "primitive_table.h"

#include "dravo_paths.h"
#include "loader/dravo_dlopen.h"

#include <cstdio>
#include <string>

namespace binarization {

PrimitiveTable gPrimitives;

namespace {

// A null folder is treated as empty because std::string cannot be built from a null pointer; the
// slash is added in either case.
std::string LibraryPath(const char* folder, const char* file) {
    return std::string(folder ? folder : "") + "/" + file;
}

// RTLD_NOW resolves function references during the open, so an unresolved one fails here and not
// in the middle of a conversion. RTLD_DEEPBIND makes the library prefer its own symbols to global
// ones of the same name.
void* OpenNowDeep(const std::string& path) { return dravo::OpenLibrary(path.c_str(), RTLD_NOW | RTLD_DEEPBIND); }

}  // namespace

int LoadI3Helper() { return LoadI3HelperFrom(DRAVO_LIB_DIR); }

int LoadI3HelperFrom(const char* folder) {
    if (gPrimitives.helperLibrary) return kBindOk;
    void* library = OpenNowDeep(LibraryPath(folder, "libhelper.so"));
    if (!library) return kBindOpenFailed;
    // Stored before the names are bound because UnloadI3Helper looks for the handle here when the
    // load has to back out.
    gPrimitives.helperLibrary = library;

    HelperFunctions& h = gPrimitives.helper;
    dravo::BindSymbol(library, "i3Helper_SumFilter8u", h.SumFilter8u);
    dravo::BindSymbol(library, "i3Helper_BinarizeTo8u", h.BinarizeTo8u);
    dravo::BindSymbol(library, "i3Helper_BinarizeTo8uCombined", h.BinarizeTo8uCombined);
    dravo::BindSymbol(library, "i3Helper_GetEdgeThreshold16s8u", h.GetEdgeThreshold16s8u);
    dravo::BindSymbol(library, "i3Helper_GetEdgeThreshold8u8u", h.GetEdgeThreshold8u8u);
    dravo::BindSymbol(library, "i3Helper_SumFilter8u16s", h.SumFilter8u16s);
    dravo::BindSymbol(library, "i3Helper_InitIPP", h.InitIPP);
    dravo::BindSymbol(library, "i3Helper_FreeIPP", h.FreeIPP);

    const bool complete = h.GetEdgeThreshold16s8u && h.GetEdgeThreshold8u8u && h.SumFilter8u16s && h.SumFilter8u &&
                          h.BinarizeTo8u && h.BinarizeTo8uCombined && h.InitIPP && h.FreeIPP;
    if (!complete) {
        UnloadI3Helper();
        return kBindHelperNameMissing;
    }
    // A failed initialisation leaves libhelper bound: the unit's shutdown
    // does nothing after a failed start-up, so it stays until the process ends.
    return h.InitIPP() != 0 ? kBindOk : kBindInitFailed;
}

int UnloadI3Helper() {
    if (!gPrimitives.helperLibrary) return 0;
    // FreeIPP is code inside the library, so it must run before dlclose. It can be null when the
    // binding was incomplete.
    if (gPrimitives.helper.FreeIPP) gPrimitives.helper.FreeIPP();
    dlclose(gPrimitives.helperLibrary);
    gPrimitives.helperLibrary = nullptr;
    gPrimitives.helper = HelperFunctions{};
    return 0;
}

int LoadI3ipShare() { return LoadI3ipShareFrom(DRAVO_LIB_DIR); }

int LoadI3ipShareFrom(const char* folder) {
    // Unlike the helper loader, which keeps a library that is already open, this one starts
    // afresh: a second call closes the first handle and binds again.
    FreeI3ipShare();
    void* library = OpenNowDeep(LibraryPath(folder, "libcvbridge.so"));
    if (!library) return kBindOpenFailed;
    gPrimitives.primitiveLibrary = library;

    PrimitiveFunctions& p = gPrimitives.ipp;
    // The single & does not short-circuit, so every name is looked up even after one has failed.
    const bool complete =
        dravo::BindSymbol(library, "IPPShare_ippiConvert_8u16s_C1R", p.Convert_8u16s_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiDilate_8u_C1R", p.Dilate_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiErode_8u_C1R", p.Erode_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiFilter_16s_C1R", p.Filter_16s_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiFilter_8u_C1R", p.Filter_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiFilterMedian_8u_C1R", p.FilterMedian_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiFilterMedianCross_8u_C1R", p.FilterMedianCross_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R",
                          p.FilterMedianWeightedCenter3x3_8u_C1R) &
        dravo::BindSymbol(library, "OPCV_ippiResizeSqrPixel_8u_C1R", p.Resize) &
        dravo::BindSymbol(library, "IPPShare_ippiSet_8u_C1R", p.Set_8u_C1R) &
        dravo::BindSymbol(library, "IPPShare_ippiThreshold_LTVal_16s_C1IR", p.Threshold_LTVal_16s_C1IR) &
        dravo::BindSymbol(library, "IPPShare_ippiThreshold_LTVal_8u_C1IR", p.Threshold_LTVal_8u_C1IR);
    if (!complete) {
        FreeI3ipShare();
        return kBindOpenFailed;
    }
    return kBindOk;
}

// With nothing open this only resets the pointers, so the loader can call it unconditionally.
void FreeI3ipShare() {
    if (gPrimitives.primitiveLibrary) dlclose(gPrimitives.primitiveLibrary);
    gPrimitives.primitiveLibrary = nullptr;
    gPrimitives.ipp = PrimitiveFunctions{};
}

}  // namespace binarization
