/*
 * Counts gray levels on a sparse pixel grid and reads a contrast pivot, a contrast, a gamma and a
 * shape class from the counts. CreateHist adds to the bins; AnalyHist or AnalyHist2 then takes the
 * finished histogram, folds it into 64 groups and writes its findings into numbered words of the
 * caller's result array. AnalyHist uses raw groups for pivot and contrast, then smoothed groups
 * (ReadShape, SecondaryStructure, HistogramClass) for the class. It also reads words 9 and 13, so
 * these must be set before the call. AnalyHist2 is a separate reading based on smoothed groups.
 */
#include "histogram_analysis.h"

#include "signal_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace binarization {
namespace {

// PeakGroups names groups 61 to 63 outright, so this count cannot change alone. A group times 4,
// as used for the pivots, is a gray level for 256 bins.
constexpr int kGroups = 64;
constexpr double kMedianSlope = -0.18518518518518517;
constexpr double kSpreadSlope = 0.42857142857142855;

// Gamma from where the median and the bright end lie.
int AutomaticGamma(int med, int hi, int peak) {
    // With median 208, bright end 240 and peak 235, a is 10, b is 27 x 3/7 cut to 11 and c is 0,
    // so gamma is 21. The floors at 0 keep one term from cancelling another.
    const int a = std::max(0, static_cast<int>((med - 208) * kMedianSlope + 10));
    const int b = std::max(0, static_cast<int>((hi - med - 5) * kSpreadSlope));
    const int c = std::max(0, static_cast<int>((hi - peak - 5) * kSpreadSlope));
    return std::min(25, a + b + c);
}

// The group histogram through the smoothing filter; the groups themselves
// when the filter cannot run.
void SmoothGroups(const double* groups, double* smooth) {
    if (DigfiltfilterF(groups, smooth, kGroups, kSmoothingA, kSmoothingB, kSmoothingOrder) != 0)
        std::copy(groups, groups + kGroups, smooth);
}

// Local maxima (rising into k by more than `slope`, counting the change
// before k too, and not rising after) or, with `minima`, the falling
// counterpart, over groups first ... last.
std::vector<int> Extremes(const double* f, int first, int last, double slope, bool minima) {
    std::vector<int> found;
    // Starts at 1 because the test looks back at k - 1. A flat top is reported once, at its first
    // group: in 1, 5, 5, 3 the first 5 counts, and the second has d = 0.
    for (int k = std::max(first, 1); k <= last; ++k) {
        const double d = f[k] - f[k - 1];
        // Lets a steep flank that rounds off before its top still count: 0, 100, 101, 101 with
        // slope 10 gives k = 2, although the last rise is just 1.
        const double before = k >= 2 ? f[k - 1] - f[k - 2] : 0.0;
        const double after = k + 1 < kGroups ? f[k + 1] - f[k] : 0.0;
        const bool steep = std::fabs(d) > slope || std::fabs(before) > slope;
        if (!minima && d > 0 && steep && (k == kGroups - 1 || after <= 0)) found.push_back(k);
        if (minima && d < 0 && steep && (k == kGroups - 1 || after >= 0)) found.push_back(k);
    }
    return found;
}

// Shape of the smoothed group histogram (step names as in the log).
struct Shape {
    // The e edges are the outermost groups above 20 or 10 % of the peak and so can span separate
    // modes. The w edges follow the main peak outwards to the first drop to 20 or 5 % and so
    // measure that peak alone.
    double f[kGroups] = {};
    int fp = 63;
    double fv = 0.0;
    int e20L = 0, e20R = 0, e10L = 0, e10R = 0;
    int w20L = 0, w20R = 0, w05L = 0, w05R = 0;
};

// Lowest group below fp (or highest above) whose value exceeds level; 0 when none.
int OuterEdge(const Shape& s, double level, bool right) {
    if (!right) {
        for (int k = 0; k < s.fp; ++k)
            if (s.f[k] > level) return k;
    } else {
        for (int k = kGroups - 1; k > s.fp; --k)
            if (s.f[k] > level) return k;
    }
    return 0;
}

// One inside the first group at or below level from fp outwards; `none` when none.
int InnerEdge(const Shape& s, double level, bool right, int none) {
    if (!right) {
        // With 90 at fp, 40 at fp - 1, 10 at fp - 2 and level 18, the result is fp - 1, the last
        // group still above the level.
        for (int k = s.fp; k >= 1; --k)
            if (s.f[k] <= level) return k + 1;
    } else {
        for (int k = s.fp; k <= kGroups - 1; ++k)
            if (s.f[k] <= level) return k - 1;
    }
    return none;
}

Shape ReadShape(const double* groups) {
    Shape s;
    SmoothGroups(groups, s.f);
    // Values under 1, negative ones included, become 0 so that filter residue does not pass as
    // structure.
    for (double& v : s.f)
        if (v < 1.0) v = 0.0;
    bool any = false;
    for (int k = 0; k < kGroups; ++k) {
        // The strict comparison leaves fp at the first of equal tops. Both fp and fv must be final
        // before the edges are read, since the levels are fractions of fv and the searches start
        // from or stop at fp.
        if (s.f[k] > s.fv) {
            s.fv = s.f[k];
            s.fp = k;
            any = true;
        }
    }
    if (!any) s.fp = 63;
    s.e20L = OuterEdge(s, s.fv * 0.2, false);
    s.e20R = OuterEdge(s, s.fv * 0.2, true);
    s.e10L = OuterEdge(s, s.fv * 0.1, false);
    s.e10R = OuterEdge(s, s.fv * 0.1, true);
    s.w20L = InnerEdge(s, s.fv * 0.2, false, 0);
    s.w20R = InnerEdge(s, s.fv * 0.2, true, 0);
    s.w05L = InnerEdge(s, s.fv * 0.05, false, s.fp);
    s.w05R = InnerEdge(s, s.fv * 0.05, true, s.fp);
    return s;
}

// A weaker structure well below the main peak (a second, darker mode), and
// the group of its top.
struct Secondary {
    bool present = false;
    int pm = 0;
};

Secondary SecondaryStructure(const Shape& s) {
    Secondary out;
    // With fp = 60, groups 0 to 29 are searched. For a peak at 31 or below, the result stays
    // absent with pm 0.
    if (s.fp <= 31) return out;
    const int last = s.fp - 31;
    double m = 0.0;
    int pm = 0;
    for (int k = 0; k <= last; ++k) {
        if (s.f[k] > m) {
            // m keeps the whole part, so a later group with the same whole count plus a fraction
            // still moves pm. Any maximum found below replaces this pm.
            m = std::trunc(s.f[k]);
            pm = k;
        }
    }
    const std::vector<int> maxima = Extremes(s.f, 1, last, m * 0.01, false);
    const std::vector<int> minima = Extremes(s.f, 1, last, m * 0.01, true);
    if (!maxima.empty()) {
        pm = maxima.front();
        for (int k : maxima)
            if (s.f[k] > s.f[pm]) pm = k;
    }
    out.pm = pm;
    // The stretch up to the main peak must hold mid-height groups (20 to 80 % of m) over more than
    // half its length: for pm = 20 and fp = 60, at least 21 of 40.
    const int k2 = (s.fp - pm) / 2;
    int cnt = 0;
    for (int k = pm; k < s.fp; ++k) cnt += s.f[k] > m * 0.2 && s.f[k] <= m * 0.8 ? 1 : 0;
    if (cnt > k2 && !maxima.empty()) out.present = true;
    // A valley right of pm that falls to 80 % of m is enough by itself, even when no maximum was
    // found.
    for (int k : minima)
        if (k > pm && s.f[k] <= m * 0.8) out.present = true;
    return out;
}

// Histogram class 0, 1 or 2 (steps of the class rules); `reset` tells that
// the secondary structure turned a 1 into 0.
int HistogramClass(const Shape& s, const Secondary& secondary, int noiseClass, bool* reset) {
    std::vector<int> maxima = Extremes(s.f, 1, kGroups - 1, s.fv * 0.01, false);
    bool nearFp = false;
    for (int k : maxima) nearFp = nearFp || std::abs(k - s.fp) <= 2;
    // Extremes cannot report group 0, so a main peak there is added by hand. The sort then matters
    // because the dip test walks from dominant[0] up to dominant[1].
    if (!nearFp) maxima.push_back(s.fp);
    std::sort(maxima.begin(), maxima.end());
    std::vector<int> dominant;
    for (int k : maxima)
        if (s.f[k] > s.fv * 0.4) dominant.push_back(k);
    const int nd = static_cast<int>(dominant.size());
    // The default also stands for an empty smoothed histogram, where no group exceeds 40 % of 0.
    int cls = 1;
    if (nd >= 3) {
        cls = 0;
    } else if (nd == 1) {
        // A peak more than 10 groups wide at 20 % keeps class 1 if its foot at 5 % spans under 26
        // groups: widths 15 and 30 give 0.
        if (s.w20R - s.w20L > 10) cls = s.w05R - s.w05L < 26 ? 1 : 0;
        if (s.e20R - s.e20L > 30) cls = 0;
    } else if (nd == 2) {
        cls = s.e20R - s.e20L < 41 ? 1 : 0;
    }
    // Comes before the two-peak rules, so a close pair with a dip still ends as 2 after this line
    // made it 0.
    if (s.e10R - s.e10L > 40 && noiseClass == 0) cls = 0;
    if (nd == 2) {
        const int a = dominant[0], b = dominant[1];
        bool dip = false;
        // One low group does not separate the peaks; two neighbouring ones must lie between them.
        // With a dip and more than 19 groups of distance, the class found above stays.
        for (int k = a; k + 1 <= b - 1 && !dip; ++k) dip = s.f[k] <= s.fv * 0.2 && s.f[k + 1] <= s.fv * 0.2;
        if (!dip) cls = 0;
        else if (std::abs(a - b) <= 19) cls = 2;
    }
    *reset = false;
    if (secondary.present && cls == 1 && s.w20R - s.w20L > 12 && s.w05R - s.w05L > 20 &&
        s.f[secondary.pm] <= s.fv * 0.2) {
        cls = 0;
        *reset = true;
    }
    return cls;
}

}  // namespace

