// The shared library: the core as a whole, its exports named in
// hx5crpprvdl.map, and the load-time start that builds the sine table.
#include "vdl_exports.h"

namespace {

__attribute__((constructor)) void StartAlternateCropper() {
  // A failed build leaves the table to the first position request.
  InitializeHx5CrpprVDL();
}

}  // namespace
