/*
 * Cuts a line rectangle, given in reduced-page pixels, into a small binary and gray crop weighted
 * 1.0 or 0.0. Both entry points reset the crop's image pointers and run a pass with the same fork:
 * thick lines are copied from the reduced layers, thin ones are grown by a margin, cut from the
 * page at a finer scale, binarized anew and trimmed. The first pass checks the cleaned layer
 * against the raw one before a thin cut; the second checks a fresh binarization against the raw
 * layer. Throughout, ink is the value 0 and rectangle ends are inclusive.
 */
#include "line_extraction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "local_threshold.h"
#include "serial_image_ops.h"

namespace tiltsense {
namespace {

constexpr int kThickLine = 20;
constexpr int kShortFactor = 10;
constexpr int kLongFactor = 20;
constexpr int kFewLines = 3;
constexpr float kMinAspect = 2.5f;
constexpr double kSameSizeAgreement = 0.6;
constexpr float kScaledAgreement = 0.9f;
// Five neighbouring runs count as fragments when together they span less than 1.5 thicknesses. The
// two limits below say how many such windows reject a crop, or a rectangle on a page layer.
constexpr int kFragmentRuns = 5;
constexpr double kFragmentSpan = 1.5;
constexpr int kFragmentWindows = 11;
constexpr int kFragmentWindowsInRect = 6;
constexpr int kSecondScaleFactor = 20;
const AdaptiveSurfaceParam kSurface{5, 1.0f, 20};

// The line in reduced-page terms.
struct LineShape {
    int64_t left, top, right, bottom;
    int64_t width, height;
    bool vertical;
    // t is the thickness and e the margin, a third of it rounded down: t = 11 gives e = 3, and t
    // below 3 gives no margin. The order of declaration matters, since vertical, t and e are
    // computed from members initialised before them.
    int64_t t, length, e;
    explicit LineShape(const tagRECT& r)
        : left(r.left), top(r.top), right(r.right), bottom(r.bottom), width(r.right - r.left + 1),
          height(r.bottom - r.top + 1), vertical(!(height < width)), t(vertical ? width : height),
          length(vertical ? height : width), e(t / 3) {}
};

// An 8-bit image owned with malloc, as the crops leave in TEXT_IMAGE.
unsigned char* NewImage(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w * h)));
    if (!p) throw std::bad_alloc();
    return p;
}

void FreeImages(TEXT_IMAGE* out) {
    std::free(out->binary);
    std::free(out->gray);
    out->binary = out->gray = nullptr;
}

// Copies rows [y0, y1] x columns [x0, x1] of a row-pointer image.
unsigned char* CopyRect(unsigned char** rows, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    unsigned char* image = NewImage(x1 - x0 + 1, y1 - y0 + 1);
    for (int64_t y = y0; y <= y1; ++y) std::memcpy(image + (y - y0) * (x1 - x0 + 1), rows[y] + x0, x1 - x0 + 1);
    return image;
}

unsigned char* CopyRect(const cv::Mat& m, int x0, int y0, int x1, int y1) {
    unsigned char* image = NewImage(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y) std::memcpy(image + static_cast<size_t>(y - y0) * (x1 - x0 + 1), m.ptr(y) + x0, x1 - x0 + 1);
    return image;
}

// Maps the gray range present onto 0 .. 255.
void Stretch(cv::Mat& gray) {
    double lo = 0, hi = 0;
    cv::minMaxLoc(gray, &lo, &hi);
    // A flat image has no range to stretch, and going on would divide by zero.
    if (lo == hi) return;
    const int mn = static_cast<int>(lo), mx = static_cast<int>(hi);
    for (int y = 0; y < gray.rows; ++y)
        for (int x = 0; x < gray.cols; ++x) {
            uchar& v = gray.at<uchar>(y, x);
            v = static_cast<uchar>((v - mn) * 255 / (mx - mn));
        }
}

