/*
 * Turns a few control points into a table with one entry for each whole x from first to last,
 * values cut to 0 to 255. BezierFunction samples its curve, has TrainLoop sort and thin the
 * samples, and passes them to LinearFunction. SplineFunction instead solves for the slope at each
 * point through GaussJordan and evaluates cubics. The output arrays need last - first + 1 entries.
 * The determinant and the triple filter at the end stand apart from this path.
 */
#include "curve_fitting.h"

#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace binarization {
namespace {

constexpr int kBezierSamples = 100;
// Leaves one slot in front of the samples and one behind for the end control points.
constexpr int kMaxCurvePoints = kBezierSamples + 2;

int ClampByte(double v) { return std::clamp(static_cast<int>(v), 0, 255); }

// The segment of the sorted x list holding v: lo with x[lo] <= v (bisection).
int Segment(const int* x, int count, int v) {
    // With two or more points the result is at most count - 2, so x[lo + 1] exists. A v below x[0]
    // gives 0 and one past the end gives the last segment, so callers extend the end segments
    // outward. For x 0, 10, 20 and v 10 the result is 1.
    int lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const int mid = (lo + hi) / 2;
        if (x[mid] <= v) lo = mid;
        else hi = mid;
    }
    return lo;
}

// Gauss-Jordan inversion in place with partial pivoting; the row exchanges
// are undone on the columns afterwards.
bool InvertInPlace(int n, double* a) {
    // Remembers which row was exchanged at each step; failing to get this buffer is the only false
    // result.
    WorkBuffer<int> exchanged = AllocateZeroed<int>(static_cast<std::size_t>(n > 0 ? n : 1));
    if (!exchanged) return false;
    auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(at(r, k)) > std::fabs(at(pivot, k))) pivot = r;
        exchanged[k] = pivot;
        if (pivot != k)
            for (int c = 0; c < n; ++c) std::swap(at(k, c), at(pivot, c));
        const double p = at(k, k);
        // The inverse grows in the storage of the matrix: the pivot column is replaced by the
        // matching column of the unit matrix before the row is scaled.
        at(k, k) = 1.0;
        const double scale = p != 0.0 ? 1.0 / p : 1.0;
        for (int c = 0; c < n; ++c) at(k, c) *= scale;
        for (int r = 0; r < n; ++r) {
            if (r == k) continue;
            // Saved first, because the next line clears the cell for the inverse.
            const double f = at(r, k);
            at(r, k) = 0.0;
            for (int c = 0; c < n; ++c) at(r, c) -= f * at(k, c);
        }
    }
    // Runs from last to first, as the exchanges must be undone in reverse. For {0, 2; 1, 0} the
    // loop above leaves {1, 0; 0, 0.5}, and swapping the columns gives the inverse {0, 1; 0.5, 0}.
    for (int k = n - 1; k >= 0; --k) {
        if (exchanged[k] != k)
            for (int r = 0; r < n; ++r) std::swap(at(r, k), at(r, exchanged[k]));
    }
    return true;
}

}  // namespace

int BezierFunction(const int* X, const double* Y, int* xOut, int* yOut) {
    int xs[kMaxCurvePoints];
    double ys[kMaxCurvePoints];
    int n = 0;
    // t falls from 0.99 to 0, so the samples run from near control point 0 to control point 3; t =
    // 1 is left out.
    for (int k = kBezierSamples - 1; k >= 0; --k) {
        const double t = k / 100.0, u = 1.0 - t;
        const double a = t * t * t, b = 3 * t * t * u, c = 3 * t * u * u, d = u * u * u;
        // Cutting x to a whole number can give neighbouring samples the same x, which TrainLoop
        // then merges.
        xs[n + 1] = static_cast<int>(X[0] * a + X[1] * b + X[2] * c + X[3] * d);
        ys[n + 1] = Y[0] * a + Y[1] * b + Y[2] * c + Y[3] * d;
        ++n;
    }
    // Samples sit at 1 ... n; the first control point goes in front if needed.
    int first = 1;
    if (xs[1] != X[0]) {
        xs[0] = X[0];
        ys[0] = Y[0];
        first = 0;
    }
    int count = n + 1 - first;
    if (xs[n] != X[3]) {
        xs[n + 1] = X[3];
        ys[n + 1] = Y[3];
        ++count;
    }
    int kept = 0;
    // Must precede LinearFunction, whose bisection needs ascending x.
    TrainLoop(xs + first, ys + first, count, &kept);
    LinearFunction(xs + first, ys + first, kept, X[0], X[3], xOut, yOut);
    return 0;
}

