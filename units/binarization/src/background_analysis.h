// Background analysis of the black-and-white unit: how strongly a textured
// background must be suppressed, as a correction (TextSens, 0 ... 25) in
// result word 2.
#pragma once

namespace binarization {

// 0 with result[2] written, or -1 (nothing written) when a buffer cannot be
// allocated or the page has too few edge points. flags: bit 0, 1, 2 = mode
// bits 0x80, 0x100, 0x200.
int advancedprocess(const unsigned char* image, int height, int width, int divisor, int* params, int* result,
                    int flags);

// dst[r][c] = src[origin + r step][origin + c step], origin 50 on pages
// whose shorter side is at least 200, else 0.
void GetSubImg(const unsigned char* src, int height, int width, short* dst, int subH, int subW, int step);

// FilterGaussLaplacianIpp's points (rows and columns 2 ... n - 3) for samples
// of 0..255 and a symmetric kernel whose positive and negative weights each
// sum to at most 128; false, with nothing written, for other kernels or
// images under 5 x 5.
bool LaplacianOfByteSamples(const short* gray, short* lap, const int* kernel, int height, int width);

// Zero-crossing edge points of the filtered sub-image with a gray step above
// threshold: flag 1 and the mean counted step (at most 255) as strength.
// The 2-pixel frame is not written.
void CreateEdge2IppAdvanced(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength,
                            int height, int width, int threshold);

// Edge strengths / (256 / bins): isolated points (no flagged neighbour) into
// isoHist, connected ones into textHist. The caller zeroes both.
void GetHistAdvanced(const unsigned char* edgeFlag, const unsigned char* strength, int height, int width,
                     int* isoHist, int* textHist, int bins);

// In place over 64 bins from `start` with three weights; bins below start 0.
void HistDeNoiseFilter(int* hist, int start, const int* weights);

// First-order low-pass of hist from `start` into out (0 below), with the
// largest value of hist over start ... n - 1 and its first bin.
void histFilter(const int* hist, int* out, int n, int start, int* maxValue, int* maxBin);

// Appends the peaks of a 64-bin curve to peaks / count; flag = 1 when one
// lies from hint - 2 to hint + 4. peaks holds 64 entries.
void GethistpeackNu(const int* curve, int n, int* count, int* peaks, int hint, int* flag);

// What the shape analyses read from one denoised histogram.
struct BackgroundShape {
    int max = 0, maxBin = 0;  // IsoMx / IsoXp or TxtMx / TxtXp
    int xx1 = 0, xx2 = 0;
    int xx1Fg = 0, xx2Fg = 0;  // iso only
    int peakFG = 0, zeroXp = 0;  // iso only
    int flags = 0;  // text only: XX0MaxNuFLG
};

void AnalyisolatedHist(const int* isoHist, int n, int isoMax, int isoMaxBin, int* XX1, int* XX2, int* XX1Fg,
                       int* XX2Fg, int txtMaxBin, int pointFG, int* PeakFG, int* ZeroXp);
void AnalyTextHist(const int* textHist, int n, int txtMax, int txtMaxBin, int* XX1, int* XX2, int* flags);

// One correction value from the two shapes and an iso peak count, 0 ... 25.
// Sets bit 0 of result[3] when the value is high and the iso edges close.
void CreateAdvancedCorValue(const BackgroundShape& iso, int isoPeakCount, const BackgroundShape& txt,
                            int txtPeakCount, int* out, const int* params, int flags, int* result);

// The judgement from the two raw edge histograms (64 bins each, changed in
// place by the denoising): result[2] = TextSens. -1 when the iso maximum is
// below 5 or the text maximum below 30.
struct BackgroundJudgement {
    int code = 0;     // JudgeCode
    int adjust = 100; // Adjust
    int textSens = 0;
};
int JudgeBackground(int* isoHist, int* textHist, int subH, int subW, const int* params, int flags, int* result,
                    BackgroundJudgement* judgement);

}  // namespace binarization