// The reduced cut of a thick line: clipped, at most F t long.
tagRECT ReducedCutRect(const LineShape& s, int dw, int dh, int64_t factor) {
    tagRECT r{std::max<int64_t>(0, s.left), std::max<int64_t>(0, s.top), std::min<int64_t>(dw - 1, s.right),
              std::min<int64_t>(dh - 1, s.bottom)};
    // The cut keeps the start of the line: t = 20, factor 10 and a length of 300 from left 50 end
    // at 50 + 200 - 1 = 249, if the page reaches that far.
    if (factor * s.t < s.length) {
        if (s.vertical)
            r.bottom = std::min<int64_t>(dh - 1, std::max<int64_t>(s.top, 0) + factor * s.t - 1);
        else
            r.right = std::min<int64_t>(dw - 1, std::max<int64_t>(s.left, 0) + factor * s.t - 1);
    }
    return r;
}

// The rectangle grown by the margin e around a thin line, at most F t long.
tagRECT GrownRect(const LineShape& s, int dw, int dh, int64_t factor) {
    tagRECT g{std::max<int64_t>(s.left - s.e, 0), std::max<int64_t>(s.top - s.e, 0), 0, 0};
    // A shortened cut still carries a margin past its end. A horizontal line from left 100 with t
    // = 9, e = 3, factor 10 and length 200 gives columns 97 to 193: the text part ends at 190 and
    // three more columns follow.
    const bool shortened = factor * s.t < s.length;
    if (s.vertical) {
        g.right = std::min<int64_t>(s.right + s.e, dw - 1);
        g.bottom = std::min<int64_t>(shortened ? s.top + s.e + factor * s.t : s.bottom + s.e, dh - 1);
    } else {
        g.bottom = std::min<int64_t>(s.bottom + s.e, dh - 1);
        g.right = std::min<int64_t>(shortened ? s.left + s.e + factor * s.t : s.right + s.e, dw - 1);
    }
    return g;
}

struct Cuts {
    int x0, x1, y0, y1;
};

// One trimming scan: from `from` towards `to` (inclusive), a position
// replaces the cut only when its profile value is strictly smaller.
int Scan(const std::vector<int>& profile, int cut, int from, int to) {
    const int size = static_cast<int>(profile.size());
    auto value = [&](int p) { return profile[std::min(std::max(p, 0), size - 1)]; };
    int best = value(cut);
    const int step = to >= from ? 1 : -1;
    for (int p = from; step > 0 ? p <= to : p >= to; p += step) {
        if (p < 0 || p >= size) continue;
        // On a tie the first position met wins, so the cut stops at the white nearest the scan's
        // start. With values 0, 0, 3, 5, a cut at 3 and a scan from 2 to 0, the cut moves to 2,
        // then to 1, and stays there.
        if (profile[p] < best) {
            best = profile[p];
            cut = p;
        }
    }
    return cut;
}

