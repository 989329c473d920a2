#include "serial_image_ops.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <vector>

namespace tiltsense {

namespace {

// OpenCV's Otsu level from the histogram of `gray`: its sums, in its order
// and precision.
int OtsuLevel(const cv::Mat& gray, const uint32_t* histogram) {
    const double scale = 1. / (gray.cols * gray.rows);
    double mu = 0;
    for (int i = 0; i < 256; ++i) mu += i * static_cast<double>(histogram[i]);
    mu *= scale;
    double mu1 = 0, q1 = 0, maxSigma = 0;
    int level = 0;
    for (int i = 0; i < 256; ++i) {
        const double p = histogram[i] * scale;
        mu1 *= q1;
        q1 += p;
        const double q2 = 1. - q1;
        if (std::min(q1, q2) < FLT_EPSILON || std::max(q1, q2) > 1. - FLT_EPSILON) continue;
        mu1 = (mu1 + i * p) / q1;
        const double mu2 = (mu - q1 * mu1) / q2;
        const double sigma = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
        if (sigma > maxSigma) {
            maxSigma = sigma;
            level = i;
        }
    }
    return level;
}

constexpr int kCoefficientScale = 2048;  // OpenCV's fixed-point resize weights: 11 bits

// Where an output column or row reads the source, and its two weights.
struct Tap {
    int from;
    short near, far;
};

// OpenCV's source position of output index `d` (centres aligned), with the
// weights it rounds from it; `from` is left unclamped, as OpenCV keeps rows.
Tap LinearTap(int d, double scale) {
    float f = static_cast<float>((d + 0.5) * scale - 0.5);
    const int from = cvFloor(f);
    f -= static_cast<float>(from);
    return {from, cv::saturate_cast<short>((1.f - f) * kCoefficientScale), cv::saturate_cast<short>(f * kCoefficientScale)};
}

// Both sides exactly halved: OpenCV takes the rounded mean of each 2 x 2 block.
void HalveByBlockMeans(const cv::Mat& src, cv::Mat& dst) {
    const int w = dst.cols, h = dst.rows;  // bytes written never change them
    for (int y = 0; y < h; ++y) {
        const unsigned char* top = src.ptr(2 * y);
        const unsigned char* bottom = src.ptr(2 * y + 1);
        unsigned char* out = dst.ptr(y);
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<unsigned char>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    }
}

// OpenCV's general bilinear resize of 8-bit pixels: each source row is
// interpolated across into 32-bit sums of weight 2048, two such rows down
// with 16-bit arithmetic.
void ResizeBilinear(const cv::Mat& src, cv::Mat& dst, double scaleX, double scaleY) {
    const int sw = src.cols, sh = src.rows, dw = dst.cols;
    std::vector<Tap> columns(dw);
    int across = dw;  // from here on a column reads its source pixel alone
    for (int x = 0; x < dw; ++x) {
        Tap t = LinearTap(x, scaleX);
        if (t.from < 0) t = {0, kCoefficientScale, 0};
        if (t.from + 1 >= sw) {
            across = std::min(across, x);
            t = {sw - 1, kCoefficientScale, 0};
        }
        columns[x] = t;
    }
    auto interpolateRow = [&](int y, int* out) {
        const unsigned char* s = src.ptr(y);
        for (int x = 0; x < across; ++x) {
            const Tap& t = columns[x];
            out[x] = s[t.from] * t.near + s[t.from + 1] * t.far;
        }
        for (int x = across; x < dw; ++x) out[x] = s[columns[x].from] * kCoefficientScale;
    };
    auto clampRow = [sh](int y) { return y < 0 ? 0 : y >= sh ? sh - 1 : y; };
    // Two interpolated rows, kept while the output rows read them again.
    std::vector<int> rows[2] = {std::vector<int>(dw), std::vector<int>(dw)};
    int rowOf[2] = {-1, -1};
    auto fetch = [&](int y, int keep) -> const int* {
        for (int i = 0; i < 2; ++i)
            if (rowOf[i] == y) return rows[i].data();
        const int slot = rowOf[0] == keep ? 1 : 0;
        interpolateRow(y, rows[slot].data());
        rowOf[slot] = y;
        return rows[slot].data();
    };
    for (int y = 0; y < dst.rows; ++y) {
        const Tap t = LinearTap(y, scaleY);
        const int upper = clampRow(t.from), lower = clampRow(t.from + 1);
        const int* s0 = fetch(upper, lower);
        const int* s1 = fetch(lower, upper);
        const int b0 = t.near, b1 = t.far;
        unsigned char* out = dst.ptr(y);
        for (int x = 0; x < dw; ++x) {
            const int v = (((b0 * (s0[x] >> 4)) >> 16) + ((b1 * (s1[x] >> 4)) >> 16) + 2) >> 2;
            out[x] = static_cast<unsigned char>(std::min(std::max(v, 0), 255));
        }
    }
}

}  // namespace

void GrayHistogram(const cv::Mat& gray, uint32_t* histogram) {
    CV_Assert(gray.type() == CV_8UC1);
    // Four tables, so that runs of one level do not wait on their own counts.
    uint32_t counts[4][256] = {};
    for (int y = 0; y < gray.rows; ++y) {
        const unsigned char* row = gray.ptr(y);
        int x = 0;
        for (; x + 4 <= gray.cols; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < gray.cols; ++x) ++counts[0][row[x]];
    }
    for (int i = 0; i < 256; ++i) histogram[i] = counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
}

int OtsuBinary(const cv::Mat& gray, cv::Mat& binary) {
    CV_Assert(gray.type() == CV_8UC1);
    uint32_t histogram[256];
    GrayHistogram(gray, histogram);
    return OtsuBinary(gray, binary, histogram);
}

int OtsuBinary(const cv::Mat& gray, cv::Mat& binary, const uint32_t* histogram) {
    CV_Assert(gray.type() == CV_8UC1);
    binary.create(gray.size(), CV_8UC1);
    if (gray.empty()) return 0;
    const int level = OtsuLevel(gray, histogram);
    const auto above = static_cast<unsigned char>(level);
    const int w = gray.cols, h = gray.rows;  // bytes written never change them
    for (int y = 0; y < h; ++y) {
        const unsigned char* in = gray.ptr(y);
        unsigned char* out = binary.ptr(y);
        for (int x = 0; x < w; ++x) out[x] = in[x] > above ? 255 : 0;
    }
    return level;
}

void ResizeLinear(const cv::Mat& src, cv::Mat& dst, cv::Size size) {
    CV_Assert(src.type() == CV_8UC1 && !src.empty() && size.width > 0 && size.height > 0);
    if (size == src.size()) {
        src.copyTo(dst);
        return;
    }
    dst.create(size, CV_8UC1);
    const double scaleX = 1. / (static_cast<double>(size.width) / src.cols);
    const double scaleY = 1. / (static_cast<double>(size.height) / src.rows);
    if (scaleX == 2.0 && scaleY == 2.0)
        HalveByBlockMeans(src, dst);
    else
        ResizeBilinear(src, dst, scaleX, scaleY);
}

std::size_t CountAbove(const cv::Mat& gray, int level) {
    CV_Assert(level >= 0 && level < 255);
    const auto above = static_cast<unsigned char>(level);
    std::size_t n = 0;
    for (int y = 0; y < gray.rows; ++y) {
        const unsigned char* row = gray.ptr(y);
        unsigned rowCount = 0;
        for (int x = 0; x < gray.cols; ++x) rowCount += row[x] > above ? 1u : 0u;
        n += rowCount;
    }
    return n;
}

std::size_t CountErodedAbove(const cv::Mat& gray, int level, int size) {
    CV_Assert(level >= 0 && level < 255 && size > 0 && size % 2 == 1);
    const auto above = static_cast<unsigned char>(level);
    const int w = gray.cols, h = gray.rows, r = size / 2;
    // A row with r pixels of border on each side, 1 where dark; the border
    // stays 0, as OpenCV's erosion border never wins.
    std::vector<unsigned char> dark(static_cast<std::size_t>(w) + 2 * r, 0);
    // The last `size` rows: 1 where the window across holds a dark pixel.
    // Rows above and below the image stay 0.
    std::vector<unsigned char> ring(static_cast<std::size_t>(size) * w, 0);
    std::vector<unsigned char> window(static_cast<std::size_t>(w));
    std::size_t n = 0;
    for (int y = 0; y < h + r; ++y) {
        unsigned char* across = ring.data() + static_cast<std::size_t>(y % size) * w;
        std::fill(across, across + w, 0);
        if (y < h) {
            const unsigned char* row = gray.ptr(y);
            for (int x = 0; x < w; ++x) dark[r + x] = row[x] > above ? 0 : 1;
            for (int k = 0; k < size; ++k)
                for (int x = 0; x < w; ++x) across[x] |= dark[x + k];
        }
        if (y < r) continue;  // the window of row y - r is whole from here
        std::fill(window.begin(), window.end(), 0);
        for (int k = 0; k < size; ++k) {
            const unsigned char* rowAcross = ring.data() + static_cast<std::size_t>(k) * w;
            for (int x = 0; x < w; ++x) window[x] |= rowAcross[x];
        }
        unsigned rowCount = 0;
        for (int x = 0; x < w; ++x) rowCount += window[x] == 0 ? 1u : 0u;
        n += rowCount;
    }
    return n;
}

}  // namespace tiltsense
