/*
 * Binarizes a gray page against local thresholds taken from its edge pixels, with the heavy stages
 * split into bands of rows. Each such stage is a worker on a row range, which a plain entry point
 * runs over the whole page and an Ex entry point runs over bands. Gray2BinImageForNoiseF chains
 * them: widen to 16 bits, Laplacian, edge flags, edge thresholds with histograms, neighbourhood
 * sums, comparison. A worker writes just its own rows and reads neighbours from images its stage
 * leaves unchanged, so bands need no locking. Frames are filled between stages, because the 5 x 5
 * work does not reach the outer two pixels.
 */
#include "gray2bin_bands.h"

#include "bands.h"
#include "bin_params.h"
#include "gray2bin.h"
#include "primitive_table.h"
#include "work_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace binarization {
namespace {

constexpr int kFrame = 2;  // reach of the 5 x 5 kernels
constexpr int kNoiseMax = 63;

// A half-open range: end() is the first row after it.
struct Rows {
    int first;
    int count;
    int end() const { return first + count; }
};

// The part of `rows` at least `inset` rows inside the page.
Rows Inside(Rows rows, int height, int inset) {
    // For a page of 100 rows and inset 2, rows 0 to 49 become 2 to 49 and rows 50 to 99 become 50
    // to 97. A band lying wholly in the margin gets count 0 instead of a negative one.
    const int first = std::max(rows.first, inset);
    const int end = std::min(rows.end(), height - inset);
    return Rows{first, std::max(end - first, 0)};
}

template <typename T>
T* RowAt(T* image, int width, int y) {
    return image + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
}

template <typename T>
int FillFrame(T* image, int height, int width, int k, int value) {
    // A value of -1 asks for a copy of the nearest interior pixels; 0 and above is a constant to
    // write.
    if (k < 1 || value < -1) return -1;
    // Limiting k to the page keeps the fills below inside the image when the frame is wider than
    // the page.
    k = std::min({k, height, width});
    if (value == -1) {
        if (height <= 2 * k || width <= 2 * k) return 0;  // no interior to copy from
        // Rows go first and columns second, over the full height, so the corners are right too:
        // with k = 2, row 0 takes row 2, then its pixel 0 takes pixel 2, which is the inner pixel
        // (2, 2).
        for (int y = 0; y < k; ++y) {
            std::memcpy(RowAt(image, width, y), RowAt(image, width, k), sizeof(T) * width);
            std::memcpy(RowAt(image, width, height - 1 - y), RowAt(image, width, height - 1 - k), sizeof(T) * width);
        }
        for (int y = 0; y < height; ++y) {
            T* row = RowAt(image, width, y);
            for (int x = 0; x < k; ++x) {
                row[x] = row[k];
                row[width - 1 - x] = row[width - 1 - k];
            }
        }
        return 0;
    }
    const T v = static_cast<T>(value);
    for (int y = 0; y < height; ++y) {
        T* row = RowAt(image, width, y);
        if (y < k || y >= height - k) {
            std::fill(row, row + width, v);
        } else {
            std::fill(row, row + k, v);
            std::fill(row + width - k, row + width, v);
        }
    }
    return 0;
}

// Edge rule for the pixels of `rows`; noise may be null.
int EdgeRows(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength, unsigned char* noise,
             int height, int width, int threshold, Rows rows) {
    static const int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Opposite pairs through the centre: left-right, up-down, the diagonals.
    static const int kPairs[4][2][2] = {
        {{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{-1, -1}, {1, 1}}, {{1, -1}, {-1, 1}}};
    // The outer two rows and columns of the outputs are not written, so their content is up to the
    // caller.
    const Rows inside = Inside(rows, height, kFrame);
    for (int y = inside.first; y < inside.end(); ++y) {
        for (int x = kFrame; x < width - kFrame; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * width + x;
            auto at = [&](const short* image, int dx, int dy) {
                return static_cast<int>(image[c + static_cast<std::ptrdiff_t>(dy) * width + dx]);
            };
            const int l = lap[c];
            int counted = 0, sum = 0, small = 0, smallSum = 0;
            // A step above the threshold counts toward an edge, a smaller positive one is
            // collected as faint, and zero is ignored. With threshold 20, a step of 21 is an edge
            // step and 20 is faint.
            auto consider = [&](int step) {
                if (step > threshold) {
                    ++counted;
                    sum += step;
                } else if (step > 0) {
                    ++small;
                    smallSum += step;
                }
            };
            // An edge is a sign change of the Laplacian. A negative pixel is compared with its
            // positive neighbours; a positive pixel is left unflagged, so the line is marked on
            // one side and does not double in width.
            if (l < 0) {
                for (const auto& n : kNeighbours) {
                    if (at(lap, n[0], n[1]) >= 1) consider(std::abs(gray[c] - at(gray, n[0], n[1])));
                }
            } else if (l == 0) {
                // At exactly zero the change runs across the pixel, so the two opposite neighbours
                // are compared with each other and the centre's own gray value plays no part.
                for (const auto& pair : kPairs) {
                    const int a = at(lap, pair[0][0], pair[0][1]);
                    const int b = at(lap, pair[1][0], pair[1][1]);
                    if ((a > 0 && b < 0) || (a < 0 && b > 0))
                        consider(std::abs(at(gray, pair[0][0], pair[0][1]) - at(gray, pair[1][0], pair[1][1])));
                }
            }
            flag[c] = counted > 0 ? 1 : 0;
            // The strength is the truncated mean of the counted steps: 25 and 30 give 27. The cap
            // is needed because the output is a byte.
            strength[c] = counted > 0 ? static_cast<unsigned char>(std::min(sum / counted, 255)) : 0;
            // Noise is reported just where no step passed the threshold: faint steps of 6 and 9
            // give 7. An edge pixel or a flat one gets 0.
            if (noise) noise[c] = (counted == 0 && small > 0) ? static_cast<unsigned char>(std::min(smallSum / small, kNoiseMax)) : 0;
        }
    }
    return 0;
}

int Ic4Rows(const unsigned char* src, const unsigned char* flag, short* thr, int height, int width, int w,
            int* histA, int* histB, Rows rows) {
    // One row of inset is enough here, since the search for the darkest pixel covers 3 x 3.
    const Rows inside = Inside(rows, height, 1);
    for (int y = inside.first; y < inside.end(); ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * width + x;
            // Pixels without an edge keep what thr held before. The later sums add up whole
            // neighbourhoods, so thr has to be zero there on entry.
            if (!flag[c]) continue;
            int darkest = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    darkest = std::min(darkest, static_cast<int>(src[c + static_cast<std::ptrdiff_t>(dy) * width + dx]));
            // Dividing by 4 maps 0 to 255 onto bins 0 to 63, exactly the size of the histograms.
            // Counts are added to what is there, so the caller clears them first.
            ++histA[darkest / 4];
            ++histB[src[c] / 4];
            // The weight is in eighths, so w belongs in 0 to 8: centre 120, darkest 80 and w = 5
            // give (600 + 240) / 8 = 105.
            thr[c] = static_cast<short>((src[c] * w + darkest * (8 - w)) / 8);
        }
    }
    return 0;
}

// The kernel of the 24 neighbours.
const Ipp32s* RingKernel() {
    // The zero in the middle leaves a pixel's own threshold out of its sum; the count uses the
    // same kernel, so sum and count cover the same neighbours.
    static const Ipp32s kRing[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    return kRing;
}

int Sum16Rows(const short* src, short* dst, int height, int width, short value, Rows rows) {
    const Rows inside = Inside(rows, height, kFrame);
    // A band without inner rows is a success with nothing to do, not an error.
    if (inside.count == 0 || width <= 2 * kFrame) return 0;
    // The pointers start at the first inner pixel. The kernel reads two pixels beyond the region
    // on each side, which the inset keeps inside the page.
    const std::size_t origin = static_cast<std::size_t>(inside.first) * width + kFrame;
    const IppiSize roi{width - 2 * kFrame, inside.count};
    const int step = 2 * width;
    if (gPrimitives.ipp.Filter_16s_C1R(src + origin, step, dst + origin, step, roi, RingKernel(), IppiSize{5, 5},
                                       IppiPoint{2, 2}, 1) != 0)
        return -1;
    // A sum below 1 means no edge pixel in reach and is replaced by value. Thresholds of at most
    // 255 over 24 neighbours add up to 6120, which fits a short.
    return gPrimitives.ipp.Threshold_LTVal_16s_C1IR(dst + origin, step, roi, 1, value) == 0 ? 0 : -1;
}

int Sum8Rows(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char value, Rows rows) {
    const Rows inside = Inside(rows, height, kFrame);
    if (inside.count == 0 || width <= 2 * kFrame) return 0;
    const std::size_t origin = static_cast<std::size_t>(inside.first) * width + kFrame;
    const IppiSize roi{width - 2 * kFrame, inside.count};
    if (gPrimitives.ipp.Filter_8u_C1R(src + origin, width, dst + origin, width, roi, RingKernel(), IppiSize{5, 5},
                                      IppiPoint{2, 2}, 1) != 0)
        return -1;
    // With flags of 0 and 1 the count is at most 24, so a byte holds it. A count of zero becomes
    // value, to pair with the replaced sum.
    return gPrimitives.ipp.Threshold_LTVal_8u_C1IR(dst + origin, width, roi, 1, value) == 0 ? 0 : -1;
}

int BinRows(const unsigned char* src, const unsigned char* count, const short* sum, unsigned char* dst, int width,
            Rows rows) {
    const std::size_t begin = static_cast<std::size_t>(rows.first) * width;
    const std::size_t end = static_cast<std::size_t>(rows.end()) * width;
    // Compares the pixel with the mean of the surrounding thresholds without dividing. With count
    // 3 and sum 310, gray 103 gives 309 and turns black, while 104 gives 312 and turns white.
    for (std::size_t i = begin; i < end; ++i) dst[i] = src[i] * count[i] >= sum[i] ? 1 : 0;
    return 0;
}

int IsolatedRows(const unsigned char* flag, unsigned char* dst, int height, int width, Rows rows) {
    const std::size_t begin = static_cast<std::size_t>(rows.first) * width;
    // The copy comes first so that rows and columns in the frame, which the loop skips, keep their
    // flags.
    std::memcpy(dst + begin, flag + begin, static_cast<std::size_t>(rows.count) * width);
    const Rows inside = Inside(rows, height, kFrame);
    for (int y = inside.first; y < inside.end(); ++y) {
        for (int x = kFrame; x < width - kFrame; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * width + x;
            if (!flag[c]) continue;
            bool neighbour = false;
            // Neighbours are read from flag, not dst, so clearing one pixel cannot isolate the
            // next and the result does not depend on the order of rows or bands. Two edge pixels
            // within reach of each other both stay.
            for (int dy = -2; dy <= 2 && !neighbour; ++dy)
                for (int dx = -2; dx <= 2 && !neighbour; ++dx)
                    neighbour = (dx || dy) && flag[c + static_cast<std::ptrdiff_t>(dy) * width + dx];
            if (!neighbour) dst[c] = 0;
        }
    }
    return 0;
}

int ConvertRows(const unsigned char* src, short* dst, int width, Rows rows) {
    if (rows.count == 0) return 0;
    const std::size_t origin = static_cast<std::size_t>(rows.first) * width;
    // Steps are in bytes: width for the 8-bit source, twice that for the 16-bit target.
    return gPrimitives.ipp.Convert_8u16s_C1R(src + origin, width, dst + origin, 2 * width,
                                             IppiSize{width, rows.count}) == 0
               ? 0
               : -1;
}

int LaplacianRows(const short* src, short* dst, const int* kernel, int height, int width, Rows rows) {
    const Rows inside = Inside(rows, height, kFrame);
    if (inside.count == 0 || width <= 2 * kFrame) return 0;
    // Source and target share one offset, so a response lands on the pixel it belongs to whichever
    // band computes it.
    const std::size_t origin = static_cast<std::size_t>(inside.first) * width + kFrame;
    return gPrimitives.ipp.Filter_16s_C1R(src + origin, 2 * width, dst + origin, 2 * width,
                                          IppiSize{width - 2 * kFrame, inside.count}, kernel, IppiSize{5, 5},
                                          IppiPoint{2, 2}, 1) == 0
               ? 0
               : -1;
}

// Runs rowsWork(Rows) on n bands of own rows (the bands read across their
// edges from the shared, unchanged source).
template <typename RowsWork>
int OnBands(int height, int n, int overlap, RowsWork rowsWork) {
    // The clamp keeps band numbers within results, which has kMaxBands entries.
    n = std::clamp(n, 1, kMaxBands);
    auto work = [&](int i) {
        // Just the band's own rows are passed on. The overlap goes into the plan, while the
        // workers reach the neighbouring rows through the full image.
        const Band band = PlanBand(height, n, i, overlap);
        return rowsWork(Rows{band.ownFirst, band.ownRows});
    };
    int results[kMaxBands] = {};
    RunBands(n, work, results);
    return AllBandsDone(results, n);
}

}  // namespace

int Set4SideByteMemery(unsigned char* image, int height, int width, int k, int value) {
    return FillFrame(image, height, width, k, value);
}

int Set4SideShortMemery(short* image, int height, int width, int k, int value) {
    return FillFrame(image, height, width, k, value);
}

int CreateEdge2Ipp(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength, int height,
                   int width, int threshold) {
    // With no noise image the rule is the same; the faint steps are simply not reported.
    return EdgeRows(gray, lap, flag, strength, nullptr, height, width, threshold, Rows{0, height});
}

int CreateEdge2IppForNoiseF(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength,
                            unsigned char* noise, int height, int width, int threshold) {
    return EdgeRows(gray, lap, flag, strength, noise, height, width, threshold, Rows{0, height});
}

int CreateEdgeIc4Ipp(const unsigned char* src, const unsigned char* flag, short* thr, int height, int width, int w,
                     int* histA, int* histB) {
    // Both histograms are added to, not reset.
    return Ic4Rows(src, flag, thr, height, width, w, histA, histB, Rows{0, height});
}

int CreateSumFilter16SIpp(const short* src, short* dst, int height, int width, short value) {
    return Sum16Rows(src, dst, height, width, value, Rows{0, height});
}

int CreateSumFilter8UIpp(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char value) {
    return Sum8Rows(src, dst, height, width, value, Rows{0, height});
}

int CreateBinImg3Ipp(const unsigned char* src, const unsigned char* count, const short* sum, unsigned char* dst,
                     int height, int width) {
    return BinRows(src, count, sum, dst, width, Rows{0, height});
}

int RemoveisolatedNoiseEdge(const unsigned char* flag, unsigned char* dst, int height, int width) {
    return IsolatedRows(flag, dst, height, width, Rows{0, height});
}

int ippiConvert_8u16s_C1REx(const unsigned char* src, short* dst, int height, int width, int n) {
    // No overlap is needed, because a converted pixel depends on itself alone.
    return OnBands(height, n, 0, [&](Rows rows) { return ConvertRows(src, dst, width, rows); });
}

int FilterGaussLaplacianIppEx(const short* src, short* dst, const int* kernel, int height, int width, int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) { return LaplacianRows(src, dst, kernel, height, width, rows); });
}

