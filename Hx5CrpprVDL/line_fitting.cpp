/*
 * Turns edge points into side lines by voting in an angle-by-distance accumulator, collecting the
 * strongest cells, merging neighbouring cells into groups and keeping at most four roughly
 * parallel or perpendicular group means. Strength order is kept throughout, so the first group is
 * the reference against which later ones are judged. The sine table behind gpSinCos must exist
 * before a search, and gnRhDiff sets how far apart parallel lines must lie. The pruning of side
 * points at the end is independent of the transform and edits the caller's lists in place.
 */
#include "line_fitting.h"

#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "numeric/round_half_away.h"
#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// This is also the accumulator's row stride, even in coarse mode, where the skipped columns stay
// zero.
constexpr int kThetaCells = 1800;  // tenths of a degree, 0 to 179.9
constexpr int kPeaks = 384;
constexpr int kMaxGroups = 8;
constexpr int kMaxLines = 4;
// Serves both as the test for having a line at all and as the end of grouping; the latter works
// because peaks arrive in falling vote order.
constexpr int kMinVotes = 7;

using hough::Peak;

// The seed values theta0, rho0 and votes0 stay fixed while the sums grow, so a group's window
// cannot drift as members join. Sums and count include the seed, hence count is at least 1.
struct Group {
  int theta0, rho0, votes0;
  int sumTheta, sumRho, sumVotes, count;
};

struct Selected {
  double theta, rho, votes;
};

// The accumulator comes from calloc, so it must go back through free and not delete.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};

void Vote(uint8_t* acc, int r, int maxDim, int step, const PointList& points) {
  for (const _POINTP& p : points) {
    if (p.x < 0 || p.y < 0 || p.x >= maxDim || p.y >= maxDim) continue;
    const double X = static_cast<double>(p.x);
    const double Y = -static_cast<double>(p.y);
    for (int j = 0; j < kThetaCells; j += step) {
      // Row r stands for rho 0. With maxDim 1000, r is 1414; the image point (30, 40) is (30, -40)
      // in the Y-up frame, so at 90 degrees its rho is -40 and it votes in row 1374.
      const int row = dravo::RoundHalfAway<int>(X * gpSinCos[j].dCos + Y * gpSinCos[j].dSin) + r;
      if (row < 0 || row >= 2 * r) continue;
      uint8_t& cell = acc[static_cast<size_t>(row) * kThetaCells + j];
      // Saturates instead of wrapping to 0, which would erase the strongest lines. Cells that
      // reach 255 tie, and scan order then ranks them.
      if (cell < 255) ++cell;
    }
  }
}

// The 384 strongest cells in scan order (rows of rho upwards, then theta),
// earlier cells ahead on equal votes.
std::array<Peak, kPeaks> CollectPeaks(const uint8_t* acc, int r, int step) {
  std::array<Peak, kPeaks> peaks{};
  for (int row = 0; row < 2 * r; ++row) {
    const uint8_t* cells = acc + static_cast<size_t>(row) * kThetaCells;
    for (int j = 0; j < kThetaCells; j += step) {
      const int votes = cells[j];
      // The strict test drops a cell that only equals the weakest entry, which keeps earlier cells
      // ahead. It also keeps empty cells out, so unused entries at the end retain 0 votes.
      if (votes <= peaks[kPeaks - 1].votes) continue;
      int at = kPeaks - 1;
      while (at > 0 && peaks[at - 1].votes < votes) --at;
      std::memmove(&peaks[at + 1], &peaks[at], sizeof(Peak) * (kPeaks - 1 - at));
      peaks[at] = Peak{votes, j, row - r};
    }
  }
  // A negative rho is the same line seen with its normal turned by 180 degrees: theta 900 with rho
  // -40 becomes theta -900 with rho 40. This waits until the scan is over because the order of
  // equal votes depends on the signed rows.
  for (Peak& p : peaks) {
    if (p.rho < 0) {
      p.rho = -p.rho;
      if (p.theta > 0) p.theta -= kThetaCells;
    }
  }
  return peaks;
}

// Lines along the image's top row or left column.
bool AlongImageBorder(const Peak& p) {
  const int a = std::abs(p.theta);
  return p.rho == 0 && (a <= 19 || (a >= 881 && a <= 919) || a >= 1781);
}

