#include "hough_lines.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rowcode/row_code.h"
#include "image_buffers.h"
#include "line_geometry.h"
#include "page_scratch.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"
#include "sincos_tables.h"

namespace deskew {

using dravo::RoundHalfAwaySaturating;

namespace {

constexpr int kMaxGroups = 8;
constexpr int kSameClassAngle = 50;
constexpr double kOrderAgreementLimit = 359.0;

struct LineGroup {
  int leaderRho;
  int leaderTheta;
  int leaderVotes;
  int members;
  double rhoSum;
  double thetaSum;
};

LineGroup GroupFromPeak(const _HOUGH_XFORM_DATA* peaks, int i) {
  return LineGroup{peaks->pnRho[i], peaks->pnTheta[i], peaks->pnVotes[i], 1, static_cast<double>(peaks->pnRho[i]),
                   static_cast<double>(peaks->pnTheta[i])};
}

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Offers peak i to the first group of its class: true when a group of its
// class exists (whether it kept the peak or dropped it).
bool OfferToGroups(const _HOUGH_XFORM_DATA* peaks, int i, int tolerance, LineGroup* groups, int groupCount) {
  const int rho = peaks->pnRho[i], theta = peaks->pnTheta[i];
  for (int j = 0; j < groupCount; ++j) {
    LineGroup& g = groups[j];
    const int d = theta - g.leaderTheta;
    if (!IsSameClass(rho, g.leaderRho, tolerance, d, kSameClassAngle)) continue;
    if (g.leaderVotes - peaks->pnVotes[i] > 8) return true;
    if (abs(d) <= 9) {
      g.thetaSum += theta;
    } else if (Within(abs(d), 1791, 1809)) {
      g.thetaSum += d < 0 ? theta + 1800 : theta - 1800;
    } else {
      return true;
    }
    ++g.members;
    g.rhoSum += rho;
    return true;
  }
  return false;
}

// Can peak i lead a group of its own beside group 0?
bool FoundsGroup(const _HOUGH_XFORM_DATA* peaks, int i, const LineGroup& first, int half) {
  const int rho = peaks->pnRho[i];
  const int d0 = abs(peaks->pnTheta[i] - first.leaderTheta);
  if (d0 <= 49 || Within(d0, 851, 949)) return true;
  return Within(d0, 1751, 1849) && !(rho <= half && first.leaderRho <= half);
}

// One visit of the peaks with group 0 led by peak `leader`, passing over
// peak `skip`. Returns the number of groups.
int VisitPeaks(const _HOUGH_XFORM_DATA* peaks, int tolerance, int leader, int skip, LineGroup* groups,
               int* firstStray) {
  groups[0] = GroupFromPeak(peaks, leader);
  int count = 1;
  for (int i = 1; i < peaks->nCount && peaks->pnVotes[i] >= kMinPeakVotes && count < kMaxGroups; ++i) {
    if (i == skip) continue;
    if (IsAlmostAxis(peaks->pnRho[i], peaks->pnTheta[i])) continue;
    if (OfferToGroups(peaks, i, tolerance, groups, count)) continue;
    if (FoundsGroup(peaks, i, groups[0], tolerance / 2)) {
      groups[count++] = GroupFromPeak(peaks, i);
    } else if (*firstStray < 0) {
      *firstStray = i;
    }
  }
  return count;
}

// Distance between two parallel sides given in normal form.
double Separation(double rho, double theta, double rho0, double theta0) {
  return theta * theta0 >= 0 ? fabs(rho - rho0) : rho + rho0;
}

void MeanOf(const LineGroup& g, double* rho, double* theta) {
  *rho = fabs(g.rhoSum) / g.members;
  *theta = g.thetaSum / g.members;
}

// The angles [First(i), End(i)) at which votes can reach accumulator row
// firstRow + i: a distance x cos t - y sin t of a point in the points'
// bounding box lies between those of the box's corners (two rows spare for
// the rounding). Sweeping the angles up, a row gets its first when the rows
// reached so far first take it in; down, its last. A page's points reach a
// band of cells that winds through the rows, near half of them.
class RowAngles {
 public:
  // Every angle of `rows` rows.
  explicit RowAngles(int rows) : m_first(rows, 0), m_end(rows, kHoughAngles) {}
  RowAngles(const PointList* lists, int diagonal, int firstRow, int endRow)
      : m_first(endRow - firstRow, kHoughAngles), m_end(endRow - firstRow, 0) {
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int side = 0; side < kSides; ++side)
      for (const tagPOINT& p : lists[side]) {
        const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
        x0 = any ? std::min(x0, x) : x, x1 = any ? std::max(x1, x) : x;
        y0 = any ? std::min(y0, y) : y, y1 = any ? std::max(y1, y) : y;
        any = true;
      }
    if (!any || endRow <= firstRow) return;
    // Rows [*from, *to] of angle t, from the first voted row on.
    auto rowsAt = [&](int t, int* from, int* to) {
      const double c = gSinCos[2 * t].dCos, s = gSinCos[2 * t].dSin;
      const double least = std::min(x0 * c, x1 * c) - std::max(y0 * s, y1 * s);
      const double most = std::max(x0 * c, x1 * c) - std::min(y0 * s, y1 * s);
      const double last = endRow - 1 - firstRow;
      *from = static_cast<int>(std::clamp(floor(least) - 2 + diagonal - firstRow, 0.0, last));
      *to = static_cast<int>(std::clamp(ceil(most) + 2 + diagonal - firstRow, 0.0, last));
    };
    int low = 0, high = -1;  // the rows reached so far
    for (int t = 0; t < kHoughAngles; ++t) {
      int from, to;
      rowsAt(t, &from, &to);
      if (high < low) low = to + 1, high = to;
      for (int r = from; r < low; ++r) m_first[r] = static_cast<int16_t>(t);
      for (int r = high + 1; r <= to; ++r) m_first[r] = static_cast<int16_t>(t);
      low = std::min(low, from), high = std::max(high, to);
    }
    low = 0, high = -1;
    for (int t = kHoughAngles - 1; t >= 0; --t) {
      int from, to;
      rowsAt(t, &from, &to);
      if (high < low) low = to + 1, high = to;
      for (int r = from; r < low; ++r) m_end[r] = static_cast<int16_t>(t + 1);
      for (int r = high + 1; r <= to; ++r) m_end[r] = static_cast<int16_t>(t + 1);
      low = std::min(low, from), high = std::max(high, to);
    }
  }
  int First(int i) const { return m_first[i]; }
  int End(int i) const { return std::max<int>(m_first[i], m_end[i]); }

