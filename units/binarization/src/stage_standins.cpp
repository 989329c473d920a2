// Stages not built yet: each answers "nothing done".
#include "background_analysis.h"
#include "histogram_analysis.h"

namespace binarization {

// The analysis's own failure: the pre-processing then keeps the configured
// gamma and no automatic contrast.
int AnalyHist(const uint32_t*, int, int* result, int) {
    result[0] = 127;
    result[1] = 0;
    return -1;
}

int advancedprocess(const unsigned char*, int, int, int, int*, int*, int) { return -1; }

}  // namespace binarization