// Trims a binary crop (ink 0) to the white space around the line whose own
// edges inside it are E (start), R (right) and B (bottom).
Cuts Trim(const cv::Mat& binary, bool vertical, int E, int R, int B, int d, bool wide, bool fromEdges) {
    const int W = binary.cols, H = binary.rows;
    auto clampTo = [](int v, int size) { return std::min(std::max(v, 0), size - 1); };
    std::vector<int> columns(W, 0), rows(H, 0);
    // Ink counts with pointers walking the rows, in loops that vectorise.
    int* column = columns.data();
    // Columns are counted over the line's own rows E to B, and rows further down over its own
    // columns E to R, so ink in the corners of the margins cannot hide a white gap.
    for (int y = clampTo(E, H); y <= clampTo(B, H); ++y) {
        const uchar* row = binary.ptr<uchar>(y);
        for (int x = 0; x < W; ++x) column[x] += row[x] == 0 ? 1 : 0;
    }
    const int x0 = clampTo(E, W), x1 = clampTo(R, W);
    for (int y = 0; y < H; ++y) {
        const uchar* row = binary.ptr<uchar>(y);
        int count = 0;
        for (int x = x0; x <= x1; ++x) count += row[x] == 0 ? 1 : 0;
        rows[y] = count;
    }
    // Along and across the line, each with its start edge E and end edge.
    auto cutPair = [&](const std::vector<int>& profile, int endEdge, bool across) {
        const int size = static_cast<int>(profile.size());
        // Across the line, a scan that does not start from the edges begins beside the middle of
        // the crop and so may cut inside the nominal edge. Along the line it starts just outside
        // the edge in both modes.
        const int startFrom = across && !fromEdges ? size / 2 - 1 : E - 1;
        const int endFrom = across && !fromEdges ? size / 2 + 1 : endEdge + 1;
        // Without wide, a scan goes at most d beyond the edge: with E = 12 and d = 8 the start
        // scan ends at 4.
        const int startTo = wide ? 0 : std::max(E - d, 0);
        const int endTo = wide ? size - 1 : std::min(endEdge + d, size - 1);
        // The value to beat is the ink at the nominal edge, so the cut stays there when no scanned
        // position has less.
        return std::pair<int, int>(Scan(profile, clampTo(E, size), startFrom, startTo),
                                   Scan(profile, clampTo(endEdge, size), endFrom, endTo));
    };
    const auto x = cutPair(columns, R, vertical);
    const auto y = cutPair(rows, B, !vertical);
    return Cuts{x.first, x.second, y.first, y.second};
}

// Writes the trimmed crops and weighs them.
void StoreTrimmed(TEXT_IMAGE* out, const cv::Mat& binary, const cv::Mat& gray, const Cuts& c, bool vertical) {
    out->binary = CopyRect(binary, c.x0, c.y0, c.x1, c.y1);
    out->gray = CopyRect(gray, c.x0, c.y0, c.x1, c.y1);
    out->width = c.x1 - c.x0 + 1;
    out->height = c.y1 - c.y0 + 1;
    out->vertical = vertical ? 1 : 0;
    const int thick = vertical ? out->width : out->height, len = vertical ? out->height : out->width;
    // Measured after the trim, which changes both sizes: a cut 20 thick and 49 long is rejected,
    // one 50 long passes.
    out->weight = (thick == 0 || len < kMinAspect * thick) ? 0.0f : 1.0f;
    if (out->weight == 1.0f && is_over_segmented(out->binary, out->width, out->height) == -1) out->weight = 0.0f;
}

bool Ink(unsigned char** rows, int64_t x, int64_t y) { return rows[y][x] == 0; }

// Collects the runs of marked positions and slides a window of five runs along them. For thickness
// 20, runs of 2 with gaps of 3 span 4 * 5 + 2 = 22, which is under 30, so such a window counts as
// close.
int OverSegmented(const std::vector<unsigned char>& marked, int64_t thickness, int windowLimit) {
    std::vector<std::pair<int, int>> runs;
    const int n = static_cast<int>(marked.size());
    int start = -1;
    for (int i = 0; i < n; ++i) {
        if (marked[i] && start < 0) start = i;
        if (!marked[i] && start >= 0) {
            runs.emplace_back(start, i - 1);
            start = -1;
        }
    }
    if (start >= 0) runs.emplace_back(start, n - 1);
    const int count = static_cast<int>(runs.size());
    if (count < kFragmentRuns) return 0;
    int close = 0;
    for (int i = 0; i + kFragmentRuns <= count; ++i)
        if (runs[i + kFragmentRuns - 1].second - runs[i].first + 1 < kFragmentSpan * thickness) ++close;
    // The second condition catches short lines: n runs have n - 4 windows, so nine runs with five
    // close windows are rejected (5 > 4.5), while eight runs cannot be.
    return (close >= windowLimit || close > count / 2.0) ? -1 : 0;
}

