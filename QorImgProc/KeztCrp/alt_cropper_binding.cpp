/*
 * Loads the alternate cropper library at run time and keeps its entry points in process-wide
 * pointers that are either bound together or null together. Hx5FuncInitN7744 fills them and
 * Hx5FuncExit empties them, so callers have to stay between the two calls. The built-in cropper is
 * linked in directly and reached through a replaceable table that does not depend on the load.
 */
#include "alt_cropper_binding.h"

#include <dlfcn.h>

#include "Hx5Crppr/hx5crppr_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "loader/dravo_dlopen.h"

namespace keztcrp {

void* g_phHx5CrpVDL = nullptr;
Hx5IsThickPaperFn g_fCrpWBHx5IsThickPaper = nullptr;
Hx5GetDocPos2Fn g_fCrpWBHx5GetDocPos2 = nullptr;
Hx5CropFn g_fCrpWBHx5GetCropPrm2 = nullptr;
Hx5CropFn g_fCrpWBHx5Cropping2 = nullptr;
Hx5FreeSinCosBufferFn g_fHx5FreeSinCosBuffer = nullptr;
Hx5SetCallbackFuncFn g_fCrpWBHx5SetCallbackFunc2 = nullptr;
const Hx5GetDocPosFn g_fCrpWBHx5GetDocPos = ::Hx5GetDocPos;

namespace {

// Leaves g_fCrpWBHx5GetDocPos alone: it is a constant that points at the built-in detector and
// holds without the library.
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
    void** slot;
  } names[] = {{"Hx5IsThickPaper", reinterpret_cast<void**>(&g_fCrpWBHx5IsThickPaper)},
               {"Hx5GetDocPos2", reinterpret_cast<void**>(&g_fCrpWBHx5GetDocPos2)},
               {"Hx5GetCropPrm2", reinterpret_cast<void**>(&g_fCrpWBHx5GetCropPrm2)},
               {"Hx5Cropping2", reinterpret_cast<void**>(&g_fCrpWBHx5Cropping2)},
               {"Hx5FreeSinCosBuffer", reinterpret_cast<void**>(&g_fHx5FreeSinCosBuffer)},
               {"Hx5SetCallbackFunc", reinterpret_cast<void**>(&g_fCrpWBHx5SetCallbackFunc2)}};
  for (const auto& entry : names) {
    *entry.slot = dlsym(*handle, entry.name);
    if (*entry.slot == nullptr) {
      dlclose(*handle);
      *handle = nullptr;
      // Names earlier in the table may already be bound and would point into the library just
      // closed.
      ClearPointers();
      return kAltCropperUnavailable;
    }
  }
  return 0;
}

int Hx5FuncExit(void** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  // Has to run before dlclose, since the function's code lives in the library.
  if (g_fHx5FreeSinCosBuffer != nullptr) g_fHx5FreeSinCosBuffer();
  dlclose(*handle);
  *handle = nullptr;
  ClearPointers();
  return 0;
}

BuiltInCropper DefaultBuiltInHx5() {
  return BuiltInCropper{::Hx5GetDocPos, ::Hx5Cropping, ::Hx5GetCroppedImg};
}

// Returns a reference to one shared table, so an entry replaced here stays replaced until
// DefaultBuiltInHx5 is assigned back.
BuiltInCropper& BuiltInHx5() {
  static BuiltInCropper cropper = DefaultBuiltInHx5();
  return cropper;
}

}  // namespace keztcrp
