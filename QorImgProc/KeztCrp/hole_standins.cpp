// Until hole detection and filling are built: no holes are found, and the
// entries then skip filling, so pages keep their holes.
#include "hole_list.h"

namespace keztcrp {

void DetectPHs(const _HX5IMG*, const _STRTLINE*, uint32_t*, int*, int, HoleList* holes, int, bool, uint8_t,
               uint8_t) {
  holes->clear();
}

void CoverPHs(_HX5IMG*, HoleList*, uint32_t, int, int* result, uint8_t, uint8_t) { *result = 0; }

}  // namespace keztcrp