// Works on the bottom edge, or on the right one when columns is set. If the m positions from the
// edge on hold ink within the line's own extent across, it looks further along the line for a gap
// of m positions; without one, the edge becomes the line's end. A clear band or a margin of 0
// leaves the edge alone.
void BoundaryCheck(unsigned char** rows, int dw, int dh, tagRECT& grown, const tagRECT& line, int m, bool columns) {
    const int64_t limit = columns ? dw : dh;
    int64_t& edge = columns ? grown.right : grown.bottom;
    const int64_t q0 = std::max<int64_t>(0, columns ? line.top : line.left);
    const int64_t q1 = std::min<int64_t>((columns ? dh : dw) - 1, columns ? line.bottom : line.right);
    const int64_t lineEnd = columns ? line.right : line.bottom;
    auto inkAt = [&](int64_t p) {
        if (p < 0 || p >= limit) return false;
        for (int64_t q = q0; q <= q1; ++q)
            if (columns ? Ink(rows, p, q) : Ink(rows, q, p)) return true;
        return false;
    };
    auto bandHasInk = [&](int64_t from, int64_t to) {
        for (int64_t p = from; p <= to; ++p)
            if (inkAt(p)) return true;
        return false;
    };
    const int64_t b = edge;
    if (m == 0 || !bandHasInk(b, std::min<int64_t>(b + m, limit) - 1)) return;
    for (int64_t c = b + 1; c <= lineEnd + 1; ++c) {
        // Near the page border the gap may be shorter than m, down to 0 at the last position,
        // which keeps c + height on the page.
        const int64_t height = c + m < limit ? m : limit - c - 1;
        if (height < 0) continue;
        if (height == 0 || !bandHasInk(c, c + height - 1)) {
            // The edge goes m past the start of the gap, because the trim subtracts the margin
            // again to find the end of the text: with m = 3 and white from 105, the edge is 108
            // and the trim works from 105.
            edge = c + height;
            return;
        }
    }
    edge = lineEnd;
}

// Counts over the rectangle: ink of rows1, and D, the sum of rows2 - rows1.
struct LayerCounts {
    long ink = 0;
    long matched = 0;
    // With layers of 0 and 255, dividing this by 255 gives the net number of ink pixels that rows1
    // has and rows2 lacks.
    long difference = 0;
};