namespace {

// Gray statistics and the slope of the group histogram.
struct Profile {
    long long total = 0;
    int peak = 0;       // P
    long long peakCount = 0;  // Pv
    int med = 0, lo = 0, hi = 0;
    int q = 4;
    // Stays zero when n is below 64; PeakGroups then finds no turn in the slope and falls back on
    // the peak bin.
    double groups[kGroups] = {};
    int slope[kGroups] = {};
    int slopeLevel = 0;  // Td
    int gp = 0;
    double gv = 0.0;
};

// A plateau around a centre: where the histogram stays above a fifth of its
// peak, ended by runs of `run` low bins.
struct Plateau {
    // Filled in even when the plateau is not accepted, since AnalyHist counts the pixels between
    // the edges in both cases.
    int left = 0, right = 0;
    bool accepted = false;
};

Plateau TryPlateau(const uint32_t* hist, int n, const Profile& p, int centre, int run, long long low, int minWidth) {
    Plateau out;
    out.left = p.lo;
    out.right = p.hi;
    bool leftRun = false, rightRun = false;
    int length = 0;
    for (int i = centre - 1; i >= 0; --i) {
        // A high bin resets the count, so short gaps do not end the plateau. With centre 100 and
        // run 4, low bins 89 to 86 stop the search at 86 and left becomes 90, the bin beside the
        // run.
        length = hist[i] < low ? length + 1 : 0;
        if (length == run) {
            out.left = i + run;
            leftRun = true;
            break;
        }
    }
    length = 0;
    for (int i = centre + 1; i < n; ++i) {
        length = hist[i] < low ? length + 1 : 0;
        if (length == run) {
            out.right = i - run;
            rightRun = true;
            break;
        }
    }
    // One side at least must end in a run; a histogram that stays high from lo to hi is not
    // accepted for its width alone.
    out.accepted = out.right - out.left >= minWidth && (leftRun || rightRun);
    return out;
}

std::vector<int> PeakGroups(const Profile& p) {
    const int* d = p.slope;
    const int td = p.slopeLevel;
    std::vector<int> peaks;
    // Ends at 61 because the test reads d[k + 2]; groups 62 and 63 get shorter tests of their own.
    for (int k = 0; k <= 61; ++k)
        if (d[k] >= 0 && d[k + 1] <= 0 && d[k + 2] < 0 && std::abs(d[k] - std::min(d[k + 1], d[k + 2])) > td)
            peaks.push_back(k);
    if (d[62] >= 0 && d[63] < 0 && std::abs(d[62] - d[63]) > td) peaks.push_back(62);
    // Group 63 has no right side to fall on, so a rise that is still quickening stands in for the
    // turn. Beside another peak it counts if that one lies at 56 or lower.
    if (d[63] - d[62] > 0 && d[63] > 0 && d[62] > 0 && std::abs(d[62] - d[63]) > td) {
        if (peaks.empty()) peaks.push_back(63);
        else if (d[61] > 0 && peaks.back() <= 56) peaks.push_back(63);
    }
    // Keeps the list from being empty, which front() and back() in AnalyHist depend on.
    if (peaks.empty()) peaks.push_back(p.peak / p.q);
    return peaks;
}

}  // namespace

