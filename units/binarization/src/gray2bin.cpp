/*
 * Turns a gray page into black and white bytes using one static threshold and the local thresholds
 * of its edge pixels. Gray2BinImage has the helper library collect the edges and two histograms,
 * lets CreateSTreshold condense these into one gray level, and hands edges, local thresholds and
 * level back to the helper for the final pass. The result array carries the threshold between
 * calls: the mode bits decide whether it is written or read.
 */
#include "gray2bin.h"

#include "bin_params.h"
#include "primitive_table.h"
#include "unit_log.h"
#include "work_buffer.h"

#include <algorithm>

namespace binarization {
namespace {

constexpr int kWhiteLevel = 248;
constexpr int kMemoryBudget = 0x100000;

// The first bin where the running count exceeds 40 % of the whole; 0 when none.
int FortyPercentBin(const int* hist, int bins) {
    // The comparison is strict, so an empty histogram ends at 0, the same answer as a first bin
    // that already holds more than 40 %.
    double total = 0;
    for (int i = 0; i < bins; ++i) total += hist[i];
    double running = 0;
    for (int i = 0; i < bins; ++i) {
        running += hist[i];
        if (running > 0.4 * total) return i;
    }
    return 0;
}

bool RowAllWhite(const unsigned char* row, int width) {
    for (int x = 0; x < width; ++x)
        if (row[x] < kWhiteLevel) return false;
    return true;
}

}  // namespace

int CreateSTreshold(const int* histA, const int* histB, int bins, int background, unsigned char* threshold,
                    int weight) {
    const int iA = FortyPercentBin(histA, bins);
    const int iB = FortyPercentBin(histB, bins);
    // The weights add up to 16 and a bin spans 4 gray levels, so dividing by 4 yields a gray
    // level: bins 20 and 40 with weight 4 give (240 + 160) / 4 = 100.
    int t = (iA * (16 - weight) + iB * weight) / 4;
    if (iA == 0 && iB == 0) t = 128;

    const int a0 = histA[iA];
    const int b0 = histB[iB];
    // Looks for the first bin where A, scaled by b0 / a0, falls below B while both exceed a tenth
    // of their reference counts. A hit pulls the threshold a quarter of the way there: 100 with
    // bin 28 becomes (300 + 112) / 4 = 103.
    if (iA < iB && b0 != 0) {
        for (int j = iA; j < iB; ++j) {
            if (histA[j] > static_cast<int>(a0 * 0.1 + 1) && histB[j] > static_cast<int>(b0 * 0.1 + 1) &&
                histA[j] < static_cast<int>(static_cast<long long>(a0) * histB[j] / b0)) {
                t = (3 * t + 4 * j) / 4;
                break;
            }
        }
    }

    // The dark end is one bin below the first bin of A holding more than a tenth of a0; the light
    // end mirrors this from the top of B.
    int lo = 0;
    if (iA != 0) {
        lo = iA;
        for (int k = 0; k < bins; ++k) {
            if (histA[k] > a0 * 0.1) {
                lo = std::max(k - 1, 0);
                break;
            }
        }
    }
    int hi = iB;
    for (int m = bins - 1; m > iB; --m) {
        if (histB[m] > b0 * 0.1) {
            hi = std::min(m + 1, bins - 1);
            break;
        }
    }

    // At -50 the threshold reaches the light end, at 50 the dark end. From 100 with hi = 50, a
    // setting of -25 gives 100 + 100 * 25 / 50 = 150.
    if (background < 0) {
        t = t + (4 * hi - t) * (-background) / 50;
    } else if (background > 0) {
        t = 4 * lo + (t - 4 * lo) * (50 - background) / 50;
    }
    *threshold = static_cast<unsigned char>(std::clamp(t, 0, 255));
    return t < 256 ? 1 : 0;
}

int GetAverage(const unsigned char* row, int n) {
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += row[i];
    return n > 0 ? static_cast<int>(sum / n) : 0;
}

int GetActualHeight(const unsigned char* src, int width, int height) {
    auto row = [&](int y) { return src + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); };
    int white = 0;
    int y = height - 1;
    while (y >= 0 && RowAllWhite(row(y), width)) {
        ++white;
        --y;
    }
    // An all-white page keeps its full height, so the statistics are not left without rows.
    if (y < 0) return height;
    // A row with a few dark specks can still be white on average, so the search goes on upward for
    // a row with a darker mean; if eight rows show none, just the white rows are dropped.
    for (int skipped = 0; skipped < 8 && y - skipped >= 0; ++skipped) {
        if (GetAverage(row(y - skipped), width) < kWhiteLevel) return height - white - skipped;
    }
    return height - white;
}

int FilterGaussLaplacianIpp(const short* src, short* dst, const int* kernel, int height, int width) {
    if (height < 10 || width < 10)
        unitsupport::I3Log(kLogError, "%s height=%d width=%d", "FilterGaussLaplacianIpp", height, width);
    const int step = 2 * width;
    const std::size_t inset = 2 * static_cast<std::size_t>(width) + 2;
    const int status = gPrimitives.ipp.Filter_16s_C1R(src + inset, step, dst + inset, step,
                                                      IppiSize{width - 4, height - 4}, kernel, IppiSize{5, 5},
                                                      IppiPoint{2, 2}, 1);
    if (status != 0) unitsupport::I3Log(kLogError, "%s enmRet=%d", "FilterGaussLaplacianIpp", status);
    return status;
}

int Gray2BinImage(const unsigned char* src, unsigned char* dst, int height, int width, int offset, int background,
                  int edgeParam, int weight, const int* /*kernel*/, unsigned char /*flag*/, int /*limit*/, int mode,
                  bool trimBottom, bool sensPositive, int* result, int inputKind) {
    // The shortened height serves the statistics alone; the final pass covers the full height.
    const int statHeight = trimBottom ? GetActualHeight(src, width, height) : height;
    const std::size_t pixels = PixelCount(height, width);
    WorkBuffer<unsigned char> edge = AllocateZeroed<unsigned char>(pixels);
    WorkBuffer<unsigned char> thresholds = AllocateZeroed<unsigned char>(pixels);
    if (!edge || !thresholds) return 34;

    const int n = std::clamp(26 - offset, 5, 100);
    int histA[kEdgeHistogramBins] = {};
    int histB[kEdgeHistogramBins] = {};
    if (width < 7 || height < 7) return -1;

    IppiSize statSize{width, statHeight};
    // This helper reports failure as zero, unlike the filter primitives, where zero is success.
    if (gPrimitives.helper.GetEdgeThreshold8u8u(src, width, edge.get(), width, thresholds.get(), width, &statSize,
                                                sensPositive, 5 * n, 4 * n, edgeParam, histA, histB,
                                                kMemoryBudget) == 0) {
        return -1;
    }
    unsigned char t = 0;
    CreateSTreshold(histA, histB, kEdgeHistogramBins, background, &t, weight);
    // This choice comes before the mode test, so a stored threshold still overrides it; otherwise
    // the value chosen here is the one stored.
    if (inputKind == 2)
        t = static_cast<unsigned char>(std::min(result[kResKind2Threshold], result[kResKind2ThresholdLow] & 0xFF));
    if ((static_cast<unsigned>(mode) & kModeStoredThreshold) == 0) {
        result[kResThreshold] = t;
    } else {
        t = static_cast<unsigned char>(result[kResThreshold] & 0xFF);
    }
    IppiSize size{width, height};
    gPrimitives.helper.BinarizeTo8uCombined(src, width, edge.get(), thresholds.get(), t, &size, kMemoryBudget, dst,
                                            width);
    return 0;
}

}  // namespace binarization
