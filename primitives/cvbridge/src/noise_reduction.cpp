// Bilateral noise reduction of grey and colour pages, and colour
// convolutions with caller kernels. Each filters the interior that its
// window fits in; the frame outside it is the source's.
#include <cstring>
#include <memory>

#include "colour_planes.h"
#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "filter_workers.h"
#include "tools.h"

namespace {

constexpr int kMaxLevel = 10;
constexpr int kMaxMode = 2;
// Sigma grows linearly with the level: level 3 gives 288 and level 10 gives 960.
constexpr float kSigmaPerLevel = 96.0f;

// Three planes of width x height (step = width) in one row-padded buffer.
struct Planes {
    // Must succeed before the plane pointers are used; on failure they stay null.
    bool Allocate(int width, int height)
    {
        int step = 0;
        buffer.reset(IPPMini_ippiMalloc_8u_C3(width, height, &step));
        if (!buffer)
            return false;
        // A third of the padded step times the height is set aside for each plane. The planes are
        // then used with step = width, so any padding ends up as spare bytes behind each plane and
        // not between its rows.
        const size_t planeBytes = size_t(step / 3) * size_t(height);
        for (int i = 0; i < 3; ++i)
            plane[i] = buffer.get() + i * planeBytes;
        return true;
    }
    // Owns the memory of all three planes; the pointers in plane are valid only as long as it
    // lives.
    PlaneBuffer buffer;
    Ipp8u* plane[3] = {};
};

// The whole source into dst, so the frame the filter leaves is defined.
void CopyFrame(const Ipp8u* src, Ipp8u* dst, size_t bytes)
{
    // In-place calls need no copy, and memmove keeps the result right when the two buffers partly
    // overlap.
    if (src != dst)
        std::memmove(dst, src, bytes);
}

// Bilateral filter of one plane (step = width) over its interior.
void FilterPlane(const Ipp8u* src, Ipp8u* dst, IppiSize size, int mode, int level)
{
    // Mode 2 takes a 5 x 5 window, and any other mode a 3 x 3 one.
    const int margin = mode == 2 ? 2 : 1;
    // Level 0 would make sigma 0, so it takes 1 instead.
    const float sigma = level == 0 ? 1.0f : kSigmaPerLevel * static_cast<float>(level);
    // The filter starts at the first pixel whose window fits: for margin 2 and width 100 that is
    // byte 2 * 100 + 2 = 202.
    const size_t offset = size_t(margin) * size.width + margin;
    const IppiSize interior{size.width - 2 * margin, size.height - 2 * margin};
    const IppiSize kernel{2 * margin + 1, 2 * margin + 1};
    // The status is dropped. Both callers' contract rests on ZedaNr having copied the source into
    // dst beforehand.
    OPCV_ippiFilterBilateral_8u_C1R(src + offset, size.width, dst + offset, size.width, interior, kernel, sigma, sigma);
}

// The order of the checks decides which code a call with several bad arguments gets: mode, level,
// size, then null images.
int NoiseReduceRGB(const Ipp8u* src, Ipp8u* dst, int width, int height, int mode, int level)
{
    if (mode < 0 || mode > kMaxMode)
        return kZedaBadMode;
    if (level < 0 || level > kMaxLevel)
        return kZedaBadLevel;
    // Besides empty images, this refuses widths that are not a multiple of 4: 640 passes and 642
    // does not.
    if (width < 1 || height < 1 || width % 4 != 0)
        return kZedaBadWidth;
    if (src == nullptr || dst == nullptr)
        return kZedaNullImage;
    Planes noisy, filtered;
    if (!noisy.Allocate(width, height) || !filtered.Allocate(width, height))
        return kZedaNoMemory;
    const IppiSize size{width, height};
    if (SplitPlanes(src, 3 * width, noisy.plane, width, size) != ippStsNoErr)
        return kZedaDone;  // the split failed: dst untouched
    // ZedaNr copies each plane before filtering it, so the filtered planes are filled up to their
    // edges and can be merged whole.
    for (int i = 0; i < 3; ++i)
        ZedaNr(noisy.plane[i], filtered.plane[i], size, mode, level);
    MergePlanes(filtered.plane, width, dst, 3 * width, size);
    return kZedaDone;
}

// Expects three kernels of side * side floats, one after another. It works on copies of the planes
// and writes dst only in the final merge, so an earlier failure leaves dst as it was.
bool Convolve24(const Ipp8u* src, Ipp8u* dst, IppiSize size, int radius, const Ipp32f* kernels)
{
    if (src == nullptr || dst == nullptr || kernels == nullptr || radius < 0 || size.width < 1 || size.height < 1)
        return false;
    Planes in, out;
    if (!in.Allocate(size.width, size.height) || !out.Allocate(size.width, size.height))
        return false;
    if (SplitPlanes(src, 3 * size.width, in.plane, size.width, size) != ippStsNoErr)
        return false;
    const int side = 2 * radius + 1;
    // For radius 1 a kernel has 9 values, so channel 0 reads from kernels + 18, channel 1 from
    // kernels + 9 and channel 2 from kernels.
    const size_t kernelSize = size_t(side) * side;
    const size_t offset = size_t(radius) * size.width + radius;
    const IppiSize interior{size.width - 2 * radius, size.height - 2 * radius};
    for (int channel = 0; channel < 3; ++channel) {
        // The filter writes only the interior, so the frame has to be copied from the input plane
        // first.
        CopyFrame(in.plane[channel], out.plane[channel], size_t(size.width) * size.height);
        // Channel 0 takes the third kernel, channel 2 the first.
        const Ipp32f* kernel = kernels + (2 - channel) * kernelSize;
        if (ippiFilter32f(in.plane[channel] + offset, size.width, CV_8UC1, out.plane[channel] + offset, size.width,
                          interior, kernel, IppiSize{side, side}, IppiPoint{radius, radius}) != ippStsNoErr)
            return false;
    }
    return MergePlanes(out.plane, size.width, dst, 3 * size.width, size) == ippStsNoErr;
}

}  // namespace

