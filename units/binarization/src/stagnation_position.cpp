/*
 * Finds the peaks of a profile and narrows a left and a right limit around each one. The work is a
 * fixed chain of passes over shared arrays: peaks and valleys come from the signs of the
 * differences, first limits from the fall to a tenth of the peak, and valleys then pull those
 * limits in. Later passes collapse peaks that overlap a stronger neighbour, are not steep enough
 * or are too shallow, and the last pass marks low limits. Results are copied to the caller only
 * after the whole chain has finished.
 */
#include "stagnation_position.h"

#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace binarization {
namespace {

// Bit 31 is the sign bit, so a marked limit is a negative number. It has to go through Pos before
// it is compared or used as an index.
constexpr int kMark = static_cast<int>(0x80000000u);
constexpr double kSteep = 0.8384966941714911;    // tan(40 x 3.14 / 180)
constexpr double kShallow = 0.36376984280336827; // tan(20 x 3.14 / 180)

int Pos(int limit) { return limit & ~kMark; }

// Differences with zeros filled from the left.
void FillZeros(int* d, int n) {
    // A zero step takes the slope before it, so a plateau belongs to the rise or fall that led to
    // it. Steps 5, 0, 0, -3 become 5, 5, 5, -3, which puts the peak on the last position of the
    // flat top.
    for (int k = 1; k < n; ++k)
        if (d[k] == 0) d[k] = d[k - 1];
}

// Holds the state of one analysis. The profile is borrowed, not copied, and must outlive the
// object. Run is meant to be called once, since the passes append to the peak and valley lists.
class Stagnation {
public:
    Stagnation(const int* p, int n, double ratio, int minValue) : p_(p), n_(n), ratio_(ratio), minValue_(minValue) {}

    // d is scratch space for n differences. The order matters: valleys can only move limits that
    // FirstLimits has set, and Marks comes last so that it tests the limits that remain after the
    // collapsing passes.
    bool Run(int* d) {
        // The strict comparison keeps the leftmost of equal maxima. Without a positive value, both
        // the maximum and its position stay 0.
        for (int k = 0; k < n_; ++k)
            if (p_[k] > max_) {
                max_ = p_[k];
                maxPos_ = k;
            }
        if (max_ < 0) max_ = 0;
        FindPeaks(d);
        FindValleys(d);
        FirstLimits();
        LastPeakLeft();
        ApplyValleys();
        Neighbours();
        Steepness();
        Depth();
        Marks();
        return true;
    }

    // Parallel arrays: entry j of left and right belongs to peaks[j]. Peaks are in ascending
    // order, which Neighbours relies on.
    std::vector<int> peaks, left, right;
    int maxPos() const { return maxPos_; }

private:
    int Clamp(int v) const { return std::clamp(v, 10, n_ - 11); }
    int RightBound(int v) const { return v >= n_ - 10 ? n_ - 11 : v; }

    void Differences(int* d) const {
        d[0] = 0;
        for (int k = 1; k < n_; ++k) d[k] = p_[k] - p_[k - 1];
    }
    int Dmax(const int* d) const { return std::max(0, *std::max_element(d, d + n_)); }

    void FindPeaks(int* d) {
        Differences(d);
        // Integer division, so this is 0 and filters nothing unless the largest rise is at least
        // 1000.
        const int small = Dmax(d) / 1000;
        const int floor = static_cast<int>(ratio_ * max_);
        // Steps that are tiny or lie at a low level are zeroed and then inherit the slope before
        // them, so a hump made only of such steps yields no peak. The minimum value applies only
        // up to 40 % of the maximum.
        for (int k = 1; k < n_; ++k)
            if (std::abs(d[k]) < small || p_[k] < floor || (p_[k] < minValue_ && p_[k] <= max_ * 0.4)) d[k] = 0;
        FillZeros(d, n_);
        for (int k = 1; k < n_; ++k)
            if (d[k - 1] > 0 && d[k] < 0) peaks.push_back(k - 1);
        // A profile without a rise followed by a fall still yields one peak, so peaks.back() is
        // valid later on.
        if (peaks.empty()) peaks.push_back(maxPos_);
        left.assign(peaks.size(), 0);
        right.assign(peaks.size(), 0);
    }

