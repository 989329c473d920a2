#include "local_threshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tiltsense {
namespace {

constexpr int kSauvolaPaperLevel = 200;  // pixels this light are never ink
constexpr int kMeanFilterRadius = 10;     // 21 x 21 windows
constexpr int kBackgroundPasses = 3;
constexpr float kInkRatio = 0.9f;         // darker than this share of the surface is ink

// Sum over the inclusive rectangle rows top+1..bottom, columns left+1..right
// of an inclusive integral image; unsigned, so wrapped entries still give
// exact differences.
inline uint32_t WindowSum(const uint32_t* in, int width, int left, int top, int right, int bottom) {
    auto at = [&](int y, int x) { return in[static_cast<size_t>(y) * width + x]; };
    return at(bottom, right) - at(top, right) - at(bottom, left) + at(top, left);
}

// Integral image with a zero first row and column, (width+1) x (height+1).
template <typename T, typename Value>
void PaddedIntegral(int width, int height, std::vector<T>& out, Value value) {
    const size_t stride = static_cast<size_t>(width) + 1;
    out.assign(stride * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
        T rowSum = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += value(static_cast<size_t>(y) * width + x);
            out[(y + 1) * stride + x + 1] = out[y * stride + x + 1] + rowSum;
        }
    }
}

template <typename T>
T PaddedWindow(const std::vector<T>& in, int width, int x0, int y0, int x1, int y1) {
    const size_t stride = static_cast<size_t>(width) + 1;
    return in[(y1 + 1) * stride + x1 + 1] - in[y0 * stride + x1 + 1] - in[(y1 + 1) * stride + x0] +
           in[y0 * stride + x0];
}

}  // namespace

int AdaptiveSauvola_parallel(int width, int height, const unsigned char* source, unsigned char* destination,
                             int radius, double k, int R) {
    const size_t pixels = static_cast<size_t>(width) * height;
    // Every entry is written below: no clearing.
    std::unique_ptr<uint32_t[]> sumBuffer(new (std::nothrow) uint32_t[pixels ? pixels : 1]);
    std::unique_ptr<uint32_t[]> squareBuffer(new (std::nothrow) uint32_t[pixels ? pixels : 1]);
    if (!sumBuffer || !squareBuffer) return -1;
    uint32_t* sums = sumBuffer.get();
    uint32_t* squares = squareBuffer.get();
    for (int y = 0; y < height; ++y) {
        uint32_t rowSum = 0, rowSquares = 0;
        const size_t row = static_cast<size_t>(y) * width;
        if (y == 0) {
            for (int x = 0; x < width; ++x) {
                const uint32_t v = source[x];
                sums[x] = rowSum += v;
                squares[x] = rowSquares += v * v;
            }
            continue;
        }
        const uint32_t* sumsAbove = sums + row - width;
        const uint32_t* squaresAbove = squares + row - width;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = source[row + x];
            rowSum += v;
            rowSquares += v * v;
            sums[row + x] = rowSum + sumsAbove[x];
            squares[row + x] = rowSquares + squaresAbove[x];
        }
    }
    std::memset(destination, 255, pixels);
    const double limit = (k * k) / (static_cast<double>(R) * R);
    for (int y = 0; y < height; ++y) {
        const int top = std::max(y - radius - 1, 0), bottom = std::min(y + radius, height - 1);
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const int p = source[i];
            if (p >= kSauvolaPaperLevel) continue;
            const int left = std::max(x - radius - 1, 0), right = std::min(x + radius, width - 1);
            const int64_t area = static_cast<int64_t>(right - left) * (bottom - top);
            if (area <= 0) continue;
            const uint32_t sum = WindowSum(sums, width, left, top, right, bottom);
            const uint32_t square = WindowSum(squares, width, left, top, right, bottom);
            // Both sums and the area are not negative: where the area fits 32
            // bits the narrow unsigned quotient is the wide signed one, and a
            // good deal cheaper.
            const bool narrow = area <= static_cast<int64_t>(UINT32_MAX);
            const int64_t m = narrow ? sum / static_cast<uint32_t>(area) : sum / area;
            const int64_t var =
                (narrow ? static_cast<int64_t>(square / static_cast<uint32_t>(area)) : square / area) - m * m;
            const double t = p - (1.0 - k) * static_cast<double>(m);
            const double md = static_cast<double>(m);
            if (t < 0.0 || t * t < limit * md * md * static_cast<double>(var)) destination[i] = 0;
        }
    }
    return 0;
}

