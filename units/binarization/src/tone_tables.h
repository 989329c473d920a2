// The 256-entry tone tables of the black-and-white unit's pre-processing:
// entry i is the output level for input level i.
#pragma once

namespace binarization {

// Gamma: exponent 1 / (|g| x 0.02 + 1), (i / 255)^e x 255 + 0.5 truncated;
// a negative g gives the point reflection table[255 - i] = 255 - v.
void CreateGammaTableF(int gamma, unsigned char* table);

// Brightness as a Bezier curve through (0, 0), (20, y1), (20, y1), (255, 255)
// for b >= 0, y1 = trunc((255 - b) / 255 x 20 + b); for b < 0 through
// (230, trunc((b + 255) / 255 x 230)).
void CreateBrightTableF(int brightness, unsigned char* table);

// A straight line through the pivot (p, p), truncated and clamped: for
// p < 127 a positive c reaches 255 at 255 - c and a negative one ends at
// 255 + c; for p >= 127 the line runs through (c, 0) or (0, -c). 0.
int CreateContrastLinearTableF(int contrast, unsigned char pivot, unsigned char* table);

// table[i] = i + b, clamped.
void CreateBrightTableLineF(int brightness, unsigned char* table);

// Two Bezier pieces joined at a split point near the pivot. 0, or -1 when a
// work buffer cannot be had.
int CreateContrastTableF(int contrast, unsigned char pivot, unsigned char* table);

}  // namespace binarization
