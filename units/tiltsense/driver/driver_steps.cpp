/*
 * Reduces a gray page, turns it into a binary one, labels its components and scores candidate text
 * lines against the boosted detector. texture_background_detection picks the reduction rate,
 * decimates and binarises, and uses the edge density of the result to decide whether to remake the
 * reduced pages or treat the page as textured. labeling_and_get_bound fills the component arrays
 * and clears their status, which adjust_noise_size then reads, so they run in that order.
 * TextureAnalysis and SaveTLImg take rectangles in reduced coordinates and multiply them by the
 * same rate to reach the full page. Steps that can fail return 0 on success, and the two that
 * allocate turn std::bad_alloc into an error code.
 */
#include "driver_steps.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "labelling.h"
#include "local_threshold.h"
#include "pipeline.h"
#include "line_scoring.h"
#include "noise_removal.h"
#include "rowcode/row_code.h"
#include "serial_image_ops.h"
#include "unit_log.h"

namespace tiltsense {

using unitsupport::I3Log;

namespace {

// TextDetection needs two rows more than the model window, and a loaded window is at most 16 high,
// so 18 rows fit every valid model.
constexpr int kDetectorStripHeight = 18;
constexpr float kStrongWindow = 0.5f;

}  // namespace

// The shorter side divided by 750, rounded up and capped at 3: 750 gives 1, 751 gives 2, and 2480
// gives 4, cut to 3. From 301 dpi the rate is 6 whatever the size. An empty page gives 0, which
// the caller must not divide by.
int get_decimate_rate_size(int dpi, int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    if (dpi >= 301) return 6;
    return std::min(3, (std::min(w, h) + 749) / 750);
}

namespace {

// Every third byte of a row, n of them; four a step.
void EveryThirdPlain(const unsigned char* s, unsigned char* d, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4, s += 12) {
        d[x] = s[0];
        d[x + 1] = s[3];
        d[x + 2] = s[6];
        d[x + 3] = s[9];
    }
    for (; x < n; ++x, s += 3) d[x] = *s;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen a step: byte shuffles take six samples from the first 16 bytes,
// five from the next and five from the last. The 48 bytes read all lie
// within the 3 n bytes sampled.
__attribute__((target("avx2"))) void EveryThirdAvx2(const unsigned char* s, unsigned char* d, int n) {
    // An index of -1 makes the shuffle write a zero byte, so the three partial results can be
    // joined with OR. The indices restart in each 16-byte piece: sample 6 is byte 18, index 2 of
    // the second piece, and sample 11 is byte 33, index 1 of the third.
    const __m128i fromFirst = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromSecond = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i fromThird = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    auto piece = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    int x = 0;
    for (; x + 16 <= n; x += 16, s += 48) {
        const __m128i samples = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(piece(s), fromFirst), _mm_shuffle_epi8(piece(s + 16), fromSecond)),
            _mm_shuffle_epi8(piece(s + 32), fromThird));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), samples);
    }
    // At most 15 samples remain. s has already moved on with the loop while d has not, hence the
    // offset on d alone.
    EveryThirdPlain(s, d + x, n - x);
}
#endif

}  // namespace

// Picks single pixels without averaging. A null copy skips the full-size duplicate; otherwise it
// is written with rows packed to w, whatever the source stride.
int img_decimate_integer_fast_padding(const unsigned char* src, unsigned char* copy, int w, int h, int stride,
                                      unsigned char* dst, int dw, int dh, int) {
    for (int y = 0; copy && y < h; ++y)
        std::memcpy(copy + static_cast<size_t>(y) * w, src + static_cast<size_t>(y) * stride, w);
    // The step comes from the widths and serves for rows as well, so (dh - 1) * step has to stay
    // below h. For example, 2480 / 826 gives 3.
    const int step = dw > 0 ? w / dw : 0;
    auto everyThird = EveryThirdPlain;
#if defined(__x86_64__) && defined(__GNUC__)
    // The AVX2 version may only run where the processor has those instructions, so the choice is
    // made at run time.
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) everyThird = EveryThirdAvx2;
#endif
    for (int y = 0; y < dh; ++y) {
        const unsigned char* row = src + static_cast<size_t>(y) * step * stride;
        unsigned char* out = dst + static_cast<size_t>(y) * dw;
        // A 300 dpi page is reduced by three.
        if (step == 3) {
            everyThird(row, out, dw);
            continue;
        }
        for (int x = 0; x < dw; ++x) out[x] = row[static_cast<size_t>(x) * step];
    }
    return 0;
}

