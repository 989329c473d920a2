// The exported entries: each takes the library lock, and no exception leaves
// the library.
#include "sincos_table.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace vdl {
namespace {

int Initialize() {
  if (gInitialized == 1) return HX5_OK;
  const int result = MakeSinCosTbl();
  if (result == HX5_OK) gInitialized = 1;
  return result;
}

}  // namespace
}  // namespace vdl

void Hx5FreeSinCosBuffer(void) {
  std::lock_guard<std::mutex> lock(vdl::LibraryMutex());
  vdl::FreeSinCosTable();
}

int InitializeHx5CrpprVDL(void) {
  try {
    std::lock_guard<std::mutex> lock(vdl::LibraryMutex());
    return vdl::Initialize();
  } catch (...) {
    return vdl::HX5_ERR_MEMORY;
  }
}
