/*
 * Turns edge points into at most four side lines and a skew. FitSides does the work for both
 * public variants: RankedPeaks votes and ranks the cells, Cluster groups them around their
 * strongest members, then partners are chosen for the first candidate and ToLine converts the
 * means to slope and intercept. Distances depend on the global gd1mm, which must already fit the
 * image the points came from. The frame helpers at the end are independent of the vote and reduce
 * a vector of frame points to one limit.
 */
#include "side_fitting.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "crop_state.h"
#include "geometry.h"
#include "sincos_table.h"

namespace keztcrp {

int gnFrameL = 0, gnFrameB = 0, gnFrameR = 0, gnFrameT = 0;

namespace {

constexpr int kAngles = 1800;       // tenths of a degree over [0, 180)
constexpr int kVotedAngles = 900;   // only even tenths receive votes
constexpr int kPeaks = 384;
constexpr int kMaxCandidates = 8;
constexpr int kMinVotes = 10;

// A line by its normal: rho is the distance from the image's top-left corner, angle the normal's
// direction with y pointing up. RankedPeaks leaves rho at 0 or more; the quality check may make it
// negative again.
struct Peak {
  uint32_t votes = 0;
  int rho = 0;
  int angle = 0;  // tenths of a degree
};

struct Candidate {
  Peak first;
  double sumRho = 0, sumAngle = 0, sumVotes = 0;
  int count = 0;
  int support = 0;  // the quality check's variant only
};

const _SINCOS* SineTable() {
  if (gpSinCos != nullptr) return gpSinCos;
  // Made once and kept when no shared table is set. If making it throws, the static stays
  // uninitialised and the next call tries again.
  static _SINCOS* local = [] {
    _SINCOS* t = nullptr;
    if (!MakeSinCosTbl(&t)) throw std::bad_alloc();
    return t;
  }();
  return local;
}

int RoundRho(double rho) { return rho >= 0 ? static_cast<int>(rho + 0.5) : static_cast<int>(rho - 0.5); }

// Votes of both lists into 16-bit cells (saturating) and the strongest cells,
// ranked. Only the even angles are kept: odd ones never get a vote.
bool RankedPeaks(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts,
                 std::vector<Peak>* peaks) {
  if (n <= 0) return false;
  const _SINCOS* table = SineTable();
  std::vector<uint16_t> cells;
  try {
    cells.assign(static_cast<size_t>(2) * n * kVotedAngles, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto vote = [&](const std::list<tagPOINT>* pts) {
    for (const tagPOINT& p : *pts) {
      const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
      for (int a = 0; a < kVotedAngles; ++a) {
        const _SINCOS& sc = table[2 * a];
        const int row = n + RoundRho(x * sc.dCos - y * sc.dSin);
        if (row < 0 || row >= 2 * n) continue;
        uint16_t& cell = cells[static_cast<size_t>(row) * kVotedAngles + a];
        if (cell != 0xFFFF) ++cell;
      }
    }
  };
  vote(rowPts);
  vote(colPts);
  peaks->assign(kPeaks, Peak{});
  for (int row = 0; row < 2 * n; ++row) {
    const uint16_t* line = &cells[static_cast<size_t>(row) * kVotedAngles];
    for (int a = 0; a < kVotedAngles; ++a) {
      const uint32_t v = line[a];
      if (v <= (*peaks)[kPeaks - 1].votes) continue;
      // Equal votes go behind those already listed, so ties keep the scan order and the result is
      // repeatable.
      auto at = std::upper_bound(peaks->begin(), peaks->end(), v,
                                 [](uint32_t value, const Peak& p) { return value > p.votes; });
      peaks->insert(at, Peak{v, row - n, 2 * a});
      peaks->pop_back();
    }
  }
  for (Peak& p : *peaks) {
    // The same line with its normal reversed: row 100 is voted as angle 900 with rho -100 and
    // becomes angle -900 with rho 100.
    if (p.rho < 0) {
      p.rho = -p.rho;
      if (p.angle != 0) p.angle -= kAngles;
    }
  }
  return true;
}

struct Clustering {
  std::vector<Candidate> candidates;
  int remembered = -1;  // first peak that fitted nowhere
};

void Open(Clustering& c, const Peak& p) {
  Candidate k;
  k.first = p;
  k.sumRho = p.rho;
  k.sumAngle = p.angle;
  k.sumVotes = p.votes;
  k.count = 1;
  k.support = 1;
  c.candidates.push_back(k);
}

Clustering Cluster(const std::vector<Peak>& peaks, const Peak& seed, int D, bool qualityCheck) {
  Clustering c;
  Open(c, seed);
  const int halfD = D >> 1;
  for (int i = 1; i < kPeaks; ++i) {
    const Peak& p = peaks[i];
    if (p.votes < kMinVotes) break;
    const int absT = abs(p.angle);
    // Lines through the origin within 1.9 degrees of an axis run along the image's own top or left
    // border and are ignored.
    if (p.rho == 0 && (absT <= 19 || (absT >= 881 && absT <= 919) || absT >= 1781)) continue;
    bool belongs = false;
    for (Candidate& k : c.candidates) {
      const int dT = p.angle - k.first.angle;
      // Signed, because a second pass starts from a weaker seed: stronger peaks then give a
      // negative difference, which would wrap as unsigned.
      const bool close = static_cast<int>(k.first.votes) - static_cast<int>(p.votes) < 9;
      if (abs(dT) < 50 && abs(p.rho - k.first.rho) < D) {
        if (abs(dT) <= 9) {
          if (close) {
            k.sumRho += p.rho, k.sumAngle += p.angle, k.sumVotes += p.votes, ++k.count, ++k.support;
          } else {
            ++k.support;
          }
        }
        belongs = true;
        break;
      }
      // Near the origin one line can appear with either normal, about 180 degrees apart. With a
      // first peak at angle 2, a peak at -1796 differs by 1798 and is added as -1796 + 1800 = 4,
      // so the mean stays near 3 instead of falling between the two.
      if (abs(dT) >= 1751 && abs(dT) <= 1849 && p.rho <= halfD && k.first.rho <= halfD) {
        if (abs(dT) >= 1791 && abs(dT) <= 1809) {
          if (close) {
            k.sumAngle += dT < 0 ? p.angle + kAngles : p.angle - kAngles;
            k.sumRho += p.rho, k.sumVotes += p.votes, ++k.count, ++k.support;
          } else {
            ++k.support;
          }
        }
        belongs = true;
        break;
      }
    }
    if (belongs) continue;
    const Peak& zero = c.candidates[0].first;
    const int dT = abs(p.angle - zero.angle);
    // New candidates are judged against the first one only: parallel and at least D away, or
    // within 4.9 degrees of perpendicular. The first peak that opens nothing is remembered as a
    // seed for a second pass.
    const bool opens = (dT < 50 && abs(p.rho - zero.rho) >= D) || (dT >= 851 && dT <= 949) ||
                       (dT >= 1751 && dT <= 1849 && !(p.rho <= halfD && zero.rho <= halfD));
    if (opens && static_cast<int>(c.candidates.size()) < kMaxCandidates) {
      Open(c, p);
    } else if (c.remembered < 0) {
      c.remembered = i;
    }
  }
  (void)qualityCheck;
  return c;
}

struct Slot {
  double angle, rho;
};

// d is the size of an angle difference in tenths of a degree; anything within 45 degrees of 0, 180
// or 360 counts, so normals at -900 and 900 are parallel.
bool IsParallel(double d) { return d < 450 || (d >= 1350 && d < 2250) || d >= 3150; }

// The quality check keeps one parallel candidate (the best supported) and two
// perpendicular ones (by support).
std::vector<int> Eligible(const std::vector<Candidate>& cands, const std::vector<Slot>& lines, bool qualityCheck) {
  std::vector<int> order;
  for (size_t k = 1; k < cands.size(); ++k) order.push_back(static_cast<int>(k));
  if (!qualityCheck) return order;
  std::vector<int> parallel, perpendicular;
  for (int k : order) (IsParallel(fabs(lines[k].angle - lines[0].angle)) ? parallel : perpendicular).push_back(k);
  std::vector<int> keep;
  if (parallel.size() >= 2) {
    int best = parallel[0];
    for (int k : parallel)
      if (cands[k].support > cands[best].support) best = k;
    keep.push_back(best);
  } else {
    keep = parallel;
  }
  if (perpendicular.size() >= 3) {
    std::stable_sort(perpendicular.begin(), perpendicular.end(),
                     [&](int a, int b) { return cands[a].support > cands[b].support; });
    perpendicular.resize(2);
  }
  keep.insert(keep.end(), perpendicular.begin(), perpendicular.end());
  // Back to the order in which the candidates were opened, since FitSides takes the first ones
  // that pass.
  std::sort(keep.begin(), keep.end());
  return keep;
}

// The turn that brings a normal to its nearest axis, so all sides of a page give about the same
// value: 20 and -880 both give -20. Near 45 degrees that choice would flip: 451 and -451 would
// give 449 and -449 and average to 0. The diagonal branch gives -451 and -449 instead.
double Deviation(double A, bool diagonal) {
  if (diagonal) {
    if (A <= -900) return -1800 - A;
    if (A <= 0) return -900 - A;
    return -A;
  }
  if (A <= -1350) return -1800 - A;
  if (A <= -450) return -900 - A;
  if (A <= 450) return -A;
  return 900 - A;
}

_STRTLINE ToLine(const Slot& s) {
  _STRTLINE l{};
  if (s.angle == 0) {
    l.bVertical = 1;
    l.dX = s.rho;
    return l;
  }
  if (s.rho == 0) {
    l.dSlope = tan((s.angle - 900) / 10.0 * kPiNineDigits / 180.0);
    return l;
  }
  const double a = s.angle / 10.0;
  // The slope follows from two points of the line: the intercept (0, b) and the foot of the normal
  // (rho cos a, rho sin a). Angle -450 with rho 100 gives b = -141.4, the foot (70.7, -70.7) and
  // slope 1.
  l.dIntercept = s.rho / cos((90 - a) * kPiNineDigits / 180.0);
  l.dSlope = (sin(a * kPiNineDigits / 180.0) * s.rho - l.dIntercept) / (cos(a * kPiNineDigits / 180.0) * s.rho);
  return l;
}

int FitSides(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts, _STRTLINE* lines,
             double* pdSkew, bool qualityCheck) {
  const int D = static_cast<int>(gd1mm * (qualityCheck ? 7.5 : 12.5) + 0.5);
  std::vector<Peak> peaks;
  if (!RankedPeaks(n, rowPts, colPts, &peaks)) return 0;
  if (qualityCheck) {
    // Near-horizontal peaks with the opposite normal are turned over.
    for (Peak& p : peaks) {
      // 898 with rho 3 becomes -902 with rho -3, which can join a cluster at -900. This is how
      // negative rhos reach the sums, whose size is taken for the means.
      if (p.angle >= 896 && p.angle <= 899) {
        p.angle -= kAngles, p.rho = -p.rho;
      } else if (p.angle >= -1799 && p.angle <= -1796) {
        p.angle += kAngles, p.rho = -p.rho;
      }
    }
  }
  if (peaks[0].votes < kMinVotes) return 0;
  Clustering c = Cluster(peaks, peaks[0], D, qualityCheck);
  // A strong line without partners gives way to the remembered peak, but only if that one gathers
  // at least one more candidate.
  if (c.candidates.size() == 1 && c.remembered >= 0) {
    Clustering second = Cluster(peaks, peaks[c.remembered], D, qualityCheck);
    if (second.candidates.size() > 1) c = second;
  }
  std::vector<Slot> means;
  for (const Candidate& k : c.candidates) means.push_back(Slot{k.sumAngle / k.count, fabs(k.sumRho) / k.count});
  std::vector<Slot> slots = {means[0]};
  if (c.candidates.size() > 1) {
    const double A0 = means[0].angle;
    bool parallelTaken = false;
    int perpendicularTaken = 0;
    double firstPerpendicularRho = 0;
    for (int k : Eligible(c.candidates, means, qualityCheck)) {
      if (slots.size() >= 4) break;
      const Slot& s = means[k];
      if (IsParallel(fabs(s.angle - A0))) {
        if (parallelTaken) continue;
        // Angles of opposite sign are taken as normals pointing opposite ways, with the origin
        // between the two lines, so their distances from it add up.
        const double distance = s.angle * A0 < 0 ? s.rho + means[0].rho : fabs(s.rho - means[0].rho);
        if (distance > D) {
          slots.push_back(s);
          parallelTaken = true;
        }
      } else {
        if (perpendicularTaken >= 2) continue;
        if (perpendicularTaken == 0) {
          slots.push_back(s);
          firstPerpendicularRho = s.rho;
          perpendicularTaken = 1;
        } else if (fabs(s.rho - firstPerpendicularRho) > D) {
          slots.push_back(s);
          perpendicularTaken = 2;
        }
      }
    }
  }
  const double A0 = slots[0].angle;
  const bool diagonal = (A0 > -1400 && A0 <= -1300) || (A0 > -500 && A0 <= -400) || (A0 > 400 && A0 <= 500);
  double sum = 0;
  for (const Slot& s : slots) sum += Deviation(s.angle, diagonal);
  *pdSkew = sum / static_cast<double>(slots.size()) / 10.0;
  for (size_t j = 0; j < slots.size(); ++j) lines[j] = ToLine(slots[j]);
  return static_cast<int>(slots.size());
}

// Up to five valid ends from each end of a frame vector.
std::vector<int64_t> FrameEnds(const std::vector<tagPOINT>& frame, bool useX) {
  // -1 marks an entry without a point. The middle of a long vector is not read; on a straight edge
  // the extreme lies at an end. taken keeps a short vector from giving an entry twice.
  std::vector<int64_t> values;
  auto value = [useX](const tagPOINT& p) { return useX ? p.x : p.y; };
  std::vector<size_t> taken;
  for (size_t i = 0, n = 0; i < frame.size() && n < 5; ++i)
    if (value(frame[i]) != -1) values.push_back(value(frame[i])), taken.push_back(i), ++n;
  for (size_t i = frame.size(), n = 0; i > 0 && n < 5; --i)
    if (value(frame[i - 1]) != -1) {
      ++n;
      if (std::find(taken.begin(), taken.end(), i - 1) == taken.end()) values.push_back(value(frame[i - 1]));
    }
  return values;
}

// Left and top use the largest value, the furthest into the page, and the margin moves it further
// in; Smallest mirrors this for right and bottom. Without valid points the limit lies outside the
// image and gets no margin.
int Largest(const std::vector<tagPOINT>& frame, bool useX, int margin) {
  const std::vector<int64_t> v = FrameEnds(frame, useX);
  return v.empty() ? -1 : static_cast<int>(*std::max_element(v.begin(), v.end()) + margin);
}

int Smallest(const std::vector<tagPOINT>& frame, bool useX, int margin) {
  const std::vector<int64_t> v = FrameEnds(frame, useX);
  return v.empty() ? 0x7FFFFFFF : static_cast<int>(*std::min_element(v.begin(), v.end()) - margin);
}

}  // namespace

// Stores the pointers only, so the caller's arrays must live as long as the result is used.
void SetHoughRslt(_STRTLINE* pSL, double* pdReserved1, double* pdReserved2, double* pdReserved3, int nSL,
                  _HOUGHRSLT* pResult) {
  pResult->pSL = pSL;
  pResult->pdReserved1 = pdReserved1;
  pResult->pdReserved2 = pdReserved2;
  pResult->pdReserved3 = pdReserved3;
  pResult->nSL = nSL;
  memset(pResult->flags, 0, sizeof pResult->flags);
}

int GetSLs(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts, _STRTLINE* lines,
           double* pdSkew) {
  return FitSides(n, rowPts, colPts, lines, pdSkew, false);
}

int GetSLsAZQK(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts, _STRTLINE* lines,
               double* pdSkew) {
  return FitSides(n, rowPts, colPts, lines, pdSkew, true);
}

int GetFrameL(const std::vector<tagPOINT>& frame, int margin) { return Largest(frame, true, margin); }
int GetFrameT(const std::vector<tagPOINT>& frame, int margin) { return Largest(frame, false, margin); }
int GetFrameR(const std::vector<tagPOINT>& frame, int margin) { return Smallest(frame, true, margin); }
int GetFrameB(const std::vector<tagPOINT>& frame, int margin) { return Smallest(frame, false, margin); }

// Lines flatter than 45 degrees are measured from the horizontal, steeper ones from the vertical,
// so the sides of one page agree: -2 and 88 degrees both give 2. bVertical is not read; a vertical
// line from ToLine has slope 0 and gives 0.
void GetDskwAngle(_STRTLINE line, double* pdSkew) {
  const double a = atan(line.dSlope);
  if (a > kQuarterPi) {
    *pdSkew = kHalfPi - a;
  } else if (a > -kQuarterPi) {
    *pdSkew = -a;
  } else {
    *pdSkew = -kHalfPi - a;
  }
}

// Must match the cells allocated in RankedPeaks: 3600 bytes per unit of n, or 10.8 million for n =
// 3000.
size_t HoughAccumulatorBytes(int n) { return static_cast<size_t>(2) * n * kVotedAngles * sizeof(uint16_t); }

}  // namespace keztcrp
