/*
 * Sizes strips from a memory budget and cuts a page into them; PlanStrips needs a stripHeight
 * above 8 for its loop to move forward.
 */
#include "strips.h"

#include <algorithm>
#include <cstdint>

namespace helper {

int StripHeight(int memoryBudget, int rowBytes) {
    if (rowBytes <= 0) return 0;
    // 64-bit, since doubling rowBytes can overflow an int.
    int64_t rows = static_cast<int64_t>(memoryBudget) / (2 * static_cast<int64_t>(rowBytes));
    return static_cast<int>(std::max<int64_t>(kMinStripHeight, rows));
}

std::vector<Strip> PlanStrips(int height, int stripHeight) {
    std::vector<Strip> strips;
    if (height <= stripHeight) {
        strips.push_back({0, height});
        return strips;
    }
    // Height 20 with strips of 12 gives starts 0, 4 and 8, the last ending exactly at 20.
    for (int first = 0;; first += stripHeight - kStripOverlap) {
        int rows = std::min(stripHeight, height - first);
        strips.push_back({first, rows});
        if (first + rows == height) break;
    }
    return strips;
}

}  // namespace helper
