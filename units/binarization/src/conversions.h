// Small conversions between the unit's image forms. Images are height rows of
// width pixels without padding; two-level images hold 0 (black) and non-zero
// (white) one byte a pixel.
#pragma once

namespace binarization {

// Packs each row into ((width - 1) / 8) + 1 bytes, most significant bit
// first: a non-zero byte gives a 1 bit (white); unused low bits are 0.
void bin2pac(const unsigned char* src, unsigned char* dst, int height, int width);

// Gray from R, G, B samples: (wR R + wG G + wB B) / 102400, 255 from a sum of
// 26214400 up. Kind 0 sets the weights to green only, kind 2 to 30608, 60068,
// 11722; any other kind uses them as given.
void rgb2y(const unsigned char* rgb, unsigned char* gray, int height, int width, int kind, int* weights);

void y2rgb(const unsigned char* gray, unsigned char* rgb, int height, int width);
void plane2rgb(const unsigned char* r, const unsigned char* g, const unsigned char* b, unsigned char* rgb, int height,
               int width);
// 0 -> 0, 1 -> 255.
void bin2byte(const unsigned char* src, unsigned char* dst, int height, int width);
// 0 -> black, non-zero -> white.
void bin2rgb(const unsigned char* src, unsigned char* rgb, int height, int width);

}  // namespace binarization
