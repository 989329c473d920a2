#include "alt_cropper_binding.h"

#include <dlfcn.h>

#include "QorKeztCtl/kezt_paths.h"
#include "loader/dravo_dlopen.h"

namespace keztcrp {

void* g_phHx5CrpVDL = nullptr;
AltCropperFn g_fCrpWBHx5IsThickPaper = nullptr;
AltCropperFn g_fCrpWBHx5GetDocPos2 = nullptr;
AltCropperFn g_fCrpWBHx5GetCropPrm2 = nullptr;
AltCropperFn g_fCrpWBHx5Cropping2 = nullptr;
void (*g_fHx5FreeSinCosBuffer)() = nullptr;
AltCropperFn g_fCrpWBHx5SetCallbackFunc2 = nullptr;

namespace {

void ClearPointers() {
  g_fCrpWBHx5IsThickPaper = nullptr;
  g_fCrpWBHx5GetDocPos2 = nullptr;
  g_fCrpWBHx5GetCropPrm2 = nullptr;
  g_fCrpWBHx5Cropping2 = nullptr;
  g_fHx5FreeSinCosBuffer = nullptr;
  g_fCrpWBHx5SetCallbackFunc2 = nullptr;
}

}  // namespace

int Hx5FuncInitN7744(void** handle) {
  if (handle == nullptr) return kAltCropperUnavailable;
  *handle = dravo::OpenLibrary(keztctl::AltCropperLibPath().c_str(), RTLD_LAZY);
  if (*handle == nullptr) return kAltCropperUnavailable;
  const struct {
    const char* name;
    AltCropperFn* slot;
  } names[] = {{"Hx5IsThickPaper", &g_fCrpWBHx5IsThickPaper},
               {"Hx5GetDocPos2", &g_fCrpWBHx5GetDocPos2},
               {"Hx5GetCropPrm2", &g_fCrpWBHx5GetCropPrm2},
               {"Hx5Cropping2", &g_fCrpWBHx5Cropping2},
               {"Hx5FreeSinCosBuffer", &g_fHx5FreeSinCosBuffer},
               {"Hx5SetCallbackFunc", &g_fCrpWBHx5SetCallbackFunc2}};
  for (const auto& entry : names) {
    *entry.slot = reinterpret_cast<AltCropperFn>(dlsym(*handle, entry.name));
    if (*entry.slot == nullptr) {
      dlclose(*handle);
      *handle = nullptr;
      ClearPointers();
      return kAltCropperUnavailable;
    }
  }
  return 0;
}

int Hx5FuncExit(void** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  if (g_fHx5FreeSinCosBuffer != nullptr) g_fHx5FreeSinCosBuffer();
  dlclose(*handle);
  *handle = nullptr;
  ClearPointers();
  return 0;
}

}  // namespace keztcrp
