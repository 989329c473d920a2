// The gray-to-binary conversion worked inside the library on band threads
// (the form the second noise analysis uses): Laplacian-of-Gaussian zero
// crossings with a gray step, a local threshold per edge point, the static
// threshold of the two edge histograms, and every pixel against the mean
// threshold of the edge points among its 24 neighbours.
//
// Images are height x width with the width as line step. Every function
// writes only the rows it owns in a banded run; the *Ex drivers split the
// page into n bands (bands.h) and return 0 once every band is joined, -1
// when a band failed.
#pragma once

namespace binarization {

// Fills a frame of k pixels with value, or for value -1 with copies of the
// nearest interior row and column. -1 for k < 1 or value < -1.
int Set4SideByteMemery(unsigned char* image, int height, int width, int k, int value);
int Set4SideShortMemery(short* image, int height, int width, int k, int value);

// Edge points of the filtered image `lap` (at least 2 pixels from the edge):
// a negative response with a positive neighbour, or a zero response between
// two neighbours of opposite sign, whose gray step exceeds `threshold`.
// flag 1 and strength = the mean counted step (at most 255). The two-pixel
// frames are not written.
int CreateEdge2Ipp(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength, int height,
                   int width, int threshold);
// The same, and `noise` receives for every other such pixel the mean of its
// steps that stayed at or below the threshold (1 ... 63; 0 without any).
int CreateEdge2IppForNoiseF(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength,
                            unsigned char* noise, int height, int width, int threshold);

// For every edge point (at least one pixel inside): histA counts the darkest
// gray level of its 3 x 3 neighbourhood / 4, histB its own level / 4, and
// thr = (own x w + darkest x (8 - w)) / 8.
int CreateEdgeIc4Ipp(const unsigned char* src, const unsigned char* flag, short* thr, int height, int width, int w,
                     int* histA, int* histB);

// Sum of the 24 neighbours of every pixel at least 2 inside (libcvbridge's
// filters); sums of at most 1 become value.
int CreateSumFilter16SIpp(const short* src, short* dst, int height, int width, short value);
int CreateSumFilter8UIpp(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char value);

// dst = 1 where src x count >= sum, else 0.
int CreateBinImg3Ipp(const unsigned char* src, const unsigned char* count, const short* sum, unsigned char* dst,
                     int height, int width);

// A copy of the edge flags without the points that have no other edge point
// in their 5 x 5 neighbourhood.
int RemoveisolatedNoiseEdge(const unsigned char* flag, unsigned char* dst, int height, int width);

// Drivers on n bands.
int ippiConvert_8u16s_C1REx(const unsigned char* src, short* dst, int height, int width, int n);
int FilterGaussLaplacianIppEx(const short* src, short* dst, const int* kernel, int height, int width, int n);
int CreateEdge2IppEx(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength,
                     unsigned char* noise, int height, int width, int threshold, int n);
int CreateEdgeIc4IppEx(const unsigned char* src, const unsigned char* flag, short* thr, int height, int width, int w,
                       int* histA, int* histB, int n);
int CreateSumFilter16SIppEx(const short* src, short* dst, int height, int width, short value, int n);
int CreateSumFilter8UIppEx(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char value,
                           int n);
// Both sums as two sets of band threads.
int CreateSumFilterIppEx(const short* thr, short* sum, const unsigned char* flag, unsigned char* count, int height,
                         int width, short sumValue, int n);
int CreateBinImg3IppEx(const unsigned char* src, const unsigned char* count, const short* sum, unsigned char* dst,
                       int height, int width, int n);
int RemoveisolatedNoiseEdgeEx(const unsigned char* flag, unsigned char* dst, int height, int width, int n);

// The whole conversion: src 8-bit gray into dst (0 / 1 bytes) and `noise`
// (the small-step image). Window N = clamp(26 - offset, 5, 100) is the step
// threshold; edgeParam the weight of the local threshold, weight that of the
// centre histogram. The static threshold goes to record[10] unless mode
// bits 28 to 31 are set (it is then taken from there). Bands: limit threads
// (flag 1: online processors), at most 4. 0; -1 for a page below 7 x 7 or a
// failing primitive; 34 when a work image cannot be allocated.
int Gray2BinImageForNoiseF(const unsigned char* src, unsigned char* dst, unsigned char* noise, int height, int width,
                           int offset, int background, int edgeParam, int weight, const int* kernel,
                           unsigned char flag, int limit, int mode, int* record);

}  // namespace binarization