// Sorts the pairs by x in place and keeps one per x. Equal x are never swapped, so they stay in
// input order and the last one given wins: x 1, 2, 2, 5 with y 10, 20, 30, 40 becomes 1, 2, 5 with
// 10, 30, 40.
void TrainLoop(int* x, double* y, int count, int* outCount) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i) {
            if (x[i] > x[i + 1]) {
                std::swap(x[i], x[i + 1]);
                std::swap(y[i], y[i + 1]);
                swapped = true;
            }
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const bool lastOfRun = i + 1 == count || x[i] != x[i + 1];
        if (!lastOfRun) continue;
        if (i + 1 == count && kept > 0 && x[i] == x[0]) break;
        x[kept] = x[i];
        y[kept] = y[i];
        ++kept;
    }
    *outCount = kept;
}

// Returns 1 for an empty range. Without points it returns 0 and writes nothing; a single point
// gives a constant.
int LinearFunction(const int* x, const double* y, int count, int first, int last, int* xOut, int* yOut) {
    if (last < first) return 1;
    if (count < 1) return 0;
    for (int v = first; v <= last; ++v) {
        double value = y[0];
        if (count >= 2) {
            const int lo = Segment(x, count, v);
            const int span = x[lo + 1] - x[lo];
            value = span != 0 ? y[lo] + (y[lo + 1] - y[lo]) * (v - x[lo]) / span : y[lo];
        }
        xOut[v - first] = v;
        yOut[v - first] = ClampByte(value);
    }
    return 0;
}

// The points must come in ascending x, as Segment bisects them; equal neighbours give -1.
int SplineFunction(const int* x, const double* y, int count, int first, int last, int* xOut, int* yOut) {
    if (count < 2 || last < first) return -1;
    const int n = count;
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    WorkBuffer<double> h = AllocateZeroed<double>(n), m = AllocateZeroed<double>(n);
    WorkBuffer<double> matrix = AllocateZeroed<double>(cells), rhs = AllocateZeroed<double>(n);
    WorkBuffer<double> s = AllocateZeroed<double>(n);
    if (!h || !m || !matrix || !rhs || !s) return -1;
    // h holds the interval widths, m the straight-line slope across each interval.
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        if (h[i] == 0.0) return -1;
        m[i] = (y[i + 1] - y[i]) / h[i];
    }
    auto A = [&](int r, int c) -> double& { return matrix[static_cast<std::size_t>(r) * n + c]; };
    if (n == 2) {
        s[0] = s[1] = m[0];
    } else {
        // Each inner row makes the second derivative agree on both sides of point i, with the
        // slopes s as unknowns.
        for (int i = 1; i + 1 < n; ++i) {
            A(i, i - 1) = h[i];
            A(i, i) = 2 * (h[i - 1] + h[i]);
            A(i, i + 1) = h[i - 1];
            rhs[i] = 3 * (h[i] * m[i - 1] + h[i - 1] * m[i]);
        }
        if (n == 3) {
            // Not-a-knot with three points: the parabola through them.
            A(0, 0) = 1;
            // On a parabola the two end slopes of an interval average to m. Points (0, 0), (1, 1),
            // (2, 4) give slopes 0, 2, 4, those of x squared.
            A(0, 1) = 1;
            rhs[0] = 2 * m[0];
            A(2, 1) = 1;
            A(2, 2) = 1;
            rhs[2] = 2 * m[1];
        } else {
            // Not-a-knot ends: the first two intervals share one cubic, and so do the last two.
            const double h0 = h[0], h1 = h[1], hn = h[n - 2], hm = h[n - 3];
            A(0, 0) = h1;
            A(0, 1) = h0 + h1;
            rhs[0] = ((h0 + 2 * (h0 + h1)) * h1 * m[0] + h0 * h0 * m[1]) / (h0 + h1);
            A(n - 1, n - 2) = hn + hm;
            A(n - 1, n - 1) = hm;
            rhs[n - 1] = (hn * hn * m[n - 3] + (2 * (hm + hn) + hn) * hm * m[n - 2]) / (hm + hn);
        }
        // Overwrites matrix with its inverse; rhs is passed as a single column.
        if (GaussJordan(n, matrix.get(), 1, rhs.get(), s.get()) != 0) return -1;
    }
    for (int v = first; v <= last; ++v) {
        const int i = std::min(Segment(x, n, v), n - 2);
        const double t = v - x[i];
        // These coefficients make the cubic meet y and s at both ends of the interval.
        const double c = (3 * m[i] - 2 * s[i] - s[i + 1]) / h[i];
        const double d = (s[i] + s[i + 1] - 2 * m[i]) / (h[i] * h[i]);
        const double value = y[i] + s[i] * t + c * t * t + d * t * t * t;
        xOut[v - first] = v;
        // A spline can overshoot its points, so the value is limited before the cast.
        yOut[v - first] = value > 255 ? 255 : value < 0 ? 0 : static_cast<int>(value);
    }
    return 0;
}