// Needs at least one peak. Each later peak goes to the first group whose seed is near; only a peak
// that no group claims may open a new one.
std::vector<Group> GroupPeaks(const std::vector<Peak>& peaks, int tolerance, int d) {
  std::vector<Group> groups;
  const Peak& first = peaks[0];
  groups.push_back(Group{first.theta, first.rho, first.votes, first.theta, first.rho, first.votes, 1});
  const int halfD = d >> 1;
  for (size_t k = 1; k < peaks.size() && peaks[k].votes >= kMinVotes; ++k) {
    const Peak& e = peaks[k];
    if (AlongImageBorder(e)) continue;
    bool handled = false;
    for (Group& g : groups) {
      const int dT = e.theta - g.theta0;
      const int adT = std::abs(dT);
      const int dR = std::abs(e.rho - g.rho0);
      const int dV = g.votes0 - e.votes;
      if (adT < tolerance && dR < d) {
        // Being near is enough to be absorbed, but only peaks within 0.9 degree and fewer than 9
        // votes below the seed enter the mean. In fine mode a peak 3 degrees off is swallowed
        // without shifting the average.
        if (dV < 9 && adT <= 9) {
          g.sumTheta += e.theta, g.sumRho += e.rho, g.sumVotes += e.votes, ++g.count;
        }
        handled = true;
        break;
      }
      if (adT > kThetaCells - tolerance && adT <= kThetaCells - 1 + tolerance && e.rho <= halfD && g.rho0 <= halfD) {
        // The same line through the origin with the normal turned round.
        if (dV < 9 && adT >= 1791 && adT <= 1809) {
          // Brings theta to the seed's side before summing: seed 1795 and peak -3 differ by 1798,
          // so the peak is added as 1797. Adding -3 would ruin the mean.
          g.sumTheta += dT < 0 ? e.theta + kThetaCells : e.theta - kThetaCells;
          g.sumRho += e.rho, g.sumVotes += e.votes, ++g.count;
        }
        handled = true;
        break;
      }
    }
    if (handled || groups.size() >= kMaxGroups) continue;
    // A new group must relate to the strongest one as another side of a rectangle would; other
    // directions are dropped.
    const Group& g0 = groups[0];
    const int adT0 = std::abs(e.theta - g0.theta0);
    const int dR0 = std::abs(e.rho - g0.rho0);
    const bool parallel = adT0 < tolerance && dR0 >= d;
    const bool opposite = adT0 > kThetaCells - tolerance && adT0 <= kThetaCells - 1 + tolerance &&
                          (e.rho > halfD || g0.rho0 > halfD);
    const bool perpendicular = adT0 > 900 - tolerance && adT0 <= 899 + tolerance;
    if (parallel || opposite || perpendicular) {
      groups.push_back(Group{e.theta, e.rho, e.votes, e.theta, e.rho, e.votes, 1});
    }
  }
  return groups;
}

Selected MeanOf(const Group& g) {
  return Selected{static_cast<double>(g.sumTheta) / g.count, static_cast<double>(g.sumRho) / g.count,
                  static_cast<double>(g.sumVotes) / g.count};
}

// More than d apart: normals on the same side compare rho, opposite normals
// add them.
bool Apart(const Selected& a, const Selected& b, int d) {
  return a.theta * b.theta >= 0 ? std::fabs(a.rho - b.rho) > d : a.rho + b.rho > d;
}

// Takes the strongest group, at most one line parallel to it and at most two perpendicular ones,
// which bounds the result at four sides.
std::vector<Selected> SelectLines(const std::vector<Group>& groups, int d) {
  std::vector<Selected> lines{MeanOf(groups[0])};
  bool parallelTaken = false;
  int perpendicularTaken = -1;  // index of the first perpendicular line
  int perpendiculars = 0;
  for (size_t g = 1; g < groups.size() && lines.size() < kMaxLines; ++g) {
    const Selected candidate = MeanOf(groups[g]);
    const double diff = std::fabs(candidate.theta - lines[0].theta);
    // Theta differences reach almost 3600, so parallel means within 45 degrees of 0, 1800 or 3600:
    // -1780 against 15 gives 1795 and counts as parallel.
    const bool parallel = diff < 450 || (diff >= 1350 && diff < 2250) || diff >= 3150;
    if (parallel) {
      if (parallelTaken || !Apart(candidate, lines[0], d)) continue;
      parallelTaken = true;
    } else {
      if (perpendiculars >= 2) continue;
      if (perpendiculars == 1 && !Apart(candidate, lines[perpendicularTaken], d)) continue;
      if (perpendiculars == 0) perpendicularTaken = static_cast<int>(lines.size());
      ++perpendiculars;
    }
    lines.push_back(candidate);
  }
  return lines;
}

