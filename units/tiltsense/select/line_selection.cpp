/*
 * Chooses up to kMaxPicks lines from the horizontal and vertical candidates. Select marks
 * underlines when components are given, sorts both arrays and hands them to Selection, whose
 * stages run in turn: thick lines by contrast, lines in blocks of similar neighbours, then lines
 * outside blocks. A line is taken only if the profile and fragment tests see one intact row of
 * text in it. The stages share the picked and in_block flags on the lines and one pick count.
 * Picks are pointers into the caller's arrays, so these must be neither sorted nor moved while the
 * picks are in use.
 */
#include "line_selection.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "line_extraction.h"
#include "line_verification.h"
#include "overlap.h"

namespace tiltsense {
namespace {

// Once this many lines are picked no later stage starts, but a running stage goes on up to
// kMaxPicks.
constexpr int kEnoughPicks = 6;
constexpr float kMinAspect = 2.5f;
constexpr int kContrastThickness = 20;
constexpr float kMinBlockSize = 3.0f;
constexpr int kMinRemainingThickness = 3;
constexpr int kBlockBase = 12;
constexpr double kBlockHeightTolerance = 0.2;
constexpr int kBlockGap = 2;

int Thickness(const TEXTLINE& line, bool vertical) { return vertical ? line.width : line.height; }

// ---------------------------------------------------------------- blocks

// Block grouping works on horizontal lines growing down the page; vertical
// lines are seen with x negated, so a block growing leftwards grows "down".
struct BlockAxis {
    bool vertical;
    int64_t AlongLo(const TEXTLINE& l) const { return vertical ? l.rect.top : l.rect.left; }
    int64_t AlongHi(const TEXTLINE& l) const { return vertical ? l.rect.bottom : l.rect.right; }
    // Negating swaps the two ends so that the low one stays below the high one: columns 100 to 120
    // become -120 to -100.
    int64_t AcrossLo(const TEXTLINE& l) const { return vertical ? -l.rect.right : l.rect.top; }
    int64_t AcrossHi(const TEXTLINE& l) const { return vertical ? -l.rect.left : l.rect.bottom; }
};

bool Meets(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return b1 >= a0 && a1 >= b0; }

// Grows a block from each seed by walking the later lines, so the array must already be sorted by
// AcrossLo; the early breaks rely on it. lo, hi and cb hold the accepted extent, while tlo, thi
// and tb may reach further, over a line that did not fit. A block needs three lines.
int SearchBlocks(const BlockAxis& axis, TEXTLINE* lines, int n, int rate, TEXT_PARA* paras, int* nParas) {
    for (int p = 0; p < kMaxBlocks; ++p) {
        paras[p].count = 0;
        paras[p].flag = 0;
    }
    *nParas = 0;
    const int minThickness = kBlockBase / rate;
    for (int s = 0; s < n; ++s) {
        const TEXTLINE& seed = lines[s];
        if (seed.in_block || axis.AcrossHi(seed) - axis.AcrossLo(seed) < minThickness) continue;
        TEXT_PARA& para = paras[*nParas];
        para.count = 1;
        para.lines[0] = s;
        const int64_t seedTop = axis.AcrossLo(seed);
        int64_t lo = axis.AlongLo(seed), hi = axis.AlongHi(seed);  // committed along
        int64_t tlo = lo, thi = hi;                                // tentative along
        int64_t cb = axis.AcrossHi(seed), tb = cb;
        for (int j = s + 1; j < n; ++j) {
            const TEXTLINE& line = lines[j];
            if (line.in_block || !Meets(axis.AlongLo(line), axis.AlongHi(line), tlo, thi)) continue;
            const bool inRows = Meets(axis.AcrossLo(line), axis.AcrossHi(line), seedTop, tb);
            // tb differs from cb while a misfit below the block is pending; the next overlapping
            // line must then touch the widened rows, or the block ends.
            if (tb != cb && !inRows) break;
            const TEXTLINE& last = lines[para.lines[para.count - 1]];
            const int64_t hj = axis.AcrossHi(line) - axis.AcrossLo(line) + 1;
            const int64_t hm = axis.AcrossHi(last) - axis.AcrossLo(last) + 1;
            const int64_t gap = axis.AcrossLo(line) - axis.AcrossHi(last);
            const int64_t diff = hm > hj ? hm - hj : hj - hm;
            // The gap is measured against the thicker of the two lines and the difference against
            // the thinner. Thicknesses of 20 and 17 allow a gap of 40 and a difference of 3.4 cut
            // to 3, so they can join. Below a thickness of 5 the tolerance is 0 and both must be
            // equally thick.
            const bool joins = hj < hm ? gap <= kBlockGap * hm && diff <= static_cast<int64_t>(kBlockHeightTolerance * hj)
                                       : gap <= kBlockGap * hj && diff <= static_cast<int64_t>(kBlockHeightTolerance * hm);
            if (joins) {
                // One table entry stays free: a block holds at most kMaxBlockLines - 1 lines, and
                // one more that fits fails the whole search.
                if (para.count >= kMaxBlockLines - 1) return kTableFull;
                para.lines[para.count++] = j;
                lo = std::min(lo, axis.AlongLo(line));
                hi = std::max(hi, axis.AlongHi(line));
                cb = std::max(cb, axis.AcrossHi(line));
                tb = cb;
                tlo = lo;
                thi = hi;
            } else if (inRows) {
                // A misfit within the rows widens the block's box without becoming a member, so
                // the box can be larger than its lines.
                lo = std::min(tlo, axis.AlongLo(line));
                hi = std::max(thi, axis.AlongHi(line));
                cb = tb = std::max(tb, axis.AcrossHi(line));
            } else if (tb == cb && tlo == lo && thi == hi) {
                tlo = std::min(tlo, axis.AlongLo(line));
                thi = std::max(thi, axis.AlongHi(line));
                tb = std::max(tb, axis.AcrossHi(line));
            } else {
                break;
            }
        }
        if (para.count < 3) {
            // The slot is reused and the lines stay unmarked, so they can still seed or join a
            // later block.
            para.count = 0;
            continue;
        }
        for (int m = 0; m < para.count; ++m) lines[para.lines[m]].in_block = 1;
        // For vertical lines this undoes the negation: seedTop = -120 and cb = -40 give left 40
        // and right 120.
        para.rect = axis.vertical ? tagRECT{-cb, lo, -seedTop, hi} : tagRECT{lo, seedTop, hi, cb};
        // Filling the last slot already counts as overflow, which keeps paras[*nParas] within the
        // table for the next seed.
        if (++*nParas >= kMaxBlocks) return kTableFull;
    }
    return 0;
}

// -------------------------------------------------------------- profiles

int MultiLineProfile(unsigned char** rows, int w, int h, tagRECT box, bool* multi, bool strict) try {
    if (box.left < 0 || box.top < 0 || box.right >= w || box.bottom >= h || box.right < box.left ||
        box.bottom < box.top)
        return kTableFull;
    const int left = static_cast<int>(box.left), right = static_cast<int>(box.right);
    const int top = static_cast<int>(box.top), bottom = static_cast<int>(box.bottom);
    // The profile runs across the thickness: column sums for a tall box, row sums otherwise, each
    // pixel adding 255 minus its value. Two rows of text then show as two peaks with a valley
    // between them.
    const bool perColumn = bottom - top > right - left;
    std::vector<long> profile(perColumn ? right - left + 1 : bottom - top + 1, 0);
    // Row by row, the direction chosen outside, so that the loops vectorise.
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* row = rows[y] + left;
        const int count = right - left + 1;
        if (perColumn) {
            long* column = profile.data();
            for (int x = 0; x < count; ++x) column[x] += 255 - row[x];
        } else {
            // In 32-bit parts of up to 65536 pixels, which cannot overflow.
            long sum = 0;
            for (int x = 0; x < count;) {
                const int stop = std::min(count, x + 65536);
                uint32_t part = 0;
                for (; x < stop; ++x) part += 255u - row[x];
                sum += static_cast<long>(part);
            }
            profile[y - top] = sum;
        }
    }
    const int n = static_cast<int>(profile.size());
    if (!strict && n > 2) {
        std::vector<long> smooth(profile);
        for (int i = 1; i < n - 1; ++i) smooth[i] = (profile[i - 1] + 2 * profile[i] + profile[i + 1]) / 4;
        profile.swap(smooth);
    }
    const long M = *std::max_element(profile.begin(), profile.end());
    *multi = false;
    if (M <= 0) return kTableFull;
    const long thr = static_cast<long>(0.2 * M);
    int first = -1, last = -1;
    // Peaks count from about 40% of the maximum and must fall towards the inside. A single peak
    // gives first == last and a valley as high as the peak, so it is not split. A flat top such as
    // 0, 5, 5, 0 gives first 2 and last 1 and ends in the failure below.
    for (int i = 0; i + 1 < n && first < 0; ++i)
        if (profile[i] >= 2 * thr && profile[i] > profile[i + 1]) first = i;
    for (int i = n - 1; i >= 1 && last < 0; --i)
        if (profile[i] >= 2 * thr && profile[i] > profile[i - 1]) last = i;
    if (first < 0 || last < 0 || first > last) return kTableFull;
    const int valley = static_cast<int>(std::min_element(profile.begin() + first, profile.begin() + last + 1) - profile.begin());
    const long v = profile[valley];
    // The strict test works on the unsmoothed profile and asks for a valley of at most a twentieth
    // of the maximum.
    if (strict) {
        *multi = v <= M / 20;
        return 0;
    }
    if (v > thr) return 0;
    // Both sides of the valley must hold a peak. With M = 1000, a valley of 100 between 900 and
    // 1000 passes, as 100 <= 180. A valley of 0 would pass that test beside the faintest ink, so
    // there each side must reach 400 instead.
    const long lm = *std::max_element(profile.begin() + first, profile.begin() + valley + 1);
    const long rm = *std::max_element(profile.begin() + valley, profile.begin() + last + 1);
    if (v != 0)
        *multi = v <= 0.2 * lm && v <= 0.2 * rm;
    else
        *multi = lm >= 0.4 * M && rm >= 0.4 * M;
    return 0;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

bool Multi(int (*test)(unsigned char**, int, int, tagRECT, bool*), unsigned char** rows, int w, int h, tagRECT box) {
    // Set beforehand because a test can fail before it writes its answer; a failed test therefore
    // counts as a single line.
    bool multi = false;
    return test(rows, w, h, box, &multi) != kOutOfMemory && multi;
}

// ------------------------------------------------------------- selection

struct Selection {
    unsigned char* gray;
    unsigned char** rows;
    int w, h, rate;
    // Index 0 is horizontal and 1 vertical, here and in n, picked and nPicked.
    TEXTLINE* lines[2];
    int n[2];
    bool skipUnderlined;
    TEXTLINE** picked[2];
    int* nPicked[2];
    int picks = 0;

