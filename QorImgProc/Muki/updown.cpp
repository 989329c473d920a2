/*
 * Decides whether a page of text lines stands upright or upside down by letting the lines vote.
 * Each line box is shrunk to its ink, reduced to column profiles and cut into segments at blank
 * columns. Lines whose segments mostly fill the line height are judged letter by letter against a
 * dictionary of 5 x 5 density patterns, the others by how steady their top and bottom outlines
 * are. One JugState carries the work arrays and the vote counts through all steps, so the arrays
 * are overwritten line by line and the steps must run in order. The page answer needs a clear
 * majority and is 0 otherwise.
 */
#include "updown.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "muki_alloc.h"
#include "ninsiki_dic.h"

namespace muki {
namespace {

// The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. Nothing is checked against
// the image size, so callers must stay inside it.
bool Black(uint8_t const* pixels, int bpl, int x, int y) {
    return (pixels[static_cast<int64_t>(y) * bpl + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// q: lines and letters must be higher (and letters wider) than this.
int MinimumHeight(int xResolution) { return xResolution < 240 ? 6 : 12; }

// The first bands take the remainder: length 13 gives sizes 3, 3, 3, 2, 2 and ends 3, 6, 9, 11,
// 13. Below 5 the last bands are empty.
void BandEnds(int length, int32_t* ends) {
    const int base = length / 5;
    const int longer = length % 5;
    int end = 0;
    for (int i = 0; i < 5; ++i) {
        end += base + (i < longer ? 1 : 0);
        ends[i] = end;  // one past the band's last position
    }
}

// Mean, outlier-free mean and spread of c values.
int Spread(uint16_t const* values, int c, int sum) {
    // Needs at least two values, since the divisions below use c - 1.
    const int mean = sum / c;
    int outlier = 0;
    // Drops the value furthest from the mean, the later one on a tie. For 10, 10, 10, 10, 20 the
    // mean is 12, the 20 goes, and the spread is 0.
    for (int i = 0; i < c; ++i)
        if (std::abs(mean - values[i]) >= std::abs(mean - values[outlier])) outlier = i;
    const int rest = (sum - values[outlier]) / (c - 1);
    int64_t squares = 0;
    for (int i = 0; i < c; ++i)
        if (i != outlier) squares += static_cast<int64_t>(rest - values[i]) * (rest - values[i]);
    return static_cast<int>(squares / (c - 1));
}

}  // namespace

// Counts a black pixel only if one of its four direct neighbours inside r is black too, which
// ignores single specks. Neighbours beyond the box don't count, so the same pixel can pass in one
// box and fail in another.
bool ok_kuro(uint8_t const* pixels, int bpl, JugRect const& r, int x, int y) {
    if (!Black(pixels, bpl, x, y)) return false;
    return (x > r.x1 && Black(pixels, bpl, x - 1, y)) || (x < r.x2 && Black(pixels, bpl, x + 1, y)) ||
           (y > r.y1 && Black(pixels, bpl, x, y - 1)) || (y < r.y2 && Black(pixels, bpl, x, y + 1));
}

int yuko_ara(uint8_t const* pixels, int bpl, JugRect const& r, int* left, int* top, int* right, int* bottom) {
    if (r.x2 < r.x1 || r.y2 < r.y1) return -1;
    auto rowHas = [&](int y) {
        for (int x = r.x1; x <= r.x2; ++x)
            if (ok_kuro(pixels, bpl, r, x, y)) return true;
        return false;
    };
    auto columnHas = [&](int x, int y1, int y2) {
        for (int y = y1; y <= y2; ++y)
            if (ok_kuro(pixels, bpl, r, x, y)) return true;
        return false;
    };
    int t = r.y1;
    while (t <= r.y2 && !rowHas(t)) ++t;
    // Past this point row t holds a counted pixel, so the three searches that follow must find an
    // edge and need no failure case. On -1 the outputs are left untouched.
    if (t > r.y2) return -1;
    int b = r.y2;
    while (b > t && !rowHas(b)) --b;
    int l = r.x1;
    while (l < r.x2 && !columnHas(l, t, b)) ++l;
    int rt = r.x2;
    while (rt > l && !columnHas(rt, t, b)) --rt;
    *left = l;
    *top = t;
    *right = rt;
    *bottom = b;
    return 0;
}

// Clears the state first, so after a failure the arrays not yet allocated are null and
// jug_direct_end can release the rest. Don't call it on a state that still holds arrays, as their
// pointers would be lost.
int jug_direct_start(JugState* s) {
    *s = JugState{};
    uint16_t** shorts[] = {&s->projection, &s->runLength, &s->topProfile, &s->bottomProfile,
                           &s->segmentEnd, &s->segmentTop, &s->segmentBottom};
    for (uint16_t** p : shorts) {
        *p = static_cast<uint16_t*>(Calloc(kJugColumns, sizeof(uint16_t)));
        if (*p == nullptr) return -1;
    }
    int32_t** ints[] = {&s->rowBandEnd, &s->columnBandEnd, &s->rowBand, &s->columnBand};
    for (int32_t** p : ints) {
        *p = static_cast<int32_t*>(Calloc(kJugBands, sizeof(int32_t)));
        if (*p == nullptr) return -1;
    }
    return 0;
}

void jug_direct_end(JugState* s) {
    for (void* p : {static_cast<void*>(s->projection), static_cast<void*>(s->runLength),
                    static_cast<void*>(s->topProfile), static_cast<void*>(s->bottomProfile),
                    static_cast<void*>(s->segmentEnd), static_cast<void*>(s->segmentTop),
                    static_cast<void*>(s->segmentBottom), static_cast<void*>(s->rowBandEnd),
                    static_cast<void*>(s->columnBandEnd), static_cast<void*>(s->rowBand),
                    static_cast<void*>(s->columnBand)})
        free(p);
    // The vote counts survive the clearing, while the pointers become null and a second call frees
    // nothing twice.
    const int rejected = s->rejected, upright = s->upright, upsideDown = s->upsideDown;
    *s = JugState{};
    s->rejected = rejected;
    s->upright = upright;
    s->upsideDown = upsideDown;
}

void make_hist(JugState* s) {
    const JugRect box{s->x1, s->y1, s->x2, s->y2, {}};
    for (int x = 0; x < s->width; ++x) {
        int count = 0, first = -1, last = -1;
        for (int y = 0; y < s->height; ++y) {
            if (!ok_kuro(s->pixels, s->bytesPerLine, box, s->x1 + x, s->y1 + y)) continue;
            ++count;
            if (first < 0) first = y;
            last = y;
        }
        s->projection[x] = static_cast<uint16_t>(count);
        // Both profiles are distances from the box edge counted from 1. With height 40 and ink
        // from y = 5 to 35, top is 6 and bottom is 5. A blank column gets the full height, so it
        // can't win a minimum over inked ones.
        s->topProfile[x] = static_cast<uint16_t>(first < 0 ? s->height : 1 + first);
        s->bottomProfile[x] = static_cast<uint16_t>(first < 0 ? s->height : s->height - last);
    }
}

void saikin_keiretu2(JugState* s, int scale) {
    const int w = s->width;
    int n = 0;
    bool open = false;
    for (int x = 0; x < w && n < kJugColumns; ++x) {
        if (s->projection[x] != 0) {
            open = true;
        } else if (open) {
            // The end is the blank column that closes the run, or w - 1 for a run that reaches the
            // edge. Ink in columns 0 to 3 and 6 to 9 of 10 gives ends 4 and 9.
            s->segmentEnd[n++] = static_cast<uint16_t>(x);
            open = false;
        }
    }
    if (open && n < kJugColumns) s->segmentEnd[n++] = static_cast<uint16_t>(w - 1);
    s->segments = n;
    s->topCount = s->topSum = s->bottomCount = s->bottomSum = 0;
    int from = 0;
    for (int k = 0; k < n; ++k) {
        const int to = s->segmentEnd[k];
        // Larger than any profile value, so it remains when no two neighbouring columns are close
        // enough to count.
        int top = s->height + 10;
        int bottom = s->height + 10;
        for (int i = from; i <= to && i < w - 1; ++i) {
            // Takes only places where the outline moves by at most one pixel to the next column,
            // so a lone spike can't set the segment's edge.
            if (std::abs(s->topProfile[i + 1] - s->topProfile[i]) <= 1) top = std::min<int>(top, s->topProfile[i]);
            if (std::abs(s->bottomProfile[i + 1] - s->bottomProfile[i]) <= 1)
                bottom = std::min<int>(bottom, s->bottomProfile[i]);
        }
        s->segmentTop[k] = static_cast<uint16_t>(top * scale);
        s->segmentBottom[k] = static_cast<uint16_t>(bottom * scale);
        s->topSum += top * scale;
        s->bottomSum += bottom * scale;
        ++s->topCount;
        ++s->bottomCount;
        from = to;
    }
}

// The edge with the smaller spread is treated as the foot of the letters, but only if it is under
// a fifth of the other. A top spread of 20 with a bottom of 3 is upright, with 4 it is rejected.
// Because of the truncation, a larger spread below 5 never wins.
int OutlineVote(int topSpread, int bottomSpread) {
    if (topSpread < bottomSpread)
        return topSpread < static_cast<int>(0.2 * bottomSpread) ? kLineUpsideDown : kLineRejected;
    if (topSpread == 0) return kLineRejected;
    return bottomSpread < static_cast<int>(0.2 * topSpread) ? kLineUpright : kLineRejected;
}

int saikin_bunseki_1(JugState const* s) {
    const int c = s->segments;
    const int top = Spread(s->segmentTop, c, s->topSum);
    const int bottom = Spread(s->segmentBottom, c, s->bottomSum);
    return OutlineVote(top, bottom);
}

// Turns band ends into a lookup from position to band. The inner loop steps over empty bands, and
// the limit keeps the index in the last one.
void crt_rank(int32_t const* bandEnd, int bands, int32_t* rank, int length) {
    int band = 0;
    for (int i = 0; i < length; ++i) {
        while (band < bands - 1 && i >= bandEnd[band]) ++band;
        rank[i] = band;
    }
}

// Counts the letter's ink per cell of a 5 x 5 mesh. The box must fit the rowBand and columnBand
// arrays; the size limits in saikin_bunseki_22 bound it.
void make_hist_1(JugState* s, int x1, int y1, int x2, int y2) {
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    BandEnds(h, s->rowBandEnd);
    BandEnds(w, s->columnBandEnd);
    crt_rank(s->rowBandEnd, 5, s->rowBand, h);
    crt_rank(s->columnBandEnd, 5, s->columnBand, w);
    s->mesh = MESH_WORK{};
    const JugRect box{x1, y1, x2, y2, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ok_kuro(s->pixels, s->bytesPerLine, box, x1 + x, y1 + y))
                ++s->mesh.count[5 * s->rowBand[y] + s->columnBand[x]];
}

// Needs the band ends and counts that make_hist_1 has just left.
void make_pat_mesh(JugState* s, int width, int height) {
    s->patternLength = 0;
    for (int r = 0; r < 5; ++r) {
        const int cellH = s->rowBandEnd[r] - (r == 0 ? 0 : s->rowBandEnd[r - 1]);
        for (int c = 0; c < 5; ++c) {
            const int cellW = s->columnBandEnd[c] - (c == 0 ? 0 : s->columnBandEnd[c - 1]);
            const int count = s->mesh.count[5 * r + c];
            int value = 0;
            if (count != 0 && cellW > 0 && cellH > 0) {
                const float p = static_cast<float>(count * 100.0 / (cellW * cellH));
                // Density in steps of 5 percent, rounded up so that any ink gives at least 1: 7 of
                // 20 pixels is 35 percent and gives 7. Above 99 percent the value is 21.
                value = p > 99.0f ? 21 : static_cast<int>(std::ceil(p / 5.0));
            }
            s->pattern[5 * r + c] = static_cast<uint8_t>(value);
            // Reversing the cell order turns the pattern by 180 degrees. Its squared length stays
            // the same, so patternLength serves both.
            s->turned[24 - (5 * r + c)] = static_cast<uint8_t>(value);
            s->patternLength += value * value;
        }
    }
    (void)width;
    (void)height;
}

int clu_dis_ruijido_rec(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB) {
    if (lengthA == 0 || lengthB == 0) return 0;
    double d = 0.0;
    for (int i = 0; i < kMeshCells; ++i) d += static_cast<double>(a[i]) * b[i];
    // The squared cosine between the patterns times 10000. Overall darkness cancels out, and the
    // lengths passed in must be sums of squares.
    return static_cast<int>((d / lengthA) * d / lengthB * 10000.0);
}

int jug_one_yama(JugState const* s) {
    int best = 0;
    int answer = 0;
    for (NINSIKI_DIC const& row : ninsiki_dic) {
        const int straight = clu_dis_ruijido_rec(s->pattern, s->patternLength, row.pattern, row.length);
        if (straight > best) {
            best = straight;
            // A best match of another kind still takes the lead but casts no vote. Ties keep the
            // earlier answer, as the comparisons are strict.
            answer = row.kind == 1 ? kLineUpright : 0;
        }
        const int turned = clu_dis_ruijido_rec(s->turned, s->patternLength, row.pattern, row.length);
        if (turned > best) {
            best = turned;
            answer = row.kind == 1 ? kLineUpsideDown : 0;
        }
    }
    return answer;
}

// The losing side must stay under 0.6 of the winner, truncated: 2 against 5 decides, 3 against 5
// doesn't. A single letter against none is rejected, because 0.6 truncates to 0.
int LetterVote(int u, int d) {
    if (u < d) return u < static_cast<int>(0.6 * d) ? kLineUpsideDown : kLineRejected;
    if (u > 0) return d < static_cast<int>(0.6 * u) ? kLineUpright : kLineRejected;
    return kLineRejected;
}

int saikin_bunseki_22(JugState* s, int xResolution) {
    const int q = MinimumHeight(xResolution);
    int u = 0, d = 0;
    int from = 0;
    for (int k = 0; k < s->segments; ++k) {
        const int to = s->segmentEnd[k];
        const JugRect area{s->x1 + from, s->y1, s->x1 + to, s->y2, {}};
        // Moved on before the skips below, so a rejected segment doesn't widen the next one.
        from = to;
        int l = 0, t = 0, r = 0, b = 0;
        if (yuko_ara(s->pixels, s->bytesPerLine, area, &l, &t, &r, &b) != 0) continue;
        const int w = r - l + 1;
        const int h = b - t + 1;
        // Keeps shapes with letter proportions: at least as high as wide, under four times as
        // high, and over a quarter of the line height.
        if (w <= q || h <= q || h >= 4 * w || h < w || !(h > 0.25 * s->height) || h >= 200 || w >= 200) continue;
        make_hist_1(s, l, t, r, b);
        make_pat_mesh(s, w, h);
        const int vote = jug_one_yama(s);
        if (vote == kLineUpright) ++u;
        if (vote == kLineUpsideDown) ++d;
    }
    return LetterVote(u, d);
}

int saikin_bunseki2(JugState* s, int xResolution) {
    // Also keeps Spread away from a division by zero.
    if (s->segments < 5) return kLineRejected;
    int full = 0;
    for (int k = 0; k < s->segments; ++k)
        if (0.8 * s->height < s->height - s->segmentTop[k] - s->segmentBottom[k] + 2) ++full;
    // When most segments fill the line, their outlines say little about direction, so the letters
    // themselves are compared.
    if (full < 0.8 * s->segments) return saikin_bunseki_1(s);
    return saikin_bunseki_22(s, xResolution);
}

int jug_direct_bunseki2(uint8_t const* pixels, int bpl, int xResolution, JugRect const& line, JugState* s) {
    s->pixels = pixels;
    s->bytesPerLine = bpl;
    int l = 0, t = 0, r = 0, b = 0;
    const int q = MinimumHeight(xResolution);
    const bool found = yuko_ara(pixels, bpl, line, &l, &t, &r, &b) == 0;
    const int w = r - l + 1;
    const int h = b - t + 1;
    // The upper limits keep the columns within the work arrays. A line must also be more than
    // three times as wide as it is high.
    if (!found || w < 2 || w > kJugColumns - 1 || h < 2 || h > kJugColumns - 1 || h <= q || 3 * h >= w) {
        ++s->rejected;
        return kLineRejected;
    }
    s->x1 = l;
    s->y1 = t;
    s->x2 = r;
    s->y2 = b;
    s->width = w;
    s->height = h;
    make_hist(s);
    // Low resolutions double the outline distances before their spreads are compared.
    saikin_keiretu2(s, xResolution < 240 ? 2 : 1);
    const int vote = saikin_bunseki2(s, xResolution);
    if (vote == kLineUpright)
        ++s->upright;
    else if (vote == kLineUpsideDown)
        ++s->upsideDown;
    else
        ++s->rejected;
    return vote;
}

// Needs a lead of three lines and a loser under 0.8 of the winner: 5 to 2 decides, while 20 to 16
// gives 0 despite its lead of 4.
int UpDownFromVotes(int upright, int upsideDown) {
    const int most = std::max(upright, upsideDown);
    const int least = std::min(upright, upsideDown);
    if (most < 1 || most - least < 3 || least >= static_cast<int>(0.8 * most)) return 0;
    return upright >= upsideDown ? kLineUpright : kLineUpsideDown;
}

int jug_direct_jug(JugState const* s) { return UpDownFromVotes(s->upright, s->upsideDown); }

int tstchdir_e2(uint8_t const* pixels, int bpl, int count, JugRect const* lines, _HX5IMG const* page) {
    JugState s;
    if (jug_direct_start(&s) != 0) {
        // A partly built state must be released as well. The 0 returned then can't be told from an
        // undecided page.
        jug_direct_end(&s);
        return 0;
    }
    for (int i = 0; i < count; ++i) jug_direct_bunseki2(pixels, bpl, page->nXResolution, lines[i], &s);
    const int answer = jug_direct_jug(&s);
    jug_direct_end(&s);
    return answer;
}

}  // namespace muki
