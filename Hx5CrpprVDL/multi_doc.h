// Several documents on one page.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// 0 with the documents written; -8 page too small; -4 no document; -2; or
// the code of a failing step.
int GetMultiDocPos(_HX5IMG* page, _HX5GDPINFO* request, _HX5MULTIDOCPOS* documents);

}  // namespace vdl
