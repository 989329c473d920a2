// The histogram smoothing filters and the peak finder.
#include "signal_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace binarization;

// The textbook forward-backward filter, written out separately: odd
// extension by 3 (order - 1) points, a transposed direct form II filter
// started from its steady state, run forwards and then backwards.
std::vector<double> Filter(const std::vector<double>& x, const double* a, const double* b, const double* zi0,
                           double scale) {
    // The order counts the coefficients in each array, so there is one delay value fewer: order 3
    // gives two.
    const int m = kSmoothingOrder - 1;
    std::vector<double> z(zi0, zi0 + m), y(x.size());
    // The steady state in zi0 is for a constant input of 1. Scaling it by the first sample makes a
    // constant signal come out level from its very first point, with no start-up swing.
    for (double& v : z) v *= scale;
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = b[0] * x[i] + z[0];
        // Going upwards matters: z[k] needs the old z[k + 1], which the next step overwrites. The
        // last delay value has no successor and is set after the loop.
        for (int k = 0; k < m - 1; ++k) z[k] = b[k + 1] * x[i] + z[k + 1] - a[k + 1] * y[i];
        z[m - 1] = b[m] * x[i] - a[m] * y[i];
    }
    return y;
}

std::vector<double> ReferenceFiltFilt(const std::vector<double>& x) {
    const double* a = kSmoothingA;
    const double* b = kSmoothingB;
    // Steady state of the order-3 filter: two equations solved by hand.
    // (1 + a1) z0 - z1 = b1 - a1 b0;  a2 z0 + z1 = b2 - a2 b0.
    const double r0 = b[1] - a[1] * b[0], r1 = b[2] - a[2] * b[0];
    // Adding the two equations cancels z1 and leaves (1 + a1 + a2) z0 = r0 + r1.
    const double z0 = (r0 + r1) / (1 + a[1] + a[2]);
    const double zi[2] = {z0, r1 - a[2] * z0};
    // With order 3 this is 6 points at each end. The extension reads x[pad] and x[n - 1 - pad], so
    // x needs at least 7 samples.
    const int pad = 3 * (kSmoothingOrder - 1);
    const int n = static_cast<int>(x.size());
    std::vector<double> ext;
    // Each point is mirrored through the end sample, which keeps level and slope continuous: with
    // x[0] = 1 and x[1] = 2 the point before the start is 0.
    for (int j = pad; j >= 1; --j) ext.push_back(2 * x[0] - x[j]);
    ext.insert(ext.end(), x.begin(), x.end());
    for (int j = 1; j <= pad; ++j) ext.push_back(2 * x[n - 1] - x[n - 1 - j]);
    std::vector<double> forward = Filter(ext, a, b, zi, ext.front());
    std::reverse(forward.begin(), forward.end());
    // After the reversal, front() is the last forward output, so the second pass starts settled at
    // that end. Running backwards cancels the delay of the first pass.
    std::vector<double> backward = Filter(forward, a, b, zi, forward.front());
    std::reverse(backward.begin(), backward.end());
    return std::vector<double>(backward.begin() + pad, backward.begin() + pad + n);
}

TEST(SignalFilters, ZeroPhaseFilterMatchesTheForwardBackwardReference) {
    std::vector<double> x(133);
    // A slow wave, a sawtooth of 0 to 10 and a step of 25 after sample 90, so smooth, rough and
    // abrupt stretches are all compared.
    for (int i = 0; i < 133; ++i) x[i] = 40 + 30 * std::sin(i * 0.21) + ((i * 37) % 11) + (i > 90 ? 25 : 0);
    std::vector<double> y(133, -1.0);
    ASSERT_EQ(DigfiltfilterF(x.data(), y.data(), 133, kSmoothingA, kSmoothingB, kSmoothingOrder), 0);
    const std::vector<double> expected = ReferenceFiltFilt(x);
    for (int i = 0; i < 133; ++i) EXPECT_NEAR(y[i], expected[i], 1e-9) << i;
}