// Cuts the page into 7 x 7 cells and averages the inner 5 x 5, leaving out the margins. A cell's
// value is its count of non-zero to zero steps, along rows or down columns, whichever is larger,
// over its area. In a 100 x 100 cell one full-height vertical edge gives 100 / 10000 = 0.01. A
// page under 7 pixels in either direction gives 0.
void texture_background_detection_density(const unsigned char* binary, const unsigned char*, int w, int h,
                                          double& density) {
    const int bw = w / 7, bh = h / 7;
    const double area = static_cast<double>(bw) * bh;
    double sum = 0.0;
    for (int by = 1; by <= 5 && area > 0; ++by)
        for (int bx = 1; bx <= 5; ++bx) {
            long horizontal = 0, vertical = 0;
            // Branch-free counts the compiler vectorises.
            for (int y = by * bh; y < (by + 1) * bh; ++y) {
                const unsigned char* row = binary + static_cast<size_t>(y) * w;
                int edges = 0;
                // Starts one column inside the cell so that the left neighbour belongs to it too;
                // the vertical count below does the same with rows.
                for (int x = bx * bw + 1; x <= (bx + 1) * bw - 1; ++x) edges += (row[x] == 0) & (row[x - 1] != 0);
                horizontal += edges;
            }
            for (int y = by * bh + 1; y <= (by + 1) * bh - 1; ++y) {
                const unsigned char* row = binary + static_cast<size_t>(y) * w;
                const unsigned char* above = row - w;
                int edges = 0;
                for (int x = bx * bw; x < (bx + 1) * bw; ++x) edges += (row[x] == 0) & (above[x] != 0);
                vertical += edges;
            }
            sum += std::max(horizontal / area, vertical / area);
        }
    density = sum / 25.0;
}

// Variance of the gray values where the mask is non-zero, as mean square minus squared mean, with
// the fraction dropped: 10 and 20 give 250 - 225 = 25. An empty mask gives INT_MAX, so that a
// "below the limit" test fails.
int cal_variance(const unsigned char* gray, const unsigned char* mask, int w, int h) {
    double sum = 0, squares = 0;
    long n = 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
        if (mask[i] == 0) continue;
        sum += gray[i];
        squares += static_cast<double>(gray[i]) * gray[i];
        ++n;
    }
    if (n == 0) return INT_MAX;
    const double mean = sum / n;
    return static_cast<int>(squares / n - mean * mean);
}

// A 3 x 3 mean, rounded down. The outermost pixels of dst are not written and keep what they held.
// dst and src must be different buffers, or pixels already averaged would feed into their
// neighbours.
void smoothing(unsigned char* dst, const unsigned char* src, int w, int h) {
    if (h < 3) return;
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += src[static_cast<size_t>(y + dy) * w + x + dx];
            dst[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(sum / 9);
        }
}

int labeling_and_get_bound(unsigned char* binary, int w, int h, CC_IMG& cc) {
    const size_t n = static_cast<size_t>(w) * h;
    CLbl lbl;
    lbl.RemoveEdgePixels(w, h, binary);
    cc.count = lbl.LabelingScan8(w, h, binary, cc.labels, cc.area, cc.bounds);
    // A negative count is a failure; it is reset to 0 so that loops over 1..count do nothing.
    if (cc.count < 0) {
        cc.count = 0;
        return kSizeUnrepresentable;
    }
    // The labelling writes every label and the areas and bounds of 1..count,
    // and nothing reads past count: only what is left is cleared (clearing
    // the whole arrays, 27 MB on an A4 page, cost more than the labelling).
    if (cc.count == 0) std::memset(cc.labels, 0, n * sizeof(int));  // no labels written when it failed
    // Components are numbered from 1, so the arrays need count + 1 entries; entry 0 stands for no
    // component and is zeroed below.
    const size_t used = static_cast<size_t>(cc.count) + 1;
    std::memset(cc.status, 0, used * sizeof(int));
    cc.area[0] = 0;
    cc.bounds[0] = rect{};
    return 0;
}

// The removal runs first because the noise flag is taken from cc.status afterwards. Component i
// goes to ccs[i - 1], so ccs needs room for count entries.
int adjust_noise_size(unsigned char* binary, int w, int h, int, int, CC_IMG& cc, int count, CC* ccs) {
    if (noise_cc_removal_v1(binary, w, h, cc, 0) != 0) return kNoiseRemovalFailed;
    for (int i = 1; i <= count; ++i) {
        const rect& b = cc.bounds[i];
        CC& c = ccs[i - 1];
        c.label = i;
        c.rect = tagRECT{b.left, b.top, b.right, b.bottom};
        // Bounds are inclusive, hence the + 1: left 10 and right 14 make a width of 5.
        c.w = b.right - b.left + 1;
        c.h = b.bottom - b.top + 1;
        c.in_line = 0;
        c.noise = cc.status[i] != 0 ? 1 : 0;
    }
    return 0;
}

