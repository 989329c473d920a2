/*
 * Scales interleaved 8-bit images with three kernels, one of which ResizeImage picks by method.
 * Each kernel first tabulates which source columns and rows a destination position reads; the
 * bilinear and bicubic ones also store integer weights in units of 1/2048. The pixel loops then
 * work from these tables in integer arithmetic. No state is kept between calls. Source and
 * destination must not overlap, because source rows are still being read while results are
 * written.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "molb_mat.h"

namespace molb {
namespace {

// A weight across times a weight down carries a factor of 2048 * 2048 = 2^22. The shifts in the
// bilinear loop (4 + 16 + 2) and the bicubic loop (22) remove exactly that, so they must change
// together with this value.
constexpr int kScale = 2048;

// Round to nearest (ties to even), then one lower when that overshot.
int Floor(double v) {
    const int r = static_cast<int>(std::nearbyint(v));
    // For 2.7 the rounding gives 3, the difference is negative and the result is 2. For -0.25 it
    // gives 0 and the result is -1, where a plain cast to int would give 0.
    return static_cast<float>(v - r) < 0.0f ? r - 1 : r;
}

int16_t Coefficient(double c) {
    const double v = std::nearbyint(c * kScale);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// `hi` must not be negative, since std::clamp needs ordered bounds; callers pass a size minus 1,
// so a source needs at least one row and one column.
int Clamp(int v, int hi) { return std::clamp(v, 0, hi); }

struct LinearTap {
    int i0, i1;
    int16_t c0, c1;
};

// The taps of destination positions first .. end - 1 (taps[d - first]).
std::vector<LinearTap> LinearTaps(int dstSize, int srcSize, int first, int end) {
    const double scale = static_cast<double>(srcSize) / dstSize;
    std::vector<LinearTap> taps(end - first);
    for (int d = first; d < end; ++d) {
        // The half-pixel terms line up pixel centres. Enlarging 4 columns to 8, d = 0 gives f =
        // -0.25, so s = -1 and t = 0.75; both taps clamp to column 0, and the weights 512 and 1536
        // add up to that pixel unchanged.
        const float f = static_cast<float>((d + 0.5) * scale - 0.5);
        const int s = Floor(f);
        const float t = f - static_cast<float>(s);
        taps[d - first] = {Clamp(s, srcSize - 1), Clamp(s + 1, srcSize - 1), Coefficient(1.0f - t), Coefficient(t)};
    }
    return taps;
}

std::vector<LinearTap> LinearTaps(int dstSize, int srcSize) { return LinearTaps(dstSize, srcSize, 0, dstSize); }

struct CubicTap {
    int i[4];
    int16_t c[4];
};

// Cubic convolution weights for the source positions s - 1 to s + 2, with t the distance past s.
// For t = 0.5 they are -192, 1216, 1216 and -192, which total 2048.
void CubicWeights(float t, int16_t out[4]) {
    const float a = -0.75f;
    const float w0 = ((a * (t + 1) + 3.75f) * (t + 1) - 6.0f) * (t + 1) + 3.0f;
    const float w1 = ((a + 2) * t - (a + 3)) * t * t + 1;
    const float w2 = ((a + 2) * (1 - t) - (a + 3)) * (1 - t) * (1 - t) + 1;
    // Taking the last weight as the remainder makes the four total 1 before rounding, so flat
    // areas keep their brightness.
    const float w3 = 1 - w0 - w1 - w2;
    out[0] = Coefficient(w0);
    out[1] = Coefficient(w1);
    out[2] = Coefficient(w2);
    out[3] = Coefficient(w3);
}

// Columns (`edgeRule`) give the last source column alone from the last
// column on; rows are always interpolated over clamped rows.
std::vector<CubicTap> CubicTaps(int dstSize, int srcSize, bool edgeRule) {
    const double scale = static_cast<double>(srcSize) / dstSize;
    std::vector<CubicTap> taps(dstSize);
    for (int d = 0; d < dstSize; ++d) {
        const float f = static_cast<float>((d + 0.5) * scale - 0.5);
        int s = Floor(f);
        float t = f - static_cast<float>(s);
        CubicTap& tap = taps[d];
        // With t = 0 the weights become 0, 2048, 0, 0, so columns left of the first centre copy
        // column 0. This comes before the next test so that a one-column source still ends up
        // there.
        if (edgeRule && s < 0) {
            s = 0;
            t = 0.0f;
        }
        if (edgeRule && s >= srcSize - 1) {
            // The three neighbours have weight 0, but the pixel loop reads them all the same, so
            // their indices must stay inside the row.
            tap = {{Clamp(s - 1, srcSize - 1), srcSize - 1, Clamp(s + 1, srcSize - 1), Clamp(s + 2, srcSize - 1)},
                   {0, kScale, 0, 0}};
            continue;
        }
        for (int k = 0; k < 4; ++k) tap.i[k] = Clamp(s - 1 + k, srcSize - 1);
        CubicWeights(t, tap.c);
    }
    return taps;
}

}  // namespace

void ResizeImageNearest(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                        int dstWidth, int dstHeight, int dstStep, int channels) {
    // Positions scale without the half-pixel shift of the other kernels: shrinking 8 columns to 4
    // reads columns 0, 2, 4 and 6.
    const double ifx = 1.0 / (static_cast<double>(dstWidth) / srcWidth);
    const double ify = 1.0 / (static_cast<double>(dstHeight) / srcHeight);
    std::vector<int> xs(dstWidth), ys(dstHeight);
    for (int x = 0; x < dstWidth; ++x) xs[x] = Clamp(Floor(x * ifx), srcWidth - 1);
    for (int y = 0; y < dstHeight; ++y) ys[y] = Clamp(Floor(y * ify), srcHeight - 1);
    for (int y = 0; y < dstHeight; ++y) {
        const unsigned char* s = src + static_cast<long>(ys[y]) * srcStep;
        unsigned char* d = dst + static_cast<long>(y) * dstStep;
        for (int x = 0; x < dstWidth; ++x)
            for (int k = 0; k < channels; ++k) d[x * channels + k] = s[xs[x] * channels + k];
    }
}

void ResizeImageBilinear(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                         int dstWidth, int dstHeight, int dstStep, int channels) {
    ResizeColumnsBilinear(src, srcWidth, srcHeight, srcStep, dst, dstWidth, dstHeight, dstStep, channels, 0,
                          dstWidth);
}

void ResizeColumnsBilinear(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                           int dstWidth, int dstHeight, int dstStep, int channels, int first, int end) {
    // An empty range is a normal call, and a negative one would give LinearTaps a negative vector
    // size.
    if (end <= first) return;
    const std::vector<LinearTap> cx = LinearTaps(dstWidth, srcWidth, first, end),
                                 cy = LinearTaps(dstHeight, srcHeight);
    for (int y = 0; y < dstHeight; ++y) {
        const unsigned char* r0 = src + static_cast<long>(cy[y].i0) * srcStep;
        const unsigned char* r1 = src + static_cast<long>(cy[y].i1) * srcStep;
        const int32_t b0 = cy[y].c0, b1 = cy[y].c1;
        unsigned char* d = dst + static_cast<long>(y) * dstStep;
        for (int x = first; x < end; ++x) {
            const LinearTap& t = cx[x - first];
            for (int k = 0; k < channels; ++k) {
                const int32_t h0 = (r0[t.i0 * channels + k] * t.c0 + r0[t.i1 * channels + k] * t.c1) >> 4;
                const int32_t h1 = (r1[t.i0 * channels + k] * t.c0 + r1[t.i1 * channels + k] * t.c1) >> 4;
                // The weights are not negative, so no clamp is needed. For a white area h0 and h1
                // are 255 * 2048 >> 4 = 32640; with b0 = 2048 and b1 = 0 the sum is 1020, and
                // (1020 + 2) >> 2 = 255.
                d[x * channels + k] = static_cast<unsigned char>(((h0 * b0 >> 16) + (h1 * b1 >> 16) + 2) >> 2);
            }
        }
    }
}

void ResizeImageBicubic(const unsigned char* src, int srcWidth, int srcHeight, int srcStep, unsigned char* dst,
                        int dstWidth, int dstHeight, int dstStep, int channels) {
    const std::vector<CubicTap> cx = CubicTaps(dstWidth, srcWidth, true), cy = CubicTaps(dstHeight, srcHeight, false);
    for (int y = 0; y < dstHeight; ++y) {
        unsigned char* d = dst + static_cast<long>(y) * dstStep;
        for (int x = 0; x < dstWidth; ++x) {
            for (int k = 0; k < channels; ++k) {
                int32_t sum = 0;
                for (int j = 0; j < 4; ++j) {
                    const unsigned char* row = src + static_cast<long>(cy[y].i[j]) * srcStep;
                    int32_t h = 0;
                    for (int i = 0; i < 4; ++i) h += cx[x].c[i] * row[cx[x].i[i] * channels + k];
                    sum += cy[y].c[j] * h;
                }
                // Negative weights can push the sum below 0 or above 255 next to sharp edges, and
                // the cast alone would wrap. Adding 1 << 21, half the divisor, rounds to nearest.
                d[x * channels + k] = static_cast<unsigned char>(std::clamp((sum + (1 << 21)) >> 22, 0, 255));
            }
        }
    }
}

void ResizeImage(const CMat<unsigned char>& source, CMat<unsigned char>* destination, const CSize<int>& size,
                 ResizeMethod method) {
    // A destination of the right shape may also be a view; the kernel then writes into its
    // parent's pixels, using the view's step.
    if (destination->rows != size.height || destination->cols != size.width ||
        destination->channels != source.channels)
        destination->Init(size.height, size.width, source.channels);
    auto kernel = method == RESIZE_NEAREST    ? ResizeImageNearest
                  : method == RESIZE_BILINEAR ? ResizeImageBilinear
                  : method == RESIZE_BICUBIC  ? ResizeImageBicubic
                                              : nullptr;
    if (!kernel) {
        destination->Release();
        return;
    }
    kernel(source.data, source.cols, source.rows, source.step, destination->data, size.width, size.height,
           destination->step, source.channels);
}

}  // namespace molb
