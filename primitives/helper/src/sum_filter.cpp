#include "sum_filter.h"

#include "cvbridge_binding.h"

#include <cstdint>
#include <vector>

namespace helper {
namespace {

constexpr int kWindow = 5;

// Sums of the 24 neighbours in arithmetic modulo 2^bits of T, written
// through `store`. Column sums of five rows, then five-column sums.
template <typename T, typename Store>
bool NeighbourSums(const Ipp8u* src, int srcStep, int width, int height, Store store) {
    if (height < kWindow || width < kWindow) return true;
    std::vector<T> columns;
    try {
        columns.assign(static_cast<std::size_t>(width), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto row = [&](int y) { return src + static_cast<std::ptrdiff_t>(y) * srcStep; };
    for (int i = 0; i < kWindow - 1; ++i) {
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] + row(i)[x]);
    }
    for (int y = 2; y <= height - 3; ++y) {
        const Ipp8u* adding = row(y + 2);
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] + adding[x]);
        T sum = static_cast<T>(columns[0] + columns[1] + columns[2] + columns[3] + columns[4]);
        const Ipp8u* centre = row(y);
        for (int x = 2; x <= width - 3; ++x) {
            if (x > 2) sum = static_cast<T>(sum + columns[x + 2] - columns[x - 3]);
            store(x, y, static_cast<T>(sum - centre[x]));
        }
        const Ipp8u* leaving = row(y - 2);
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] - leaving[x]);
    }
    return true;
}

}  // namespace

int SumFilter8u(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, const IppiSize* size, Ipp8u value) {
    if (!IsBound() || !src || !dst || !size) return 0;
    const int width = size->width;
    const int height = size->height;
    bool ok = NeighbourSums<uint8_t>(src, srcStep, width, height, [&](int x, int y, uint8_t sum) {
        dst[static_cast<std::ptrdiff_t>(y) * dstStep + x] = sum;
    });
    if (!ok) return 0;
    return gIPPShare_ippiThreshold_LTVal_8u_C1IR(dst, dstStep, IppiSize{width, height}, 1, value) == 0 ? 1 : 0;
}

int SumFilter8u16s(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, const IppiSize* size,
                   Ipp16s value) {
    if (!IsBound() || !src || !dst || !size || dstStep % 2 != 0) return 0;
    const std::ptrdiff_t dstStride = dstStep / 2;
    return NeighbourSums<uint16_t>(src, srcStep, size->width, size->height, [&](int x, int y, uint16_t sum) {
               Ipp16s v = static_cast<Ipp16s>(sum);
               dst[y * dstStride + x] = v < 1 ? value : v;
           })
               ? 1
               : 0;
}

}  // namespace helper