    void FindValleys(int* d) {
        // Computed again because FindPeaks has overwritten d. No level test is applied here, so
        // valleys in low parts of the profile count too.
        Differences(d);
        const int small = Dmax(d) / 1000;
        for (int k = 1; k < n_; ++k)
            if (std::abs(d[k]) < small) d[k] = 0;
        FillZeros(d, n_);
        for (int k = 1; k < n_; ++k)
            if (d[k - 1] < 0 && d[k] > 0) valleys_.push_back(k - 1);
    }

    void FirstLimits() {
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const int k = peaks[j];
            const int level = static_cast<int>(p_[k] * 0.1);
            int r = -1, l = -1;
            for (int i = k; i <= k + 29 && i < n_; ++i)
                if (p_[i] <= level) {
                    r = RightBound(i + 8);
                    break;
                }
            for (int i = k; i >= k - 29 && i >= 0; --i)
                if (p_[i] <= level) {
                    l = std::max(10, i - 8);
                    break;
                }
            left[j] = right[j] = k;
            // With both crossings found, the limits become symmetric: the highest peak takes the
            // larger distance, others the smaller. For k = 100, l = 80 and r = 130 that is 70 to
            // 130 for the highest peak and 80 to 120 for another. A single crossing is mirrored,
            // and with none both limits stay on the peak.
            if (l >= 0 && r >= 0) {
                const int d = k == maxPos_ ? std::max(k - l, r - k) : std::min(k - l, r - k);
                left[j] = std::max(10, k - d);
                right[j] = RightBound(k + d);
            } else if (l >= 0) {
                left[j] = l;
                right[j] = Clamp(2 * k - l);
            } else if (r >= 0) {
                left[j] = std::max(10, 2 * k - r);
                right[j] = r;
            }
        }
    }

    void LastPeakLeft() {
        const int K = peaks.back();
        // Only a last peak within 45 positions of the end is handled. Its left limit is taken
        // straight from the crossing, without mirroring, and its right limit stays as it is.
        if (K < n_ - 45) return;
        for (int i = K; i >= K - 29 && i >= 0; --i)
            if (p_[i] <= p_[K] * 0.1) {
                left.back() = std::max(0, i - 8);  // never before the profile
                return;
            }
    }

