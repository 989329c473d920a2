/*
 * Rates the noise of a page by how much a median filter changes it, and derives a pre-filter level
 * and a threshold adjustment. The page is reduced, filtered twice with Median5 and compared with
 * the result in 20 x 20 blocks, whose log ratios of signal to difference form a histogram; high
 * bins mean little change. HistogramReading then smooths that histogram, looks for one or two
 * modes and classifies them. Smooth must succeed before Read, because the later steps work on the
 * smoothed curve and its maximum.
 */
#include "noise_analysis.h"

#include "primitive_table.h"
#include "signal_filters.h"
#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace binarization {
namespace {

constexpr int kBins = kNoiseBins;
// Measured blocks land in bins 0 to 127; the five bins after them hold only the artificial taper.
constexpr int kCountedBins = 128;
constexpr int kBlock = 20;

using BlockHistogram = NoiseBlockHistogram;

// 5 x 5 square median over the image less a 2-pixel frame.
void Median5(const unsigned char* src, unsigned char* dst, int h, int w) {
    // Images below 5 pixels a side leave dst as it was, which for the caller here means zeros.
    if (h < 5 || w < 5 || !gPrimitives.ipp.FilterMedian_8u_C1R) return;
    const std::size_t start = 2 * static_cast<std::size_t>(w) + 2;
    gPrimitives.ipp.FilterMedian_8u_C1R(src + start, w, dst + start, w, IppiSize{w - 4, h - 4}, IppiSize{5, 5},
                                        IppiPoint{2, 2});
}

}  // namespace

void CountNoiseBlocks(const unsigned char* image, const unsigned char* median, int h, int w,
                      NoiseBlockHistogram* hist) {
    int best = 0;
    // Starting at 4 keeps the blocks off both filter frames: the second median at column 4 reads
    // columns 2 to 6, all written by the first. At the far end a block stops at w - 7 or earlier.
    if (h - 25 >= 5 && w - 25 >= 5) {
        for (int y = 4; y < h - 25; y += kBlock) {
            for (int x = 4; x < w - 25; x += kBlock) {
                double s = 0.0, d = 0.0;
                for (int j = y; j < y + kBlock; ++j) {
                    const std::size_t row = static_cast<std::size_t>(j) * w;
                    for (int i = x; i < x + kBlock; ++i) {
                        const double p = image[row + i], m = median[row + i];
                        s += p * p;
                        d += (p - m) * (p - m);
                    }
                }
                // A block the median left unchanged would divide by zero; the tiny value sends it
                // to the top bin instead. All-black blocks are skipped next, before the logarithm
                // of 0.
                if (d == 0.0) d = 1e-10;
                if (s == 0.0) continue;
                // A signal 100 times the difference gives 45 x 2 = 90; a ratio of 1000 gives 135,
                // which is later clamped to bin 127.
                const int k = static_cast<int>(45.0 * std::log10(s / d));
                // Compares the unclamped value, so blocks that share bin 127 are still ranked; on
                // a tie the first block stays.
                if (k > best) {
                    best = k;
                    hist->bestX = x;
                    hist->bestY = y;
                }
                // Drops blocks whose difference exceeds roughly 60 % of their signal, as 10^(10 /
                // 45) is about 1.67.
                if (k < 10) continue;
                const int bin = std::min(k, kCountedBins - 1);
                hist->count[bin] += 1;
                hist->energy[bin] += d;
            }
        }
    }
    static const int kTaperEighths[5] = {7, 6, 4, 3, 2};
    // Lets the clamped last bin fall off in steps: a count of 16 in bin 127 is followed by 14, 12,
    // 8, 6 and 4.
    for (int i = 0; i < 5; ++i) hist->count[kCountedBins + i] = hist->count[kCountedBins - 1] * kTaperEighths[i] / 8;
}

namespace {

struct Analysis {
    int level = 0;
    int adjustment = 0;
    int noiseClass = 0;
};

// Reads the block histogram: how many modes it has, where they lie and how
// wide they are, and from that the pre-filter level and threshold correction.
class HistogramReading {
public:
    explicit HistogramReading(const BlockHistogram& h) : h_(h) {}