int CreateEdge2IppEx(const short* gray, const short* lap, unsigned char* flag, unsigned char* strength,
                     unsigned char* noise, int height, int width, int threshold, int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) {
        return EdgeRows(gray, lap, flag, strength, noise, height, width, threshold, rows);
    });
}

int CreateEdgeIc4IppEx(const unsigned char* src, const unsigned char* flag, short* thr, int height, int width, int w,
                       int* histA, int* histB, int n) {
    // Each band counts into its own histograms; they are added after the join.
    int bandA[kMaxBands][kEdgeHistogramBins] = {};
    int bandB[kMaxBands][kEdgeHistogramBins] = {};
    // Clamped here as well, because the band number indexes the private histograms before any call
    // that could limit it.
    n = std::clamp(n, 1, kMaxBands);
    auto work = [&](int i) {
        const Band band = PlanBand(height, n, i, kFrame);
        return Ic4Rows(src, flag, thr, height, width, w, bandA[i], bandB[i], Rows{band.ownFirst, band.ownRows});
    };
    int results[kMaxBands] = {};
    RunBands(n, work, results);
    // Addition makes the totals independent of the number of bands, and whatever the caller's
    // histograms already held is kept.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kEdgeHistogramBins; ++k) {
            histA[k] += bandA[i][k];
            histB[k] += bandB[i][k];
        }
    }
    return AllBandsDone(results, n);
}

