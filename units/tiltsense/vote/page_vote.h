// The page's text direction from its selected line crops: the lines are
// scored, their results voted by confidence, and a weak or empty vote gets
// one more recognition stage with other scorers.
#pragma once

#include "line_scoring.h"
#include "text_records.h"

namespace tiltsense {

// The scorers the vote calls; tests replace them with scripted results.
struct VoteScorers {
    decltype(&BaselineScore_cnn) single;
    decltype(&BaselineScore_cnn_novalidate) single_novalidate;
    decltype(&BaselineScore_cnn_combine_v1) two_engine;
    decltype(&BaselineScore_cnn_combine_complex) complex;
    decltype(&BaselineScore_cnn_combine_complex_novalidate) complex_novalidate;
    decltype(&BaselineScore_cnn_combine_complex_reverse) complex_reverse;
    decltype(&BaselineScore_cnn_3patch_complex) three_patch;
};
extern VoteScorers gVoteScorers;

// Adds one result to the vote; a confidence above 1.0 with flag 1 is
// doubled (and written back). Returns 0.
int voteByConfidence(int* votes, double* sums, int& best, double& bestSum, int& second, double& secondSum,
                     int direction, float& confidence, int flag);

// Adds the labels 0 .. last of one scorer call to the script histogram:
// Chinese, Japanese and Korean labels weigh 4 in the page's left third
// (else 3), every other label 1.
void add_language_score(int* histogram, int* labels, int pageWidth, TEXTLINE line, int rate, int last);

// Votes the first min(count, maxLines) lines (crops of weight 0 skipped).
// The caller presets direction -1 and the flags, count and confidence 0;
// the histogram is only added to. pageConfidence receives the winning
// direction's written sum (0 without a direction). 0, 65535, or a failed
// scorer's code.
int orient_identify_cnn(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, TEXTLINE* lines,
                        TEXT_IMAGE** crops, int count, int r, char* name1, char* name2, float& pageConfidence,
                        int& direction, long& startTime, int maxLines, int& voteCount, int& unsure, float* sums,
                        int& fewLines, int* histogram);

}  // namespace tiltsense