    // The limit covers both directions together, so each pick list needs room for kMaxPicks
    // entries.
    bool Full() const { return picks >= kMaxPicks; }

    void Pick(int direction, TEXTLINE& line) {
        picked[direction][(*nPicked[direction])++] = &line;
        line.picked = 1;
        ++picks;
    }

    bool Single(const TEXTLINE& line) const {
        // is_multi_line_v2 answers 1 for a rectangle that reaches off the page, so such a line is
        // not picked.
        return is_multi_line_v2(rows, w, h, line.rect) == 0 && is_over_segmented(rows, w, h, line.rect) == 0;
    }
    bool Excluded(const TEXTLINE& line) const { return skipUnderlined && line.underlined; }

    // Integer mean of paper minus integer mean of ink over the box; 0 when
    // either is missing.
    int Contrast(const TEXTLINE& line) const {
        long paper = 0, ink = 0, nPaper = 0, nInk = 0;
        for (int64_t y = std::max<int64_t>(0, line.rect.top); y <= std::min<int64_t>(h - 1, line.rect.bottom); ++y)
            for (int64_t x = std::max<int64_t>(0, line.rect.left); x <= std::min<int64_t>(w - 1, line.rect.right); ++x) {
                const unsigned char g = gray[y * w + x];
                if (rows[y][x] != 0) {
                    paper += g;
                    ++nPaper;
                } else {
                    ink += g;
                    ++nInk;
                }
            }
        if (nPaper == 0 || nInk == 0) return 0;
        return static_cast<int>(paper / nPaper - ink / nInk);
    }