// Scales each line to the full page, widens it, crops it to a detector strip and stores the window
// statistics in the line. When a crop or an allocation fails, lines already handled keep their
// results.
int TextureAnalysis(const STRONGCLASSIFIER* model, unsigned char* page, int w, int h, TEXTLINE** lines, int n,
                    int rate, char*, char*, int orientation) try {
    for (int i = 0; i < n; ++i) {
        TEXTLINE& line = *lines[i];
        tagRECT r{line.rect.left * rate, line.rect.top * rate, line.rect.right * rate, line.rect.bottom * rate};
        if (orientation == 0) {
            // Widens by a quarter of the height on both sides, within the page. At rate 3, rows
            // 20..29 become 60..87, 28 rows, so q is 7 and the result is 53..94.
            const int64_t q = (r.bottom - r.top + 1) / 4;
            r.top = std::max<int64_t>(0, r.top - q);
            r.bottom = std::min<int64_t>(h - 1, r.bottom + q);
        } else {
            const int64_t q = (r.right - r.left + 1) / 4;
            r.left = std::max<int64_t>(0, r.left - q);
            r.right = std::min<int64_t>(w - 1, r.right + q);
        }
        r.right = std::min<int64_t>(r.right, w - 1);
        r.bottom = std::min<int64_t>(r.bottom, h - 1);
        unsigned char* crop = nullptr;
        int cw = 0, ch = 0;
        if (ResizeImgCrop(crop, cw, ch, page, w, h, &r, kDetectorStripHeight, orientation) != 0) return kOutOfMemory;
        // Owned at once, so that a std::bad_alloc from the detector does not leak the crop.
        std::unique_ptr<unsigned char, void (*)(void*)> owned(crop, std::free);
        int count = 0;
        float contrast = 0.0f;
        // Without a crop, or when no window fits, this is null and count stays 0, so the line gets
        // zeros.
        std::unique_ptr<DETECTWINDOW[]> windows(crop ? TextDetection(model, crop, cw, ch, count, contrast) : nullptr);
        float sum = 0.0f, strong = 0.0f;
        for (int k = 0; windows && k < count; ++k) {
            sum += windows[k].score;
            if (windows[k].score > kStrongWindow) strong += 1.0f;
        }
        // Flat windows count here with score 0, so they pull the mean down.
        line.mean_confidence = count >= 1 ? sum / static_cast<float>(count) : 0.0f;
        line.strong_count = strong;
        line.detection_count = count;
        // Holds the mean standard deviation of the windows that were not flat, not a window score.
        line.detector_score = contrast;
    }
    return 0;
} catch (const std::bad_alloc&) {
    I3Log(1, "%s bad memory allocation", "TiltSense3::TextureAnalysis");
    return kOutOfMemory;
}

// Returns the fullest of 25 entries, or -1 when none is positive. Merging changes the caller's
// histogram: counts of 3, 4, 5 and 1 in entries 0 to 3 give 2 unmerged, but 0 merged, with 7
// against 6.
int calc_mode_language(int* histogram, int merge) {
    if (merge) {
        auto fold = [&](int into, std::initializer_list<int> others) {
            for (int o : others) {
                histogram[into] += histogram[o];
                histogram[o] = 0;
            }
        };
        fold(0, {1});
        fold(2, {3, 4, 5, 8, 9});
        // Folds each odd entry from 11 to 23 into the even one before it; entries 6, 7 and 24 stay
        // as they are.
        for (int p = 10; p <= 22; p += 2) fold(p, {p + 1});
    }
    int best = -1;
    // The strict comparison lets the lowest index win a tie.
    for (int i = 0; i < 25; ++i)
        if (histogram[i] > 0 && (best < 0 || histogram[i] > histogram[best])) best = i;
    return best;
}

}  // namespace tiltsense

