/*
 * Finds edges in an 8-bit image by widening it to 16 bits one strip at a time and running the
 * 16-bit detector on each strip. One buffer, sized for the tallest strip, is reused throughout,
 * while edges and thresholds go straight into the caller's full-size planes at the strip's first
 * row. The histograms behind the settings are shared by the strips and only added to.
 */
#include "edge_strips.h"

#include "cvbridge_binding.h"
#include "strips.h"

#include <cstdlib>
#include <memory>

namespace helper {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

int GetEdgeThreshold8u8u(const Ipp8u* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr, int thrStep,
                         const IppiSize* size, const EdgeSettings& settings, int memoryBudget) {
    if (!IsBound() || !src || !edge || !thr || !size) return 0;
    const int width = size->width;
    const int height = size->height;
    const int stripHeight = StripHeight(memoryBudget, width);
    if (stripHeight == 0 || height < 1) return 0;

    const int rowBytes = 2 * width;
    const int bufferRows = height <= stripHeight ? height : stripHeight;
    std::unique_ptr<Ipp16s, FreeDeleter> wide(
        static_cast<Ipp16s*>(std::malloc(static_cast<std::size_t>(rowBytes) * bufferRows)));
    // The conversion and the detector both write or read through this buffer, so a failed malloc
    // ends the call before any output is touched.
    if (!wide) return 0;

    for (const Strip& strip : PlanStrips(height, stripHeight)) {
        const std::ptrdiff_t first = strip.firstRow;
        if (gIPPShare_ippiConvert_8u16s_C1R(src + first * srcStep, srcStep, wide.get(), rowBytes,
                                            IppiSize{width, strip.rows}) != 0) {
            // Strips already done keep their edges, thresholds and histogram counts; nothing is
            // rolled back.
            return 0;
        }
        // Made afresh for each strip because the detector overwrites the size it is given.
        IppiSize stripSize{width, strip.rows};
        if (!GetEdgeThreshold16s8u(wide.get(), rowBytes, edge + first * edgeStep, edgeStep, thr + first * thrStep,
                                   thrStep, &stripSize, settings, true)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace helper