    // Fills s_, total_, smax_ and kS_, on which the later steps rest. Values below 1, negative
    // ones included, become 0, and the total and maximum use the truncated values. On equal maxima
    // kS_ is the lowest bin.
    bool Smooth() {
        double counts[kBins];
        for (int i = 0; i < kBins; ++i) counts[i] = h_.count[i];
        if (DigfiltfilterF(counts, s_, kBins, kSmoothingA, kSmoothingB, kSmoothingOrder) != 0) return false;
        for (int i = 0; i < kBins; ++i) {
            if (s_[i] < 1.0) s_[i] = 0.0;
            const int v = static_cast<int>(s_[i]);
            total_ += v;
            if (v > smax_) {
                smax_ = v;
                kS_ = i;
            }
        }
        return true;
    }

    Analysis Read() {
        RawStatistics();
        FindPeaks();
        FindModes();
        return Classify();
    }

private:
    void RawStatistics() {
        for (int i = 0; i < kCountedBins; ++i) {
            if (h_.count[i] > m_) {
                m_ = h_.count[i];
                kM_ = i;
            }
        }
        // Finds the highest bin with more than 0.5 % of the largest raw count: for m_ = 1000, more
        // than 5 blocks. An empty histogram leaves it at 127.
        top_ = kCountedBins - 1;
        for (int i = kCountedBins - 1; i >= 0; --i) {
            if (h_.count[i] > 0.005 * m_) {
                top_ = i;
                break;
            }
        }
    }

    void FindPeaks() {
        const double t = 0.005 * m_;
        double previous = 0.0;
        bool nearMax = false;
        for (int i = 1; i <= kBins - 2; ++i) {
            const double d1 = s_[i] - s_[i - 1], d2 = s_[i + 1] - s_[i];
            // A peak is a rise followed by a level or falling step. The rise into it, or the step
            // before that, must exceed 0.5 % of m_, which drops small ripples.
            if (d1 > 0 && d2 <= 0 && (std::fabs(d1) > t || std::fabs(previous) > t)) {
                peaks_.push_back(i);
                nearMax = nearMax || std::abs(i - kM_) <= 3;
            }
            previous = d1;
        }
        // Adds the raw maximum when no smoothed peak lies within 3 bins of it. This also means
        // peaks_ is never empty, so front() and back() are valid, and the sort makes them the
        // lowest and highest bins.
        if (!nearMax) peaks_.push_back(kM_);
        std::sort(peaks_.begin(), peaks_.end());
    }

    // The strongest peak among those that `accept` admits; -1 when none.
    template <typename Accept>
    int StrongestPeak(Accept accept) const {
        int found = -1;
        for (int p : peaks_)
            if (accept(p) && (found < 0 || s_[p] > s_[found])) found = p;
        return found;
    }

    void FindModes() {
        // One mode is the default: each early return below leaves both bounds at kS_ and twoModes_
        // false.
        lower_ = upper_ = kS_;
        const double low = 0.2 * m_;
        if (kS_ >= 130 || peaks_.size() < 2) return;
        int valley = -1;
        if (peaks_.back() >= kS_) {
            for (int i = kS_; i <= peaks_.back(); ++i)
                if (s_[i] < m_ && (valley < 0 || s_[i] < s_[valley])) valley = i;
        }
        int second = -1;
        // The upper side is tried first. With m_ = 100 the valley must fall below 20, and then any
        // peak beyond kS_ at or past the valley can be the second mode, however small.
        if (valley >= 0 && s_[valley] < low) {
            second = StrongestPeak([&](int p) { return p >= valley && (s_[p] > 0.25 * m_ || p > kS_); });
        } else if (peaks_.front() <= kS_) {
            // Walks down from the main mode to the first bin under the same limit. A peak at or
            // below it must exceed a quarter of m_, a stricter demand than on the upper side.
            int j = -1;
            for (int i = kS_; i >= peaks_.front(); --i) {
                if (s_[i] < low) {
                    j = i;
                    break;
                }
            }
            if (j >= 0) second = StrongestPeak([&](int p) { return p <= j && s_[p] > 0.25 * m_; });
        }
        if (second < 0) return;
        twoModes_ = true;
        lower_ = std::min(second, kS_);
        upper_ = std::max(second, kS_);
        half_ = (upper_ - lower_) / 2;
    }