namespace {

struct HistGrid {
    int margin, step;
};

HistGrid HistGridOf(int height, int width, int divisor) {
    const int shortSide = std::min(height, width);
    // The margin starts at 200 so that at least 100 pixels remain. A 2000 x 3000 page with divisor
    // 200 gets step 1900 / 200 = 9. The divisor must not be 0 here; both callers return early on
    // it.
    const int margin = shortSide >= 200 ? 50 : 0;
    return {margin, std::max(1, (shortSide - 2 * margin) / divisor)};
}

}  // namespace

bool CreateHistCountsEveryPixel(int height, int width, int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return false;
    // Uses the same grid function as CreateHist so that the two agree. For a shorter side of 150,
    // divisor 100 gives step 1 and true, divisor 50 step 3 and false.
    const HistGrid grid = HistGridOf(height, width, divisor);
    return grid.margin == 0 && grid.step == 1;
}

void CreateHist(const unsigned char* src, int height, int width, uint32_t* hist, int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return;
    // Counts are added to whatever hist holds, so a fresh histogram must arrive zeroed, with 256
    // bins.
    const auto [margin, step] = HistGridOf(height, width, divisor);
    for (int y = margin; y < height - margin; y += step) {
        const unsigned char* row = src + static_cast<std::size_t>(y) * width;
        int x = margin;
        if (step == 1) {
            // Every pixel of the row (small pages): four counts a step.
            for (; x + 4 <= width - margin; x += 4) {
#pragma GCC unroll 4
                for (int i = 0; i < 4; ++i) ++hist[row[x + i]];
            }
        }
        // At step 1 this takes the up to three pixels left over, since x carries on; at larger
        // steps it walks the whole row.
        for (; x < width - margin; x += step) ++hist[row[x]];
    }
}

