/*
 * Estimates a stain level for a page from its densest patch of small specks. A reduced page is
 * binarized and labelled to choose the patch; the matching window is then cut from the full-size
 * source, and binarizing and labelling are repeated there. Noise values and component sizes of
 * that window go into two histograms, whose smoothed peaks decide the level. The record is written
 * only at the very end, so a failure leaves it untouched.
 */
#include "stain_noise_analysis.h"

#include "bin_params.h"
#include "gray2bin_bands.h"
#include "morphology.h"
#include "noise_analysis.h"
#include "signal_filters.h"
#include "stain_removal.h"
#include "work_buffer.h"

#include <algorithm>
#include <vector>

namespace binarization {
namespace {

constexpr int kWindow = 150;
constexpr int kGrid = 100;
constexpr int kGridStart = 5;
constexpr int kMaxSourceWindow = 400;
constexpr int kCurve = 128;

struct Box {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    // Counts pixels inclusively, so a single-pixel component has extent 1.
    int Extent() const { return std::max(x2 - x1, y2 - y1) + 1; }
};

// Two-level image (0 black, 1 white) and the noise image of a gray one.
bool Binarize(const unsigned char* gray, int h, int w, int offset, const int* params, const int* kernel,
              WorkBuffer<unsigned char>* twoLevel, WorkBuffer<unsigned char>* noise) {
    *twoLevel = AllocateZeroed<unsigned char>(PixelCount(h, w));
    *noise = AllocateZeroed<unsigned char>(PixelCount(h, w));
    if (!*twoLevel || !*noise) return false;
    // Required by the conversion as its last argument; the values are not used here.
    int scratch[kResultCount] = {};
    return Gray2BinImageForNoiseF(gray, twoLevel->get(), noise->get(), h, w, offset, params[kParamBkg],
                                  params[kParamEdge], params[kParamHistWeight], kernel, 0, 1, 0, scratch) == 0;
}

// Bounding boxes of the black components; false when labelling fails.
bool ComponentBoxes(const unsigned char* twoLevel, int h, int w, std::vector<Box>* boxes) {
    WorkBuffer<int> labels = AllocateZeroed<int>(PixelCount(h, w));
    if (!labels) return false;
    const int count = GetbwlabelOld(twoLevel, h, w, labels.get());
    if (count < 0) return false;
    // Each box starts inside out, so the first pixel of a component sets all four sides. Entry 0
    // stands for the background label.
    boxes->assign(static_cast<std::size_t>(count) + 1, Box{w, h, -1, -1});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int l = labels[static_cast<std::size_t>(y) * w + x];
            if (l == 0) continue;
            Box& b = (*boxes)[static_cast<std::size_t>(l)];
            b.x1 = std::min(b.x1, x);
            b.y1 = std::min(b.y1, y);
            b.x2 = std::max(b.x2, x);
            b.y2 = std::max(b.y2, y);
        }
    }
    // Drops the background entry, after which component l is at index l - 1.
    boxes->erase(boxes->begin());
    return true;
}

// Tests the larger side only, so a thin stroke 20 pixels long also counts as stain-sized.
bool StainSized(const Box& b) { return b.Extent() >= 6 && b.Extent() <= 38; }

// Top-left corner of the grid window holding the most stain-sized components.
void DensestWindow(const std::vector<Box>& boxes, int h, int w, int* bestX, int* bestY) {
    int best = -1;
    *bestX = *bestY = kGridStart;
    // The first position is tried even when the page is smaller than the window. For h = 400 the
    // rows are 5, 105 and 205, since 305 + 150 is beyond the page. Neighbouring windows overlap by
    // 50 pixels.
    for (int y = kGridStart; y == kGridStart || y + kWindow <= h; y += kGrid) {
        for (int x = kGridStart; x == kGridStart || x + kWindow <= w; x += kGrid) {
            int n = 0;
            // A component counts only when it lies wholly inside the window.
            for (const Box& b : boxes)
                n += StainSized(b) && b.x1 >= x && b.x2 < x + kWindow && b.y1 >= y && b.y2 < y + kWindow ? 1 : 0;
            // Starting from -1, the first window is taken even when it holds no speck. On a tie
            // the earlier one stays, which is the upper one and, within a row, the left one.
            if (n > best) {
                best = n;
                *bestX = x;
                *bestY = y;
            }
        }
    }
}

