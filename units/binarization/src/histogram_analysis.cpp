#include "histogram_analysis.h"

#include <algorithm>

namespace binarization {

void CreateHist(const unsigned char* src, int height, int width, uint32_t* hist, int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return;
    const int shortSide = std::min(height, width);
    const int margin = shortSide >= 200 ? 50 : 0;
    const int step = std::max(1, (shortSide - 2 * margin) / divisor);
    for (int y = margin; y < height - margin; y += step) {
        const unsigned char* row = src + static_cast<std::size_t>(y) * width;
        for (int x = margin; x < width - margin; x += step) ++hist[row[x]];
    }
}

}  // namespace binarization
