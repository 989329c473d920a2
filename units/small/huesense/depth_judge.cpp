/*
 * Runs the colour judgement from the caller's image record to the answer code. HueSense checks the
 * request, wraps the caller's pixels in a working record and asks Hx5GetBestDepthEx2, which looks
 * up the thresholds and passes them to JudgeMonoOrColor. That one reduces the page, marks the dots
 * and judges them, stopping at the first failure. Depths come back positive and failures negative
 * in the same integer, and HueSense translates both for its caller.
 */
#include <cstdlib>

#include "frame/small_unit.h"
#include "hue_sense.h"

namespace huesense {

// The row is sensitivity + 7, so 0 picks {30, 3} and 7 picks {10, 2}. Neither column rises down
// the table: a higher sensitivity accepts weaker colour and smaller clusters.
const int32_t Param_sens[15][2] = {
    {45, 40}, {45, 30}, {40, 20}, {40, 12}, {40, 7}, {35, 4}, {35, 3}, {30, 3},
    {26, 3},  {22, 3},  {22, 2},  {18, 2},  {14, 2}, {12, 2}, {10, 2},
};

namespace {

// Releases a working image's pixels when it goes.
struct OwnedImage {
    _HX5IMG image{};
    // A stage that failed or was skipped leaves pData null, which free accepts.
    ~OwnedImage() { std::free(image.pData); }
};

// Describes an 8-bit image of the reduced size, one byte per pixel without row padding. pData
// stays null, so the receiver has nothing to free.
void Describe(const _HX5IMG& reduced, _HX5IMG* descriptor) {
    _HX5IMG d{};
    d.nBitsPerPixel = 8;
    d.nColorOrder = 0;
    d.nWidth = reduced.nWidth;
    d.nHeight = reduced.nHeight;
    d.nBytesPerLine = reduced.nWidth;
    d.nImageSize = reduced.nWidth * reduced.nHeight;
    d.nXResolution = reduced.nXResolution;
    d.nYResolution = reduced.nYResolution;
    d.nRoiRight = reduced.nWidth - 1;
    d.nRoiBottom = reduced.nHeight - 1;
    *descriptor = d;
}

}  // namespace

int JudgeMonoOrColor(const _HX5IMG* image, int32_t minCluster, int32_t threshold, int32_t descriptorRequest,
                     int32_t mode, bool, _HX5IMG* descriptor, int* depth) {
    OwnedImage reduced, dots;
    unsigned count = 0;
    // Each stage below runs only while rc is 0, so the first failure is the one kept.
    int rc = image->nBitsPerPixel == 24 ? 0 : kHx5Unsupported;
    if (rc == 0) rc = ResizeImage(image, &reduced.image);
    // Mode 16 leaves dots empty and count at 0, which JudgeColor answers with depth 1.
    if (rc == 0 && mode != 16) rc = FindColorDot(&reduced.image, &dots.image, static_cast<uint8_t>(threshold), &count);
    if (rc == 0) rc = JudgeColor(&dots.image, static_cast<int32_t>(count), minCluster, depth);
    // Also runs after a failure; if the reduction did not succeed, the description is of an empty
    // image.
    if (descriptorRequest >= 0) {
        Describe(reduced.image, descriptor);
        if (rc != 0) rc = kHx5OutOfMemory;
    }
    return rc;
}

int Hx5GetBestDepthEx2(const _HX5IMG* image, _HX5DOptC options, _HX5IMG*, _HX5DOptG) {
    // Outside its rows the sensitivity table has no values to give.
    if (options.sensitivity < -7 || options.sensitivity > 7) return kHx5BadArgument;
    const int32_t threshold = Param_sens[options.sensitivity + 7][0];
    const int32_t minCluster = Param_sens[options.sensitivity + 7][1];
    int depth = 1;
    _HX5IMG descriptor{};
    // The sensitivity is checked before this, so a bad one is refused even without an image.
    if (!image) return depth;
    // A backgroundSensitivity of -8 gives -1, the same as no request.
    const int32_t request = (options.flags & 1) ? options.backgroundSensitivity + 7 : -1;
    const int rc = JudgeMonoOrColor(image, minCluster, threshold, request, options.mode, (options.flags & 2) != 0,
                                    &descriptor, &depth);
    return rc != 0 ? rc : depth;
}

int32_t ConvertRcToI3ipEC(int32_t code) {
    switch (code) {
        case kHx5Unsupported: return small_unit::kUnsupportedPixelType;
        case kHx5OutOfMemory: return small_unit::kOutOfMemory;
        case kHx5BadArgument: return small_unit::kParameterError;
        default: return small_unit::kDone;
    }
}

int HueSense(const I3ipImageInfo* input, int* code) {
    if (!input || !code) return small_unit::kParameterError;
    // *code is input as well as output: it must be 0 on entry. This and the next two refusals
    // store the colour judgement.
    if (*code != 0) {
        *code = kJudgedColour;
        return small_unit::kBadRequest;
    }
    if (!input->data) {
        *code = kJudgedColour;
        return small_unit::kNoImageData;
    }
    if (input->bitsPerPixel != 24) {
        *code = kJudgedColour;
        return small_unit::kUnsupportedPixelType;
    }
    // The page only borrows the caller's pixels; nothing here writes or frees them.
    _HX5IMG page{};
    page.pData = input->data;
    page.nBitsPerPixel = 24;
    page.nColorOrder = 0;
    page.nWidth = static_cast<int32_t>(input->width);
    page.nHeight = static_cast<int32_t>(input->height);
    page.nBytesPerLine = static_cast<int32_t>(input->bytesPerLine);
    page.nImageSize = static_cast<int32_t>(input->bytesPerLine * input->height);
    page.nXResolution = input->resolution;
    page.nYResolution = input->resolution;
    page.nRoiRight = page.nWidth - 1;
    page.nRoiBottom = page.nHeight - 1;

    // Zeroed options mean sensitivity 0, the dot search on and no description.
    const int depth = Hx5GetBestDepthEx2(&page, _HX5DOptC{}, nullptr, _HX5DOptG{});
    if (depth < 0) {
        const int result = ConvertRcToI3ipEC(depth);
        if (result != small_unit::kDone) *code = kJudgedColour;
        return result;
    }
    *code = depth == 1 ? kJudgedBlackAndWhite : depth == 8 ? kJudgedGrey : kJudgedColour;
    return small_unit::kDone;
}

}  // namespace huesense
