// The median pre-filter of the black-and-white unit.
#pragma once

namespace binarization {

// Mode 1: square maskSize x maskSize median; 2 and 3: weighted-centre 3 x 3
// median (centre weight 3 or 5); other modes: cross median (3 x 3 for
// maskSize 3, else 5 x 5). Inside a frame of maskSize / 2 pixels; the frame
// is copied from the source. Writes the whole of dst.
void FilterMedianIpp(const unsigned char* src, unsigned char* dst, int height, int width, int maskSize, int mode);

struct MedianChoice {
    int size;
    int mode;  // 1 square, 0 cross
};

// The call of a pre-filter level: 1 cross 3 x 3, 2 square 3 x 3, 3 cross
// 5 x 5, 4 square 5 x 5, 5 square 7 x 7. False for 0, 6 and 7 (none).
bool MedianForLevel(int level, MedianChoice* choice);

}  // namespace binarization