// Theta belongs to the normal, so a normal near 90 or -90 degrees means a line that runs across
// the page.
bool NearHorizontal(double theta) { return (theta > -1350 && theta < -450) || (theta > 450 && theta < 1350); }

// The top line (the smaller rho of the first and last near-horizontal lines)
// is strong enough when its group's mean votes exceed half the bottom's.
void CheckTopLine(const std::vector<Selected>& lines) {
  int first = -1;
  int last = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!NearHorizontal(lines[i].theta)) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  if (first < 0 || first == last) return;
  const Selected& top = lines[last].rho < lines[first].rho ? lines[last] : lines[first];
  const Selected& bottom = &top == &lines[first] ? lines[last] : lines[first];
  // The flag is only ever set here, never cleared, and stays as it was when fewer than two
  // near-horizontal lines exist.
  if (top.votes / bottom.votes > 0.5) gbTopSLOK = 1;
}

// Deviation from the nearest axis, in tenths of a degree.
double StandardDeviation(double theta) {
  // Perpendicular sides of one page give the same signed value, which lets them be averaged:
  // normals at 12 and -888 both yield -12.
  if (theta <= -1350) return -1800 - theta;
  if (theta <= -450) return -900 - theta;
  if (theta <= 450) return -theta;
  return 900 - theta;
}

// Near 45 degrees the standard rule can make sides cancel: 445 gives -445 but -448 gives 448. Here
// they give -445 and -452.
double DiagonalDeviation(double theta) {
  if (theta <= -900) return -1800 - theta;
  if (theta <= 0) return -900 - theta;
  return -theta;
}

bool DiagonalFirstLine(double theta) {
  return (theta > -1400 && theta <= -1300) || (theta > -500 && theta <= -400) || (theta > 400 && theta <= 500);
}

double SkewOf(const std::vector<Selected>& lines, size_t verticalCount, size_t horizontalCount) {
  double plain = 0.0;
  for (const Selected& l : lines) plain += StandardDeviation(l.theta);
  if (g_bRecieptSize) {
    double weighted = 0.0;
    int32_t weights = 0;
    for (const Selected& l : lines) {
      const bool nearVertical = l.theta <= -1350 || (l.theta > -450 && l.theta <= 450);
      // Each line weighs as much as the point list of its direction. With 90 vertical and 10
      // horizontal points, deviations of 10 and 20 give (900 + 200) / 100 = 11, or 1.1 degrees.
      const int32_t w = static_cast<int32_t>(nearVertical ? verticalCount : horizontalCount);
      weighted += w * StandardDeviation(l.theta);
      weights += w;
    }
    // Weights of empty lists: the plain mean of the same rule.
    if (weights != 0) return weighted / weights / 10.0;
    return plain / static_cast<double>(lines.size()) / 10.0;
  }
  if (DiagonalFirstLine(lines[0].theta)) {
    double sum = 0.0;
    for (const Selected& l : lines) sum += DiagonalDeviation(l.theta);
    return sum / static_cast<double>(lines.size()) / 10.0;
  }
  return plain / static_cast<double>(lines.size()) / 10.0;
}

_STRTLINE ToLine(const Selected& s) {
  if (s.theta == 0.0) return _STRTLINE{0.0, 0.0, 1, s.rho};
  const double theta = s.theta / 10.0 * kPiNineDigits / 180.0;
  // A line through the origin is handled apart because the slope formula below divides by rho.
  if (s.rho == 0.0) return _STRTLINE{std::tan(theta - 90.0 * kPiNineDigits / 180.0), 0.0, 0, 0.0};
  const double intercept = s.rho / std::cos(90.0 * kPiNineDigits / 180.0 - theta);
  // The slope runs from the intercept to the foot of the normal. For 45 degrees and rho 100 the
  // intercept is 141.4, the foot (70.7, 70.7) and the slope -1.
  const double slope = (std::sin(theta) * s.rho - intercept) / (std::cos(theta) * s.rho);
  return _STRTLINE{slope, intercept, 0, 0.0};
}

}  // namespace

