#include "post_filters.h"

#include "bands.h"
#include "bin_params.h"
#include "morphology.h"
#include "stain_removal.h"
#include "work_buffer.h"

#include <algorithm>
#include <cstring>

namespace binarization {
namespace {

constexpr int kMaxStainSize = 30;
constexpr int kMaxCouplingSize = 7;
constexpr int kMaxLineSize = 6;

using StainFunction = int (*)(const unsigned char*, unsigned char*, int, int, int, const MarginPtXYSize*);
using FilterFunction = int (*)(const unsigned char*, unsigned char*, int, int, int);
using ThreadBody = void* (*)(void*);

template <typename Block>
int AllBlocksDone(const Block* blocks, int n) {
    for (int i = 0; i < n; ++i)
        if (blocks[i].result != 0) return -1;
    return 0;
}

// Stain removal on bands: each band labels its own rows and the overlap
// around them; its margins leave every component to the band whose own rows
// hold its top-left corner, so no two bands whiten the same pixels.
int StainOnBands(ThreadBody body, const unsigned char* src, unsigned char* dst, int height, int width,
                 int maxSize, int n) {
    if (maxSize == 0) return -1;
    n = std::clamp(n, 1, kMaxBands);
    const int limited = std::min(maxSize, std::max(height, width));
    const int overlap = n > 1 ? std::min(std::max(limited, 0), height / n) : 0;
    StainBandBlock blocks[kMaxBands];
    for (int i = 0; i < n; ++i) {
        const Band b = PlanBand(height, n, i, overlap);
        MarginPtXYSize margins;
        margins.top = b.ownFirst - b.first;
        const int below = b.first + b.rows - (b.ownFirst + b.ownRows);
        margins.bottom = i < n - 1 ? below + 1 : 0;
        const std::size_t origin = static_cast<std::size_t>(b.first) * width;
        blocks[i] = StainBandBlock{src + origin, dst + origin, b.rows, width, maxSize, margins, 0};
    }
    RunBandBodies(n, body, blocks);
    return AllBlocksDone(blocks, n);
}

// A filter on bands: each band filters its rows and the overlap around them,
// and stores its own rows. The overlap covers the filter's whole reach, so
// the bands equal one pass.
int FilterOnBands(ThreadBody body, const unsigned char* src, unsigned char* dst, int height, int width, int size,
                  int overlap, int n) {
    if (size == 0) return -1;
    n = std::clamp(n, 1, kMaxBands);
    FilterBandBlock blocks[kMaxBands];
    for (int i = 0; i < n; ++i) {
        const Band b = PlanBand(height, n, i, overlap);
        const std::size_t origin = static_cast<std::size_t>(b.first) * width;
        blocks[i] = FilterBandBlock{src + origin, dst + origin, b.rows, width, size, b.ownFirst - b.first, b.ownRows, 0};
    }
    RunBandBodies(n, body, blocks);
    return AllBlocksDone(blocks, n);
}

// One filter band, into a buffer of its own: the buffer's own rows start
// from dst (what the filter leaves unwritten there stays), the overlap rows
// from src.
int FilterBand(FilterFunction filter, const FilterBandBlock& b) {
    const std::size_t pixels = PixelCount(b.height, b.width);
    WorkBuffer<unsigned char> local = AllocateZeroed<unsigned char>(pixels);
    if (!local) return -1;
    const std::size_t own = static_cast<std::size_t>(b.ownFirst) * b.width;
    std::memcpy(local.get(), b.src, pixels);
    std::memcpy(local.get() + own, b.dst + own, PixelCount(b.ownRows, b.width));
    if (filter(b.src, local.get(), b.height, b.width, b.size) != 0) return -1;
    std::memcpy(b.dst + own, local.get() + own, PixelCount(b.ownRows, b.width));
    return 0;
}

template <StainFunction stain>
void* RunStainBlock(void* block) {
    auto* b = static_cast<StainBandBlock*>(block);
    b->result = stain(b->src, b->dst, b->height, b->width, b->maxSize, &b->margins);
    return nullptr;
}

template <FilterFunction filter>
void* RunFilterBlock(void* block) {
    auto* b = static_cast<FilterBandBlock*>(block);
    b->result = FilterBand(filter, *b);
    return nullptr;
}

// Reach of the coupling: an erosion and a dilation, each with its frame.
int CouplingOverlap(int k) { return 3 * std::abs(k) + 2; }
int LineOverlap(int p) { return 2 * std::abs(p) + 2; }

struct FilterSet {
    bool stain = false;
    int stainSize = 0;
    bool coupling = false;
    int couplingSize = 0;  // c: also the frame of banded runs
    bool line = false;
    int lineSize = 0;
};

FilterSet ChooseFilters(const int* params, unsigned mode) {
    FilterSet f;
    f.couplingSize = params[kParamTxt] > 0 ? std::min(params[kParamTxt] + 2, kMaxCouplingSize) : 0;
    f.coupling = f.couplingSize > 0 && (mode & kModeText);
    f.stain = params[kParamNoise] != 0;
    f.stainSize = std::min(params[kParamNoise], kMaxStainSize);
    if (mode & (kModeConnect | kModeLineAdd)) {
        const int value = ((mode & kModeConnect) ? params[kParamConnect] : 0) +
                          ((mode & kModeLineAdd) ? params[kParamLineAdd] : 0);
        f.line = value != 0;
        f.lineSize = std::clamp(value, -kMaxLineSize, kMaxLineSize);
    }
    return f;
}

// The three filters of one run: single-band functions on the calling
// thread, or the band drivers.
struct Steps {
    int bands;
    int Stain(const unsigned char* src, unsigned char* dst, int h, int w, int size) const {
        return bands <= 1 ? RemoveStainNew(src, dst, h, w, size, nullptr) : RemoveStainNewEx(src, dst, h, w, size, bands);
    }
    int Couple(const unsigned char* src, unsigned char* dst, int h, int w, int size) const {
        return bands <= 1 ? CouplayFilterIpp(src, dst, h, w, size) : CouplayFilterIppEx(src, dst, h, w, size, bands);
    }
    int Line(const unsigned char* src, unsigned char* dst, int h, int w, int size) const {
        return bands <= 1 ? LineFilterIpp(src, dst, h, w, size) : LineFilterIppEx(src, dst, h, w, size, bands);
    }
};

// The filters in force, in their order. dst and work start as copies of
// src. On the calling thread a failed stain removal or coupling lets the next
// filter read the image before it (stain removal with coupling alone fails);
// on bands a failed stain removal or line filter fails the run at once, and
// a frame of c / 2 pixels is whitened after every banded run but stain
// removal alone.
int RunFilters(const FilterSet& f, const Steps& steps, const unsigned char* src, unsigned char* dst,
               unsigned char* work, int h, int w) {
    const bool banded = steps.bands > 1;
    const std::size_t pixels = PixelCount(h, w);
    if (f.stain && !f.coupling && !f.line) return steps.Stain(src, dst, h, w, f.stainSize);

    int rc = 0;
    if (f.coupling && !f.line) {
        const unsigned char* input = src;
        if (f.stain) {
            if (steps.Stain(src, work, h, w, f.stainSize) != 0) return -1;
            input = work;
        }
        rc = steps.Couple(input, dst, h, w, f.couplingSize);
    } else {
        // The line filter last, reading what the earlier filters left.
        const unsigned char* input = src;
        if (f.stain) {
            unsigned char* cleanTo = f.coupling ? dst : work;
            if (steps.Stain(src, cleanTo, h, w, f.stainSize) == 0) input = cleanTo;
            else if (banded) return -1;
        }
        if (f.coupling && steps.Couple(input, work, h, w, f.couplingSize) == 0) {
            input = work;
        } else if (input != work && input != src) {
            // The line filter cannot read the image it writes.
            std::memcpy(work, input, pixels);
            input = work;
        }
        rc = steps.Line(input, dst, h, w, f.lineSize);
    }
    if (!banded) return rc;
    if (rc != 0) return -1;
    Set4SideByteMemery2(dst, h, w, f.couplingSize / 2, 1);
    return 0;
}

}  // namespace

void* RemoveStainNewThr(void* block) { return RunStainBlock<RemoveStainNewBand>(block); }
void* RemoveStainThr(void* block) { return RunStainBlock<RemoveStainBand>(block); }
void* CouplayFilterIppThr(void* block) { return RunFilterBlock<CouplayFilterIpp>(block); }
void* CouplayFilterThr(void* block) { return RunFilterBlock<CouplayFilter>(block); }
void* LineFilterIppThr(void* block) { return RunFilterBlock<LineFilterIpp>(block); }
void* LineFilterThr(void* block) { return RunFilterBlock<LineFilter>(block); }

int RemoveStainNewEx(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize, int n) {
    return StainOnBands(RemoveStainNewThr, src, dst, height, width, maxSize, n);
}

int CouplayFilterIppEx(const unsigned char* src, unsigned char* dst, int height, int width, int k, int n) {
    return FilterOnBands(CouplayFilterIppThr, src, dst, height, width, k, CouplingOverlap(k), n);
}

int LineFilterIppEx(const unsigned char* src, unsigned char* dst, int height, int width, int p, int n) {
    return FilterOnBands(LineFilterIppThr, src, dst, height, width, p, LineOverlap(p), n);
}

int RemoveStainEx(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize, int n) {
    return StainOnBands(RemoveStainThr, src, dst, height, width, maxSize, n);
}

int CouplayFilterEx(const unsigned char* src, unsigned char* dst, int height, int width, int k, int n) {
    return FilterOnBands(CouplayFilterThr, src, dst, height, width, k, CouplingOverlap(k), n);
}

int LineFilterEx(const unsigned char* src, unsigned char* dst, int height, int width, int p, int n) {
    return FilterOnBands(LineFilterThr, src, dst, height, width, p, LineOverlap(p), n);
}

int PostProImageOnBands(const unsigned char* src, unsigned char* dst, int height, int width, const int* params,
                        int mode, int bands) {
    const FilterSet f = ChooseFilters(params, static_cast<unsigned>(mode));
    if (!f.stain && !f.coupling && !f.line) return -1;
    const std::size_t pixels = PixelCount(height, width);
    std::memcpy(dst, src, pixels);
    WorkBuffer<unsigned char> work = AllocateZeroed<unsigned char>(pixels);
    if (!work) return -1;
    std::memcpy(work.get(), src, pixels);
    return RunFilters(f, Steps{bands}, src, dst, work.get(), height, width);
}

int PostProImage(const unsigned char* src, unsigned char* dst, int height, int width, int* params, int mode,
                 int* /*result*/, int flag, int limit) {
    return PostProImageOnBands(src, dst, height, width, params, mode, BandThreads(flag != 0, limit));
}

}  // namespace binarization