 private:
  std::vector<int16_t> m_first, m_end;
};

// Cell t of accumulator row `row` enters the descending peak list if it
// beats its last entry; equal votes keep the earlier cell first.
void OfferCell(_HOUGH_XFORM_DATA* peaks, int row, int t, int v, int diagonal) {
  const int last = peaks->nCount - 1;
  if (v <= peaks->pnVotes[last]) return;
  // The first entry below v, found by halving: the list is descending.
  const int j = static_cast<int>(
      std::partition_point(peaks->pnVotes, peaks->pnVotes + last, [v](int32_t e) { return e >= v; }) - peaks->pnVotes);
  const size_t moved = static_cast<size_t>(last - j) * sizeof(int32_t);
  memmove(peaks->pnVotes + j + 1, peaks->pnVotes + j, moved);
  memmove(peaks->pnTheta + j + 1, peaks->pnTheta + j, moved);
  memmove(peaks->pnRho + j + 1, peaks->pnRho + j, moved);
  peaks->pnVotes[j] = v;
  peaks->pnTheta[j] = 2 * t;
  peaks->pnRho[j] = row - diagonal;
}

// Most cells lose to the last peak: 32 of them are passed over at once when
// their largest (a maximum the compiler vectorises) does not beat it; the
// others are offered in order.
void TakePeaksPlain(const uint8_t* accumulator, int diagonal, int firstRow, int endRow, const RowAngles& angles,
                    _HOUGH_XFORM_DATA* peaks) {
  const int last = peaks->nCount - 1;
  for (int row = firstRow; row < endRow; ++row) {
    const uint8_t* cells = accumulator + static_cast<size_t>(row) * kHoughAngles;
    int t = angles.First(row - firstRow);
    const int end = angles.End(row - firstRow);
    for (; t + 32 <= end; t += 32) {
      uint8_t largest = 0;
      for (int k = t; k < t + 32; ++k) largest = std::max(largest, cells[k]);
      if (largest <= peaks->pnVotes[last]) continue;
      for (int k = t; k < t + 32; ++k) OfferCell(peaks, row, k, cells[k], diagonal);
    }
    for (; t < end; ++t)
      if (cells[t] > peaks->pnVotes[last]) OfferCell(peaks, row, t, cells[t], diagonal);
  }
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Most cells lose to the last peak: 32 of them are passed over at once
// when none beats it; the others are offered in order as in the plain loop.
__attribute__((target("avx2"))) void TakePeaksAvx2(const uint8_t* accumulator, int diagonal, int firstRow,
                                                   int endRow, const RowAngles& angles, _HOUGH_XFORM_DATA* peaks) {
  const int last = peaks->nCount - 1;
  for (int row = firstRow; row < endRow; ++row) {
    const uint8_t* cells = accumulator + static_cast<size_t>(row) * kHoughAngles;
    int t = angles.First(row - firstRow);
    const int end = angles.End(row - firstRow);
    for (; t + 32 <= end; t += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + t));
      const __m256i floor = _mm256_set1_epi8(static_cast<char>(peaks->pnVotes[last]));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, floor), floor)) == -1) continue;
      for (int k = t; k < t + 32; ++k) OfferCell(peaks, row, k, cells[k], diagonal);
    }
    for (; t < end; ++t)
      if (cells[t] > peaks->pnVotes[last]) OfferCell(peaks, row, t, cells[t], diagonal);
  }
}

}  // namespace
#endif

