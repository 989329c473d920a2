// Checks of the ink inside and beside candidate lines: verification rejects
// boxes that do not hold one line of characters; underline detection marks
// lines with a rule along one side.
#pragma once

#include "text_records.h"

namespace tiltsense {

// Verdicts of textline_verification.
constexpr int kVerdictAccepted = -1;
constexpr int kVerdictStacked = 1;
constexpr int kVerdictNoInk = 2;
constexpr int kVerdictScribble = 3;
constexpr int kVerdictNarrowHeavy = 4;
constexpr int kVerdictSolid = 5;

// Sets `verdict` of the n lines; copies the accepted ones into out (n lines
// prepared with init_textline), each with `index` = its place there. rows
// are the h rows of the reduced binary page (ink 0). 0, or 65535 (nOut 0).
int textline_verification(unsigned char** rows, int w, int h, TEXTLINE* lines, int n, TEXTLINE* out, int& nOut,
                          int vertical);

// Look for a rule within one core thickness above/below (left/right of) the
// core and write the line's rule fields. 0, or 65535 (line unmarked).
int detect_horizontal_underline(CC_IMG components, TEXTLINE& line, int rate);
int detect_vertical_underline(CC_IMG components, TEXTLINE& line, int rate);

// True when a component reaching beyond both ends of the line runs along
// one of its sides within one line thickness (a ruled frame, a table cell).
bool is_underlined_textline(CC_IMG components, TEXTLINE line);

}  // namespace tiltsense
