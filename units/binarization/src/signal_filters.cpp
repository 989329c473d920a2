/*
 * Smooths one-dimensional curves without shifting them and finds their peaks and valleys. The
 * zero-phase filter extends the signal at both ends, solves for a starting state, then runs the
 * plain recursive filter forwards and, on the reversed result, backwards. The peak finder works on
 * a curve that is already smooth and judges slopes against a scale given by the caller. Nothing is
 * kept between calls; the only shared data are the constant smoothing coefficients.
 */
#include "signal_filters.h"

#include "curve_fitting.h"
#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace binarization {

// The coefficients of A and of B both add up to about 0.5244, so a constant input passes with gain
// 1 and smoothing keeps the general level of a histogram.
const double kSmoothingA[kSmoothingOrder] = {1.0, -0.747789178258503, 0.272214937925007};
const double kSmoothingB[kSmoothingOrder] = {0.131106439916626, 0.262212879833252, 0.131106439916626};

int DigfilterF(const double* x, double* y, const double* zi, int n, double* a, double* b, int order) {
    if (n <= order) return -1;
    // Kept in a local because the first pass of the loop overwrites a[0], while the later
    // coefficients still need the old divisor.
    const double a0 = a[0];
    for (int k = 0; k < order; ++k) {
        a[k] /= a0;
        b[k] /= a0;
    }
    a[0] = 1.0;
    for (int i = 0; i < n; ++i) {
        // Limits the sums to samples that exist; anything before x[0] and y[0] counts as zero.
        const int reach = std::min(i, order - 1);
        double v = 0.0;
        for (int k = 0; k <= reach; ++k) v += b[k] * x[i - k];
        for (int k = 1; k <= reach; ++k) v -= a[k] * y[i - k];
        // zi is the delay-line state of the transposed filter form: entry i is shifted i times
        // before it reaches the output, so it is added to y[i] once.
        if (zi && i < order - 1) v += zi[i];
        y[i] = v;
    }
    return 0;
}