    Analysis Classify() {
        const double low = 0.2 * m_;
        // Both bounds stay at kS_ when the curve never drops below the limit on that side; they
        // serve only the shift test.
        int left = kS_, right = kS_;
        for (int i = kS_; i >= 0; --i)
            if (s_[i] < low) {
                left = i;
                break;
            }
        if (kS_ < kCountedBins)
            for (int i = kS_; i < kCountedBins; ++i)
                if (s_[i] < low) {
                    right = i;
                    break;
                }

        // Width and area of the lower mode.
        const double edge = 0.2 * smax_;
        // The lower mode is bounded by the nearest bins under 20 % of the smoothed maximum.
        // Without a right bound, width and area cover the left part only.
        int lw = lower_, rw = -1;
        for (int i = lower_; i >= 1; --i)
            if (s_[i] < edge) {
                lw = i;
                break;
            }
        for (int i = lower_; i < kBins; ++i)
            if (s_[i] < edge) {
                rw = i;
                break;
            }
        int width;
        if (rw >= 0) {
            width = rw - lw;
        } else {
            rw = lower_;
            width = lower_ - lw;
        }
        long area = 0;
        for (int i = lw; i <= rw; ++i) area += static_cast<int>(s_[i]);
        // Right end of the lower mode measured against its own height, not the global maximum, so
        // a low mode is not cut short.
        int r2 = lower_;
        for (int i = lower_ + 1; i < kBins; ++i)
            if (s_[i] < 0.2 * s_[lower_]) {
                r2 = i;
                break;
            }

        int d = upper_;
        bool wide = false;
        if (twoModes_) {
            // Picks the mode whose mean difference is examined: heights 30 and 60 take the upper
            // one, 50 and 60 the lower.
            d = s_[lower_] <= 0.6 * s_[upper_] ? upper_ : lower_;
            int thin = 0;
            // Modes at 80 and 120 give half_ = 20, so at least 21 of the bins between them must be
            // nearly empty to count as wide.
            for (int i = lower_; i < upper_; ++i) thin += s_[i] < 0.1 * smax_ ? 1 : 0;
            wide = half_ < thin;
        }
        if (d < kCountedBins && d > 0 && h_.count[d - 1] > h_.count[d]) d = d - 1;
        // Average summed squared difference of a block in bin d. A block has 400 pixels, so the
        // limit of 10000 used below is a mean square of 25, or about 5 grey levels.
        const int meanD = h_.count[d] > 0 ? static_cast<int>(h_.energy[d] / h_.count[d]) : 0;

        int mid = (upper_ + top_) / 2;
        double ratio = 1000000.0;
        if (twoModes_) {
            const double a = std::min(s_[lower_], s_[upper_]), b = std::max(s_[lower_], s_[upper_]);
            ratio = b == 0.0 ? 1.0 : a / b;
        }
        const bool noisy = kM_ < 100 && (!twoModes_ || ratio < 0.2);
        const bool bigD = upper_ + top_ < 236 && ratio > 0.2 && meanD > 10000;
        const bool bigD2 = ratio <= 0.2 && upper_ >= 118 && meanD > 10000;
        const bool shift = twoModes_ && std::abs(upper_ - kS_) > 5 && upper_ + top_ >= 238 && right - left > 15 &&
                           s_[upper_] < 0.5 * smax_ && meanD > 10000;
        if (shift) mid = (2 * kM_ + top_) / 3;

        const bool noiseBranch =
            noisy || (area > total_ / 2.0 && lower_ < 108 && upper_ > 109 && wide && width > 25);
        Analysis out;
        int base = 0;
        if (noiseBranch) {
            const double share = total_ != 0 ? static_cast<double>(area) / total_ : static_cast<double>(area);
            // A lower mode with 80 % of the total and width 30 gives 0.3 x 30 x 2 = 18; a share
            // below one half makes it negative.
            base = static_cast<int>((share - 0.5) * width * 2);
            // r2 = 70 gives mid = 108 and so level 1, while r2 of 100 or more reaches 118, where
            // no filter is chosen.
            mid = (r2 + 254) / 3;
            out.level = 1;
        }
        if (noiseBranch || (twoModes_ && (bigD || bigD2 || shift))) ClassifyMid(mid, &out);
        if (noiseBranch && mid < 118) {
            // Replaces the adjustment from ClassifyMid but uses its level, so it has to follow
            // that call. Base 18 at level 2 gives u = -36 and an adjustment of -18; the result
            // stays between -30 and 0.
            const int u = -base * out.level;
            out.adjustment = u < -61 ? -30 : std::min(0, u / 2);
        }

        int busy = 0;
        for (int i = 0; i <= 117; ++i) busy += s_[i] > 0.15 * smax_ ? 1 : 0;
        // Set last, because ClassifyMid overwrites the whole record with class 0. The class is 1
        // when at most two of bins 0 to 117 exceed 15 % of the maximum.
        out.noiseClass = busy <= 2 ? 1 : 0;
        return out;
    }