    void ContrastStage() {
        std::vector<TL_INDEX> candidates;
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < n[d]; ++i) {
                TEXTLINE& line = lines[d][i];
                // Resets the flags that the later stages read, so this stage has to run first.
                line.in_block = line.picked = line.picked_by_contrast = 0;
                if (line.aspect >= kMinAspect && !Excluded(line)) candidates.push_back({d, i, Thickness(line, d == 1)});
            }
        stable_sort_by(candidates.data(), static_cast<int>(candidates.size()), sort_tlindex_size);
        struct Scored {
            TL_INDEX candidate;
            int contrast;
        };
        std::vector<Scored> walked;
        for (const TL_INDEX& c : candidates) {
            // Candidates come thickest first, so the first thin one ends the walk: at rate 4 a
            // thickness of 4 just passes and 3 does not.
            if ((c.thickness + 1) * rate < kContrastThickness) break;
            const TEXTLINE& line = lines[c.direction][c.index];
            if (!Single(line)) continue;
            walked.push_back({c, Contrast(line)});
        }
        // Leaves the highest contrast first. Ties can lose their thickness order: 5a, 5b, 7
        // becomes 7, 5b, 5a.
        for (size_t i = 0; i + 1 < walked.size(); ++i)
            for (size_t j = i + 1; j < walked.size(); ++j)
                if (walked[j].contrast > walked[i].contrast) std::swap(walked[i], walked[j]);
        for (const Scored& s : walked) {
            if (s.contrast == 0 || Full()) break;
            TEXTLINE& line = lines[s.candidate.direction][s.candidate.index];
            Pick(s.candidate.direction, line);
            line.picked_by_contrast = 1;
            line.in_block = 0;
        }
    }

