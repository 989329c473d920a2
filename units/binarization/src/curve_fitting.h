// Curve tools of the tone tables: a cubic Bezier sampled and interpolated
// onto integer positions, a cubic spline, and the small linear-algebra
// functions of the same source.
#pragma once

namespace binarization {

// Samples the cubic Bezier of the four control points at t = 0.99 ... 0.00,
// keeps one point per integer x and interpolates every x from X[0] to X[3]
// linearly into xOut / yOut (y truncated to 0 ... 255). 0.
int BezierFunction(const int* X, const double* Y, int* xOut, int* yOut);

// Sorts the points by x (neighbours exchanged while out of order) and keeps
// one point per x value, the last of each run; the final point only when its
// x differs from the first kept one. *outCount receives the number kept.
void TrainLoop(int* x, double* y, int count, int* outCount);

// For every x from first to last, the y of the segment found by bisection,
// interpolated, truncated and clamped to 0 ... 255. 1 (nothing written) when
// last < first, else 0.
int LinearFunction(const int* x, const double* y, int count, int first, int last, int* xOut, int* yOut);

// A cubic spline through the points with not-a-knot ends, evaluated at every
// x from first to last (values clamped to 0 ... 255). 0, or -1 when a buffer
// cannot be had, fewer than two points are given or the solve fails.
int SplineFunction(const int* x, const double* y, int count, int first, int last, int* xOut, int* yOut);

// Inverts the n x n matrix a in place (Gauss-Jordan with partial pivoting; a
// zero pivot scales by 1), then x = a^-1 b. 0 (also for n < 1), or -1 when
// the work array cannot be had.
int GaussJordan(int n, double* a, const double* b, double* x);
// The same with an n x m right-hand side B and result X (row by row).
int GaussJordan(int n, double* a, int m, const double* B, double* X);

// Determinant by elimination on a copy (rows exchanged for a zero pivot, the
// sign following the exchanges). 0, or -1 with det 0 for a singular matrix.
int detMatDigenValue(int n, const double* a, double* det);

// Copies the triples whose first two values differ.
void RemoveLoopSameness(const int* a, const int* b, const int* c, int n, int* outA, int* outB, int* outC,
                        int* count);

}  // namespace binarization
