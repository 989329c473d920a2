// The boosted text detector: a cascade of small decision trees over
// gradient-orientation features, slid along a gray line strip. It tells
// whether a candidate line carries text before the network looks at it.
//
// model.dat is a file of 32-bit little-endian words: a header (window width,
// window height, reserved, stage count), then the stages. Reserved words are
// kept in the records but play no part in detection.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tiltsense {

// Seven slots with two readings. Stored form (from the file): slot 2 = x,
// 3 = y of the top-left corner relative to the window, 4 = width,
// 5 = height. Position form for a row stride (GenPosition): the four corner
// offsets, then width, height and area.
struct SUBWINDOW {
    int32_t slot[7];
};

struct RECTFEATURE {
    SUBWINDOW rect;  // stored form
    SUBWINDOW pos;   // position form for the strip being scanned
    int32_t m;       // length of the two reserved arrays
    int32_t reserved0;
    int32_t bin;     // gradient-orientation bin 0..3 whose map the feature sums
    int32_t reserved1[3];
    int32_t* reservedArray0;
    int32_t* reservedArray1;
};

struct TREENODE {
    int32_t feature;    // index into the stage's features
    float threshold;
    int32_t nextBelow;  // >= 0 a node of the stage, -v leaf v
    int32_t nextOther;
};

struct WEAKCLASSIFIER {
    int32_t reserved;
    int32_t featureCount;
    RECTFEATURE* features;
    int32_t nodeCount;
    TREENODE* nodes;  // the last node is the root
    int32_t leafCount;
    float* leaves;    // entry 0 is never reached
    float stageThreshold;
    int32_t reservedWords[5];
    float acceptScore;
    int32_t reservedAfterAccept;
    float rejectScore;
    int32_t reservedAfterReject;
};

struct STRONGCLASSIFIER {
    int32_t reserved;
    int32_t count;  // stages
    int32_t winWidth;
    int32_t winHeight;
    WEAKCLASSIFIER* weak;
};

// One scored window: columns x0..x1 of the strip, rows y0..y1.
struct DETECTWINDOW {
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
    float score;
};

// Limits a loaded model is checked against: a window small enough for the
// 18-row strips the driver cuts, and a bounded stage list.
constexpr int kMaxWindowHeight = 16;
constexpr int kMaxStages = 4096;
constexpr int kMaxStageFeatures = 2;
// The model path buffer: 259 characters and the terminator.
constexpr int kModelPathSize = 260;

// Loads "<directory>/model.dat"; null when the file is missing (logged
// "Can't find dictionary file") or not a valid model (logged "invalid
// dictionary file"). std::bad_alloc passes on.
STRONGCLASSIFIER* TDInit(const char* directory);
void TDRelease(void* detector);

// Reads one stage from `file`; false when the stage is not valid or the file
// ends early. What was read stays in `stage` for TDRelease.
bool LoadWeakClasf(WEAKCLASSIFIER* stage, FILE* file);

// Scores windows along a strip of width x height gray pixels (stride =
// width). Returns the window results (delete[] by the caller) or null with
// count 0 when no window fits. `contrast` is the mean standard deviation of
// the windows that were not flat.
DETECTWINDOW* TextDetection(const STRONGCLASSIFIER* detector, const unsigned char* strip, int width,
                            int height, int& count, float& contrast);

// Inclusive integral images: 32-bit sums, 64-bit sums of squares.
void GenIntMap(const unsigned char* image, int width, int height, int* sums, long* squares);

// Inclusive integral maps of the gradient magnitude split into `bins` (4)
// orientation bins; `maps` are bins arrays of width x height floats, every
// entry of which is written. Maps past the fourth, or all of them when there
// are fewer than four, come out 0.
void GenGradMap(const unsigned char* image, int width, int height, float** maps, int bins);

SUBWINDOW GenPosition(SUBWINDOW stored, int stride);

}  // namespace tiltsense