// Smooths a 128-bin histogram and returns its highest peak (-1 when flat),
// with all its peaks in `peaks`.
int SmoothedPeaks(const double* hist, std::vector<int>* peaks) {
    double smooth[kCurve];
    if (DigfiltfilterF(hist, smooth, kCurve, kSmoothingA, kSmoothingB, kSmoothingOrder) != 0) return -1;
    int top = 0;
    for (int i = 1; i < kCurve; ++i)
        if (smooth[i] > smooth[top]) top = i;
    if (smooth[top] <= 0.0) return -1;
    int found[kCurve], valleys[kCurve], nPeaks = 0, nValleys = 0;
    // The highest bin is passed as the hint, so at least one peak comes back and found[0] is
    // valid. The search itself starts at bin 27, so a lower bin can become a peak only through
    // this hint.
    GetHistPeackFunction(smooth, kCurve, smooth[top], top, found, &nPeaks, valleys, &nValleys, kCurve);
    peaks->assign(found, found + nPeaks);
    int highest = found[0];
    for (int p : *peaks)
        if (smooth[p] > smooth[highest]) highest = p;
    return highest;
}

}  // namespace

int intelligenceStainNoiseAnalyzeFunction(const unsigned char* src, int height, int width, int offset,
                                          const int* params, int* record, const int* kernel) {
    try {
        const ReducedImage reduced = ReduceForAnalysis(src, height, width);
        if (!reduced.pixels) return -1;
        WorkBuffer<unsigned char> twoLevel, noise;
        if (!Binarize(reduced.pixels, reduced.height, reduced.width, offset, params, kernel, &twoLevel, &noise))
            return -1;
        std::vector<Box> boxes;
        if (!ComponentBoxes(twoLevel.get(), reduced.height, reduced.width, &boxes)) return -1;
        int wx = 0, wy = 0;
        DensestWindow(boxes, reduced.height, reduced.width, &wx, &wy);

        // Dividing by the factor turns reduced coordinates into source ones. With factor 0.5 the
        // side is 300, and a grid window at 105 has its centre at 180 / 0.5 = 360, so x0 is 360 -
        // 150 = 210. With factor 0.25 the side would be 600 and is cut to 400.
        const int side = std::min({static_cast<int>(kWindow / reduced.factor), kMaxSourceWindow, height, width});
        const int cx = static_cast<int>((wx + kWindow / 2) / reduced.factor);
        const int cy = static_cast<int>((wy + kWindow / 2) / reduced.factor);
        // The side is never larger than the page, so the upper bound is not negative and the
        // window stays inside the source.
        const int x0 = std::clamp(cx - side / 2, 0, width - side);
        const int y0 = std::clamp(cy - side / 2, 0, height - side);
        WorkBuffer<unsigned char> window = AllocateZeroed<unsigned char>(PixelCount(side, side));
        WorkBuffer<unsigned char> thick = AllocateZeroed<unsigned char>(PixelCount(side, side));
        if (!window || !thick) return -1;
        for (int y = 0; y < side; ++y)
            std::copy_n(src + static_cast<std::size_t>(y0 + y) * width + x0, side,
                        window.get() + static_cast<std::size_t>(y) * side);
        // Replaces the two page-sized images with window-sized ones; from here on, noise and
        // twoLevel are indexed with side as the row width.
        if (!Binarize(window.get(), side, side, offset, params, kernel, &twoLevel, &noise)) return -1;
        // Only the labelling uses the thickened image; the noise histogram below is taken from the
        // noise image as it was.
        LineFilterIpp(twoLevel.get(), thick.get(), side, side, 4);
        if (!ComponentBoxes(thick.get(), side, side, &boxes)) return -1;

        double noiseHist[kCurve] = {}, extentHist[kCurve] = {};
        for (std::size_t p = 0; p < PixelCount(side, side); ++p)
            if (noise[p] >= 1 && noise[p] <= 63) noiseHist[noise[p]] += 1;
        for (const Box& b : boxes) extentHist[std::min(b.Extent(), kCurve - 1)] += 1;
        std::vector<int> noisePeaks, extentPeaks;
        const int noisePeak = SmoothedPeaks(noiseHist, &noisePeaks);
        // The highest peak is not needed here. If smoothing fails or the histogram is flat, the
        // list stays empty and no stains are reported.
        SmoothedPeaks(extentHist, &extentPeaks);
        const bool stains =
            std::any_of(extentPeaks.begin(), extentPeaks.end(), [](int p) { return p >= 6 && p <= 38; });

        record[5] = x0;
        record[6] = y0;
        record[7] = side;
        record[8] = side;
        // With offset 6 the step threshold is 20, so a noise peak at 31 gives level 11. A peak at
        // or below the threshold gives 0, as does a missing one.
        record[11] = stains && noisePeak >= 0 ? std::clamp(noisePeak - (26 - offset), 0, 63) : 0;
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace binarization
