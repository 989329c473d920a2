/*
 * Finds straight lines by letting points vote for angle and distance, then reduces the winners to
 * lines in slope and intercept form. GetStraightLine drives the process: it fills the vote table,
 * keeps the strongest cells in descending order, and passes them through ClusterPass, SelectLines
 * and ToLine. Rows are negated on entry, so the lines live in a system where y grows upward. The
 * tolerances and the sine table must be set before the call; they are process globals, as is the
 * top-side flag, so concurrent fits would share them.
 */
#include "line_fitting.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "numeric/round_half_away.h"
#include "Deskew/sincos_tables.h"
#include "numeric/pi.h"

namespace hx5crppr {

int gnRhDiff = 0;
int gn1inch = 0;
int gbTopSLOK = 0;

namespace {

constexpr int kAngles = 1800;  // tenths of a degree over half a turn
constexpr int kCells = 384;
constexpr int kMaxClusters = 8;
using dravo::kPiNineDigits;

// A cell stands for the line x * cos + y * sin = rho, where k is the angle of its normal in tenths
// of a degree and rho may be negative.
struct Cell {
  int votes;
  int rho;
  int k;
};

// The reference values and peak stay those of the seeding cell and decide what matches; the sums
// only feed the mean.
struct Cluster {
  int refRho, refK, peak;
  int sumRho, sumK, sumVotes, count;
};

struct Line {
  double rho, theta, votes;
  int cluster;  // the cluster it came from
};

Cluster Seed(const Cell& c) { return Cluster{c.rho, c.k, c.votes, c.rho, c.k, c.votes, 1}; }

// A distance of 0 with a normal within 1.9 degrees of an axis describes the image's own top row or
// left column.
bool AlongAnAxisThroughTheOrigin(const Cell& c) {
  return c.rho == 0 && (c.k <= 19 || (c.k >= 881 && c.k <= 919) || c.k >= 1781);
}

// One clustering pass over the strongest cells with cluster 0 seeded by
// cell `seed`. Cells of a line seen from the other side get their distance
// negated in the table. Returns the index of the first cell marked (-1).
int ClusterPass(std::vector<Cell>& table, int seed, int minimum, int a, int t, int u, std::vector<Cluster>* out) {
  std::vector<Cluster>& clusters = *out;
  clusters.assign(1, Seed(table[seed]));
  int firstMarked = -1;
  // The table is sorted by votes, so the first weak cell ends the pass.
  for (int i = 1; i < kCells && table[i].votes >= minimum; ++i) {
    Cell& e = table[i];
    if (AlongAnAxisThroughTheOrigin(e)) continue;
    bool met = false;
    for (Cluster& c : clusters) {
      const int dk = e.k - c.refK, adk = abs(dk);
      // A line has two descriptions, half a turn apart with opposite distances. The second test
      // therefore accepts angles that differ by nearly 1800 and compares the distances without
      // their signs.
      const bool meets = (adk < a && abs(e.rho - c.refRho) < u) ||
                         (adk > 1800 - a && adk <= a + 1799 && abs(abs(e.rho) - abs(c.refRho)) <= t);
      if (!meets) continue;
      met = true;
      // A cell that is much weaker than the seed or too far from it is absorbed: it neither shifts
      // the mean nor opens a cluster of its own.
      if (c.peak - e.votes >= 9 || abs(c.refRho - e.rho) >= t) break;
      if (adk < 1791 || adk > 1809) {
        if (adk > 9) break;
        c.sumK += e.k;
      } else {
        // Folds the other description onto the seed's side before averaging. With t = 25, a seed
        // at angle 1795 and distance 5 takes a cell at angle 3 and distance -5 as 1803 and 5,
        // which gives a mean of 1799 instead of 899.
        e.rho = -e.rho;
        c.sumK += dk < 0 ? e.k + 1800 : e.k - 1800;
      }
      c.sumRho += e.rho;
      c.sumVotes += e.votes;
      ++c.count;
      break;
    }
    if (met) continue;
    // Cluster 0 decides what may open another cluster. With a = 50, a cell turned by less than 50
    // must lie at least u away, one turned by 851 to 949 passes as perpendicular, and other turns
    // up to 1750 are refused.
    const Cluster& first = clusters[0];
    const int adk0 = abs(e.k - first.refK);
    bool start;
    if (adk0 < a) {
      start = abs(e.rho - first.refRho) >= u;
    } else if (adk0 <= 1800 - a) {
      start = adk0 > 900 - a && adk0 <= a + 899;
    } else {
      start = !(adk0 > a + 1799 || (abs(e.rho) <= (t >> 1) && abs(first.refRho) <= (t >> 1)));
    }
    if (start && static_cast<int>(clusters.size()) < kMaxClusters) {
      clusters.push_back(Seed(e));
    } else if (firstMarked < 0) {
      // Reached by refused cells and by those that arrive when eight clusters exist. The first one
      // can seed a second pass.
      firstMarked = i;
    }
  }
  return firstMarked;
}

Line MeanLine(const Cluster& c, int index) {
  return Line{static_cast<double>(c.sumRho) / c.count, static_cast<double>(c.sumK) / c.count,
              static_cast<double>(c.sumVotes) / c.count, index};
}

// Half a turn with a negated distance is the same line: angle -3 at distance 5 becomes -1803 at
// -5.
void TurnNegative(Line& l) {
  if (l.theta < 0) {
    l.rho = -l.rho;
    l.theta -= 1800;
  }
}

double Separation(const Line& l, const Line& from) {
  return l.theta * from.theta >= 0 ? fabs(l.rho - from.rho) : l.rho + from.rho;
}

std::vector<Line> SelectLines(const std::vector<Cluster>& clusters, int t) {
  std::vector<Line> lines = {MeanLine(clusters[0], 0)};
  const Line first = lines[0];
  bool parallelHeld = false;
  int perpendicular = -1, perpendicularCount = 0;
  for (size_t c = 1; c < clusters.size() && lines.size() < 4; ++c) {
    Line l = MeanLine(clusters[c], static_cast<int>(c));
    const double d = fabs(l.theta - first.theta);
    // Within 45 degrees of 0, 180 or 360 counts as parallel, and everything else as perpendicular.
    // Clusters are taken in the order they were opened, and a surplus one is skipped without
    // replacing an earlier choice.
    const bool parallel = d < 450 || (d >= 1350 && d < 2250) || d >= 3150;
    TurnNegative(l);
    if (parallel) {
      if (parallelHeld || !(Separation(l, lines[0]) > t)) continue;
      parallelHeld = true;
      lines.push_back(l);
    } else {
      if (perpendicularCount >= 2) continue;
      if (perpendicularCount == 1 && !(fabs(l.rho - lines[perpendicular].rho) > t)) continue;
      if (perpendicularCount == 0) perpendicular = static_cast<int>(lines.size());
      ++perpendicularCount;
      lines.push_back(l);
    }
  }
  return lines;
}

// theta belongs to the normal, so a normal between 45 and 135 degrees means a line that runs
// roughly level.
bool NearlyHorizontal(double theta) {
  return (theta > 450 && theta < 1350) || (theta > -1350 && theta < -450);
}

// Trusts the top side when the lower of the two near-horizontal lines has
// more than half the peak votes of the upper one (each line's own cluster).
void CheckTopSide(const std::vector<Line>& lines, const std::vector<Cluster>& clusters) {
  int a = -1, b = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!NearlyHorizontal(lines[i].theta)) continue;
    if (a < 0) {
      a = static_cast<int>(i);
    } else {
      b = static_cast<int>(i);
    }
  }
  if (a < 0 || b < 0) return;
  // At 90 degrees rho equals the negated row, so the larger rho lies higher on the page. Peaks of
  // 40 below and 60 above give 0.67 and set the flag, which this function never clears.
  const Line& lower = lines[a].rho < lines[b].rho ? lines[a] : lines[b];
  const Line& upper = lines[a].rho < lines[b].rho ? lines[b] : lines[a];
  const double ratio = static_cast<double>(clusters[lower.cluster].peak) / clusters[upper.cluster].peak;
  if (ratio > 0.5) gbTopSLOK = 1;
}