namespace tiltsense {

namespace {

constexpr double kSparseDensity = 0.0111;
constexpr int kSparseVariance = 37;
constexpr double kBandDensityLow = 0.026;
constexpr double kBandDensityHigh = 0.0263;
constexpr double kTexturedDensity = 0.144;


}  // namespace

// On success the caller owns gray and binary, both dw x dh and allocated with new[]; on any error
// they stay null. With copyMade set, copy must already hold the page packed to w, since later
// steps read it.
int texture_background_detection(unsigned char* page, unsigned char* copy, int w, int h, int dpi, int stride,
                                 bool& textured, int& rate, unsigned char*& gray, unsigned char*& binary, char*,
                                 char*, bool copyMade) try {
    textured = false;
    gray = binary = nullptr;
    rate = get_decimate_rate_size(dpi, w, h);
    if (rate == 0) return kNoReduction;
    const int dw = w / rate, dh = h / rate;
    if (dw == 0 || dh == 0) return kNoReduction;
    std::unique_ptr<unsigned char[]> g(new unsigned char[static_cast<size_t>(dw) * dh]);
    std::unique_ptr<unsigned char[]> b(new unsigned char[static_cast<size_t>(dw) * dh]);
    img_decimate_integer_fast_padding(page, copyMade ? nullptr : copy, w, h, stride, g.get(), dw, dh, 0);
    // Without its tables the binary page would stay as allocated: unwritten.
    if (AdaptiveSauvola_parallel(dw, dh, g.get(), b.get(), 15, 0.1, 64) != 0) throw std::bad_alloc();
    double density = 0;
    texture_background_detection_density(b.get(), g.get(), dw, dh, density);
    bool remake = false;
    // The variance covers the pixels that are non-zero in the binary page. If there are none it is
    // INT_MAX, and nothing is remade.
    if (density < kSparseDensity) remake = cal_variance(g.get(), b.get(), dw, dh) < kSparseVariance;
    if (density >= kBandDensityLow && density <= kBandDensityHigh) {
        const int v = cal_variance(g.get(), b.get(), dw, dh);
        remake = remake || v == 67 || v == 68 || v == 69;
    }
    // These headers wrap the existing buffers without copying pixels, so g and b must outlive
    // them.
    const cv::Mat full(h, w, CV_8UC1, copy);
    cv::Mat reducedGray(dh, dw, CV_8UC1, g.get()), reducedBinary(dh, dw, CV_8UC1, b.get());
    if (remake) {
        ResizeLinear(full, reducedGray, cv::Size(dw, dh));
        OtsuBinary(reducedGray, reducedBinary);
    }
    if (density > kTexturedDensity) {
        textured = true;
        // Reads copy and writes page, then the result goes back to copy, so both end up smoothed.
        // The reduced gray page is not made again; only the binary one is replaced below.
        smoothing(page, copy, w, h);  // the page's stride is w here: the unit's private copy
        std::memcpy(copy, page, static_cast<size_t>(w) * h);
        std::vector<unsigned char> work(copy, copy + static_cast<size_t>(w) * h), out(static_cast<size_t>(w) * h);
        int params[32], result[16] = {}, table[25] = {};
        OrientationParams(params);
        binarization::TBinaryOrientation(work.data(), out.data(), h, w, 4, params, 7, result, table);
        // Negates modulo 256: 0 stays 0, 1 becomes 255 and 255 becomes 1.
        for (unsigned char& v : out) v = static_cast<unsigned char>(-v);
        ResizeLinear(cv::Mat(h, w, CV_8UC1, out.data()), reducedBinary, cv::Size(dw, dh));
    }
    // Ownership is given up only after the last step that can throw; until then the smart pointers
    // free both buffers.
    gray = g.release();
    binary = b.release();
    return 0;
} catch (const std::bad_alloc&) {
    I3Log(1, "%s bad memory allocation", "TiltSense3::texture_background_detection");
    return kSizeUnrepresentable;
}

namespace {

void DottedBox(unsigned char* page, int w, int h, tagRECT box, int rate) {
    const int64_t l = box.left * rate, t = box.top * rate, r = box.right * rate, b = box.bottom * rate;
    // Clips each dot by itself, so a box may reach past the page.
    auto dot = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) page[static_cast<size_t>(y) * w + x] = 0;
    };
    for (int64_t x = l; x <= r; x += 4) dot(x, t), dot(x, b);
    for (int64_t y = t; y <= b; y += 4) dot(l, y), dot(r, y);
    // Steps of four can miss the far ends: from 0 to 30 the last dot falls on 28. The corners are
    // therefore set separately.
    dot(r, t), dot(l, b), dot(r, b);
}

}  // namespace

// Draws straight into the page, whose rows must be packed to w. A null list is skipped.
void SaveTLImg(unsigned char* page, int w, int h, const TEXTLINE* horizontal, int nHorizontal,
               const TEXTLINE* vertical, int nVertical, const TEXT_IMAGE* images, int nImages, int rate) {
    if (!page || w <= 0 || h <= 0) return;
    for (int i = 0; horizontal && i < nHorizontal; ++i) DottedBox(page, w, h, horizontal[i].rect, rate);
    for (int i = 0; vertical && i < nVertical; ++i) DottedBox(page, w, h, vertical[i].rect, rate);
    for (int i = 0; images && i < nImages; ++i) DottedBox(page, w, h, images[i].rect, rate);
}

}  // namespace tiltsense
