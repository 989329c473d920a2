// Growth of horizontal and vertical text lines from seed components: every
// free component seeds a line that is extended towards its start and then
// its end by components of about the same thickness lying in its band.
#pragma once

#include "text_records.h"

namespace tiltsense {

// One search step's candidate lists hold at most this many entries minus one.
constexpr int kCandidateListLimit = 30;

// Grows the lines of one direction. *out is a new[] array (release it with
// release_textlines); its first *nOut lines are the kept ones. 0, or 65535
// when memory runs out (outputs unwritten). pageRows, rate and the names
// are carried for the caller and not read.
int cc2textline_horizontal_init_v4(CC* cc, int n, TEXTLINE** out, int* nOut, int** labelRows,
                                   unsigned char** pageRows, int w, int h, int rate, char* name1, char* name2,
                                   int coverageCheck);
int cc2textline_vertical_init_v4(CC* cc, int n, TEXTLINE** out, int* nOut, int** labelRows,
                                 unsigned char** pageRows, int w, int h, int rate, char* name1, char* name2,
                                 int coverageCheck);

// The searches extend `line` by whole steps; 0, or 65530 when one step
// meets too many candidates. `pass` is not read.
int search_left_v3_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);
int search_right_v3_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);
int search_left_v3_2(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);
int search_top_v2_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);
int search_bottom_v2_1(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);
int search_top_v2_2(CC* cc, int n, unsigned char* seen, int* work, int* rest, int** labelRows, int w, int h,
                     TEXTLINE* line, int* members, int pass, int* topProfile, int* bottomProfile);

// The dominant row of profile[lo .. hi - 1], or `previous` when its peak
// does not lead the rest of the window by 2.
int hist_peak(int* profile, int lo, int hi, int previous);

// How much two overlapping lines share their overlap band (0 .. 1), or 0
// after trimming the line that only reaches marginally into it.
float hist_overlap(TEXTLINE& a, TEXTLINE& b, CC* cc, int n, int vertical, float rateX, float rateY);

}  // namespace tiltsense
