// The text detector's map and window scan as first written: one pixel at a
// time, branch by branch. Tests hold the faster code to these bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text_detector.h"

namespace tiltsense {
namespace reference {

// Each entry holds the sum over the rectangle from the top left pixel to its own pixel, inclusive.
// There is no extra zero row or column, which is why callers difference entries one row above and
// one column left of the pixels they want.
inline void GenIntMap(const unsigned char* image, int width, int height, int* sums, long* squares) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * width + x;
            uint32_t v = image[i];
            // Unsigned arithmetic lets a large page's sum wrap without undefined behaviour;
            // differences taken modulo 2^32 still give the right sum for a small window.
            uint32_t s = v;
            uint64_t q = static_cast<uint64_t>(v) * v;
            if (x > 0) {
                s += static_cast<uint32_t>(sums[i - 1]);
                q += static_cast<uint64_t>(squares[i - 1]);
            }
            if (y > 0) {
                s += static_cast<uint32_t>(sums[i - width]);
                q += static_cast<uint64_t>(squares[i - width]);
            }
            // The area above and to the left is contained in both neighbours' sums, so it was
            // added twice and is taken off once.
            if (x > 0 && y > 0) {
                s -= static_cast<uint32_t>(sums[i - width - 1]);
                q -= static_cast<uint64_t>(squares[i - width - 1]);
            }
            sums[i] = static_cast<int>(s);
            squares[i] = static_cast<long>(q);
        }
    }
}

// Splits each inner pixel's Sobel gradient over horizontal (0), vertical (2) and two diagonal bins
// (1, 3), and keeps each bin as a running 2-D sum. Needs at least four maps, as bins 2 and 3 are
// written whatever `bins` says.
inline void GenGradMap(const unsigned char* image, int width, int height, float** maps, int bins) {
    if (width < 1 || height < 1) return;
    const size_t w = static_cast<size_t>(width);
    // The first row and column must be zero before the main loop, which reads the entries to the
    // left and above.
    for (int b = 0; b < bins; ++b) {
        for (int x = 0; x < width; ++x) maps[b][x] = 0.0f;
        for (int y = 0; y < height; ++y) maps[b][y * w] = 0.0f;
    }
    for (int y = 1; y <= height - 2; ++y) {
        for (int x = 1; x <= width - 2; ++x) {
            const unsigned char* p = image + y * w + x;
            int tl = p[-w - 1], t = p[-w], tr = p[-w + 1], l = p[-1], r = p[1];
            int bl = p[w - 1], bo = p[w], br = p[w + 1];
            int gx = (tr + 2 * r + br) - (tl + 2 * l + bl);
            int gy = (tl + 2 * t + tr) - (bl + 2 * bo + br);
            size_t i = y * w + x;
            // The running sum is carried over before the pixel adds its own share, and before the
            // early `continue`, so that a flat pixel still passes on the total. The order of the
            // float operations fixes the rounding that tests compare by bits.
            for (int b = 0; b < bins; ++b) {
                float* m = maps[b];
                m[i] = m[i - 1] + m[i - w] - m[i - w - 1];
            }
            int a = std::abs(gx), c = std::abs(gy);
            // Equal signs go to bin 1, opposite signs to bin 3. The value has no meaning when
            // either gradient is 0, and those branches do not use it.
            int diagonal = ((gx > 0) == (gy > 0)) ? 1 : 3;
            if (gx == 0 && gy == 0) continue;
            if (gx == 0) {
                maps[2][i] += static_cast<float>(c);
            } else if (gy == 0) {
                maps[0][i] += static_cast<float>(a);
            } else if (a > c) {
                // The excess goes to the axis and the shared part to the diagonal: gx = 50, gy =
                // 20 puts 30 in bin 0 and 1.414 x 20 = 28.28 in bin 1. The product is taken in
                // double and then narrowed, which affects the last bit.
                maps[0][i] += static_cast<float>(a - c);
                maps[diagonal][i] += static_cast<float>(1.414 * c);
            } else if (c > a) {
                maps[2][i] += static_cast<float>(c - a);
                maps[diagonal][i] += static_cast<float>(1.414 * a);
            } else {
                maps[diagonal][i] += static_cast<float>(1.414 * a);
            }
        }
    }
    // Border pixels have no gradient, so the last column equals the one before it. It is copied
    // before the last row, whose copy then brings the bottom right corner along.
    if (width >= 2) {
        for (int b = 0; b < bins; ++b)
            for (int y = 0; y < height; ++y) maps[b][y * w + width - 1] = maps[b][y * w + width - 2];
    }
    if (height >= 2) {
        for (int b = 0; b < bins; ++b)
            std::memcpy(maps[b] + (height - 1) * w, maps[b] + (height - 2) * w, w * sizeof(float));
    }
}

