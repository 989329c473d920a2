// Horizontal strips of a page under a memory budget: strips of S rows that
// overlap by 8 rows, twice the 4-row margin that the edge detector and the
// fringe leave at the top and bottom of a strip.
#pragma once

#include <vector>

namespace helper {

constexpr int kStripOverlap = 8;
constexpr int kMinStripHeight = 9;

struct Strip {
    int firstRow;
    int rows;
};

// S = max(9, budget / (2 * rowBytes)); 0 when rowBytes is not positive.
int StripHeight(int memoryBudget, int rowBytes);

// One strip of the whole height when it is at most S; otherwise strips of S
// rows starting every S - 8 rows while they fit, then one of the rows left.
std::vector<Strip> PlanStrips(int height, int stripHeight);

}  // namespace helper