    // 0, or the grouping's failure code.
    int BlockStage(int d, TEXT_PARA* paras) {
        int nParas = 0;
        const int r = d ? search_vertical_textblocks(lines[d], n[d], rate, paras, &nParas)
                        : search_horizontal_textblocks(lines[d], n[d], rate, paras, &nParas);
        // A failure ends the whole selection, while picks made before it stay in the lists.
        if (r != 0) return r;
        for (int p = 0; p < nParas; ++p) {
            long sum = 0;
            for (int m = 0; m < paras[p].count; ++m) sum += Thickness(lines[d][paras[p].lines[m]], d == 1);
            paras[p].size = static_cast<float>(sum) / static_cast<float>(paras[p].count);
        }
        stable_sort_by(paras, nParas, sort_para_by_size);
        for (int p = 0; p < nParas && !Full(); ++p) {
            // Skips instead of stopping, since sizes less than one apart compare as equal and a
            // block of 3.4 may follow one of 2.8.
            if (paras[p].size < kMinBlockSize) continue;
            for (int m = 0; m < paras[p].count && !Full(); ++m) {
                TEXTLINE& line = lines[d][paras[p].lines[m]];
                // Lines that fail here keep in_block and are therefore left out of the remaining
                // stage too. The picked flag stops a line chosen by contrast from being listed
                // twice.
                if (line.aspect >= kMinAspect && !line.picked && !Excluded(line) && Single(line)) Pick(d, line);
            }
        }
        return 0;
    }

    void RemainingStage(int d) {
        for (int i = 0; i < n[d] && !Full(); ++i) {
            TEXTLINE& line = lines[d][i];
            if (line.in_block || line.picked || line.aspect < kMinAspect || Thickness(line, d == 1) < kMinRemainingThickness ||
                Excluded(line) || !Single(line))
                continue;
            Pick(d, line);
        }
    }

