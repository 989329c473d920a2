// Until hole filling is built: holes found are left as they are.
#include "hole_list.h"

namespace keztcrp {

void CoverPHs(_HX5IMG*, HoleList*, uint32_t, int, int* result, uint8_t, uint8_t) { *result = 0; }

}  // namespace keztcrp