namespace {

// Rows [firstRow, endRow) of the accumulator, each over its angles; the
// other cells must hold no vote.
void TakePeaksInRows(const uint8_t* accumulator, int diagonal, int firstRow, int endRow, const RowAngles& angles,
                     _HOUGH_XFORM_DATA* peaks) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
    return TakePeaksAvx2(accumulator, diagonal, firstRow, endRow, angles, peaks);
#endif
  TakePeaksPlain(accumulator, diagonal, firstRow, endRow, angles, peaks);
}

// The accumulator rows the points can vote in, [*first, *end): a distance
// rho = x cos t - y sin t (0 <= t < 180 degrees, so sin t >= 0) lies within
// the point's distance from the origin either way and is at most |x| plus
// max(-y, 0); two rows spare for the rounding. A page's points lie right of
// and below the origin, so the rows above -diagonal + width stay unused and
// need no clearing.
void VotedRows(const PointList* lists, int diagonal, int* first, int* end) {
  double farthest = 0, highest = 0;
  for (int side = 0; side < kSides; ++side)
    for (const tagPOINT& p : lists[side]) {
      const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
      const double distance = sqrt(x * x + y * y);
      farthest = std::max(farthest, distance);
      highest = std::max(highest, std::min(distance, fabs(x) + std::max(-y, 0.0)));
    }
  const double rows = 2.0 * diagonal;
  *first = static_cast<int>(std::min(rows, std::max(0.0, floor(diagonal - farthest) - 2)));
  *end = static_cast<int>(std::min(rows, std::max(0.0, ceil(diagonal + highest) + 3)));
  if (*end < *first) *end = *first;
}

}  // namespace

void TakePeaks(const uint8_t* accumulator, int diagonal, _HOUGH_XFORM_DATA* peaks) {
  TakePeaksInRows(accumulator, diagonal, 0, 2 * diagonal, RowAngles(2 * diagonal), peaks);
}