int AnalyHist(const uint32_t* hist, int n, int* result, int flag) {
    Profile p;
    int nonEmpty = 0;
    for (int i = 0; i < n; ++i) {
        p.total += hist[i];
        nonEmpty += hist[i] > 0 ? 1 : 0;
        if (hist[i] > p.peakCount) {
            p.peakCount = hist[i];
            p.peak = i;
        }
    }
    // Words 4 and 12 keep their old values on this exit. Past it nonEmpty is at least 1, which the
    // division below needs.
    if (n < 1 || p.total < 2500) {
        result[0] = 127;
        result[1] = 0;
        return -1;
    }
    const long long mean = p.total / nonEmpty;
    long long below = 0;
    for (int i = 0; i < n; ++i) {
        // Ends at the level where the running count reaches half: counts 10, 20, 70 give 2,
        // because 30 of 100 lie below it.
        if (below < p.total * 0.5) p.med = i;
        below += hist[i];
    }
    // For 100000 pixels over 200 filled bins the mean is 500, so a bin needs more than 26 to mark
    // lo or hi. Stray pixels at the ends thus do not widen the range.
    const long long occupied = static_cast<long long>(mean * 0.05 + 1.0);
    p.lo = 0;
    for (int i = 0; i < n; ++i)
        if (hist[i] > occupied) {
            p.lo = i;
            break;
        }
    p.hi = n - 1;
    for (int i = n - 1; i >= 1; --i)
        if (hist[i] > occupied) {
            p.hi = i;
            break;
        }
    const int range = p.hi - p.lo;

    p.q = std::max(1, n / kGroups);
    if (n >= kGroups)
        for (int k = 0; k < kGroups; ++k)
            for (int j = 0; j < p.q; ++j) p.groups[k] += hist[k * p.q + j];
    long long slopeSum = 0;
    for (int k = 1; k < kGroups; ++k) {
        const long long rise = static_cast<long long>(p.groups[k]) - static_cast<long long>(p.groups[k - 1]);
        // About 0.8 of the new rise plus 0.6 of the previous slope: a rise of 1000 followed by
        // none gives 799, then 479. The products are formed in 64 bits because large counts times
        // 819 would overflow an int.
        p.slope[k] = static_cast<int>((rise * 819 + static_cast<long long>(p.slope[k - 1]) * 614) / 1024);
    }
    for (int k = 0; k < kGroups; ++k) slopeSum += std::abs(p.slope[k]);
    // 40 % of the mean absolute slope (0.015625 is 1/64), so the peak test scales with the number
    // of pixels counted.
    p.slopeLevel = static_cast<int>(slopeSum * 0.4 * 0.015625);
    for (int k = 0; k < kGroups; ++k)
        if (p.groups[k] > p.gv) {
            p.gv = p.groups[k];
            p.gp = k;
        }
    int valley = p.gp;
    if (p.gp == 0) valley = 0;
    for (int k = p.gp; k >= 1; --k)
        if (p.groups[k] < p.gv * 0.1 + 1.0) {
            valley = k;
            break;
        }

    const std::vector<int> peaks = PeakGroups(p);
    const int np = static_cast<int>(peaks.size());
    int contX, spread, gapA = 0, gapB = 0;
    if (np == 1) {
        // Puts the pivot 16 levels below the valley: valley 40 gives 144.
        contX = (valley - 4) * 4;
        spread = 25;
    } else {
        // The pivot goes just below the middle of the widest gap, the first one on a tie. Peaks at
        // 10 and 50 give 120 - 4 = 116 and a spread of -1200 / 215 + 25 = 20.
        for (int i = 0; i + 1 < np; ++i)
            if (peaks[i + 1] - peaks[i] > gapB - gapA) {
                gapA = peaks[i];
                gapB = peaks[i + 1];
            }
        contX = ((gapA * 4 + gapB * 4) >> 1) - 4;
        const int span = peaks.back() - peaks.front();
        spread = std::clamp(((span * 4 - 40) * (-10)) / 215 + 25, 15, 25);
    }
    result[0] = std::clamp(contX, 20, 240);

    // Plateau contrast.
    const int run = std::max(4, static_cast<int>(range * 0.1));
    const long long low = static_cast<long long>(p.peakCount * 0.2);
    const int minWidth = static_cast<int>(range * 0.3);
    std::vector<int> centres;
    if (np == 1) centres.push_back(p.peak);
    else
        for (int g : peaks) centres.push_back(g * 4);
    Plateau plateau;
    int plateauContrast = 0;
    for (int c : centres) {
        // The first accepted centre wins. When none is accepted, plateau holds the edges of the
        // last centre tried, and the pixel count and width test below still use them.
        plateau = TryPlateau(hist, n, p, c, run, low, minWidth);
        if (plateau.accepted) {
            const int width = plateau.right - plateau.left;
            // Wider plateaus give a stronger negative contrast: width 85 gives -35, and from 150
            // on it stays at -50.
            plateauContrast = std::clamp(static_cast<int>((width - 20) * (-30) / 130.0 - 20), -50, -10);
            break;
        }
    }

    // Contrast choice.
    int low5 = 0, low20 = 0;
    for (int g : peaks) {
        low5 += p.groups[g] < static_cast<int>(p.gv * 0.05) + 1 ? 1 : 0;
        low20 += p.groups[g] < static_cast<int>(p.gv * 0.2) + 1 ? 1 : 0;
    }
    long long inside = 0;
    for (int i = plateau.left; i <= plateau.right && i < n; ++i) inside += i >= 0 ? hist[i] : 0;
    const int span = peaks.back() - peaks.front();
    bool doubtful = false;
    if (np == 1 && (!plateau.accepted || range < 120)) doubtful = true;
    if (np <= 2 && span < 10 && low20 == 0) doubtful = true;
    if (np >= 3 && (low20 == 0 || low5 == np - 1 || std::abs(peaks.front() - p.gp) <= 4)) doubtful = true;
    int contrast;
    // An accepted plateau wins in each branch. Otherwise a doubtful shape gives 0 and a clear one
    // gives spread; if the edges hold over 60 % of the pixels, they must also span 15 % of the
    // range or the widest gap be at most 25 groups.
    if (inside > p.total * 0.6) {
        if (plateau.accepted) contrast = plateauContrast;
        else if (!doubtful && (plateau.right - plateau.left >= static_cast<int>(range * 0.15) || (gapB - gapA) * 4 < 101))
            contrast = spread;
        else contrast = 0;
    } else if (doubtful) {
        contrast = plateau.accepted ? plateauContrast : 0;
    } else {
        contrast = plateau.accepted ? plateauContrast : spread;
    }
    const int gamma = AutomaticGamma(p.med, p.hi, p.peak);
    result[1] = contrast;
    result[4] = gamma;

    // Class of the histogram's shape.
    const Shape shape = ReadShape(p.groups);
    const Secondary secondary = SecondaryStructure(shape);
    bool reset = false;
    // Written before both exits below, so the class is reported even when contrast and gamma are
    // cleared.
    result[12] = HistogramClass(shape, secondary, result[13], &reset);

    // Final corrections.
    const int width20 = shape.w20R - shape.w20L;
    // Zero or positive contrast is settled here: it survives, together with gamma, if there is a
    // secondary structure or flag is set. The rules further down see negative contrast.
    if (contrast >= 0) {
        if (!secondary.present && flag == 0) result[1] = result[4] = 0;
        return 0;
    }
    const bool secondRuleOnly = secondary.present && reset;
    // The first rule clears both values, the second drops the contrast and keeps gamma. A nonzero
    // flag switches both off.
    if (!secondRuleOnly && flag == 0 && result[13] == 1 && result[12] == 2 && width20 < 20) {
        result[1] = result[4] = 0;
    } else if (result[9] >= 1 && gamma >= 16 && width20 <= 24 && flag == 0) {
        result[1] = 0;
    }
    return 0;
}

}  // namespace binarization