// Returns the nearest axis minus theta, so 890 gives 10. Near 45 degrees that choice would flip
// between lines: 440 gives -440 but 460 gives 440, and the two would cancel in the average. The
// diagonal form uses fixed quarter turns, giving -440 and -460.
double Deviation(double theta, bool nearDiagonal) {
  if (nearDiagonal) return theta <= -900 ? -1800 - theta : theta <= 0 ? -900 - theta : -theta;
  return theta <= -1350 ? -1800 - theta : theta <= -450 ? -900 - theta : theta <= 450 ? -theta : 900 - theta;
}

_STRTLINE ToLine(const Line& l) {
  const double rho = l.rho, theta = l.theta;
  const double radians = theta / 10 * kPiNineDigits / 180;
  _STRTLINE out{};
  if (theta == 900 || theta == 2700) {
    out.dIntercept = rho * sin(radians);
  } else if (theta == 0 || theta == 1800) {
    out.bVertical = 1;
    out.dX = rho * cos(radians);
  } else if (rho == 0) {
    // The general form below divides by rho, so a line through the origin takes its slope from the
    // angle alone.
    out.dSlope = tan((theta - 900) / 10 * kPiNineDigits / 180);
  } else {
    // The slope joins the foot of the normal to the intercept. For 45 degrees and rho 100 the foot
    // is (70.7, 70.7) and the intercept 141.4, so the slope is -1.
    const double s = sin(radians), c = cos(radians);
    const double b = rho / cos((90 - theta / 10) * kPiNineDigits / 180);
    out.dSlope = (s * rho - b) / (c * rho);
    out.dIntercept = b;
  }
  return out;
}

}  // namespace

