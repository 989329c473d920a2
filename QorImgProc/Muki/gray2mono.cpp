/*
 * Turns a rectangle of an 8-bit gray image into a 1-bit image in which set bits are black. One
 * threshold for the whole rectangle comes first; when mode is 0, the connected components of that
 * result are then classed by size and, depending on the class, thresholded again from the gray
 * values. Work carries the buffers and lists through these steps, and img_img2mono_end releases
 * them. Components are found in an untouched copy of the first result while changes go to the
 * output, and the largest come first.
 */
#include "gray2mono.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bitmap/label.h"
#include "muki_alloc.h"

namespace muki {
namespace {

constexpr int kFirstThresholdShift = 8;
// The global threshold is held between these two bounds, whatever level Otsu's method finds.
constexpr int kGlobalMin = 55;
constexpr int kGlobalMax = 225;
// Least value of weight x (1 - weight) that OtsuLevel must exceed to consider a split; it keeps
// the division away from zero when one side has almost no pixels.
constexpr float kOtsuLimit = 0.00001f;
constexpr float kOtsuLimitOneChar = 0.0001f;
constexpr int kMaxStrokeRatio = 1500;  // 100 x longer / shorter

// Working state of one conversion.
struct Work {
    uint8_t const* gray = nullptr;  // top-left pixel of the rectangle
    int grayBpl = 0;
    int width = 0;
    int height = 0;
    int p = 0;  // pixels per millimetre, about
    uint8_t* out = nullptr;
    int outBpl = 0;
    uint8_t* copy = nullptr;  // the globally thresholded image, untouched
    abmp::LBL_DATA labels{};
    MonoBox* selected = nullptr;
    int selectedCount = 0;
    MonoBox* done = nullptr;  // boxes re-thresholded by the one-character Otsu step
    int doneCount = 0;
};

struct GrayStats {
    int32_t histogram[256] = {};
    int n = 0;
    int hi = 0;
    int lo = 0;
    float mean = 0.0f;
};

uint8_t GrayAt(Work const& w, int x, int y) { return w.gray[static_cast<int64_t>(y) * w.grayBpl + x]; }

bool IsBlack(uint8_t const* bits, int bpl, int x, int y) {
    // The leftmost pixel of a byte is its highest bit: x = 10 is bit 0x20 of byte 1.
    return (bits[static_cast<int64_t>(y) * bpl + x / 8] & (0x80 >> (x & 7))) != 0;
}

void PutBit(uint8_t* bits, int bpl, int x, int y, bool black) {
    uint8_t& byte = bits[static_cast<int64_t>(y) * bpl + x / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    byte = black ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Highest and lowest occupied level and the mean over n samples.
void FinishStats(GrayStats& s) {
    // An empty histogram ends with hi and lo both 0 and a mean of 0, for which OtsuLevel returns
    // 0.
    s.hi = 255;
    while (s.hi > 0 && s.histogram[s.hi] == 0) --s.hi;
    s.lo = 0;
    while (s.lo < 255 && s.histogram[s.lo] == 0) ++s.lo;
    if (s.lo > s.hi) s.lo = s.hi;
    uint32_t sum = 0;
    for (int v = s.lo; v <= s.hi; ++v) sum += static_cast<uint32_t>(v) * static_cast<uint32_t>(s.histogram[v]);
    s.mean = s.n > 0 ? static_cast<float>(static_cast<double>(sum) / s.n) : 0.0f;
}

// Otsu's method: for each occupied level t it takes the share and the moment of the pixels up to t
// and keeps the t that best separates them from the rest. Half the pixels at 50 and half at 200
// give mean 125; at t = 50 the weight is 0.5, the moment 25, diff 37.5 and s 1406.25 / 0.25 =
// 5625, so 50 is returned. hi is left out, since nothing lies above it.
int OtsuLevel(int32_t const* histogram, int n, int hi, int lo, float mean, float limit) {
    if (hi <= lo || n <= 0) return 0;
    float weight = 0.0f;
    float moment = 0.0f;
    float best = 0.0f;
    int level = 0;
    for (int t = lo; t < hi; ++t) {
        if (histogram[t] == 0) continue;
        const float w = static_cast<float>(histogram[t]) / static_cast<float>(n);
        weight += w;
        moment += static_cast<float>(t) * w;
        const float d = static_cast<float>((1.0 - static_cast<double>(weight)) * static_cast<double>(weight));
        if (d > limit) {
            const float diff = weight * mean - moment;
            const float s = diff * diff / d;
            // Strictly greater, so the darkest of several equal splits wins.
            if (s > best) {
                best = s;
                level = t;
            }
        }
    }
    return level;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Rewrites every pixel of the box: black when its gray value is at most th.
void Rethreshold(Work& w, MonoBox const& b, int th) {
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x) PutBit(w.out, w.outBpl, x, y, GrayAt(w, x, y) <= th);
}

// Stops at the rectangle's edges, so the grown box still addresses pixels that exist.
MonoBox Grown(Work const& w, MonoBox b) {
    if (b.x1 > 0) --b.x1;
    if (b.y1 > 0) --b.y1;
    if (b.x2 < w.width - 1) ++b.x2;
    if (b.y2 < w.height - 1) ++b.y2;
    return b;
}

// Gray values under the black pixels of the thresholded copy inside the box.
void get_monokuroiti_gaso_gray(Work const& w, MonoBox const& b, GrayStats& s) {
    // Reads copy and not out, which earlier components may have changed. Black pixels of other
    // components inside the box are counted as well.
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x)
            if (IsBlack(w.copy, w.outBpl, x, y)) {
                ++s.histogram[GrayAt(w, x, y)];
                ++s.n;
            }
    FinishStats(s);
}

// A large dark component: lighten the pixels of it that are brighter than a
// threshold of its own; nothing turns black.
int img_gray2mono_kuroiti_th(Work& w, MonoBox const& b) {
    GrayStats s;
    get_monokuroiti_gaso_gray(w, b, s);
    // Black share of the box in percent: 5000 black pixels in a box of 100 x 100 give 50.
    const int coverage = s.n * 100 / (b.x2 - b.x1 + 1) / (b.y2 - b.y1 + 1);
    int th = 0;
    if (coverage > 40) {
        // With fewer than 40 levels between darkest and lightest, the component keeps its present
        // pixels.
        if (s.hi - s.lo < 40) return 0;
        th = getThreshold_OKORB(s.histogram, 256, s.n, s.hi, s.lo, s.mean) + kFirstThresholdShift;
    } else if (coverage > 15) {
        if (s.hi - s.lo < 40) return 0;
        const int t = getThreshold_OKORB(s.histogram, 256, s.n, s.hi, s.lo, s.mean);
        // A sparser component gets a threshold 54 percent of the way from t to hi: t = 60 and hi =
        // 161 give 60 + 54 = 114.
        th = t + static_cast<int>((s.hi - t) * 0.54);
    } else {
        return 0;
    }
    th = Clamp(th, 1, 255);
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x)
            if (IsBlack(w.out, w.outBpl, x, y) && GrayAt(w, x, y) > th) PutBit(w.out, w.outBpl, x, y, false);
    return 0;
}

// A character: Otsu over the gray values of its box grown by one pixel.
int img_gray2mono_onechar_ootu(Work& w, MonoBox const& label) {
    const MonoBox b = Grown(w, label);
    GrayStats s;
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x) ++s.histogram[GrayAt(w, x, y)];
    s.n = (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1);
    FinishStats(s);
    // The level belongs to the dark side, and a box of one single gray gives level 0 and so
    // threshold 1.
    const int th = Clamp(OtsuLevel(s.histogram, s.n, s.hi, s.lo, s.mean, kOtsuLimitOneChar) + 1, 1, 255);
    Rethreshold(w, b, th);
    // Records the label's box, not the grown one, so that components inside it are skipped later.
    // The list can't overflow, as a selected component adds one entry at most.
    w.done[w.doneCount++] = label;
    return 0;
}

// A small component: midway between its darkest and lightest gray; one that
// touches the rectangle's border keeps its global result.
int img_gray2mono_onechar_maxmin(Work& w, MonoBox const& label) {
    if (label.x1 == 0 || label.y1 == 0 || label.x2 + 1 >= w.width || label.y2 + 1 >= w.height) return 0;
    const MonoBox b = Grown(w, label);
    int lo = 255;
    int hi = 0;
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x) {
            const int g = GrayAt(w, x, y);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    // Darkest 40 and lightest 200 give a threshold of 120.
    Rethreshold(w, b, Clamp((lo + hi) / 2, 1, 255));
    return 0;
}

int SelectComponents(Work& w) {
    const int64_t n = w.labels.count;
    w.selected = static_cast<MonoBox*>(Calloc(static_cast<size_t>(n) + 4, sizeof(MonoBox)));
    w.done = static_cast<MonoBox*>(Calloc(static_cast<size_t>(n) + 4, sizeof(MonoBox)));
    // Whatever was obtained so far hangs on w and is freed by img_img2mono_end.
    if (w.selected == nullptr || w.done == nullptr) return -1;
    // Components are read from entries 1 to n; entry 0 is passed over.
    for (int64_t i = 1; i <= n; ++i) {
        const abmp::KRECT& k = w.labels.labels[i];
        const int bw = k.x2 - k.x1 + 1;
        const int bh = k.y2 - k.y1 + 1;
        const int longer = bh < bw ? bw : bh;
        const int shorter = bh < bw ? bh : bw;
        if (ComponentClass(longer, shorter, w.p) == kNotSelected) continue;
        w.selected[w.selectedCount++] =
            MonoBox{k.x1, k.y1, k.x2, k.y2, longer, static_cast<uint16_t>(shorter)};
    }
    // Largest first, so that pieces inside a re-thresholded character are skipped.
    std::stable_sort(w.selected, w.selected + w.selectedCount,
                     [](MonoBox const& a, MonoBox const& b) { return bodycomp_rect(&a, &b) < 0; });
    return 0;
}

int PerComponentPass(Work& w) {
    const size_t bytes = static_cast<size_t>(w.outBpl) * w.height;
    w.copy = static_cast<uint8_t*>(Malloc(bytes));
    if (w.copy == nullptr) return -1;
    std::memcpy(w.copy, w.out, bytes);
    abmp::ABITMAP copy{w.copy, static_cast<int64_t>(bytes), 1, w.width, w.height, w.outBpl};
    const abmp::ARECT all{0, 0, w.width, w.height};
    if (abmp::lbl_main2(&copy, &all, &w.labels) != 0) return -1;
    if (SelectComponents(w) != 0) return -1;

    for (int i = 0; i < w.selectedCount; ++i) {
        MonoBox const& b = w.selected[i];
        const int kind = ComponentClass(b.longer, b.shorter, w.p);
        // Strokes keep the global result. So do components inside a finished character, whose
        // pixels already follow that character's threshold and would be overwritten by one of
        // their own.
        if (kind == kStroke || check_fin_rect(w.done, w.doneCount, b)) continue;
        if (kind == kDarkArea)
            img_gray2mono_kuroiti_th(w, b);
        else if (kind == kCharacter)
            img_gray2mono_onechar_ootu(w, b);
        else if (kind == kSmallComponent)
            img_gray2mono_onechar_maxmin(w, b);
    }
    return 0;
}

// On success the output already belongs to the caller, so it is freed only when the conversion
// failed. Resetting w drops the stale pointers.
void img_img2mono_end(Work& w, bool failed) {
    free(w.copy);
    free(w.selected);
    free(w.done);
    abmp::lbl_free2(&w.labels);
    if (failed) free(w.out);
    w = Work{};
}

}  // namespace