int FirstPass(unsigned char** pageRows, int w, int h, unsigned char** cleaned, unsigned char** raw,
              unsigned char** grayRows, int dw, int dh, int r, const TEXTLINE& line, TEXT_IMAGE* out,
              int lineCount) {
    int result = 0;
    try {
        const LineShape s(line.rect);
        const int64_t factor = lineCount < kFewLines ? kLongFactor : kShortFactor;
        // At r = 1 a reduced pixel is a page pixel, so cutting again from the page would gain no
        // resolution.
        if (s.t >= kThickLine || r == 1) {
            result = 1;
            const tagRECT c = ReducedCutRect(s, dw, dh, factor);
            out->vertical = s.vertical ? 1 : 0;
            out->scale = r;
            if (c.right < c.left || c.bottom < c.top) {
                out->weight = 0.0f;
                return result;
            }
            out->binary = CopyRect(cleaned, c.left, c.top, c.right, c.bottom);
            out->gray = CopyRect(grayRows, c.left, c.top, c.right, c.bottom);
            out->width = static_cast<int>(c.right - c.left + 1);
            out->height = static_cast<int>(c.bottom - c.top + 1);
            out->weight = is_over_segmented(out->binary, out->width, out->height) == -1 ? 0.0f : 1.0f;
            return result;
        }
        tagRECT g = GrownRect(s, dw, dh, factor);
        // A shortened vertical cut can end in the middle of a character, so its bottom edge is
        // moved to a gap first. The layer check and the page cut below then use the moved edge.
        if (s.vertical && factor * s.t < s.length)
            botboundary_check_margin(cleaned, dw, dh, g, line.rect, static_cast<int>(s.e));
        if (is_bad_layer(cleaned, raw, static_cast<int>(g.left), static_cast<int>(g.right), static_cast<int>(g.top),
                         static_cast<int>(g.bottom))) {
            out->weight = 0.0f;
            return 0;
        }
        result = 2;
        // The grown rectangle at full resolution, clipped to the page.
        const cv::Rect full(static_cast<int>(g.left * r), static_cast<int>(g.top * r),
                            static_cast<int>((g.right - g.left) * r + r), static_cast<int>((g.bottom - g.top) * r + r));
        // Columns 97 to 193 at r = 4 start at 388 and are 388 wide. The last block can pass the
        // page border, hence the intersection.
        const cv::Rect cut = full & cv::Rect(0, 0, w, h);
        out->scale = 1;
        out->vertical = s.vertical ? 1 : 0;
        if (cut.empty()) {
            out->weight = 0.0f;
            return result;
        }
        cv::Mat gray(cut.height, cut.width, CV_8UC1);
        for (int y = 0; y < cut.height; ++y) std::memcpy(gray.ptr(y), pageRows[cut.y + y] + cut.x, cut.width);
        cv::Mat binary;
        OtsuBinary(gray, binary);
        // Paper of 255 becomes 1 and ink stays 0, so this crop must be read by testing for 0, not
        // for 255.
        binary.setTo(1, binary == 255);
        const int E = static_cast<int>(s.e * r);
        // These are the line's own edges within the crop. With g from 97 to 193, e = 3 and r = 4,
        // E is 12 and R is 93 * 4 = 372, which is page column 760 or reduced column 190.
        const int R = static_cast<int>((g.right - g.left - s.e) * r);
        const int B = static_cast<int>((g.bottom - g.top - s.e) * r);
        const bool wide = !(r < 3 || s.height >= 7);
        const Cuts c = Trim(binary, s.vertical, E, R, B, 2 * E / 3, wide, false);
        StoreTrimmed(out, binary, gray, c, s.vertical);
        return result;
    } catch (const std::bad_alloc&) {
        // One of the two images may already exist when the other fails, so both are released and
        // the weight marks the crop as unusable.
        FreeImages(out);
        out->weight = 0.0f;
        return result;
    }
}

// The page at scale s: each pixel the truncated mean of the s x s block it
// covers (clipped to the page).
cv::Mat ScaledCrop(unsigned char** pageRows, int w, int h, int64_t L, int64_t T, int64_t width, int64_t height, int s) {
    cv::Mat crop(static_cast<int>(height), static_cast<int>(width), CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < crop.rows; ++y)
        for (int x = 0; x < crop.cols; ++x) {
            long sum = 0, n = 0;
            for (int64_t py = (T + y) * s; py < (T + y + 1) * s; ++py)
                for (int64_t px = (L + x) * s; px < (L + x + 1) * s; ++px)
                    if (px >= 0 && py >= 0 && px < w && py < h) {
                        sum += pageRows[py][px];
                        ++n;
                    }
            if (n) crop.at<uchar>(y, x) = static_cast<uchar>(sum / n);
        }
    return crop;
}