int CreateSumFilter16SIppEx(const short* src, short* dst, int height, int width, short value, int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) { return Sum16Rows(src, dst, height, width, value, rows); });
}

int CreateSumFilter8UIppEx(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char value,
                           int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) { return Sum8Rows(src, dst, height, width, value, rows); });
}

int CreateSumFilterIppEx(const short* thr, short* sum, const unsigned char* flag, unsigned char* count, int height,
                         int width, short sumValue, int n) {
    // The two fill values belong together: where no edge is in reach, the sum becomes sumValue and
    // the count 1, so the comparison in BinRows turns into gray >= sumValue.
    const int sums = CreateSumFilter16SIppEx(thr, sum, height, width, sumValue, n);
    const int counts = CreateSumFilter8UIppEx(flag, count, height, width, 1, n);
    return (sums == 0 && counts == 0) ? 0 : -1;
}

int CreateBinImg3IppEx(const unsigned char* src, const unsigned char* count, const short* sum, unsigned char* dst,
                       int height, int width, int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) { return BinRows(src, count, sum, dst, width, rows); });
}

int RemoveisolatedNoiseEdgeEx(const unsigned char* flag, unsigned char* dst, int height, int width, int n) {
    return OnBands(height, n, kFrame, [&](Rows rows) { return IsolatedRows(flag, dst, height, width, rows); });
}