// Replaces a by its inverse and multiplies that by b. x must be a different array from b, since
// each row reads all of b.
int GaussJordan(int n, double* a, const double* b, double* x) {
    if (n < 1) return 0;
    if (!InvertInPlace(n, a)) return -1;
    for (int r = 0; r < n; ++r) {
        double sum = 0;
        for (int c = 0; c < n; ++c) sum += a[static_cast<std::size_t>(r) * n + c] * b[c];
        x[r] = sum;
    }
    return 0;
}

// The same for m right-hand sides at once, with B and X stored as n rows of m.
int GaussJordan(int n, double* a, int m, const double* B, double* X) {
    if (n < 1) return 0;
    if (!InvertInPlace(n, a)) return -1;
    for (int r = 0; r < n; ++r) {
        for (int j = 0; j < m; ++j) {
            double sum = 0;
            for (int c = 0; c < n; ++c)
                sum += a[static_cast<std::size_t>(r) * n + c] * B[static_cast<std::size_t>(c) * m + j];
            X[static_cast<std::size_t>(r) * m + j] = sum;
        }
    }
    return 0;
}

// Reduces a copy to upper triangular form, so a stays unchanged, and multiplies the diagonal.
int detMatDigenValue(int n, const double* a, double* det) {
    if (n < 1) {
        *det = 1.0;
        return 0;
    }
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    WorkBuffer<double> copy = AllocateZeroed<double>(cells);
    if (!copy) return -1;
    std::copy(a, a + cells, copy.get());
    auto at = [&](int r, int c) -> double& { return copy[static_cast<std::size_t>(r) * n + c]; };
    double sign = 1.0;
    for (int k = 0; k < n; ++k) {
        if (at(k, k) == 0.0) {
            int r = k + 1;
            while (r < n && at(r, k) == 0.0) ++r;
            // No usable pivot means determinant 0. The result is -1 as for a failed buffer, but
            // only here is det written.
            if (r == n) {
                *det = 0.0;
                return -1;
            }
            for (int c = 0; c < n; ++c) std::swap(at(k, c), at(r, c));
            // Each row exchange flips the sign: {0, 2; 3, 4} becomes {3, 4; 0, 2} and gives -6.
            sign = -sign;
        }
        for (int r = k + 1; r < n; ++r) {
            const double f = at(r, k) / at(k, k);
            for (int c = k; c < n; ++c) at(r, c) -= f * at(k, c);
        }
    }
    double product = sign;
    for (int k = 0; k < n; ++k) product *= at(k, k);
    *det = product;
    return 0;
}

// Copies the triples whose a and b differ, in order. The outputs need room for n entries: a 1, 5,
// 7 with b 1, 6, 7 keeps only the second triple.
void RemoveLoopSameness(const int* a, const int* b, const int* c, int n, int* outA, int* outB, int* outC,
                        int* count) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        outA[kept] = a[i];
        outB[kept] = b[i];
        outC[kept] = c[i];
        ++kept;
    }
    *count = kept;
}

}  // namespace binarization