void GlobalOtsu(int width, int height, const unsigned char* source, unsigned char* destination) {
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixels == 0) return;
    double p[256] = {0.0}, cumulative[256];
    for (size_t i = 0; i < pixels; ++i) p[source[i]] += 1.0;
    double running = 0.0;
    for (int i = 0; i < 256; ++i) {
        p[i] /= static_cast<double>(pixels);
        running += p[i];
        cumulative[i] = running;
    }
    double best = -1e10;
    int threshold = 0;
    for (int t = 2; t <= 255; ++t) {
        const double w0 = cumulative[t - 1];
        if (!(w0 > 0.0 && w0 < 1.0)) continue;
        const double w1 = 1.0 - w0;
        double mu0 = 0.0, mu1 = 0.0;
        for (int i = 0; i < t; ++i) mu0 += i * p[i];
        for (int i = t; i < 256; ++i) mu1 += i * p[i];
        mu0 /= w0;
        mu1 /= w1;
        double var0 = 0.0, var1 = 0.0;
        for (int i = 0; i < t; ++i) var0 += (i - mu0) * (i - mu0) * p[i];
        for (int i = t; i < 256; ++i) var1 += (i - mu1) * (i - mu1) * p[i];
        var0 /= w0;
        var1 /= w1;
        const double criterion = (mu0 - mu1) * (mu0 - mu1) * w0 * w1 / (w0 * var0 + w1 * var1);
        if (criterion > best) {
            best = criterion;
            threshold = t - 1;
        }
    }
    for (size_t i = 0; i < pixels; ++i) destination[i] = source[i] <= threshold ? 0 : 255;
}

int MeanFilterImage(int width, int height, const unsigned char* source, unsigned char* destination) {
    std::vector<uint32_t> sums, counts;
    try {
        PaddedIntegral(width, height, sums, [&](size_t i) { return static_cast<uint32_t>(source[i]); });
        PaddedIntegral(width, height, counts, [&](size_t i) { return source[i] != 0 ? 1u : 0u; });
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(y - kMeanFilterRadius, 0), y1 = std::min(y + kMeanFilterRadius, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(x - kMeanFilterRadius, 0), x1 = std::min(x + kMeanFilterRadius, width - 1);
            const uint32_t count = PaddedWindow(counts, width, x0, y0, x1, y1);
            if (count > 0)
                destination[static_cast<size_t>(y) * width + x] =
                    static_cast<unsigned char>(PaddedWindow(sums, width, x0, y0, x1, y1) / count);
        }
    }
    return 0;
}

int AdaptiveSurface(int width, int height, const unsigned char* source, unsigned char* destination,
                    AdaptiveSurfaceParam parameters) {
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<unsigned char> work, background;
    std::vector<int64_t> darkness;
    try {
        work.assign(source, source + pixels);
        // Where a whole neighbourhood holds no paper pixel the filter writes
        // nothing; such places count as white paper.
        background.assign(pixels, 255);
        for (int pass = 0; pass < kBackgroundPasses; ++pass) {
            if (pass > 0) {
                for (size_t i = 0; i < pixels; ++i)
                    work[i] = static_cast<float>(source[i]) < kInkRatio * static_cast<float>(background[i])
                                  ? 0
                                  : source[i];
            }
            if (MeanFilterImage(width, height, work.data(), background.data()) != 0) return -1;
        }
        PaddedIntegral(width, height, darkness, [&](size_t i) {
            return static_cast<int64_t>(background[i]) - static_cast<int64_t>(source[i]);
        });
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int r = parameters.radius;
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(y - r, 0), y1 = std::min(y + r, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(x - r, 0), x1 = std::min(x + r, width - 1);
            const int64_t n = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
            float d = static_cast<float>(PaddedWindow(darkness, width, x0, y0, x1, y1)) / static_cast<float>(n);
            if (d < static_cast<float>(parameters.minContrast))
                d = static_cast<float>(2 * parameters.minContrast) - d;
            const size_t i = static_cast<size_t>(y) * width + x;
            destination[i] =
                static_cast<float>(source[i]) < static_cast<float>(background[i]) - d * parameters.factor ? 0 : 255;
        }
    }
    return 0;
}

}  // namespace tiltsense