extern "C" {

// Has no status to return, so bad arguments simply leave dst alone. The mode and level are
// range-checked in NoiseReduceRGB, not here.
void ZedaNr(const Ipp8u* src, Ipp8u* dst, IppiSize size, int mode, int level)
{
    if (src == nullptr || dst == nullptr || size.width < 1 || size.height < 1)
        return;
    try {
        CopyFrame(src, dst, size_t(size.width) * size.height);
        FilterPlane(src, dst, size, mode, level);
    } catch (...) {
        // Nothing is reported; dst holds the source where the filter did not run.
    }
}

int ZedaNrRGB(const Ipp8u* src, Ipp8u* dst, int width, int height, int mode, int level)
{
    try {
        return NoiseReduceRGB(src, dst, width, height, mode, level);
    } catch (...) {
        // Any exception is reported as lack of memory, whatever its cause.
        return kZedaNoMemory;
    }
}

IppStatus Convolution24MonoFilter(const Ipp8u* src, Ipp8u* dst, IppiSize size, int radius, const Ipp32f* kernel)
{
    if (src == nullptr || dst == nullptr || radius < 0)
        return ippStsBadArgErr;
    // The pixels are interleaved, so the offset to the interior is counted in pixels and then
    // times 3: radius 1 and width 100 give (100 + 1) * 3 = 303 bytes. One kernel serves all three
    // channels.
    const size_t offset = (size_t(radius) * size.width + radius) * 3;
    return IPPMini_ippiFilter32f_8u_C3R(src + offset, 3 * size.width, dst + offset, 3 * size.width,
                                        IppiSize{size.width - 2 * radius, size.height - 2 * radius}, kernel,
                                        IppiSize{2 * radius + 1, 2 * radius + 1}, IppiPoint{radius, radius});
}

bool Convolution24(const Ipp8u* src, Ipp8u* dst, IppiSize size, int radius, const Ipp32f* kernels)
{
    try {
        return Convolve24(src, dst, size, radius, kernels);
    } catch (...) {
        // An exception counts as an ordinary failure, since none may pass through the C interface.
        return false;
    }
}

}  // extern "C"