// Both branches binarize the gray crop afresh and compare the result with the raw layer. The
// weight rests on that answer, and the later shape tests can only lower it.
int SecondPass(unsigned char** pageRows, int w, int h, unsigned char** cleaned, unsigned char** raw,
               unsigned char** grayRows, int dw, int dh, int r, const TEXTLINE& line, TEXT_IMAGE* out) {
    try {
        const LineShape s(line.rect);
        out->vertical = s.vertical ? 1 : 0;
        if (s.t >= kThickLine || r == 1) {
            const tagRECT c = ReducedCutRect(s, dw, dh, kShortFactor);
            out->scale = r;
            if (c.right < c.left || c.bottom < c.top) {
                out->weight = 0.0f;
                return 0;
            }
            out->binary = CopyRect(cleaned, c.left, c.top, c.right, c.bottom);
            out->gray = CopyRect(grayRows, c.left, c.top, c.right, c.bottom);
            out->width = static_cast<int>(c.right - c.left + 1);
            out->height = static_cast<int>(c.bottom - c.top + 1);
            cv::Mat stretched(out->height, out->width, CV_8UC1);
            std::memcpy(stretched.data, out->gray, static_cast<size_t>(out->width) * out->height);
            Stretch(stretched);
            cv::Mat patch(stretched.size(), CV_8UC1);
            GlobalOtsu(out->width, out->height, stretched.data, patch.data);
            binary_simliarity_samesize(raw, cleaned, dw, dh, c, patch.data, out->width, out->height, &out->weight,
                                       nullptr, nullptr);
            if (out->weight == 1.0f && is_over_segmented(out->binary, out->width, out->height) == -1)
                out->weight = 0.0f;
            return 0;
        }
        const tagRECT g = GrownRect(s, dw, dh, kShortFactor);
        // The case r = 1 is handled above, so s0 stays below r, as binary_simliarity requires.
        const int s0 = second_pass_crop_scale(r, static_cast<int>(s.t));
        // R2 is the first scaled column of the last reduced column, so r / s0 is added for the
        // rest of it: columns 97 to 193 with r = 4 and s0 = 2 give 386 - 194 + 2 = 194.
        const int64_t L = g.left * r / s0, T = g.top * r / s0, R2 = g.right * r / s0, B2 = g.bottom * r / s0;
        cv::Mat gray = ScaledCrop(pageRows, w, h, L, T, R2 - L + r / s0, B2 - T + r / s0, s0);
        out->scale = s0;
        Stretch(gray);
        cv::Mat patch(gray.size(), CV_8UC1);
        if (AdaptiveSurface(gray.cols, gray.rows, gray.data, patch.data, kSurface) != 0) {
            out->weight = 0.0f;
            return kOutOfMemory;
        }
        // The comparison needs the untrimmed patch, whose origin matches g; after a trim the two
        // would be shifted against each other.
        binary_simliarity(raw, cleaned, dw, dh, g, r, patch.data, patch.cols, patch.rows, s0, &out->weight, nullptr,
                          nullptr);
        const int E = static_cast<int>(r * s.e / s0);
        const int R = static_cast<int>((g.right - g.left - s.e) * r / s0);
        const int B = static_cast<int>((g.bottom - g.top - s.e) * r / s0);
        // With r = 4, e = 4 and s0 = 2 the margin is 8 pixels, and the scans go at most 16 / 3 = 5
        // beyond an edge.
        const int d = static_cast<int>(2 * r * s.e / s0) / 3;
        // StoreTrimmed writes a weight of its own, so the answer of the comparison is kept aside
        // and applied again after it.
        const float similarity = out->weight;
        const Cuts c = Trim(patch, s.vertical, E, R, B, d, false, true);
        StoreTrimmed(out, patch, gray, c, s.vertical);
        if (similarity == 0.0f) out->weight = 0.0f;
        return 0;
    } catch (const std::bad_alloc&) {
        FreeImages(out);
        out->weight = 0.0f;
        return kOutOfMemory;
    }
}

}  // namespace

tagRECT grown_line_rect(tagRECT line, int dw, int dh, int factor) { return GrownRect(LineShape(line), dw, dh, factor); }

int second_pass_crop_scale(int r, int t) {
    int scale = 1;
    // The last hit is the largest, as 20 k grows with k. For r = 4 and t = 12, 40 is below 48 but
    // 60 is not, so the scale is 2 and the line is still 24 pixels thick in the crop.
    for (int k = 1; k <= r - 1; ++k)
        if (kSecondScaleFactor * k < r * t) scale = k;
    return scale;
}