int getThreshold_OKORB(int32_t const* histogram, int /*bins*/, int n, int hi, int lo, float mean) {
    return OtsuLevel(histogram, n, hi, lo, mean, kOtsuLimit);
}

int img_gray2mono_imgall_ootu(uint8_t const* gray, int grayBpl, int width, int height, int p, uint8_t* out,
                              int outBpl) {
    // The sampling step is made odd: p = 12 gives 2, which becomes 3, while p = 16 gives 3 at
    // once.
    int step = p / 8 + 1;
    if (step % 2 == 0) step = p / 8 + 2;
    GrayStats s;
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) ++s.histogram[gray[static_cast<int64_t>(y) * grayBpl + x]];
    // Must equal the number of samples the loops took: width 100 at step 3 visits x = 0 to 99,
    // which is 99 / 3 + 1 = 34 columns.
    s.n = ((height - 1) / step + 1) * ((width - 1) / step + 1);
    FinishStats(s);
    const int th = Clamp(getThreshold_OKORB(s.histogram, 256, s.n, s.hi, s.lo, s.mean) + kFirstThresholdShift,
                         kGlobalMin, kGlobalMax);
    // Sets the black bits and leaves the others alone, so out must come in filled with zeros.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (gray[static_cast<int64_t>(y) * grayBpl + x] <= th) PutBit(out, outBpl, x, y, true);
    return th;
}