    // The lower mid is, the stronger the level; the adjustment is the distance to the bound above,
    // so mid = 95 gives level 2 and 95 - 100 = -5. Below 50 it stays at -20.
    static void ClassifyMid(int mid, Analysis* out) {
        if (mid >= 118) *out = Analysis{0, 0, 0};
        else if (mid >= 100) *out = Analysis{1, mid - 118, 0};
        else if (mid >= 85) *out = Analysis{2, mid - 100, 0};
        else if (mid >= 70) *out = Analysis{3, mid - 85, 0};
        else if (mid >= 50) *out = Analysis{4, mid - 70, 0};
        else *out = Analysis{4, -20, 0};
    }

    // Held by reference, so the histogram must outlive the reading.
    const BlockHistogram& h_;
    double s_[kBins] = {};
    int total_ = 0, smax_ = 0, kS_ = 0;
    int m_ = 0, kM_ = 0, top_ = 0;
    std::vector<int> peaks_;
    bool twoModes_ = false;
    int lower_ = 0, upper_ = 0, half_ = 0;
};

}  // namespace

int ippiResizeFunction(const unsigned char* src, int srcHeight, int srcWidth, unsigned char* dst, int dstHeight,
                       int dstWidth, double factor) {
    if (!gPrimitives.ipp.Resize) return -1;
    return gPrimitives.ipp.Resize(src, IppiSize{srcWidth, srcHeight}, srcWidth, IppiRect{0, 0, srcWidth, srcHeight},
                                  dst, dstWidth, IppiRect{0, 0, dstWidth, dstHeight}, factor, factor, 0.0, 0.0, 1,
                                  nullptr);
}

// Brings the shorter side down to 640 and never enlarges: 1280 x 1920 becomes 640 x 960. At factor
// 1 the result only borrows src, which must then stay alive as long as it is used.
ReducedImage ReduceForAnalysis(const unsigned char* src, int height, int width) {
    ReducedImage out;
    const int shortSide = std::min(height, width);
    out.factor = shortSide > 0 ? std::min(640.0 / shortSide, 1.0) : 1.0;
    out.height = static_cast<int>(std::ceil(out.factor * height));
    out.width = static_cast<int>(std::ceil(out.factor * width));
    if (out.factor >= 1.0) {
        out.pixels = src;
        return out;
    }
    out.owned = AllocateZeroed<unsigned char>(PixelCount(out.height, out.width));
    if (!out.owned) return ReducedImage{};
    ippiResizeFunction(src, height, width, out.owned.get(), out.height, out.width, out.factor);
    out.pixels = out.owned.get();
    return out;
}

int ImageNoiseFilterAnalyzeFunction(const unsigned char* src, int height, int width, int* record) {
    try {
        const ReducedImage reduced = ReduceForAnalysis(src, height, width);
        if (!reduced.pixels) return -1;
        const int h = reduced.height, w = reduced.width;
        const std::size_t pixels = PixelCount(h, w);
        WorkBuffer<unsigned char> median = AllocateZeroed<unsigned char>(pixels);
        {
            // Scoped so that the intermediate buffer is released before the histogram work begins.
            WorkBuffer<unsigned char> once = AllocateZeroed<unsigned char>(pixels);
            if (!median || !once) return -1;
            Median5(reduced.pixels, once.get(), h, w);
            Median5(once.get(), median.get(), h, w);
        }
        BlockHistogram histogram;
        CountNoiseBlocks(reduced.pixels, median.get(), h, w, &histogram);
        HistogramReading reading(histogram);
        if (!reading.Smooth()) return -1;
        const Analysis result = reading.Read();
        // The record is written only once everything has succeeded, so a return of -1 leaves it
        // unchanged. It needs room for six values, and entry 3 is not set.
        record[0] = result.noiseClass;
        record[1] = result.adjustment;
        record[2] = result.level;
        // Maps the block's corner back to source pixels: column 104 at factor 0.5 becomes 208.
        record[4] = static_cast<int>(histogram.bestX / reduced.factor);
        record[5] = static_cast<int>(histogram.bestY / reduced.factor);
        return 0;
    } catch (...) {
        // The peak list can throw when memory runs out; the caller gets -1 instead of an
        // exception.
        return -1;
    }
}

}  // namespace binarization