int is_bad_layer(unsigned char** cleaned, unsigned char** raw, int left, int right, int top, int bottom) {
    long clean = 0, rawInk = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            clean += cleaned[y][x] == 0 ? 1 : 0;
            rawInk += raw[y][x] == 0 ? 1 : 0;
        }
    // Exactly half is still accepted: 50 of 100 ink pixels pass and 49 do not. A rectangle without
    // ink passes too.
    return 2 * clean < rawInk ? 1 : 0;
}

void botboundary_check_margin(unsigned char** rows, int dw, int dh, tagRECT& grown, tagRECT line, int margin) {
    BoundaryCheck(rows, dw, dh, grown, line, margin, false);
}

void rightboundary_check_margin(unsigned char** rows, int dw, int dh, tagRECT& grown, tagRECT line, int margin) {
    BoundaryCheck(rows, dw, dh, grown, line, margin, true);
}

int is_over_segmented(unsigned char* image, int width, int height) {
    const bool horizontal = width > height;
    std::vector<unsigned char> marked(horizontal ? width : height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image[static_cast<size_t>(y) * width + x] == 0) marked[horizontal ? x : y] = 1;
    return OverSegmented(marked, horizontal ? height : width, kFragmentWindows);
}

int is_over_segmented(unsigned char** rows, int width, int height, tagRECT box) {
    const int64_t left = std::max<int64_t>(0, box.left), top = std::max<int64_t>(0, box.top);
    const int64_t right = std::min<int64_t>(width - 1, box.right), bottom = std::min<int64_t>(height - 1, box.bottom);
    if (right < left || bottom < top) return 0;
    const int64_t bw = right - left + 1, bh = bottom - top + 1;
    const bool horizontal = bw > bh;
    std::vector<unsigned char> marked(static_cast<size_t>(horizontal ? bw : bh), 0);
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x)
            if (Ink(rows, x, y)) marked[horizontal ? x - left : y - top] = 1;
    return OverSegmented(marked, horizontal ? bh : bw, kFragmentWindowsInRect);
}

int binary_simliarity_samesize(unsigned char** rows1, unsigned char** rows2, int dw, int dh, tagRECT box,
                               unsigned char* patch, int pw, int ph, float* out, char*, char*) {
    LayerCounts n;
    long patchInk = 0;
    for (int64_t y = std::max<int64_t>(0, box.top); y <= std::min<int64_t>(dh - 1, box.bottom); ++y)
        for (int64_t x = std::max<int64_t>(0, box.left); x <= std::min<int64_t>(dw - 1, box.right); ++x) {
            n.difference += static_cast<long>(rows2[y][x]) - rows1[y][x];
            if (!Ink(rows1, x, y)) continue;
            ++n.ink;
            const int64_t px = x - box.left, py = y - box.top;
            if (px < pw && py < ph && patch[py * pw + px] == 0) ++n.matched;
        }
    for (int i = 0; i < pw * ph; ++i) patchInk += patch[i] == 0 ? 1 : 0;
    // Gives 0.0 when rows2 lacks 60% or more of the ink of rows1. Without ink in either layer both
    // sides are 0, so the answer is 0.0 as well.
    if (kSameSizeAgreement * n.ink <= n.difference / 255) {
        *out = 0.0f;
        return 0;
    }
    // With 100 ink pixels and 70 matched, a patch with 110 ink pixels agrees (70 >= 66) and one
    // with 120 does not (70 < 72). A full match of the layer's ink agrees however much ink the
    // patch has.
    const bool agree = (n.matched >= kSameSizeAgreement * n.ink && n.matched >= kSameSizeAgreement * patchInk) ||
                       n.matched == n.ink;
    *out = agree ? 1.0f : 0.0f;
    return 0;
}