namespace {

// rho >= 0 and -1800 < theta < 1800.
void NormalisePeaks(_HOUGH_XFORM_DATA* peaks) {
  for (int i = 0; i < peaks->nCount; ++i) {
    if (peaks->pnRho[i] >= 0) continue;
    peaks->pnRho[i] = -peaks->pnRho[i];
    if (peaks->pnTheta[i] > 0) peaks->pnTheta[i] -= 1800;
  }
}

void FreePeaks(_HOUGH_XFORM_DATA* peaks) {
  FreeMem(peaks->pbyAccumulator);
  FreeMem(peaks->pnVotes);
  FreeMem(peaks->pnTheta);
  FreeMem(peaks->pnRho);
  *peaks = _HOUGH_XFORM_DATA{};
}

int AllocInts(int32_t** p, int count) {
  uint8_t* block;
  const int result = AllocMem(&block, static_cast<int64_t>(count) * sizeof(int32_t));
  *p = reinterpret_cast<int32_t*>(block);
  return result;
}

double Radians(double tenths) { return tenths / 10.0 * dravo::kPi / 180.0; }

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The distances of one point for every angle, four at a time: the same
// products and difference as the scalar loop (no fused multiply-add in this
// target), the same half-away rounding, then truncation. A distance beyond
// 32 bits comes out as INT32_MIN, outside the accumulator as the scalar
// saturated one is. Each angle's cell index is made in the lanes too, so the
// votes of a point whose distances all fall inside (every point on the page)
// just count their cells.
constexpr int kMaxLaneOffset = INT32_MAX / (2 * kHoughAngles);

// The votes of a point some of whose distances fall outside the
// accumulator: each angle's on its own.
void VoteWhereInside(const int32_t* rho, int offset, uint8_t* accumulator) {
  for (int t = 0; t < kHoughAngles; ++t) {
    const int64_t r = rho[t];
    if (r < -offset || r >= offset) continue;
    uint8_t& votes = accumulator[static_cast<size_t>(r + offset) * kHoughAngles + t];
    if (votes < 255) ++votes;
  }
}

// A vote that saturates at 255 in two instructions on the cell in memory:
// the compare borrows (sets the carry) just where the cell is below 255, and
// the carry is added. Most of the votes' time goes here.
inline void CountVote(uint8_t& votes) { asm("cmpb $0xff, %0\n\tadcb $0, %0" : "+m"(votes) : : "cc"); }

__attribute__((target("avx2"))) void VoteAvx2(const PointList& list, int offset, uint8_t* accumulator) {
  alignas(32) double cosines[kHoughAngles], sines[kHoughAngles];
  for (int t = 0; t < kHoughAngles; ++t) cosines[t] = gSinCos[2 * t].dCos, sines[t] = gSinCos[2 * t].dSin;
  alignas(32) int32_t rho[kHoughAngles], cell[kHoughAngles];
  const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5), minusHalf = _mm256_set1_pd(-0.5);
  // A row r + offset in [0, 2 offset) lies inside; the lanes wrap as 32-bit
  // sums, which leaves every distance outside below 0 or at 2 offset and up.
  const __m128i shift = _mm_set1_epi32(offset), lastRow = _mm_set1_epi32(2 * offset - 1);
  const __m128i rowCells = _mm_set1_epi32(kHoughAngles), four = _mm_set1_epi32(4);
  for (const tagPOINT& p : list) {
    const __m256d x = _mm256_set1_pd(static_cast<double>(p.x)), y = _mm256_set1_pd(static_cast<double>(p.y));
    __m128i angle = _mm_setr_epi32(0, 1, 2, 3), inside = _mm_set1_epi32(-1);
    for (int t = 0; t < kHoughAngles; t += 4, angle = _mm_add_epi32(angle, four)) {
      const __m256d v = _mm256_sub_pd(_mm256_mul_pd(x, _mm256_load_pd(cosines + t)),
                                      _mm256_mul_pd(y, _mm256_load_pd(sines + t)));
      const __m256d away = _mm256_blendv_pd(minusHalf, half, _mm256_cmp_pd(v, zero, _CMP_GE_OQ));
      const __m128i r = _mm256_cvttpd_epi32(_mm256_add_pd(v, away));
      _mm_store_si128(reinterpret_cast<__m128i*>(rho + t), r);
      const __m128i row = _mm_add_epi32(r, shift);
      // Unsigned, a row inside is at most the last.
      inside = _mm_and_si128(inside, _mm_cmpeq_epi32(_mm_min_epu32(row, lastRow), row));
      _mm_store_si128(reinterpret_cast<__m128i*>(cell + t), _mm_add_epi32(_mm_mullo_epi32(row, rowCells), angle));
    }
    if (_mm_test_all_ones(inside)) {
#pragma GCC unroll 4
      for (int t = 0; t < kHoughAngles; ++t) CountVote(accumulator[cell[t]]);
      continue;
    }
    VoteWhereInside(rho, offset, accumulator);
  }
}
static_assert(kHoughAngles % 4 == 0, "four angles a step");

