/*
 * Finds value ranges around the peaks of a 256-bin histogram, then joins or separates ranges that
 * lie too close. The extraction steps share a smoothed histogram and a mark array: plateaus are
 * marked, thinned to one bin, and ExtractClusters walks down both flanks of the bins that are high
 * enough. The joining functions edit the resulting list in place and compare a cluster with its
 * direct neighbours, so they rely on the list rising by rpr.
 */
#include "histogram_clustering.h"

#include <algorithm>

#include "diagnostic_hooks.h"

namespace backsoften {
namespace {

// Repeats the end bin beyond the ends, so the kernels keep their full weight at the borders.
int32_t At(const int32_t* h, int i) { return h[std::clamp(i, 0, kLevels - 1)]; }

// Sum of h[i - radius .. i + radius] as a non-negative 32-bit value.
uint32_t WindowSum(const int32_t* h, int i, int radius) {
    uint32_t sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += static_cast<uint32_t>(At(h, i + k));
    return sum;
}

int32_t RoundedMean(uint32_t sum, double count) { return static_cast<int32_t>(sum / count + 0.5); }

// The gap the separation joining allows.
int JoinGap(int level) { return level > 0 ? 8 - level : 8; }

}  // namespace

void SmoothHistogram(const int32_t* s, int32_t* r) {
    int32_t t[kLevels];
    for (int i = 0; i < kLevels; ++i) {
        if (i < 32) {
            // The first cast turns the whole chain unsigned. The weights add up to 8 and the shift
            // drops the fraction: a lone count of 10 gives 40 >> 3 = 5 in its own bin.
            const uint32_t sum = static_cast<uint32_t>(At(s, i - 2)) + At(s, i - 1) + 4u * At(s, i) + At(s, i + 1) +
                                 At(s, i + 2);
            t[i] = static_cast<int32_t>(sum >> 3);
        } else if (i < 64) {
            t[i] = RoundedMean(WindowSum(s, i, 2), 5.0);
        } else {
            t[i] = RoundedMean(WindowSum(s, i, 3), 7.0);
        }
    }
    for (int i = 0; i < kLevels; ++i) {
        if (i < 32) {
            const uint32_t sum = static_cast<uint32_t>(At(t, i - 1)) + 2u * At(t, i) + At(t, i + 1);
            r[i] = static_cast<int32_t>(sum >> 2);
        } else if (i < 64) {
            r[i] = RoundedMean(WindowSum(t, i, 1), 3.0);
        } else {
            r[i] = RoundedMean(WindowSum(t, i, 2), 5.0);
        }
    }
}

void MarkPeaks(const int32_t* h, int count, uint8_t* marks) {
    for (int a = 0; a < count;) {
        int b = a;
        while (b + 1 < count && h[b + 1] == h[a]) ++b;
        const bool leftLower = a > 0 && h[a - 1] < h[a];
        const bool rightLower = b + 1 < count && h[b + 1] < h[a];
        const bool leftOk = a == 0 || leftLower;
        const bool rightOk = b + 1 == count || rightLower;
        // A flat histogram gets no mark, as neither side is lower. In 0, 3, 3, 1 the run a = 1, b
        // = 2 is marked.
        if (leftOk && rightOk && (leftLower || rightLower)) std::fill(marks + a, marks + b + 1, uint8_t{1});
        a = b + 1;
    }
}

void MergePeaks(uint8_t* marks, int count) {
    for (int a = 0; a < count;) {
        if (!marks[a]) {
            ++a;
            continue;
        }
        int b = a;
        while (b + 1 < count && marks[b + 1]) ++b;
        std::fill(marks + a, marks + b + 1, uint8_t{0});
        // An even run keeps the upper of its two middle bins: marks 4..7 leave bin 6.
        marks[(a + b + 1) / 2] = 1;
        a = b + 1;
    }
}

int GetClusterMinLevel(const int32_t* h, int peak, int margin) {
    margin = std::clamp(margin, 0, 1);
    int v = peak - 1;
    int flat = 0;
    while (v > 0) {
        if (h[v - 1] > h[v]) return v + margin;
        if (h[v - 1] == h[v]) {
            // The fourth equal step in a row ends the walk: with peak 50 and bins 45 to 49 equal
            // it stops at v = 46.
            if (++flat == 4) return v + margin;
        } else {
            flat = 0;
        }
        --v;
    }
    return 0;
}

int GetClusterMaxLevel(const int32_t* h, int peak, int margin) {
    margin = std::clamp(margin, 0, 1);
    int v = peak + 1;
    int flat = 0;
    while (v < kLevels - 1) {
        if (h[v + 1] > h[v]) return v - margin;
        if (h[v + 1] == h[v]) {
            if (++flat == 4) return v - margin;
        } else {
            flat = 0;
        }
        ++v;
    }
    return kLevels - 1;
}

void ModifyClusterInfo(_CLUSTERINFO* c, int level) {
    if (level >= 0) {
        c->min -= level;
        c->max += level;
    } else {
        c->min += 5 * -level;
        c->max -= 5 * -level;
    }
    // A narrowed range that has crossed rpr is first pulled back round it. The clamp has to
    // follow: with rpr 0, min becomes -1 here and then 0.
    if (c->min >= c->rpr) c->min = c->rpr - 1;
    if (c->min < 0) c->min = 0;
    if (c->max <= c->rpr) c->max = c->rpr + 1;
    if (c->max > kLevels - 1) c->max = kLevels - 1;
}

void ExtractClusters(const int32_t* smoothed, const uint8_t* marks, int peakSlice, int margin, int level,
                     ClusterList& clusters, int channel) {
    for (int i = 0; i < kLevels;) {
        if (!marks[i] || smoothed[i] < peakSlice) {
            ++i;
            continue;
        }
        _CLUSTERINFO c{GetClusterMinLevel(smoothed, i, margin), GetClusterMaxLevel(smoothed, i, margin), i};
        const int foundMax = c.max;
        if (channel == 2)
            Diagnose(kDetailLevel, "ColorSmoothing [main] : (density[n]=%d min=%d rpr=%d max=%d)", smoothed[i], c.min,
                     c.rpr, c.max);
        else if (channel >= 0)
            Diagnose(kDetailLevel, "ColorSmoothing [sub%d] : (density[n]=%d min=%d rpr=%d max=%d)", channel,
                     smoothed[i], c.min, c.rpr, c.max);
        // Level 0 must not reach ModifyClusterInfo: it would move a min or max equal to rpr one
        // bin outwards.
        if (level > 0) ModifyClusterInfo(&c, level);
        clusters.push_back(c);
        // Going on from the found max keeps the widening from hiding the next peak. foundMax is
        // never below i, so the scan always advances.
        i = foundMax + 1;
    }
}

void RepairBrokenClusters(const int32_t*, ClusterList& clusters) {
    for (size_t cur = 0; cur + 1 < clusters.size();) {
        const _CLUSTERINFO& next = clusters[cur + 1];
        if (next.rpr - clusters[cur].max < 6 && clusters[cur].min >= 32) {
            // next refers into the vector, so it must be read before the erase. cur stays put, and
            // the grown cluster meets its new follower: with max 100 an rpr of 105 joins, 106 does
            // not.
            clusters[cur].max = next.max;
            clusters.erase(clusters.begin() + cur + 1);
        } else {
            ++cur;
        }
    }
}

void MergeClusters(ClusterList& clusters) {
    for (size_t cur = 0; cur + 1 < clusters.size();) {
        const _CLUSTERINFO& next = clusters[cur + 1];
        if (clusters[cur].rpr >= 64 && next.min <= clusters[cur].max) {
            clusters[cur].max = next.max;
            clusters.erase(clusters.begin() + cur + 1);
        } else {
            ++cur;
        }
    }
}

int RepairBrokenClustersIqvr2(int pass, int level, const int32_t* h, ClusterList& clusters) {
    const int gap = JoinGap(level);
    int joined = 0;
    size_t prev = 0;
    while (prev + 1 < clusters.size()) {
        const size_t cur = prev + 1;
        const int d = clusters[cur].rpr - clusters[prev].max;
        if (d > gap || (pass >= 2 && clusters[prev].min < 20)) {
            prev = cur;
            continue;
        }
        joined = 1;
        const bool last = cur + 1 == clusters.size();
        // The cluster goes to the nearer side: with the previous max at 100, its rpr at 104 and
        // the next min at 106, d = 4 exceeds 2 and it takes in its follower instead.
        if (last || d <= clusters[cur + 1].min - clusters[cur].rpr) {
            _CLUSTERINFO& p = clusters[prev];
            p.max = clusters[cur].max;
            if (h[clusters[cur].rpr] > h[p.rpr]) p.rpr = clusters[cur].rpr;
            clusters.erase(clusters.begin() + cur);
            prev = cur;  // the cluster that followed the removed one
        } else {
            _CLUSTERINFO& c = clusters[cur];
            const _CLUSTERINFO& n = clusters[cur + 1];
            c.max = n.max;
            if (h[n.rpr] > h[c.rpr]) c.rpr = n.rpr;
            clusters.erase(clusters.begin() + cur + 1);
            prev = cur;
        }
    }
    return joined;
}

void BorderClusters(const int32_t* h, ClusterList& clusters) {
    for (size_t k = 0; k + 1 < clusters.size(); ++k) {
        _CLUSTERINFO& a = clusters[k];
        _CLUSTERINFO& b = clusters[k + 1];
        if (a.max < b.min) continue;
        const int lo = std::max(b.min, a.rpr);
        const int hi = std::min(a.max, b.rpr);
        int bin = lo;
        for (int i = lo + 1; i <= hi; ++i)
            if (h[i] <= h[bin]) bin = i;
        // The lowest bin normally goes to a. When it is b's last bin, b.min = bin + 1 would leave
        // b empty, so b gets it.
        if (bin == kLevels - 1 || bin == b.max) {
            a.max = bin - 1;
            b.min = bin;
        } else {
            a.max = bin;
            b.min = bin + 1;
        }
    }
}

// Equality is allowed just next to the centre: a plateau of three can pass at its middle, one of
// four fails at each of its bins.
bool IsPeak(const int32_t* e) { return e[0] > e[-2] && e[0] >= e[-1] && e[0] >= e[1] && e[0] > e[2]; }

void RepairBrokenClustersIqvr(int level, const int32_t* h, ClusterList& clusters) {
    const int gap = JoinGap(level);
    int taken = 0;
    for (size_t cur = 0; cur + 1 < clusters.size();) {
        _CLUSTERINFO& c = clusters[cur];
        const _CLUSTERINFO& next = clusters[cur + 1];
        const int limit = c.min < 20 ? 1 : 3;
        if (next.rpr - c.max > gap) {
            ++cur;
            taken = 0;
            continue;
        }
        c.max = next.max;
        if (h[next.rpr] > h[c.rpr]) c.rpr = next.rpr;
        clusters.erase(clusters.begin() + cur + 1);
        if (++taken >= limit) {
            ++cur;
            taken = 0;
        }
    }
}

}  // namespace backsoften
