#include "multi_doc.h"

#include "vdl_state.h"

namespace vdl {

int GetMultiDocPos(_HX5IMG* /*page*/, _HX5GDPINFO* /*request*/, _HX5MULTIDOCPOS* /*documents*/) {
  return HX5_ERR_FEW_EDGES;  // the area search comes with the multi-document detection
}

}  // namespace vdl