// Sizes scale with p. With p = 12, t2 is 10: a longer side up to 10 is not selected, 11 and 12 are
// small, 13 to 300 a character, and above 300 the shorter side decides, from 96 on a dark area.
// The stroke test comes before these size classes: 160 x 10 gives 1600 and is a stroke, 150 x 10
// gives 1500 and is not. For p up to 5 the small class is empty, because t2 is then at least p.
int ComponentClass(int64_t longer, int shorter, int p) {
    const int t2 = static_cast<int>(0.8f * static_cast<float>(p) + 1.0f);
    if (longer <= t2 || shorter < 1) return kNotSelected;
    if (100 * longer / shorter > kMaxStrokeRatio) return kStroke;
    if (longer > 25 * p) return shorter >= 8 * p ? kDarkArea : kCharacter;
    if (longer > std::max(p, t2)) return kCharacter;
    return kSmallComponent;
}

int check_fin_rect(MonoBox const* boxes, int count, MonoBox const& box) {
    // The edges count as inside, so a box equal to a finished one is covered by it.
    for (int i = 0; i < count; ++i) {
        MonoBox const& b = boxes[i];
        if (box.x1 >= b.x1 && box.y1 >= b.y1 && box.x2 <= b.x2 && box.y2 <= b.y2) return 1;
    }
    return 0;
}