    void ApplyValleys() {
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const int k = peaks[j];
            for (int v : valleys_) {
                // Read again for each valley because the previous one may have moved the limits.
                // With k = 100, limits 70 and 130 and valleys 85 and 110, the first valley gives
                // 85 (marked) and 115, the second 90 and 110 (marked).
                const int l = Pos(left[j]), r = Pos(right[j]);
                const bool equal = l == r;
                if ((k < v && v < r) || (equal && v > k && v - k <= 29)) {
                    right[j] = v | kMark;
                    left[j] = Clamp(2 * k - v);
                } else if ((l < v && v < k) || (equal && v <= k && k - v <= 29)) {
                    left[j] = v | kMark;
                    right[j] = Clamp(2 * k - v);
                }
            }
        }
    }

    void Collapse(std::size_t j) { left[j] = right[j] = peaks[j]; }
    bool Collapsed(std::size_t j) const { return Pos(left[j]) == Pos(right[j]); }

    void Neighbours() {
        for (std::size_t j = 0; j + 1 < peaks.size(); ++j) {
            const int pj = peaks[j], pk = peaks[j + 1];
            const int a = p_[pj], b = p_[pk];
            const int rj = Pos(right[j]), lk = Pos(left[j + 1]);
            // Equal heights at a peak and its limit would make the divisions below divide by zero.
            // This also skips a right-hand peak that has collapsed.
            if (Collapsed(j) || a == p_[rj] || b == p_[lk]) continue;
            bool closeValley = false;
            for (int v : valleys_)
                if (pj < v && v < pk && (v - pj <= 4 || pk - v <= 4) && a > max_ * 0.4 && b > max_ * 0.4)
                    closeValley = true;
            if (closeValley) continue;
            // Extends the line from each peak through its facing limit down to height zero. A peak
            // of 200 at 100 with 150 at 110 ends at 10 x 200 / 50 + 100 = 140. If the right peak's
            // line ends at 130, the two overlap and the lower peak may collapse.
            const int xa = (rj - pj) * a / std::abs(a - p_[rj]) + pj;
            const int xb = pk - (pk - lk) * b / std::abs(b - p_[lk]);
            if (xa <= xb) continue;
            const double t = max_ * 0.2 + 1.0;
            if (a < b) {
                if (!Collapsed(j + 1) && (rj != lk || p_[rj] >= max_ * 0.3) &&
                    (std::abs(a - p_[Pos(left[j])]) < t || std::abs(a - p_[rj]) < static_cast<int>(t)))
                    Collapse(j);
            } else if (b < a) {
                // The lower peak goes if it drops by less than t on at least one side. Two peaks
                // that share a limit below 30 % of the maximum are both kept.
                if ((rj != lk || p_[lk] >= max_ * 0.3) &&
                    !(std::abs(b - p_[lk]) >= t && std::abs(b - p_[Pos(right[j + 1])]) >= t))
                    Collapse(j + 1);
            }
        }
    }

    // Rise per position of one flank, scaled to the profile's size.
    double Steepness(int k, int limit) const {
        // The last factor uses integer division and grows in whole steps with the run. With n =
        // 220, a maximum of 1000, a rise of 10 and a run of 25, the result is 0.08 x (2 + 1) =
        // 0.24, below kShallow. A zero run counts as steep.
        const int run = std::abs(k - limit);
        if (run == 0 || max_ == 0) return 1e9;
        return static_cast<double>((p_[k] - p_[limit]) * (n_ - 20)) / (static_cast<double>(run) * max_) *
               (2 * run / 20 + 1.0);
    }

    void Steepness() {
        // The first pass holds peaks that stand on high ground away from the maximum to the
        // stricter slope; the second holds every peak not yet collapsed to the milder one.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t j = 0; j < peaks.size(); ++j) {
                if (Collapsed(j)) continue;
                const int k = peaks[j], l = Pos(left[j]), r = Pos(right[j]);
                if (pass == 0 && !(p_[l] > max_ * 0.1 * 3.0 && p_[r] > max_ * 0.1 * 3.0 && std::abs(k - maxPos_) > 3))
                    continue;
                const double limit = pass == 0 ? kSteep : kShallow;
                if (Steepness(k, l) < limit || Steepness(k, r) < limit) Collapse(j);
            }
        }
    }

    void Depth() {
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const int k = peaks[j];
            // Both sides must be shallow: a peak of 200 with limits at 192 and 191 drops by 8 and
            // 9, less than 10, and collapses.
            if (p_[k] - p_[Pos(left[j])] < p_[k] * 0.05 && p_[k] - p_[Pos(right[j])] < p_[k] * 0.05) Collapse(j);
        }
    }

    void Marks() {
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            // For a peak of 520 this is 11, so limits at heights up to 10 are marked. The added 1
            // lets a limit at height zero be marked even for a tiny peak.
            const int floor = static_cast<int>(p_[peaks[j]] * 0.02 + 1.0);
            if (p_[Pos(left[j])] < floor) left[j] |= kMark;
            if (p_[Pos(right[j])] < floor) right[j] |= kMark;
        }
    }

    const int* p_;
    int n_;
    double ratio_;
    int minValue_;
    int max_ = 0, maxPos_ = 0;
    std::vector<int> valleys_;
};

}  // namespace

int CreateStagnationPosition(const int* p, int n, int* peaks, int* left, int* right, int* count, int* maxPos,
                             double ratio, int minValue) {
    // From n = 21 on, the range 10 to n - 11 is not empty, as std::clamp requires, and n - 20
    // stays positive in the slope formula.
    if (n <= 20) return -1;
    try {
        WorkBuffer<int> d = AllocateZeroed<int>(static_cast<std::size_t>(n));
        if (!d) return -1;
        Stagnation s(p, n, ratio, minValue);
        s.Run(d.get());
        for (std::size_t j = 0; j < s.peaks.size(); ++j) {
            peaks[j] = s.peaks[j];
            left[j] = s.left[j];
            right[j] = s.right[j];
        }
        *count = static_cast<int>(s.peaks.size());
        *maxPos = s.maxPos();
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace binarization
