#include "chdir_engine.h"

namespace muki {

// Until the engine is built every tile leaves the line direction undetermined.
int katuji_chdir_e2(tagKTJPAGE* /*tileRegion*/, KTJBITMAP* /*tile*/, tagKTJPAGE* /*pageRegion*/, KTJBITMAP* /*page*/) {
    return kChdirNoLineDirection;
}

}  // namespace muki
