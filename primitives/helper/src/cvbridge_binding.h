// libhelper's binding of libcvbridge: the handle, libhelper's own folder and
// the six primitives it uses, bound by their plain names.
#pragma once

#include "cvbridge/ipp_types.h"

#include <cstddef>

namespace helper {

using Convert8u16sFn = IppStatus (*)(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize roi);
using Filter16sFn = IppStatus (*)(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize roi,
                                  const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor);
using ThresholdLTVal8uFn = IppStatus (*)(Ipp8u* srcDst, int step, IppiSize roi, Ipp8u threshold, Ipp8u value);
using StaticInitFn = IppStatus (*)();
using Malloc16sFn = Ipp16s* (*)(int width, int height, int* step);
using FreeFn = void (*)(void* ptr);

constexpr std::size_t kModulePathSize = 256;

extern void* gI3ipShareDLL;
extern char gMyPath[kModulePathSize];
extern Convert8u16sFn gIPPShare_ippiConvert_8u16s_C1R;
extern Filter16sFn gIPPShare_ippiFilter_16s_C1R;
extern ThresholdLTVal8uFn gIPPShare_ippiThreshold_LTVal_8u_C1IR;
extern StaticInitFn gIPPShare_ippStaticInit;
extern Malloc16sFn gIPPShare_ippiMalloc_16s_C1;
extern FreeFn gIPPShare_ippiFree;

// Binds "<folder of libhelper>/libcvbridge.so": 0, or -1 with nothing bound.
int LoadI3ipShare();
// The same from a given folder (tests bind a stand-in this way).
int LoadI3ipShareFrom(const char* folder);
// Closes libcvbridge and clears the handle and the six pointers.
void FreeI3ipShare();
// True while libcvbridge is bound; the work functions refuse otherwise.
bool IsBound();

// i3Helper_InitIPP / i3Helper_FreeIPP.
int InitIPP();
void FreeIPP();

// A 16-bit buffer from libcvbridge's row-padded allocator, released with its
// free primitive.
class PrimitiveBuffer {
public:
    PrimitiveBuffer(int width, int height) : data_(gIPPShare_ippiMalloc_16s_C1(width, height, &step_)) {}
    ~PrimitiveBuffer() {
        if (data_) gIPPShare_ippiFree(data_);
    }
    PrimitiveBuffer(const PrimitiveBuffer&) = delete;
    PrimitiveBuffer& operator=(const PrimitiveBuffer&) = delete;
    Ipp16s* get() const { return data_; }
    int step() const { return step_; }

private:
    int step_ = 0;
    Ipp16s* data_;
};

}  // namespace helper