namespace binarization {

int AnalyHist2(const uint32_t* hist, int n, int* result) {
    if (n < 1) {
        result[0] = 127;
        result[1] = result[4] = 0;
        return -1;
    }
    // The smoothed bins serve the pixel count test; the groups are built from the raw counts and
    // smoothed separately.
    std::vector<double> bins(hist, hist + n), smooth(static_cast<std::size_t>(n));
    if (DigfiltfilterF(bins.data(), smooth.data(), n, kSmoothingA, kSmoothingB, kSmoothingOrder) != 0) smooth = bins;
    long long sum = 0;
    for (double v : smooth) sum += v > 0 ? static_cast<long long>(v) : 0;
    if (sum < 2500) {
        result[0] = 127;
        result[1] = result[4] = 0;
        return -1;
    }
    const int q = n / kGroups;
    double groups[kGroups] = {}, f[kGroups];
    if (n >= kGroups)
        for (int k = 0; k < kGroups; ++k)
            for (int j = 0; j < q; ++j) groups[k] += hist[k * q + j];
    SmoothGroups(groups, f);
    // Searched before negative values are cut to 0; afterwards several groups could tie at 0 and
    // the first would win.
    int nmin = 0;
    for (int k = 1; k < kGroups; ++k)
        if (f[k] < f[nmin]) nmin = k;
    double fv = 0, total = 0;
    int fp = 0;
    for (int k = 0; k < kGroups; ++k) {
        f[k] = f[k] < 0 ? 0.0 : std::trunc(f[k]);
        total += f[k];
        if (f[k] > fv) {
            fv = f[k];
            fp = k;
        }
    }
    // tl and th skip 0.1 % of the total at either end: for 100000 the running count must pass 100.
    // medGroup stays -1 when the groups are all 0.
    int medGroup = -1, tl = 0, th = 0;
    double running = 0;
    for (int k = 0; k < kGroups; ++k) {
        running += f[k];
        if (medGroup < 0 && running > total * 0.5) medGroup = k;
    }
    running = 0;
    for (int k = 0; k < kGroups; ++k) {
        running += f[k];
        if (running > total * 0.001) {
            tl = k;
            break;
        }
    }
    running = 0;
    for (int k = kGroups - 1; k >= 1; --k) {
        running += f[k];
        if (running > total * 0.001) {
            th = k;
            break;
        }
    }
    const int medBin = medGroup >= 0 ? q * medGroup : 0;

    std::vector<int> maxima, minima;
    double previous = 0;
    for (int k = 1; k < kGroups; ++k) {
        const double d = f[k] - f[k - 1];
        const double next = k < kGroups - 1 ? f[k + 1] - f[k] : 0.0;
        // Maxima need a step over 0.5 % of the top, minima a tenth of that, so shallow valleys are
        // kept while small bumps are not.
        if (d > 0 && next <= 0 && (std::fabs(d) > fv * 0.005 || std::fabs(previous) > fv * 0.005)) maxima.push_back(k);
        if (d < 0 && next >= 0 && (std::fabs(d) > fv * 0.0005 || std::fabs(previous) > fv * 0.0005)) minima.push_back(k);
        previous = d;
    }
    auto near = [](const std::vector<int>& list, int g) {
        return std::any_of(list.begin(), list.end(), [g](int k) { return std::abs(k - g) <= 2; });
    };
    // Together with the loop below this leaves neither list empty, so maxima[j] can be read
    // further down.
    if (!near(maxima, fp)) maxima.push_back(fp);
    for (int extra : {nmin, tl, th})
        if (!near(minima, extra)) minima.push_back(extra);
    std::sort(maxima.begin(), maxima.end());
    std::sort(minima.begin(), minima.end());

    // Pivot: the deepest minimum between the maxima on either side of the main one.
    int j = 0;
    // The maximum that stands for the main peak may lie up to 2 groups from fp, so the nearest is
    // looked up; it splits the list into a left and a right side.
    for (int i = 1; i < static_cast<int>(maxima.size()); ++i)
        if (std::abs(maxima[i] - fp) < std::abs(maxima[j] - fp)) j = i;
    auto deepestBetween = [&](int fromMax, int toMax, std::size_t minimaCount) {
        int best = -1;
        for (int i = fromMax; i < toMax; ++i)
            for (std::size_t m = 0; m < minimaCount; ++m) {
                const int v = minima[m];
                if (v > maxima[i] && v < maxima[i + 1] && (best < 0 || f[v] < f[best])) best = v;
            }
        return best;
    };
    const int left = deepestBetween(0, j, minima.size());
    const int right = deepestBetween(j, static_cast<int>(maxima.size()) - 1, minima.empty() ? 0 : minima.size() - 1);
    // The lower valley wins, the right one on a tie: groups 20 and 45, both at height 50, give
    // 180.
    if (left >= 0 && right >= 0) result[0] = (f[right] <= f[left] ? right : left) * 4;
    else if (left >= 0) result[0] = left * 4;
    else if (right >= 0) result[0] = right * 4;
    else result[0] = 128;

    // Returns the first group below the level, one further out than InnerEdge would, and 0 when
    // there is none.
    auto edge = [&](double level, bool up) {
        if (!up) {
            if (fp == 0) return 0;
            for (int k = fp; k >= 1; --k)
                if (f[k] < level) return k;
            return 0;
        }
        for (int k = fp; k < kGroups; ++k)
            if (f[k] < level) return k;
        return 0;
    };
    const int left30 = edge(fv * 0.3, false), left20 = edge(fv * 0.2, false);
    const int right30 = edge(fv * 0.3, true), right20 = edge(fv * 0.2, true);
    bool sidesClear = maxima.size() <= 3;
    // Another maximum more than 3 groups from fp but inside the 30 or 20 % edges means the flank
    // is not clean, and contrast stays 0.
    for (int m : maxima) {
        if ((left30 < m && m < fp - 3) || (fp + 3 < m && m < right30) || (left20 < m && m < fp - 3) ||
            (fp + 3 < m && m < right20))
            sidesClear = false;
    }
    const int w = right20 - left20;
    result[1] = 0;
    // With q = 4 and w = 30 the contrast is 100 x (-50) / 130 - 20, cut to -58.
    if (th - tl > 12 && w > static_cast<int>((th - tl) * 0.3) && right30 - left30 > 12 && sidesClear)
        result[1] = std::clamp(static_cast<int>(((q * w) - 20) * (-50) / 130.0 - 20), -70, -10);
    // Group positions are scaled by q because AutomaticGamma works in gray levels.
    result[4] = AutomaticGamma(medBin, q * th, q * fp);
    return 0;
}

void CreateHistMax(const uint32_t* counts, int length, int* position, uint32_t* maximum) {
    if (length < 1) {
        *maximum = 0;
        return;
    }
    int best = 0;
    for (int i = 1; i < length; ++i)
        if (counts[i] > counts[best]) best = i;
    *position = best;
    *maximum = counts[best];
}

}  // namespace binarization
