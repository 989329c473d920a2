// Gray-to-binary conversion: edge points of the page and their two gray-level
// histograms (libhelper), a static threshold chosen from the histograms and
// the background setting, and libhelper's local-sum binarization against it.
#pragma once

namespace binarization {

constexpr int kEdgeHistogramBins = 64;

// src 8-bit gray, dst 0 (black) / 1 (white) bytes, both height x width.
// offset: threshold offset of the pipeline (window N = clamp(26 - offset, 5,
// 100)); background: params[4]; edgeParam: centre weight of the edge
// threshold; weight: weight of the centre histogram. kernel, flag and limit
// are not read. With trimBottom the white rows at the bottom are left out
// of the edge statistics. Mode bits 28 to 31 reuse result[10] as the
// threshold instead of storing the new one there; input kind 2 takes it from
// result[14] and result[15]. 0; -1 for a page below 7 x 7 or a failing edge
// search; 34 when a work image cannot be allocated. dst is written only on
// success.
int Gray2BinImage(const unsigned char* src, unsigned char* dst, int height, int width, int offset, int background,
                  int edgeParam, int weight, const int* kernel, unsigned char flag, int limit, int mode,
                  bool trimBottom, bool sensPositive, int* result, int inputKind);

// The static threshold from the minimum histogram A and the centre histogram
// B (bins of 4 gray levels), moved toward the dark or the light end by the
// background setting (-50 ... 50). 1 when the threshold before clamping to
// 0..255 was below 256.
int CreateSTreshold(const int* histA, const int* histB, int bins, int background, unsigned char* threshold,
                    int weight);

// The height without the white rows (every pixel 248 or more) at the bottom,
// less up to seven more rows whose mean is still 248 or more.
int GetActualHeight(const unsigned char* src, int width, int height);

// The truncated mean of n >= 1 bytes.
int GetAverage(const unsigned char* row, int n);

// The 5 x 5 kernel over the region inset by two pixels (libcvbridge's 16-bit
// filter, divisor 1); the two-pixel frame of dst is not written. The
// primitive's status.
int FilterGaussLaplacianIpp(const short* src, short* dst, const int* kernel, int height, int width);

}  // namespace binarization