// The plain level's votes: the distances two angles at a time in SSE2 lanes,
// as VoteAvx2 makes them; the rows inside are tested in the lanes too, so a
// point wholly inside just counts its cells.
void VoteSse2(const PointList& list, int offset, uint8_t* accumulator) {
  alignas(16) double cosines[kHoughAngles], sines[kHoughAngles];
  for (int t = 0; t < kHoughAngles; ++t) cosines[t] = gSinCos[2 * t].dCos, sines[t] = gSinCos[2 * t].dSin;
  alignas(16) int32_t rho[kHoughAngles + 2], rows[kHoughAngles + 2];
  const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
  // As in VoteAvx2, a row r + offset wraps to below 0 or to 2 offset and up
  // where r lies outside.
  const __m128i shift = _mm_set1_epi32(offset), below = _mm_set1_epi32(-1), end = _mm_set1_epi32(2 * offset);
  for (const tagPOINT& p : list) {
    const __m128d x = _mm_set1_pd(static_cast<double>(p.x)), y = _mm_set1_pd(static_cast<double>(p.y));
    __m128i inside = _mm_set1_epi32(-1);
    for (int t = 0; t < kHoughAngles; t += 2) {
      const __m128d v = _mm_sub_pd(_mm_mul_pd(x, _mm_load_pd(cosines + t)), _mm_mul_pd(y, _mm_load_pd(sines + t)));
      const __m128d up = _mm_cmpge_pd(v, zero);
      const __m128d away = _mm_or_pd(_mm_and_pd(up, half), _mm_andnot_pd(up, minusHalf));
      const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(v, away));  // two distances, the upper lanes 0
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rho + t), r);
      const __m128i row = _mm_add_epi32(r, shift);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + t), row);
      inside = _mm_and_si128(inside, _mm_and_si128(_mm_cmpgt_epi32(row, below), _mm_cmpgt_epi32(end, row)));
    }
    // Only the two lower lanes hold distances.
    if ((_mm_movemask_epi8(inside) & 0xFF) == 0xFF) {
      uint8_t* column = accumulator;
#pragma GCC unroll 4
      for (int t = 0; t < kHoughAngles; ++t, ++column) CountVote(column[static_cast<size_t>(rows[t]) * kHoughAngles]);
      continue;
    }
    VoteWhereInside(rho, offset, accumulator);
  }
}

}  // namespace
#endif

void Vote(const PointList& list, int offset, uint8_t* accumulator) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The lanes' cell indices hold 32 bits.
  if (offset > 0 && offset <= kMaxLaneOffset) {
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) return VoteAvx2(list, offset, accumulator);
    return VoteSse2(list, offset, accumulator);
  }
