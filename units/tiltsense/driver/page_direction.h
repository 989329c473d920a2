// The page-direction driver: one pass on the page and, when its vote is
// weak, one on the inverted page; the two votes merged into a direction, a
// confidence and the dominant script.
#pragma once

#include "engine_bundle.h"
#include "text_records.h"

namespace tiltsense {

constexpr int kCombinedListMismatch = -10000;
// A confidence (x 1000) of this or more the unit's entry reads as no answer.
constexpr int kNoAnswerConfidence = 100000;

struct AD_OUTPUT {
    int line_direction;
    int confidence;  // x 1000
    int direction;   // 0 .. 3, or -1
    int first_pass_direction;
    int second_pass_direction;
    int first_pass_cuts;
    int second_pass_cuts;
    int kind1_cuts;
    int kind2_cuts;
    int kind3_cuts;
    int category;
    int dark_ground;  // 1: read as light print on a dark ground, on the inverted page alone
};

// The per-pass results the final decision merges.
struct PassResult {
    int direction = -1;
    float confidence = 0.0f;
    int count = 0;
    int unsure = 0;
    int fewLines = 0;
    float sums[5] = {0, 0, 0, 0, 0};
};

// Replaces the vote that ends each pass (pass 0 on the page, 1 on the
// inverted page), so that tests can script what the passes found. It gets
// the number of lines the pass would vote on and fills the result and the
// script histogram; its return value is the pass's. Null: the real vote.
using PassVoteSeam = int (*)(int pass, int lineCount, PassResult& result, int* histogram);
void set_pass_vote_seam(PassVoteSeam seam);

// CPU milliseconds spent in the driver's stages, summed over its passes, for
// the benchmarks. Null (the default) measures nothing.
struct StageTimes {
    double reduction = 0;  // reduction, texture test and binarization
    double lines = 0;      // labelling, noise removal, line building and verification
    double selection = 0;  // line selection and the text detector
    double cutting = 0;    // cutting, checking and ordering the line images
    double vote = 0;
};
void set_stage_times(StageTimes* times);

// Frees the working arrays kept from one page to the next (the passes' and
// the labelling's): the next detection allocates them afresh, as tests that
// make a chosen allocation fail need.
void release_kept_arrays();

// Whether the inverted second pass runs after a first pass.
bool needs_second_pass(const PassResult& first);
// How many of a pass's `lines` its vote reads: `maxLines`, or every line up
// to kMostVoteLines when the page offers more.
constexpr int kMostVoteLines = 32;
int vote_line_count(int lines, int maxLines);
// The merged direction and confidence (x 1000) of the two passes; a decided
// direction's confidence stays below kNoAnswerConfidence.
void final_decision(const PassResult pass[2], int& direction, int& confidence, float* totals);

// The driver; `out` is written in every case. 0 or the failing step's code.
// `pageCopy`, when given, is a w x h copy of the page (rows w bytes apart)
// the caller made already: the driver works in it instead of its own.
int auto_orientation_iPrax_v2(STRONGCLASSIFIER* detector, void* networkA, void* networkB, void* networkC,
                              void* networkD, unsigned char* page, int w, int h, int stride, int dpi, AD_OUTPUT& out,
                              char* name1, char* name2, int coverageCheck, int maxLines,
                              unsigned char* pageCopy = nullptr);

// The wrapper the unit's entry calls. Its OpenCV steps run on the calling
// thread; OpenCV's process-wide settings are left as they are.
int auto_page_direction_detection_iPrax3(ENGINE_BUNDLE* engines, void* unused1, unsigned char* page,
                                         unsigned char* pageCopy, int w, int h, int stride, int dpi, float unused3,
                                         int* unused4, int* direction, int* confidence, float* unused5, long& clock,
                                         char* name1, char* name2, int coverageCheck, int* category);

}  // namespace tiltsense
