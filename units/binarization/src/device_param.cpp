/*
 * Sets the unit's default parameters and builds integer Laplacian-of-Gaussian kernels in tables
 * owned by the caller, n * n ints each. The defaults and the sensitivity lookup both end in the
 * same generator, which works in doubles and truncates once, at the final scaling.
 */
#include "device_param.h"

#include "bin_params.h"

#include <cmath>

namespace binarization {

void GetDeviceParam(int* mode, int* params, int* table) {
    for (std::size_t i = 0; i < kParamCount; ++i) params[i] = 0;
    params[kParamGam] = 25;
    params[kParamEdge] = 5;
    params[kParamHistWeight] = 4;
    params[kParamSigma] = 1000;
    params[kParamThreadLimit] = 1;
    params[kParamBgAnalysis] = 10;
    params[kParamPeakDistance] = 50;
    params[kParamBlackPercent] = 50;
    *mode = 7;
    // The parameter holds sigma in thousandths, so 1000 gives 1.0.
    CreateLogFilter(params[kParamSigma] / 1000.0, 5, table);
}

void CreateLogFilter(double sigma, int n, int* table) {
    constexpr int kMax = 11;
    if (n <= 0 || n > kMax) return;
    const int h = n / 2;
    double g[kMax][kMax];
    double l[kMax][kMax];
    const double twoSigma2 = 2.0 * sigma * sigma;
    const double sigma4 = sigma * sigma * sigma * sigma;

    double sum = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double dx = x - h, dy = y - h;
            g[y][x] = std::exp(-(dx * dx + dy * dy) / twoSigma2);
            sum += g[y][x];
        }
    }
    if (sum != 0.0) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) g[y][x] /= sum;
    }
    double lsum = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double dx = x - h, dy = y - h;
            l[y][x] = g[y][x] * (dx * dx + dy * dy - twoSigma2) / sigma4;
            lsum += l[y][x];
        }
    }
    // Without this shift the weights would not add up to zero, and a flat gray area would give a
    // response.
    const double mean = lsum / (n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) l[y][x] -= mean;
    const double centre = l[h][h];
    // Dividing by the centre fixes the scale whatever sigma is: the centre becomes -128.5 and is
    // stored as -128.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) table[y * n + x] = static_cast<int>(l[y][x] * -128.5 / centre);
}

void GetFilterModulus(int sens, int* table) {
    // Sensitivity 5 gives sigma 1.0, and 50 gives about 2.0.
    CreateLogFilter(1.0 + (sens - 5) * 0.022222222222222223, 5, table);
}

}  // namespace binarization