#endif
  const _SINCOS* table = gSinCos;
  for (const tagPOINT& p : list) {
    const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
    for (int t = 0; t < kHoughAngles; ++t) {
      const _SINCOS& sc = table[2 * t];
      const int64_t rho = RoundHalfAwaySaturating<int64_t>(x * sc.dCos - y * sc.dSin);
      // A point outside the image could reach beyond the accumulator.
      if (rho < -offset || rho >= offset) continue;
      uint8_t& cell = accumulator[static_cast<size_t>(rho + offset) * kHoughAngles + t];
      if (cell < 255) ++cell;  // saturates: a long side keeps its votes
    }
  }
}

bool IsAlmostAxis(int rho, int theta) {
  if (rho != 0) return false;
  const int a = abs(theta);
  return a <= 19 || Within(a, 881, 919) || Within(a, 1781, 1819);
}

bool IsSameClass(int rho1, int rho2, int tolerance, int angleDiff, int angleTolerance) {
  const int d = abs(angleDiff);
  if (d < angleTolerance) return abs(rho1 - rho2) < tolerance;
  if (d > 1800 - angleTolerance && d <= 1799 + angleTolerance)
    return rho1 <= tolerance / 2 && rho2 <= tolerance / 2;
  return false;
}

int Make8Groups(const _HOUGH_XFORM_DATA* peaks, double pixelsPerMm, double* distances, double* angles) {
  if (peaks->pnVotes[0] < kMinPeakVotes) return 0;
  const int tolerance = static_cast<int>(pixelsPerMm * 12.5 + 0.5);

  LineGroup groups[kMaxGroups];
  int firstStray = -1;
  int groupCount = VisitPeaks(peaks, tolerance, 0, -1, groups, &firstStray);
  if (groupCount == 1 && firstStray >= 0) {
    LineGroup second[kMaxGroups];
    int unused = -1;
    const int secondCount = VisitPeaks(peaks, tolerance, firstStray, firstStray, second, &unused);
    if (secondCount > 1) {
      std::copy(second, second + secondCount, groups);
      groupCount = secondCount;
    }
  }

  MeanOf(groups[0], &distances[0], &angles[0]);
  int slots = 1;
  bool parallelAccepted = false;
  int orthogonalAccepted = 0, firstOrthogonalSlot = -1;
  for (int j = 1; j < groupCount && slots < 4; ++j) {
    double rho, theta;
    MeanOf(groups[j], &rho, &theta);
    if (!IsOrthogonal_New(fabs(theta - angles[0]))) {
      if (parallelAccepted) continue;
      distances[slots] = rho;
      angles[slots] = theta;
      if (Separation(rho, theta, distances[0], angles[0]) > tolerance) {
        parallelAccepted = true;
        ++slots;
      }
    } else {
      if (orthogonalAccepted >= 2) continue;
      distances[slots] = rho;
      angles[slots] = theta;
      if (orthogonalAccepted == 0) {
        firstOrthogonalSlot = slots++;
        orthogonalAccepted = 1;
      } else if (Separation(rho, theta, distances[firstOrthogonalSlot], angles[firstOrthogonalSlot]) > tolerance) {
        orthogonalAccepted = 2;
        ++slots;
      }
    }
  }
  return slots;
}

double GetAveragedDeskewAngle(const double* angles, int count) {
  if (count <= 0) return 0;
  const double first = angles[0];
  const bool nearDiagonal = (first > -1400 && first <= -1300) || (first > -500 && first <= -400) ||
                            (first > 400 && first <= 500);
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const double v = angles[i];
    if (nearDiagonal) {
      sum += v <= -900 ? -1800 - v : v <= 0 ? -900 - v : -v;
    } else {
      sum += v <= -1350 ? -1800 - v : v <= -450 ? -900 - v : v <= 450 ? -v : 900 - v;
    }
  }
  return sum / count / 10.0;
}

