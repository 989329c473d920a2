/*
 * Loads libcvbridge at run time and keeps its handle and six function pointers in globals used by
 * the rest of the helper. Loading either binds all six names or leaves nothing bound. InitIPP and
 * FreeIPP add a use count on top, so the library stays loaded until the last user lets go.
 */
#include "cvbridge_binding.h"

#include "module_path.h"
#include "loader/dravo_dlopen.h"

#include <cstdio>
#include <dlfcn.h>

namespace helper {

void* gI3ipShareDLL = nullptr;
char gMyPath[kModulePathSize] = {};
Convert8u16sFn gIPPShare_ippiConvert_8u16s_C1R = nullptr;
Filter16sFn gIPPShare_ippiFilter_16s_C1R = nullptr;
ThresholdLTVal8uFn gIPPShare_ippiThreshold_LTVal_8u_C1IR = nullptr;
StaticInitFn gIPPShare_ippStaticInit = nullptr;
Malloc16sFn gIPPShare_ippiMalloc_16s_C1 = nullptr;
FreeFn gIPPShare_ippiFree = nullptr;

namespace {

template <typename Fn>
bool Bind(void* handle, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(dlsym(handle, name));
    // A missing name leaves the pointer null and reports false, which ends the chain of && in the
    // loader.
    return *out != nullptr;
}

void ClearPointers() {
    gIPPShare_ippiConvert_8u16s_C1R = nullptr;
    gIPPShare_ippiFilter_16s_C1R = nullptr;
    gIPPShare_ippiThreshold_LTVal_8u_C1IR = nullptr;
    gIPPShare_ippStaticInit = nullptr;
    gIPPShare_ippiMalloc_16s_C1 = nullptr;
    gIPPShare_ippiFree = nullptr;
}

}  // namespace

int LoadI3ipShare() {
    if (unitsupport::getModulePath("libhelper", gMyPath, sizeof gMyPath) != 0) return -1;
    return LoadI3ipShareFrom(gMyPath);
}

int LoadI3ipShareFrom(const char* folder) {
    // Any earlier binding is dropped first, so a failed load leaves the helper unbound rather than
    // on the old library.
    FreeI3ipShare();
    char path[kModulePathSize + 32];
    if (!folder) return -1;
    int n = std::snprintf(path, sizeof path, "%s/libcvbridge.so", folder);
    // snprintf returns the length the full text needs, so a value equal to or above the buffer
    // size means the path was cut off and must not be opened.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return -1;
    // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_DEEPBIND makes
    // the library prefer its own symbols over global ones of the same name.
    gI3ipShareDLL = dravo::OpenLibrary(path, RTLD_NOW | RTLD_DEEPBIND);
    if (!gI3ipShareDLL) return -1;
    bool bound = Bind(gI3ipShareDLL, "IPPShare_ippiConvert_8u16s_C1R", &gIPPShare_ippiConvert_8u16s_C1R) &&
                 Bind(gI3ipShareDLL, "IPPShare_ippiFilter_16s_C1R", &gIPPShare_ippiFilter_16s_C1R) &&
                 Bind(gI3ipShareDLL, "IPPShare_ippiThreshold_LTVal_8u_C1IR",
                      &gIPPShare_ippiThreshold_LTVal_8u_C1IR) &&
                 Bind(gI3ipShareDLL, "IPPShare_ippStaticInit", &gIPPShare_ippStaticInit) &&
                 Bind(gI3ipShareDLL, "IPPShare_ippiMalloc_16s_C1", &gIPPShare_ippiMalloc_16s_C1) &&
                 Bind(gI3ipShareDLL, "IPPShare_ippiFree", &gIPPShare_ippiFree);
    if (!bound) {
        FreeI3ipShare();
        return -1;
    }
    return 0;
}

void FreeI3ipShare() {
    if (gI3ipShareDLL) dlclose(gI3ipShareDLL);
    gI3ipShareDLL = nullptr;
    // After dlclose the old addresses may no longer be mapped, so the pointers are cleared
    // together with the handle.
    ClearPointers();
}

bool IsBound() { return gI3ipShareDLL != nullptr; }

namespace {
// Units that initialised the helper and have not freed it yet: several
// units load this one library, and one unit's shutdown must not unbind the
// primitives under another that stays loaded.
int gUsers = 0;
}  // namespace

int InitIPP() {
    // Later users only raise the count; the library is neither reloaded nor initialised again.
    if (gUsers > 0 && IsBound()) {
        ++gUsers;
        return 1;
    }
    if (LoadI3ipShare() != 0) return 0;
    if (gIPPShare_ippStaticInit() != 0) return 0;
    gUsers = 1;
    return 1;
}

void FreeIPP() {
    // After two successful InitIPP calls, the first FreeIPP lowers the count from 2 to 1 and keeps
    // the binding, and the second one unloads the library.
    if (gUsers > 1) {
        --gUsers;
        return;
    }
    gUsers = 0;
    FreeI3ipShare();
}

}  // namespace helper
