// One-dimensional signal tools of the unit's histogram analyses: an IIR
// filter, the zero-phase forward-backward filter, and a peak finder.
#pragma once

namespace binarization {

// The second-order Butterworth low-pass with normalised cut-off 0.3 that
// every histogram of the unit is smoothed with (three coefficients a side).
constexpr int kSmoothingOrder = 3;
extern const double kSmoothingA[kSmoothingOrder];
extern const double kSmoothingB[kSmoothingOrder];

// y[i] = sum b[k] x[i - k] - sum a[k] y[i - k] (k below order), plus zi[i]
// for i < order - 1 when zi is given. a and b are normalised by a[0] in
// place. 0, or -1 when n is not greater than order.
int DigfilterF(const double* x, double* y, const double* zi, int n, double* a, double* b, int order);

// Zero-phase filtering: the signal extended by 3 (order - 1) mirrored points
// at both ends, filtered forwards and backwards from steady-state initial
// conditions. y must not alias x. 0, or -1 (y unwritten) when order < 2,
// n <= 3 (order - 1) or a buffer cannot be had.
int DigfiltfilterF(const double* x, double* y, int n, const double* a, const double* b, int order);

// Peaks and valleys of a curve of n points from bin 27 on, with slope
// thresholds 0.02 x scale (peaks) and 0.01 x scale (valleys); hint is added
// as a peak when no peak lies within 2 bins of it (scale > 0). At most
// `capacity` entries are written into each array.
void GetHistPeackFunction(const double* curve, int n, double scale, int hint, int* peaks, int* peakCount,
                          int* valleys, int* valleyCount, int capacity);

}  // namespace binarization
