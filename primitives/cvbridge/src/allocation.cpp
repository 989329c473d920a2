// Row-padded image allocation and its release.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "cvbridge/cvbridge_exports.h"
#include "row_padded.h"

namespace {

constexpr size_t kRowAlignment = 64;

}  // namespace

// Sizes in size_t with overflow checks: a 32-bit step x height product wraps
// for large pages and would hand out a short buffer.
bool RowPaddedLayout(int width, int height, size_t pixelSize, size_t& step, size_t& total)
{
    // Sizes below 1 are turned away before the casts to size_t, where a negative width or height
    // would become a huge positive number.
    if (width < 1 || height < 1 || pixelSize == 0)
        return false;
    size_t rowBytes = 0;
    // The second test keeps the rounding below from wrapping, since it first adds kRowAlignment -
    // 1.
    if (__builtin_mul_overflow(static_cast<size_t>(width), pixelSize, &rowBytes) ||
        rowBytes > SIZE_MAX - (kRowAlignment - 1))
        return false;
    // Rounds up to a multiple of 64: 100 three-byte pixels take 300 bytes, (300 + 63) / 64 is 5,
    // so the step is 320.
    const size_t rowStep = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // The step goes back to callers through an int, so a longer row is refused.
    if (rowStep > static_cast<size_t>(INT_MAX))
        return false;
    size_t bytes = 0;
    if (__builtin_mul_overflow(rowStep, static_cast<size_t>(height), &bytes))
        return false;
    // Both outputs are set only after every check has passed; on failure they keep their old
    // values.
    step = rowStep;
    total = bytes;
    return true;
}

void* RowPaddedAlloc(int width, int height, size_t pixelSize, int* step)
{
    if (step == nullptr)
        return nullptr;
    size_t rowStep = 0;
    size_t total = 0;
    if (!RowPaddedLayout(width, height, pixelSize, rowStep, total))
        return nullptr;
    // The 64 governs the distance between rows; the block itself starts wherever malloc places it.
    void* block = std::malloc(total);
    if (block == nullptr)
        return nullptr;
    *step = static_cast<int>(rowStep);
    return block;
}

extern "C" {

Ipp16s* IPPShare_ippiMalloc_16s_C1(int width, int height, int* step)
{
    return static_cast<Ipp16s*>(RowPaddedAlloc(width, height, sizeof(Ipp16s), step));
}

void IPPShare_ippiFree(void* ptr)
{
    // A null pointer is accepted and does nothing, so the result of a failed allocation may be
    // passed here.
    std::free(ptr);
}

Ipp8u* IPPMini_ippiMalloc_8u_C3(int width, int height, int* step)
{
    return static_cast<Ipp8u*>(RowPaddedAlloc(width, height, 3, step));
}

void IPPMini_ippiFree(void* ptr)
{
    std::free(ptr);
}

IppStatus IPPMini_ippStaticInit(void)
{
    return ippStsNoErr;
}

}  // extern "C"