void Get4LinesFromRhoTheta(const double* distances, const double* angles, int count, _LINE* lines) {
  for (int i = 0; i < std::min(count, 4); ++i) {
    const double rho = distances[i], theta = angles[i];
    _LINE l{};
    if (IsEqual(theta, 900) || IsEqual(theta, 2700)) {
      l.dIntercept = -rho;
    } else if (IsEqual(theta, 0) || IsEqual(theta, 1800)) {
      l.bVertical = true;
      l.dX = rho;
    } else if (IsEqual(rho, 0)) {
      l.dSlope = tan(Radians(theta - 900));
    } else {
      const double s = cos(Radians(900 - theta));
      const double c = cos(Radians(theta));
      l.dSlope = (s * rho - rho / s) / (c * rho);
      l.dIntercept = rho / s;
    }
    lines[i] = l;
  }
}

int ExamineLineOrder(_LINE* lines, int count, const double* angles) {
  uint8_t* block;
  if (AllocMem(&block, static_cast<int64_t>(count) * count * sizeof(double)) != 0) return 34;
  double* matrix = reinterpret_cast<double*>(block);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) {
      double d = fabs(angles[i] - angles[j]);
      if (d > 450) d = fabs(d - 900);
      matrix[i * count + j] = d;
    }
  int winner = -1;
  double best = kOrderAgreementLimit;
  for (int i = 0; i < count; ++i) {
    double sum = 0;
    for (int j = 0; j < count; ++j) sum += matrix[i * count + j];
    if (sum < best) {
      best = sum;
      winner = i;
    }
  }
  FreeMem(matrix);
  if (winner > 0) std::swap(lines[0], lines[winner]);
  return 0;
}

int TakeVotedPeaks(const PointList* lists, int diagonal, _HOUGH_XFORM_DATA* peaks) {
  if (diagonal < 0) diagonal = 0;
  // The accumulator is page-sized: a kept block cleared here costs less than
  // a fresh one's faults; only the cells votes can reach are cleared and read.
  const size_t cells = size_t{2} * kHoughAngles * static_cast<size_t>(diagonal);
  int firstRow = 0, endRow = 0;
  VotedRows(lists, diagonal, &firstRow, &endRow);
  const RowAngles angles(lists, diagonal, firstRow, endRow);
  uint8_t* accumulator = static_cast<uint8_t*>(qorimgproc::TakePageScratch(cells > 0 ? cells : 1));
  if (accumulator == nullptr) return 34;
  for (int row = firstRow; row < endRow; ++row) {
    const int first = angles.First(row - firstRow), end = angles.End(row - firstRow);
    memset(accumulator + size_t{kHoughAngles} * row + first, 0, end - first);
  }
  for (int side = 0; side < kSides; ++side) Vote(lists[side], diagonal, accumulator);
  TakePeaksInRows(accumulator, diagonal, firstRow, endRow, angles, peaks);
  qorimgproc::GivePageScratch(accumulator);
  return 0;
}

int HoughXform(const PointList* lists, int diagonal, int pixelsPerMm, _LINE* lines, int* count,
               double* angleDegrees) {
  *count = 0;
  _HOUGH_XFORM_DATA peaks{};
  peaks.nCount = kHoughPeaks;
  if (AllocInts(&peaks.pnVotes, kHoughPeaks) != 0 || AllocInts(&peaks.pnTheta, kHoughPeaks) != 0 ||
      AllocInts(&peaks.pnRho, kHoughPeaks) != 0 || TakeVotedPeaks(lists, diagonal, &peaks) != 0) {
    FreePeaks(&peaks);
    return 34;
  }
  NormalisePeaks(&peaks);

  double distances[4], angles[4];
  const int sides = Make8Groups(&peaks, pixelsPerMm, distances, angles);
  FreePeaks(&peaks);
  if (sides == 0) return 54;
  *angleDegrees = GetAveragedDeskewAngle(angles, sides);
  Get4LinesFromRhoTheta(distances, angles, sides, lines);
  *count = std::min(sides, 4);
  if (*count >= 3) ExamineLineOrder(lines, *count, angles);
  return 0;
}

}  // namespace deskew