    int Run(int verticalFirst) {
        ContrastStage();
        if (Full()) return 0;
        std::unique_ptr<TEXT_PARA[]> paras(new TEXT_PARA[kMaxBlocks]);
        const int first = verticalFirst != 0 ? 1 : 0, second = 1 - first;
        enum Kind { Block, Remaining };
        const std::pair<Kind, int> stages[] = {{Block, first}, {Block, second}, {Remaining, first}, {Remaining, second}};
        for (size_t s = 0; s < 4; ++s) {
            // The first block stage runs even when the contrast stage has already picked six or
            // more, as long as the lists are not full.
            if (Full() || (s > 0 && picks >= kEnoughPicks)) break;
            if (stages[s].first == Block) {
                const int r = BlockStage(stages[s].second, paras.get());
                if (r != 0) return r;
            } else {
                RemainingStage(stages[s].second);
            }
        }
        return 0;
    }
};

int Select(unsigned char* gray, unsigned char* binary, int w, int h, const CC_IMG* components, int rate,
           TEXTLINE* hLines, int nH, TEXTLINE* vLines, int nV, int verticalFirst, TEXTLINE** hPicked, int* nHPicked,
           TEXTLINE** vPicked, int* nVPicked) {
    *nHPicked = *nVPicked = 0;
    try {
        std::vector<unsigned char*> rows(h > 0 ? h : 1);
        for (int y = 0; y < h; ++y) rows[y] = binary + static_cast<size_t>(y) * w;
        if (components) {
            for (int i = 0; i < nH; ++i) {
                hLines[i].underlined = 0;
                detect_horizontal_underline(*components, hLines[i], rate);
            }
            for (int i = 0; i < nV; ++i) {
                vLines[i].underlined = 0;
                detect_vertical_underline(*components, vLines[i], rate);
            }
        }
        for (int i = 0; i < nH; ++i) hLines[i].in_block = 0;
        for (int i = 0; i < nV; ++i) vLines[i].in_block = 0;
        // Must precede the stages: the block search needs lines from the top down, or from right
        // to left for vertical ones, and picks point at the sorted places.
        stable_sort_by(hLines, nH, sort_textline_topdown);
        stable_sort_by(vLines, nV, sort_textline_rightleft);
        Selection selection{gray, rows.data(), w, h, rate, {hLines, vLines}, {nH, nV}, components != nullptr,
                            {hPicked, vPicked}, {nHPicked, nVPicked}};
        return selection.Run(verticalFirst);
    } catch (const std::bad_alloc&) {
        *nHPicked = *nVPicked = 0;
        // The lists are emptied, but flags already set on the lines stay as they are.
        return kOutOfMemory;
    }
}

}  // namespace

// lines must be in the order of sort_textline_topdown, and paras must have kMaxBlocks entries, as
// each of them is reset.
int search_horizontal_textblocks(TEXTLINE* lines, int n, int rate, TEXT_PARA* paras, int* nParas) {
    return SearchBlocks(BlockAxis{false}, lines, n, rate, paras, nParas);
}

int search_vertical_textblocks(TEXTLINE* lines, int n, int rate, TEXT_PARA* paras, int* nParas) {
    return SearchBlocks(BlockAxis{true}, lines, n, rate, paras, nParas);
}

int is_multi_line_v1(unsigned char** rows, int w, int h, tagRECT box, bool* multi) {
    return MultiLineProfile(rows, w, h, box, multi, false);
}

int is_multi_line_v1_strict(unsigned char** rows, int w, int h, tagRECT box, bool* multi) {
    return MultiLineProfile(rows, w, h, box, multi, true);
}