int DigfiltfilterF(const double* x, double* y, int n, const double* a, const double* b, int order) {
    if (order < 2) return -1;
    const int nfact = 3 * (order - 1);
    // The extension reads as far as x[nfact] and x[n - 1 - nfact], so n must be greater than
    // nfact. With order 3, nfact is 6 and 7 points are the minimum.
    if (n <= nfact) return -1;
    const int m = order - 1;
    const int length = n + 2 * nfact;
    WorkBuffer<double> extended = AllocateZeroed<double>(length), forward = AllocateZeroed<double>(length);
    WorkBuffer<double> backward = AllocateZeroed<double>(length);
    WorkBuffer<double> na = AllocateZeroed<double>(order), nb = AllocateZeroed<double>(order);
    WorkBuffer<double> ca = AllocateZeroed<double>(order), cb = AllocateZeroed<double>(order);
    WorkBuffer<double> system = AllocateZeroed<double>(static_cast<std::size_t>(m) * m);
    WorkBuffer<double> rhs = AllocateZeroed<double>(m), zi = AllocateZeroed<double>(m);
    WorkBuffer<double> start = AllocateZeroed<double>(m);
    if (!extended || !forward || !backward || !na || !nb || !ca || !cb || !system || !rhs || !zi || !start)
        return -1;

    // Mirrored about the end points: 2 x[0] - x[nfact] ... 2 x[0] - x[1] in
    // front, 2 x[n-1] - x[n-2] ... 2 x[n-1] - x[n-1-nfact] behind.
    for (int j = 0; j < nfact; ++j) extended[j] = 2 * x[0] - x[nfact - j];
    for (int i = 0; i < n; ++i) extended[nfact + i] = x[i];
    for (int j = 0; j < nfact; ++j) extended[nfact + n + j] = 2 * x[n - 1] - x[n - 2 - j];

    // Steady state: (I - A) zi = b[1..] - a[1..] b[0], A the companion form
    // with -a[1..] in its first column and ones above the diagonal. Without a
    // solution the filter runs without initial conditions.
    for (int k = 0; k < order; ++k) {
        na[k] = a[k] / a[0];
        nb[k] = b[k] / a[0];
    }
    // For order 3 the rows are {a1 + 1, -1} and {a2, 1}. The smoothing coefficients give zi of
    // about {0.8689, -0.1411}, so a constant 1 starts with 0.1311 + 0.8689 = 1 and has no start-up
    // ramp.
    for (int r = 0; r < m; ++r) {
        double* row = system.get() + static_cast<std::size_t>(r) * m;
        row[0] = na[r + 1];
        // Added, not assigned, because in row 0 the diagonal is also the first column, which
        // already holds a coefficient.
        row[r] += 1.0;
        if (r + 1 < m) row[r + 1] -= 1.0;
        rhs[r] = nb[r + 1] - na[r + 1] * nb[0];
    }
    const bool steady = GaussJordan(m, system.get(), 1, rhs.get(), zi.get()) == 0;

    // Works on fresh copies because DigfilterF writes to its coefficients. It reads start at the
    // time of the call, so start must be filled before each pass. The result can be ignored:
    // length is at least 9 (order - 1) + 1, which exceeds order.
    auto filter = [&](const double* in, double* out) {
        std::copy(na.get(), na.get() + order, ca.get());
        std::copy(nb.get(), nb.get() + order, cb.get());
        DigfilterF(in, out, steady ? start.get() : nullptr, length, ca.get(), cb.get(), order);
    };
    const double x0 = extended[0];
    for (int k = 0; k < m; ++k) start[k] = zi[k] * x0;
    filter(extended.get(), forward.get());
    std::reverse(forward.get(), forward.get() + length);
    // The backward conditions are the forward ones scaled from x0 to the
    // first reversed sample; a vanishing x0 multiplies them by x0 again.
    const double r0 = forward[0];
    for (int k = 0; k < m; ++k) start[k] = std::fabs(x0) > 1e-6 ? start[k] * r0 / x0 : start[k] * x0;
    filter(forward.get(), backward.get());
    std::reverse(backward.get(), backward.get() + length);
    std::copy(backward.get() + nfact, backward.get() + nfact + n, y);
    return 0;
}

void GetHistPeackFunction(const double* curve, int n, double scale, int hint, int* peaks, int* peakCount,
                          int* valleys, int* valleyCount, int capacity) {
    int np = 0, nv = 0;
    if (n >= 3) {
        double previous = 0.0;
        for (int i = 1; i <= n - 2; ++i) {
            const double d1 = curve[i] - curve[i - 1];
            const double d2 = curve[i + 1] - curve[i];
            // A flat top is reported at its left edge: 3, 5, 5, 4 gives the first 5. Either of the
            // last two rises may pass the threshold, so a peak that rounds off gently just before
            // its top still counts.
            if (d1 > 0 && d2 <= 0 && i >= 27 && (std::fabs(d1) > 0.02 * scale || std::fabs(previous) > 0.02 * scale)) {
                if (np < capacity) peaks[np++] = i;
            }
            if (d1 < 0 && d2 >= 0 && i >= 27 && (std::fabs(d1) > 0.01 * scale || std::fabs(previous) > 0.01 * scale)) {
                if (nv < capacity) valleys[nv++] = i;
            }
            previous = d1;
        }
    }
    bool near = false;
    for (int i = 0; i < np; ++i) near = near || std::abs(peaks[i] - hint) <= 2;
    // The hint goes at the end, so the peak list is not necessarily in ascending order. It may
    // also lie below bin 27, where the search itself reports nothing.
    if (!near && scale > 0 && np < capacity) peaks[np++] = hint;
    *peakCount = np;
    *valleyCount = nv;
}

}  // namespace binarization