// Puts the longer box first. Equal lengths give 0, and the stable sort in SelectComponents then
// keeps their label order.
int bodycomp_rect(void const* a, void const* b) {
    const int64_t la = static_cast<MonoBox const*>(a)->longer;
    const int64_t lb = static_cast<MonoBox const*>(b)->longer;
    return la > lb ? -1 : (la < lb ? 1 : 0);
}

void img_mono_cal_imginf(int width, int height, int* bytesPerLine, int* imageSize) {
    *bytesPerLine = (width + 7) / 8;
    *imageSize = *bytesPerLine * height;
}

int img_img2mono(uint8_t const* gray, int bytesPerLine, int width, int height, int /*imageSize*/, int bitsPerPixel,
                 int xResolution, int /*yResolution*/, int left, int top, int right, int bottom, float mode,
                 float /*level*/, uint8_t** outPixels, int* outBytesPerLine, int* outWidth, int* outHeight,
                 int* outImageSize, int* outLeft, int* outTop, int* outRight, int* outBottom) {
    if (bitsPerPixel != 8) return -3;
    // The rectangle's corners are inclusive, so right can be at most width - 1 and bottom at most
    // height - 1.
    if (gray == nullptr || left < 0 || top < 0 || right < left || bottom < top || right >= width || bottom >= height)
        return -1;
    Work w;
    w.gray = gray + static_cast<int64_t>(top) * bytesPerLine + left;
    w.grayBpl = bytesPerLine;
    w.width = right - left + 1;
    w.height = bottom - top + 1;
    // A resolution of 300 gives 12.
    w.p = xResolution / 25;
    int size = 0;
    img_mono_cal_imginf(w.width, w.height, &w.outBpl, &size);
    w.out = static_cast<uint8_t*>(Calloc(static_cast<size_t>(size), 1));
    if (w.out == nullptr) return -1;
    img_gray2mono_imgall_ootu(w.gray, w.grayBpl, w.width, w.height, w.p, w.out, w.outBpl);
    // A mode other than 0 keeps the plain global result.
    if (mode == 0.0f && PerComponentPass(w) != 0) {
        img_img2mono_end(w, true);
        return -1;
    }
    *outPixels = w.out;
    *outBytesPerLine = w.outBpl;
    *outWidth = w.width;
    *outHeight = w.height;
    *outImageSize = size;
    *outLeft = 0;
    *outTop = 0;
    *outRight = w.width - 1;
    *outBottom = w.height - 1;
    // Has to come after the results are handed out, because it resets w.
    img_img2mono_end(w, false);
    return 0;
}

int img_img2mono_free(uint8_t** pixels) {
    free(*pixels);
    *pixels = nullptr;
    return 0;
}

// params must hold at least two values: the first is the mode, the second is passed on but has no
// effect in img_img2mono. On failure out is left as it was; on success its pData is a new block to
// be released with Hx5_gray2mono_free.
int Hx5_gray2mono(_HX5IMG const* in, int32_t const* params, _HX5IMG* out, void* /*unused*/) {
    if (in == nullptr || params == nullptr || out == nullptr) return -1;
    if (in->nBitsPerPixel != 8) return -3;
    uint8_t* pixels = nullptr;
    int bpl = 0, width = 0, height = 0, size = 0, left = 0, top = 0, right = 0, bottom = 0;
    const int rc = img_img2mono(in->pData, in->nBytesPerLine, in->nWidth, in->nHeight, in->nImageSize, 8,
                                in->nXResolution, in->nYResolution, in->nRoiLeft, in->nRoiTop, in->nRoiRight,
                                in->nRoiBottom, static_cast<float>(params[0]), static_cast<float>(params[1]), &pixels,
                                &bpl, &width, &height, &size, &left, &top, &right, &bottom);
    if (rc != 0) return rc;
    out->pData = pixels;
    out->nBytesPerLine = bpl;
    out->nWidth = width;
    out->nHeight = height;
    out->nImageSize = size;
    out->nRoiLeft = left;
    out->nRoiTop = top;
    out->nRoiRight = right;
    out->nRoiBottom = bottom;
    out->nBitsPerPixel = 1;
    out->nXResolution = in->nXResolution;
    out->nYResolution = in->nYResolution;
    return 0;
}

int Hx5_gray2mono_free(_HX5IMG const* /*in*/, int32_t const* /*params*/, _HX5IMG* out, void* /*unused*/) {
    if (out != nullptr && out->pData != nullptr) {
        free(out->pData);
        // Cleared so that a second call finds nothing to free.
        out->pData = nullptr;
    }
    return 0;
}

}  // namespace muki
