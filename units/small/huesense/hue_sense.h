// Colour detection: is a 24-bit page a colour page, or can it be delivered
// in black and white?
//
// The page is reduced by block means to between 50 and 100 pixels per inch.
// A reduced pixel is a colour dot when its channels spread by at least the
// dot threshold and its largest channel is above 60. The page is colour when
// there are 11 dots or more and either 2 % or more of the reduced pixels are
// dots, or the dots away from the page margins form a cluster whose bounding
// box is at least the minimum cluster size in both directions. Only colour
// (depth 24) or black and white (depth 1) is ever answered.
//
// Defaults (sensitivity 0): dot threshold 30, minimum cluster 3.
#pragma once

#include <cstdint>

#include "records/i3ip_image_info.h"
#include "records/kezt_records.h"

namespace huesense {

// Results of the depth judge.
enum : int {
    kHx5BadArgument = -1001,
    kHx5OutOfMemory = -1002,
    kHx5Unsupported = -1003,
};

// Judgement codes the entry hands back.
enum : int {
    kJudgedColour = 2,
    kJudgedGrey = 3,
    kJudgedBlackAndWhite = 4,
};

// Options of the depth judge.
struct _HX5DOptC {
    int32_t mode;         // 16: no colour-dot search (always black and white)
    int32_t sensitivity;  // -7..7, row of Param_sens
    int32_t flags;        // bit 0: describe the reduced image to the caller
    int8_t backgroundSensitivity;  // with flag bit 0: -7 or more asks for the description
};

// Second option record of the judge; not consulted.
struct _HX5DOptG {
    int32_t reserved[4];
};

// Per sensitivity -7..7: {dot threshold, minimum cluster size in reduced pixels}.
extern const int32_t Param_sens[15][2];

// Best depth of a 24-bit image: 1 or 24, or a negative Hx5 code.
int Hx5GetBestDepthEx2(const _HX5IMG* image, _HX5DOptC options, _HX5IMG* ignored, _HX5DOptG ignoredOptions);

// The judgement: 0 and *depth, or a negative Hx5 code. A descriptor request
// of 0 or more describes the reduced image in *descriptor (no pixels) and
// reports every failure as out of memory.
int JudgeMonoOrColor(const _HX5IMG* image, int32_t minCluster, int32_t threshold, int32_t descriptorRequest,
                     int32_t mode, bool ignored, _HX5IMG* descriptor, int* depth);

// Block-mean reduction by the factor of the x resolution (1 below 100 dpi up
// to 12 from 600 dpi); the reduced pixels are malloc'ed into out->pData.
// 0 or out of memory.
int ResizeImage(const _HX5IMG* source, _HX5IMG* reduced);

// Reduction factor for a resolution.
int ReductionFactor(int32_t resolution);

// Marks the colour dots of the reduced image in a new 1-bit image (calloc'ed
// into dots->pData, first pixel in the most significant bit, 4-byte rows).
int FindColorDot(const _HX5IMG* reduced, _HX5IMG* dots, uint8_t threshold, unsigned* count);

// Depth 1 or 24 from the dot image: 0, or out of memory when labelling fails.
int JudgeColor(const _HX5IMG* dots, int32_t count, int32_t minCluster, int* depth);

// The unit result for a depth-judge code.
int32_t ConvertRcToI3ipEC(int32_t code);

// The whole unit entry: result code of the unit set, judgement in *code.
int HueSense(const I3ipImageInfo* input, int* code);

}  // namespace huesense