namespace hough {

std::vector<Peak> StrongestCells(int maxDim, const PointList* vertical, const PointList* horizontal, int fine) {
  const int r = static_cast<int>(maxDim * 1.4142135623730951);
  // One byte per cell, calloc'ed per call: about 6 MB for a 1200-pixel image.
  std::unique_ptr<uint8_t, FreeDeleter> acc(
      static_cast<uint8_t*>(calloc(static_cast<size_t>(r > 0 ? r : 1) * 2 * kThetaCells, 1)));
  if (!acc || gpSinCos == nullptr) return {};
  const int step = fine ? 2 : 10;
  Vote(acc.get(), r, maxDim, step, *vertical);
  Vote(acc.get(), r, maxDim, step, *horizontal);
  const std::array<Peak, kPeaks> peaks = CollectPeaks(acc.get(), r, step);
  return std::vector<Peak>(peaks.begin(), peaks.end());
}

}  // namespace hough

int GetStraightLine(int maxDim, const PointList* vertical, const PointList* horizontal, double scale, int fine,
                    _STRTLINE* lines, double* skew) {
  const std::vector<Peak> peaks = hough::StrongestCells(maxDim, vertical, horizontal, fine);
  if (peaks.empty()) {
    Trace("[ERROR]", kSourceCore, __LINE__, "MemoryAllocate");
    return HX5_ERR_MEMORY;
  }
  if (peaks[0].votes < kMinVotes) return 0;

  const std::vector<Group> groups = GroupPeaks(peaks, fine ? 50 : 100, gnRhDiff);
  std::vector<Selected> selected = SelectLines(groups, gnRhDiff);
  if (fine) CheckTopLine(selected);
  if (scale != 1.0) {
    // Scaling waits until grouping and selection are done, since gnRhDiff is compared in the
    // search's own pixels. Angles do not change with scale.
    for (Selected& s : selected) s.rho *= scale;
  }
  *skew = SkewOf(selected, vertical->size(), horizontal->size());
  for (size_t i = 0; i < selected.size(); ++i) lines[i] = ToLine(selected[i]);
  return static_cast<int>(selected.size());
}

int RmvBadEdge2(const _HX5IMG* img, PointList* vertical, PointList* horizontal) {
  if (vertical->empty() || horizontal->empty()) return HX5_ERR_FEW_EDGES;
  const int64_t d = static_cast<int32_t>(img->nXResolution * 0.1968503937007874);
  horizontal->sort([](const _POINTP& a, const _POINTP& b) { return a.x < b.x; });
  // Both bounds are exclusive. For x 100 and d 29 the two windows hold 101 to 128 and 130 to 157.
  const auto hasPointIn = [&](int64_t low, int64_t high) {
    for (const _POINTP& h : *horizontal) {
      if (h.x > low && h.x < high) return true;
    }
    return false;
  };
  int survivors[2] = {0, 0};
  int removals[2] = {0, 0};
  const auto pass = [&](int64_t side, int index, int direction) {
    for (auto it = vertical->begin(); it != vertical->end();) {
      if (it->side != side) {
        ++it;
        continue;
      }
      const int64_t x = it->x;
      const bool reached = direction > 0 ? hasPointIn(x, x + d) && hasPointIn(x + d, x + 2 * d)
                                         : hasPointIn(x - d, x) && hasPointIn(x - 2 * d, x - d);
      if (reached) {
        ++survivors[index];
        ++it;
      } else {
        ++removals[index];
        it = vertical->erase(it);
      }
    }
  };
  pass(kSideLeft, 0, 1);
  horizontal->reverse();
  if (vertical->empty()) return HX5_ERR_FEW_EDGES;
  pass(kSideRight, 1, -1);
  for (int i = 0; i < 2; ++i) {
    // Each side needs five survivors and no more removals than survivors: 5 kept of 12 fails. The
    // lists stay pruned on failure too.
    if (survivors[i] < 5 || survivors[i] < removals[i]) return HX5_ERR_FEW_EDGES;
  }
  return HX5_OK;
}

}  // namespace vdl