TEST(SignalFilters, ZeroPhaseFilterRefusesShortSignalsAndLowOrders) {
    std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> y(7, -5.0);
    // Six samples equal the padding of 3 * (3 - 1) and are one too few; the seven used below are
    // the shortest length accepted.
    EXPECT_EQ(DigfiltfilterF(x.data(), y.data(), 6, kSmoothingA, kSmoothingB, kSmoothingOrder), -1);
    EXPECT_EQ(DigfiltfilterF(x.data(), y.data(), 7, kSmoothingA, kSmoothingB, 1), -1);
    for (double v : y) EXPECT_EQ(v, -5.0);
    // A level signal passes the unit-gain low-pass unchanged: the filter
    // starts from its steady state.
    const std::vector<double> level(7, 5.0);
    EXPECT_EQ(DigfiltfilterF(level.data(), y.data(), 7, kSmoothingA, kSmoothingB, kSmoothingOrder), 0);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(y[i], 5.0, 1e-9);
}

TEST(SignalFilters, IirFilterNormalisesItsCoefficients) {
    double a[3] = {2.0, -0.5, 0.25}, b[3] = {1.0, 0.5, 0.0};
    const double x[4] = {1, 0, 0, 0};
    double y[4];
    // The call divides both of the caller's arrays by a[0] = 2 in place. The impulse then gives
    // y[0] = b[0] = 0.5 and y[1] = b[1] - a[1] * y[0] = 0.375.
    ASSERT_EQ(DigfilterF(x, y, nullptr, 4, a, b, 3), 0);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], -0.25);
    EXPECT_EQ(b[0], 0.5);
    EXPECT_DOUBLE_EQ(y[0], 0.5);
    EXPECT_DOUBLE_EQ(y[1], 0.25 + 0.25 * 0.5);
    EXPECT_EQ(DigfilterF(x, y, nullptr, 3, a, b, 3), -1);
}

TEST(SignalFilters, PeakFinderStopsAtTheCallersCapacity) {
    std::vector<double> zigzag(128);
    for (int i = 0; i < 128; ++i) zigzag[i] = (i % 4 == 0) ? 100.0 : 0.0;
    int peaks[6], valleys[6];
    std::fill(peaks, peaks + 6, -9);
    std::fill(valleys, valleys + 6, -9);
    int np = 0, nv = 0;
    // Peaks stand at every fourth bin, far more than the capacity of 4. The arrays hold 6 entries,
    // so a write past the capacity would replace a -9.
    GetHistPeackFunction(zigzag.data(), 128, 100.0, 50, peaks, &np, valleys, &nv, 4);
    EXPECT_EQ(np, 4);
    EXPECT_EQ(nv, 4);
    EXPECT_EQ(peaks[0], 28);  // nothing below bin 27
    EXPECT_EQ(peaks[4], -9);
    EXPECT_EQ(valleys[4], -9);
}

TEST(SignalFilters, PeakFinderAddsTheHintWhenNoPeakIsNearIt) {
    std::vector<double> bump(64, 0.0);
    for (int i = 30; i < 50; ++i) bump[i] = 100.0 - 10.0 * std::abs(i - 40);
    int peaks[8], valleys[8], np = 0, nv = 0;
    GetHistPeackFunction(bump.data(), 64, 100.0, 41, peaks, &np, valleys, &nv, 8);
    ASSERT_EQ(np, 1);
    EXPECT_EQ(peaks[0], 40);
    // The hint 55 lies 15 bins from the peak at 40 and is appended after it; 41 above was close
    // enough to add nothing.
    GetHistPeackFunction(bump.data(), 64, 100.0, 55, peaks, &np, valleys, &nv, 8);
    ASSERT_EQ(np, 2);
    EXPECT_EQ(peaks[1], 55);
    // np enters as 2 and comes back as 1, so the count starts afresh in each call.
    GetHistPeackFunction(bump.data(), 64, 0.0, 55, peaks, &np, valleys, &nv, 8);
    EXPECT_EQ(np, 1);
}

}  // namespace