int Gray2BinImageForNoiseF(const unsigned char* src, unsigned char* dst, unsigned char* noise, int height, int width,
                           int offset, int background, int edgeParam, int weight, const int* kernel,
                           unsigned char flag, int limit, int mode, int* record) {
    const std::size_t pixels = PixelCount(height, width);
    // The zeroed start matters: edge thresholds are written at edge pixels alone, and the sums
    // would otherwise pick up stray values elsewhere.
    WorkBuffer<short> gray = AllocateZeroed<short>(pixels);
    WorkBuffer<short> lap = AllocateZeroed<short>(pixels);
    WorkBuffer<short> thr = AllocateZeroed<short>(pixels);
    WorkBuffer<short> sum = AllocateZeroed<short>(pixels);
    WorkBuffer<unsigned char> edges = AllocateZeroed<unsigned char>(pixels);
    WorkBuffer<unsigned char> strength = AllocateZeroed<unsigned char>(pixels);
    WorkBuffer<unsigned char> count = AllocateZeroed<unsigned char>(pixels);
    if (!gray || !lap || !thr || !sum || !edges || !strength || !count) return 34;
    if (width < 7 || height < 7) return -1;

    const int n = BandThreads(flag != 0, limit);
    // Here the clamped value is the smallest gray step that does not yet count as an edge: offset
    // 6 gives 20, so a step needs 21.
    const int window = std::clamp(26 - offset, 5, 100);
    if (ippiConvert_8u16s_C1REx(src, gray.get(), height, width, n) != 0) return -1;
    if (FilterGaussLaplacianIppEx(gray.get(), lap.get(), kernel, height, width, n) != 0) return -1;
    // The edge rule reads one pixel beyond its region, into the frame. Copied responses stop the
    // zeros left there from hiding the values next to them.
    Set4SideShortMemery(lap.get(), height, width, kFrame, -1);
    if (CreateEdge2IppEx(gray.get(), lap.get(), edges.get(), strength.get(), noise, height, width, window, n) != 0)
        return -1;
    // The frame is marked as free of edges, so it adds nothing to the histograms or the sums.
    Set4SideByteMemery(edges.get(), height, width, kFrame, 0);

    int histA[kEdgeHistogramBins] = {};
    int histB[kEdgeHistogramBins] = {};
    if (CreateEdgeIc4IppEx(src, edges.get(), thr.get(), height, width, edgeParam, histA, histB, n) != 0) return -1;
    unsigned char t = 0;
    CreateSTreshold(histA, histB, kEdgeHistogramBins, background, &t, weight);
    // In stored mode the record is an input and the threshold just computed is dropped; otherwise
    // the record receives it for later calls.
    if ((static_cast<unsigned>(mode) & kModeStoredThreshold) == 0) record[kResThreshold] = t;
    else t = static_cast<unsigned char>(record[kResThreshold] & 0xFF);

    // The static threshold t serves as the fallback for pixels with no edge in their
    // neighbourhood; elsewhere the local mean decides.
    if (CreateSumFilterIppEx(thr.get(), sum.get(), edges.get(), count.get(), height, width, t, n) != 0) return -1;
    // The frame the 5 x 5 sums do not reach takes the nearest inner sums.
    Set4SideShortMemery(sum.get(), height, width, kFrame, -1);
    // Sum and count must be extended in the same way, since the comparison pairs them pixel by
    // pixel: a sum of 310 over 3 thresholds makes sense only with its count of 3.
    Set4SideByteMemery(count.get(), height, width, kFrame, -1);
    // This is the first write to dst, so an earlier failure leaves it untouched; the noise image
    // has already been filled by the edge stage.
    return CreateBinImg3IppEx(src, count.get(), sum.get(), dst, height, width, n);
}

}  // namespace binarization