int binary_simliarity(unsigned char** rows1, unsigned char** rows2, int dw, int dh, tagRECT box, int k,
                      unsigned char* patch, int pw, int ph, int s, float* out, char*, char*) {
    if (s >= k) {
        *out = 0.0f;
        return kTableFull;
    }
    auto patchInk = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < pw && y < ph && patch[y * pw + x] == 0; };
    auto layerInk = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < dw && y < dh && Ink(rows1, x, y); };
    // Rounding between the two scales can miss by a pixel, so ink at the place itself or at one of
    // its four direct neighbours counts.
    auto nearInk = [](auto ink, int64_t x, int64_t y) {
        return ink(x, y) || ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1);
    };
    // With k = 4 and s = 2, a layer offset of 10 maps to patch position 20, and patch position 21
    // maps back to offset 10.
    const float up = static_cast<float>(k) / static_cast<float>(s), down = static_cast<float>(s) / static_cast<float>(k);
    LayerCounts n;
    for (int64_t y = std::max<int64_t>(0, box.top); y <= std::min<int64_t>(dh - 1, box.bottom); ++y)
        for (int64_t x = std::max<int64_t>(0, box.left); x <= std::min<int64_t>(dw - 1, box.right); ++x) {
            n.difference += static_cast<long>(rows2[y][x]) - rows1[y][x];
            if (!Ink(rows1, x, y)) continue;
            ++n.ink;
            const int64_t px = static_cast<int64_t>(static_cast<float>(x - box.left) * up);
            const int64_t py = static_cast<int64_t>(static_cast<float>(y - box.top) * up);
            if (nearInk(patchInk, px, py)) ++n.matched;
        }
    if (kSameSizeAgreement * n.ink <= n.difference / 255) {
        *out = 0.0f;
        return 0;
    }
    long a2 = 0, c2 = 0;
    for (int64_t y = 0; y < ph; ++y)
        for (int64_t x = 0; x < pw; ++x) {
            if (!patchInk(x, y)) continue;
            ++a2;
            const int64_t lx = box.left + static_cast<int64_t>(static_cast<float>(x) * down);
            const int64_t ly = box.top + static_cast<int64_t>(static_cast<float>(y) * down);
            if (nearInk(layerInk, lx, ly)) ++c2;
        }
    // An empty side gives 0 instead of a division by zero, so a patch or a layer without ink
    // cannot agree.
    const float q1 = a2 ? static_cast<float>(c2) / static_cast<float>(a2) : 0.0f;
    const float q2 = n.ink ? static_cast<float>(n.matched) / static_cast<float>(n.ink) : 0.0f;
    *out = ((q1 > kScaledAgreement && q2 > kScaledAgreement) || q1 == 1.0f || q2 == 1.0f) ? 1.0f : 0.0f;
    return 0;
}

int original_text_line_extraction_iPrax_nline_v1(void*, unsigned char** pageRows, unsigned char*, unsigned char*,
                                                 int w, int h, unsigned char** cleaned, unsigned char** raw,
                                                 unsigned char** grayRows, int dw, int dh, int r, TEXTLINE line,
                                                 TEXT_IMAGE* out, int lineCount, char*, char*, int) {
    // line is a copy that still shares its members pointer with the caller's record; nothing here
    // releases it.
    out->rect = line.rect;
    out->attribute = line.underlined;
    // The pointers must be null before the pass runs, as its failure path frees whatever they
    // hold.
    out->binary = out->gray = nullptr;
    return FirstPass(pageRows, w, h, cleaned, raw, grayRows, dw, dh, r, line, out, lineCount);
}

int original_text_line_extraction(void*, unsigned char** pageRows, unsigned char*, int w, int h,
                                  unsigned char** cleaned, unsigned char** raw, unsigned char** grayRows, int dw,
                                  int dh, int r, TEXTLINE line, TEXT_IMAGE* out, char*, char*, int) {
    out->rect = line.rect;
    out->attribute = line.underlined;
    out->binary = out->gray = nullptr;
    return SecondPass(pageRows, w, h, cleaned, raw, grayRows, dw, dh, r, line, out);
}

}  // namespace tiltsense
