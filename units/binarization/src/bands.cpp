/*
 * Cuts a page into bands for parallel threads and picks the thread count; own rows tile the page
 * without gaps, only read rows overlap.
 */
#include "bands.h"

#include <algorithm>
#include <unistd.h>

namespace binarization {

Band PlanBand(int height, int n, int i, int overlap) {
    if (n < 1) n = 1;
    const int bandH = height / n;
    Band band{};
    band.ownFirst = i * bandH;
    // Height 10, n 3, overlap 2: band 1 owns rows 3 to 5 and reads 1 to 7; band 2 owns 6 to 9.
    band.ownRows = (i == n - 1) ? height - bandH * (n - 1) : bandH;
    const int o = n > 1 ? overlap : 0;
    const int top = i > 0 ? o : 0;
    const int bottom = i < n - 1 ? o : 0;
    band.first = std::max(band.ownFirst - top, 0);
    const int end = std::min(band.ownFirst + band.ownRows + bottom, height);
    band.rows = end - band.first;
    return band;
}

int BandThreads(bool ignoreLimit, int limit) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int v = online > 0 ? static_cast<int>(std::min(online, 64L)) : 1;
    if (!ignoreLimit) v = std::min(v, std::max(limit, 1));
    return std::min(v, kMaxBands);
}

}  // namespace binarization