int GetStraightLine(int size, const PointList* pointsA, const PointList* pointsB, double scale, int fine,
                    _STRTLINE* lines, double* skew, bool relaxed) {
  const int step = fine != 0 ? 2 : 10;
  // No point of a square with this side is farther from the origin than its diagonal. A size of
  // 1000 gives R = 1414, hence 2828 rows of 1800 bytes, about 5 MB.
  const int64_t R = static_cast<int64_t>(size * 1.4142135623730951);
  if (R <= 0) return 0;
  std::unique_ptr<uint8_t[]> votes(new (std::nothrow) uint8_t[static_cast<size_t>(2 * R) * kAngles]());
  if (!votes) return -2;
  const _SINCOS* table = deskew::gpSinCos_1;
  for (const PointList* list : {pointsA, pointsB}) {
    for (const tagPOINT& p : *list) {
      const double x = static_cast<double>(p.x), Y = -static_cast<double>(p.y);
      for (int k = 0; k < kAngles; k += step) {
        const double rho = Y * table[k].dSin + x * table[k].dCos;
        const int64_t r = dravo::RoundHalfAwaySaturating<int64_t>(rho);
        if (r < -R || r >= R) continue;  // a point outside the image
        uint8_t& cell = votes[static_cast<size_t>(r + R) * kAngles + k];
        // Counts stop at 255, because a byte would otherwise wrap to 0 and lose the strongest
        // lines.
        if (cell < 255) ++cell;
      }
    }
  }
  std::vector<Cell> cells(kCells, Cell{0, 0, 0});
  for (int64_t row = 0; row < 2 * R; ++row)
    for (int k = 0; k < kAngles; k += step) {
      const int v = votes[static_cast<size_t>(row) * kAngles + k];
      if (v <= cells[kCells - 1].votes) continue;
      // The last cell is known to be weaker than v, so the search ends inside the table. Among
      // equal votes the earlier cell stays ahead.
      int j = 0;
      while (cells[j].votes >= v) ++j;
      for (int m = kCells - 1; m > j; --m) cells[m] = cells[m - 1];
      cells[j] = Cell{v, static_cast<int>(row - R), k};
    }
  votes.reset();

  const int minimum = relaxed ? 6 : 7;
  if (cells[0].votes < minimum) return 0;
  const int a = fine != 0 ? 30 : 50, t = gnRhDiff, u = gn1inch;
  std::vector<Cluster> clusters;
  const int marked = ClusterPass(cells, 0, minimum, a, t, u, &clusters);
  // A single cluster gives only one side. The pass is repeated from the first cell left over, and
  // its result is used only if it finds more than one cluster.
  if (clusters.size() == 1 && marked >= 0) {
    std::vector<Cluster> second;
    ClusterPass(cells, marked, minimum, a, t, u, &second);
    if (second.size() > 1) clusters = second;
  }
  std::vector<Line> found = SelectLines(clusters, t);
  if (fine != 0) CheckTopSide(found, clusters);
  // Fixes one direction for each normal before the skew is taken. The top-side check has to come
  // first, since it compares the signed distances.
  for (Line& l : found)
    if (l.rho < 0) {
      l.rho = -l.rho;
      l.theta -= 1800;
    }
  // Scaling waits until here because the tolerances apply to unscaled distances; angles are
  // unaffected.
  if (scale != 1.0)
    for (Line& l : found) l.rho *= scale;
  const double theta0 = found[0].theta;
  // The strongest line alone selects the form, so all lines are measured in the same way.
  const bool nearDiagonal =
      (theta0 > -1400 && theta0 <= -1300) || (theta0 > -500 && theta0 <= -400) || (theta0 > 400 && theta0 <= 500);
  double sum = 0;
  for (const Line& l : found) sum += Deviation(l.theta, nearDiagonal);
  *skew = sum / static_cast<double>(found.size()) / 10;
  for (size_t i = 0; i < found.size(); ++i) lines[i] = ToLine(found[i]);
  return static_cast<int>(found.size());
}

}  // namespace hx5crppr