// Runs the stages in order on one window, adding up one leaf value per stage. Needs at least one
// stage and a nonzero `sd`.
inline float ScoreWindow(const STRONGCLASSIFIER& d, const std::vector<std::vector<SUBWINDOW>>& positions,
                         float* const* maps, size_t t, float sd) {
    float cumulative = 0.0f;
    for (int32_t s = 0; s < d.count; ++s) {
        const WEAKCLASSIFIER& stage = d.weak[s];
        float values[kMaxStageFeatures] = {0.0f, 0.0f};
        for (int32_t f = 0; f < stage.featureCount; ++f) {
            const SUBWINDOW& o = positions[s][f];
            const float* m = maps[stage.features[f].bin];
            // Slots 0 to 3 are the corner offsets top left, top right, bottom left and bottom
            // right, relative to the window's own offset `t`.
            float sum = m[t + o.slot[0]] + m[t + o.slot[3]] - m[t + o.slot[1]] - m[t + o.slot[2]];
            values[f] = sum / static_cast<float>(o.slot[6]) / sd;
        }
        // The root is the last node. A link of 0 or more names a node, a negative one ends the
        // walk at leaf -next; link 0 therefore means node 0, and leaf 0 cannot be reached.
        int32_t node = stage.nodeCount - 1;
        int32_t next;
        for (;;) {
            const TREENODE& n = stage.nodes[node];
            next = values[n.feature] < n.threshold ? n.nextBelow : n.nextOther;
            if (next < 0) break;
            node = next;
        }
        cumulative += stage.leaves[-next];
        // The total carries over from earlier stages, so a strong early stage can make up for a
        // weak later one.
        if (cumulative < stage.stageThreshold) return stage.rejectScore;
    }
    return d.weak[d.count - 1].acceptScore;
}

inline std::vector<DETECTWINDOW> TextDetection(const STRONGCLASSIFIER* detector, const unsigned char* strip,
                                               int width, int height, float& contrast) {
    std::vector<DETECTWINDOW> results;
    const STRONGCLASSIFIER& d = *detector;
    const int w = d.winWidth, h = d.winHeight;
    const int half = w / 2;
    // The right corner read is x + w, so the last start keeps it inside the row: width 12 and w =
    // 4 give 7, and 7 + 4 = 11 is the last column.
    const int last = width - w - 1;
    const int capacity = last / half + 2;
    if (capacity <= 0 || height < h + 2) return results;

    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<int> sums(pixels);
    std::vector<long> squares(pixels);
    std::vector<float> mapStore(pixels * 4, 0.0f);
    float* maps[4];
    for (int b = 0; b < 4; ++b) maps[b] = mapStore.data() + b * pixels;
    reference::GenIntMap(strip, width, height, sums.data(), squares.data());
    reference::GenGradMap(strip, width, height, maps, 4);

    std::vector<std::vector<SUBWINDOW>> positions(d.count);
    for (int32_t s = 0; s < d.count; ++s)
        for (int32_t f = 0; f < d.weak[s].featureCount; ++f)
            positions[s].push_back(tiltsense::GenPosition(d.weak[s].features[f].rect, width));

    contrast = 0.0f;
    int evaluated = 0;
    const long area = static_cast<long>(w) * h;
    // The condition does not change within the loop; it only skips the scan when no window fits.
    // The loop ends at the break once the window at `last` is stored.
    for (int x = 0; last >= 0;) {
        // Sums include their own pixel, so corners in rows 1 and h + 1 cover pixel rows 2 to h + 1
        // and columns x + 1 to x + w. This is why the height must be at least h + 2.
        size_t top = static_cast<size_t>(width) * 1, bottom = static_cast<size_t>(width) * (h + 1);
        uint32_t s = static_cast<uint32_t>(sums[bottom + x + w]) + static_cast<uint32_t>(sums[top + x]) -
                     static_cast<uint32_t>(sums[bottom + x]) - static_cast<uint32_t>(sums[top + x + w]);
        long q = squares[bottom + x + w] + squares[top + x] - squares[bottom + x] - squares[top + x + w];
        // Both means are cut to whole numbers before the variance is formed; computing them in
        // float would change scores.
        long mean = static_cast<long>(s) / area;
        long meanSquare = q / area;
        float variance = static_cast<float>(meanSquare) - static_cast<float>(mean) * static_cast<float>(mean);
        float score = 0.0f;
        // Windows with a deviation under 10 count as flat: they keep score 0 and stay out of the
        // contrast average.
        if (!(variance < 100.0f)) {
            float sd = std::sqrt(variance);
            ++evaluated;
            contrast += sd;
            score = reference::ScoreWindow(d, positions, maps, top + x, sd);
        }
        results.push_back(DETECTWINDOW{x, x + w, 1, h + 1, score});
        if (x == last) break;
        // Steps by half a window, then clamps to the end: for last = 7 and half = 2 the starts are
        // 0, 2, 4, 6, 7.
        x = (x + half < last) ? x + half : last;
    }
    if (evaluated > 0) contrast /= static_cast<float>(evaluated);
    return results;
}

}  // namespace reference
}  // namespace tiltsense