int is_multi_line_v2(unsigned char** rows, int w, int h, tagRECT box) {
    if (box.left < 0 || box.top < 0 || box.right >= w || box.bottom >= h || box.right < box.left ||
        box.bottom < box.top)
        return 1;
    // The whole box goes first, then a piece at each end, where a gap can show that the full
    // length blurs.
    if (Multi(is_multi_line_v1, rows, w, h, box)) return 1;
    const int64_t bw = box.right - box.left + 1, bh = box.bottom - box.top + 1;
    const bool tall = bw <= bh;
    const int64_t length = tall ? bh : bw, thickness = tall ? bw : bh;
    // A box of 700 by 100 is tested again on its first and last third with the smoothed test, one
    // of 400 by 100 on its two halves with the strict one.
    const bool thirds = length > 6 * thickness;
    const int64_t part = thirds ? length / 3 : length / 2;
    tagRECT first = box, second = box;
    if (tall) {
        // Ends are inclusive, so halves overlap slightly: a length of 100 from 0 gives 0 to 50 and
        // 49 to 99.
        first.bottom = box.top + part;
        second.top = box.bottom - part;
    } else {
        first.right = box.left + part;
        second.left = box.right - part;
    }
    auto test = thirds ? is_multi_line_v1 : is_multi_line_v1_strict;
    if (Multi(test, rows, w, h, first)) return 1;
    return Multi(test, rows, w, h, second) ? 1 : 0;
}

// Estimates the text thickness of a crop from how many ink runs start along each row or column
// across the line; positions at either end with fewer than half the highest count are trimmed.
// Counts 0, 2, 8, 9, 7, 1 give half = 4, so three positions remain and scale 2 yields 6. A crop
// without ink has half = 0 and keeps its full thickness.
int likelyhood_size(unsigned char* crop, int w, int h, int scale, float* size) try {
    const bool columns = w <= h;
    const int positions = columns ? w : h, length = columns ? h : w;
    std::vector<int> runs(positions > 0 ? positions : 1, 0);
    auto ink = [&](int p, int q) { return (columns ? crop[static_cast<size_t>(q) * w + p] : crop[static_cast<size_t>(p) * w + q]) == 0; };
    int most = 0;
    for (int p = 0; p < positions; ++p) {
        for (int q = 0; q < length; ++q)
            if (ink(p, q) && (q == 0 || !ink(p, q - 1))) ++runs[p];
        most = std::max(most, runs[p]);
    }
    const int half = static_cast<int>(0.5 * most);
    int first = 0, last = positions - 1;
    while (first < positions - 1 && runs[first] < half) ++first;
    while (last > 0 && runs[last] < half) --last;
    *size = static_cast<float>((last - first + 1) * scale);
    return 0;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

int sort_textline_topdown(const void* a, const void* b) {
    return static_cast<int>(static_cast<const TEXTLINE*>(a)->rect.top - static_cast<const TEXTLINE*>(b)->rect.top);
}

int sort_textline_rightleft(const void* a, const void* b) {
    return static_cast<int>(static_cast<const TEXTLINE*>(b)->rect.right - static_cast<const TEXTLINE*>(a)->rect.right);
}

int sort_para_by_size(const void* a, const void* b) {
    // The difference is cut to a whole number, so sizes of 10.4 and 9.8 compare as equal.
    return static_cast<int>(static_cast<const TEXT_PARA*>(b)->size - static_cast<const TEXT_PARA*>(a)->size);
}

int sort_tlindex_size(const void* a, const void* b) {
    return static_cast<const TL_INDEX*>(b)->thickness - static_cast<const TL_INDEX*>(a)->thickness;
}

int textline_selection_v2(unsigned char*, int, int, unsigned char* gray, unsigned char* binary, int w, int h, int rate,
                          TEXTLINE* hLines, int nH, TEXTLINE* vLines, int nV, int verticalFirst, TEXTLINE** hPicked,
                          int* nHPicked, TEXTLINE** vPicked, int* nVPicked) {
    // Without components the underlined flags are neither computed nor read.
    return Select(gray, binary, w, h, nullptr, rate, hLines, nH, vLines, nV, verticalFirst, hPicked, nHPicked, vPicked,
                  nVPicked);
}

int textline_selection_v3(unsigned char*, int, int, unsigned char* gray, unsigned char* binary, int w, int h,
                          CC_IMG components, int rate, TEXTLINE* hLines, int nH, TEXTLINE* vLines, int nV,
                          int verticalFirst, TEXTLINE** hPicked, int* nHPicked, TEXTLINE** vPicked, int* nVPicked) {
    return Select(gray, binary, w, h, &components, rate, hLines, nH, vLines, nV, verticalFirst, hPicked, nHPicked,
                  vPicked, nVPicked);
}

}  // namespace tiltsense
