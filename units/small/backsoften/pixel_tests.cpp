/*
 * Answers yes or no for one pixel against one cluster, by its box, its neighbours and its channel
 * order, and looks for a flag near a mask position. The functions keep no state and leave it to
 * the caller to pass readable three-byte pixels, red first.
 */
#include "pixel_tests.h"

namespace backsoften {

namespace {

// A pair of channels whose representatives differ by this much keeps its order.
constexpr int kOrderDifference = 9;

bool InRange(uint8_t value, const _CLUSTERINFO& range) { return value >= range.min && value <= range.max; }

}  // namespace

bool IsDarkCluster(const _CLUSTERINFORGB& c) { return c.r.max < 96 && c.g.max < 96 && c.b.max < 96; }

bool IsSimilarColor(const uint8_t* pixel, const _CLUSTERINFORGB& c) {
    const int32_t rpr[3] = {c.r.rpr, c.g.rpr, c.b.rpr};
    // Channels by falling rpr; a stable order keeps red, green, blue on ties.
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && rpr[order[j]] > rpr[order[j - 1]]; --j) {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (int k = 0; k < 2; ++k) {
        const int earlier = order[k], later = order[k + 1];
        // Direct neighbours in the sorted order are compared, so rpr 100, 95, 90 tests nothing
        // although first and last are 10 apart.
        if (rpr[earlier] - rpr[later] >= kOrderDifference && pixel[earlier] < pixel[later]) return false;
    }
    return true;
}

bool InBox(const uint8_t* pixel, const _CLUSTERINFORGB& c) {
    return InRange(pixel[0], c.r) && InRange(pixel[1], c.g) && InRange(pixel[2], c.b);
}

bool CheckNeighborColor(const uint8_t* pixel, int x, int y, int width, int height, int bytesPerLine,
                        const _CLUSTERINFORGB& c) {
    for (int dy = -1; dy <= 1; ++dy) {
        if (y + dy < 0 || y + dy >= height) continue;
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || x + dx < 0 || x + dx >= width) continue;
            // The bounds are checked before the address is used, so neither padding nor a byte
            // outside the image is read. The signed cast lets dy = -1 step back one row.
            if (!InBox(pixel + dy * static_cast<long>(bytesPerLine) + 3 * dx, c)) return false;
        }
    }
    return true;
}

uint8_t CheckFlags5x5(const uint8_t* position, int stride) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (const uint8_t flag = position[dy * static_cast<long>(stride) + dx]) return flag;
    return 0;
}

}  // namespace backsoften
