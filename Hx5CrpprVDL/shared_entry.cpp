// The shared library: the core as a whole, its exports named in
// hx5crpprvdl.map, the load-time start that builds the sine table and the
// unload that frees it.
#include "vdl_exports.h"

namespace {

__attribute__((constructor)) void StartAlternateCropper() {
  // A failed build leaves the table to the first position request.
  InitializeHx5CrpprVDL();
}

// A caller that unloads the library without Hx5FreeSinCosBuffer (the image
// library does so when a name it binds is missing) must not lose the table
// with each load.
__attribute__((destructor)) void EndAlternateCropper() { Hx5FreeSinCosBuffer(); }

}  // namespace
