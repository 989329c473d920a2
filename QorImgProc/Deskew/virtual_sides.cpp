/*
 * Places missing document sides by trying straight lines over the image and keeping the first
 * whose samples do not look like empty backing. SetFirstVirtualLine and SetVirtualLines lead
 * either to shifted parallels (SearchParallel) or to perpendicular probes (ProbeBetweenParallels);
 * both test a line through CrossesSomething, which samples it, takes the gradient and asks
 * IsSolid. The profile and gradient buffers are scratch, cleared for each tested line and indexed
 * by image column or row, so n must cover the larger image dimension. Lines use an upward y axis:
 * a flat line with intercept -120 lies on row 120.
 */
#include "virtual_sides.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "edge_search.h"
#include "line_geometry.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::RoundHalfAwaySaturating;
using dravo::TruncSaturating;

namespace {

using dravo::kPi;
constexpr int kRangeMargin = 16;              // pixels beyond the crossings with the other sides
// 122895 / 15 = 8193, one more than 32 * 256, so the limit counts profile values in 1/256 of a
// grey level.
constexpr unsigned kBrightRunSum = 122895;    // 15 samples above 32 grey levels on average
constexpr int kBrightRunLength = 15;
constexpr int kCandidateDistancesMm[] = {50, 40, 30, 20, 10};

// Samples the points pointAt(c) for c from lo to hi; the walk is clipped to
// the coordinates at which a point can be inside, which gives the same run.
template <typename PointAt>
void Walk(const I3ipImageInfo* img, int window, int lo, int hi, int limit, int* start, int* end, unsigned* profile,
          PointAt pointAt) {
  // The callers pass *start and *end as lo and hi too; those are copies, so resetting the outputs
  // to -1 does not lose the range.
  const int half = window / 2;
  if (lo > hi) std::swap(lo, hi);
  *start = *end = -1;
  // The clipping also keeps profile[c] inside the buffer: with window 3 and limit 1000, c stays
  // within 1..998. If nothing is left of the range, the loop does not run and both outputs remain
  // -1.
  lo = std::max(lo, half);
  hi = std::min(hi, limit - 1 - half);
  const int64_t maxX = static_cast<int64_t>(img->width) - 1 - half;
  const int64_t maxY = static_cast<int64_t>(img->height) - 1 - half;
  const int stride = static_cast<int>(img->bytesPerLine);
  for (int c = lo; c <= hi; ++c) {
    int64_t x, y;
    pointAt(c, &x, &y);
    // A margin of half on each side keeps a window centred on the point within the image. The test
    // runs on 64-bit values before any address is formed, since a line can pass far outside the
    // image.
    const bool inside = x >= half && x <= maxX && y >= half && y <= maxY;
    if (!inside) {
      // A straight line enters and leaves a rectangle once, so the first point outside after the
      // start ends the run.
      if (*start != -1) {
        *end = c - 1;
        return;
      }
      continue;
    }
    if (*start == -1) *start = c;
    profile[c] = GetAverage(img->data + y * img->bytesPerLine + x, stride, window);
  }
  if (*start != -1) *end = hi;
}


// Nearly parallel lines can cross very far away. The limit of 2^30 leaves room to add or subtract
// kRangeMargin without overflowing an int.
int ClampCoordinate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); }

// The walked coordinate of a crossing: its row for a steep probe, else its column.
int CrossingCoordinate(const _LINE& probe, const _LINE& side, bool steep) {
  tagPOINT p;
  GetVertex(probe, side, &p);
  return ClampCoordinate(steep ? -p.y : p.x);
}

// The range between the crossings with two sides, widened at both ends.
void RangeBetween(const _LINE& probe, const _LINE& a, const _LINE& b, bool steep, int* lo, int* hi) {
  // The margin goes outwards whichever side comes first: crossings 100 and 300 give 84..316, while
  // 300 and 100 give 316 and 84, which Walk swaps.
  const int c1 = CrossingCoordinate(probe, a, steep), c2 = CrossingCoordinate(probe, b, steep);
  if (c1 < c2) {
    *lo = c1 - kRangeMargin;
    *hi = c2 + kRangeMargin;
  } else {
    *lo = c1 + kRangeMargin;
    *hi = c2 - kRangeMargin;
  }
}

// Clears the buffers, samples the line over [lo, hi] and tests it: true when
// something was sampled and it is not solid.
bool CrossesSomething(const I3ipImageInfo* img, _LINE& line, int lo, int hi, unsigned* profile, int* gradient,
                      int n, const EXT_CROP_INFO& ext) {
  // Walk writes just the sampled run, so values from the previous candidate would otherwise stay
  // in the buffer and produce false edges in the gradient.
  memset(profile, 0, sizeof(unsigned) * n);
  memset(gradient, 0, sizeof(int) * n);
  int start = lo, end = hi;
  // start and end go in as the wanted range and come back as the sampled run, so IsSolid judges
  // nothing outside it. A line that misses the image returns -1 and is not taken.
  GetAverageAlongLine(img, line, 3, &start, &end, profile);
  if (start == -1) return false;
  GetGradient(profile, n, gradient);
  return !IsSolid(profile, gradient, n, start, end, ext);
}

// Must agree with the slope test in GetAverageAlongLine (45 degrees is slope 1); otherwise a range
// worked out in rows would be walked in columns.
bool IsSteep(const _LINE& l, double theta) { return l.bVertical || fabs(theta) > kPi / 4; }

// Candidates parallel to `source` at 50 down to 10 mm on either side; the
// first that crosses something goes to *target. flatSign is the direction
// of the first candidate's intercept for a flat source. `range` gives the
// walked range of a candidate.
template <typename Range>
bool SearchParallel(const I3ipImageInfo* img, const _LINE& source, double theta, int flatSign, _LINE* target,
                    unsigned* profile, int* gradient, int n, const EXT_CROP_INFO& ext, Range range) {
  // Going from far to near makes the outermost crossing line win, and both directions are tried at
  // one distance before the next. At 300 dots per inch, 50 mm is 50 * 300 / 25.4 = 590.6 pixels.
  for (int mm : kCandidateDistancesMm) {
    const double d = mm * img->resolution / 25.4;
    _LINE candidates[2] = {source, source};
    if (source.bVertical) {
      candidates[0].dX -= d;
      candidates[1].dX += d;
    } else if (IsEqual(source.dSlope, 0)) {
      // A larger intercept is a smaller row, so flatSign 1 tries the line above the source first
      // and -1 the line below.
      candidates[0].dIntercept += flatSign * d;
      candidates[1].dIntercept -= flatSign * d;
    } else {
      // Turns the perpendicular distance into a shift along the y axis, d / cos(theta): at 45
      // degrees a distance of 100 needs an intercept change of 141.4.
      const double offset = d / sin(kPi / 2 - fabs(theta));
      candidates[0].dIntercept += offset;
      candidates[1].dIntercept -= offset;
    }
    for (_LINE& candidate : candidates) {
      int lo, hi;
      range(candidate, &lo, &hi);
      if (CrossesSomething(img, candidate, lo, hi, profile, gradient, n, ext)) {
        *target = candidate;
        return true;
      }
    }
  }
  return false;
}

// The whole image across the line's walking direction.
auto WholeRange(const I3ipImageInfo* img, double theta) {
  // Captured by value, because the lambda is used after this function has returned.
  return [img, theta](const _LINE& candidate, int* lo, int* hi) {
    *lo = 0;
    *hi = static_cast<int>(IsSteep(candidate, theta) ? img->height : img->width) - 1;
  };
}

// Probes perpendicular to the found pair lines[0], lines[1], halving from
// the middle of the strip towards endPass1's far side, then endPass2's.
// makeProbe(v) is the probe for value v.
template <typename MakeProbe>
bool ProbeBetweenParallels(const I3ipImageInfo* img, _LINE* lines, double endPass1, double endPass2, bool steep,
                           unsigned* profile, int* gradient, int n, const EXT_CROP_INFO& ext, MakeProbe makeProbe) {
  // Pass 1 moves a, so its values close in on endPass2; pass 2 moves b and closes in on endPass1.
  // For 0 and 1000 the passes try 500, 750, 875... and then 500, 250, 125..., ten probes each
  // before the gap falls below one pixel.
  for (int pass = 1; pass <= 2; ++pass) {
    double a = endPass1, b = endPass2;
    while (fabs(b - a) >= 1.0) {
      const double value = (a + b) * 0.5;
      _LINE probe = makeProbe(value);
      int lo, hi;
      RangeBetween(probe, lines[0], lines[1], steep, &lo, &hi);
      if (CrossesSomething(img, probe, lo, hi, profile, gradient, n, ext)) {
        lines[2] = probe;
        lines[3] = probe;
        return true;
      }
      (pass == 1 ? a : b) = value;
    }
  }
  return false;
}

}  // namespace

double LineAngle(const _LINE& l) {
  // Tested before the slope because a vertical _LINE may carry slope 0, as the probes of
  // SetTwoVertParallelLines do, and would then pass for a flat one.
  if (l.bVertical) return kPi / 2;
  if (IsEqual(l.dSlope, 0)) return 0;
  return atan(l.dSlope);
}

void GetAverageAlongLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end,
                         unsigned* profile) {
  // Walks along the axis that changes faster, so that neighbouring samples are at most about a
  // pixel apart on the other axis and no stretch of the line is skipped.
  if (line.bVertical || fabs(line.dSlope) > 1.0) {
    GetAverageAlongNearlyVertLine(img, line, window, start, end, profile);
  } else {
    GetAverageAlongNearlyHorzLine(img, line, window, start, end, profile);
  }
}

void GetAverageAlongNearlyHorzLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end,
                                   unsigned* profile) {
  const int width = static_cast<int>(img->width);
  if (IsEqual(line.dSlope, 0)) {
    // Rounds the negated intercept to a row: -120.4 gives 120.9 and row 120, -120.6 gives 121.1
    // and row 121.
    const int64_t row = TruncSaturating<int64_t>(0.5 - line.dIntercept);
    Walk(img, window, *start, *end, width, start, end, profile, [row](int x, int64_t* px, int64_t* py) {
      *px = x;
      *py = row;
    });
    return;
  }
  const double a = line.dSlope, b = line.dIntercept;
  Walk(img, window, *start, *end, width, start, end, profile, [a, b](int x, int64_t* px, int64_t* py) {
    *px = x;
    *py = -RoundHalfAwaySaturating<int64_t>(a * x + b);
  });
}

void GetAverageAlongNearlyVertLine(const I3ipImageInfo* img, _LINE& line, int window, int* start, int* end,
                                   unsigned* profile) {
  const int height = static_cast<int>(img->height);
  if (line.bVertical) {
    const int64_t column = TruncSaturating<int64_t>(line.dX + 0.5);
    Walk(img, window, *start, *end, height, start, end, profile, [column](int y, int64_t* px, int64_t* py) {
      *px = column;
      *py = y;
    });
    return;
  }
  // Solves -y = a * x + b for the column: slope 2 and intercept -300 put row 100 at (-100 + 300) /
  // 2 = 100. The slope must not be zero here.
  const double a = line.dSlope, b = line.dIntercept;
  Walk(img, window, *start, *end, height, start, end, profile, [a, b](int y, int64_t* px, int64_t* py) {
    *px = RoundHalfAwaySaturating<int64_t>((-y - b) / a);
    *py = y;
  });
}

// start must belong to a sampled run, not be -1, as it indexes the buffers directly.
bool IsSolid(const unsigned* profile, const int* gradient, int n, int start, int end, EXT_CROP_INFO ext) {
  const int threshold = EdgeThreshold(ext);
  bool max;
  int len;
  for (int i = start; i <= end; ++i) {
    // Only maxima stronger than the threshold count as edges; one exactly at the threshold is
    // passed over.
    if (!IsPeak(gradient, i, true, &max) || !max || abs(gradient[i]) <= threshold) continue;
    if (!IsStreak(profile, gradient, n, start, end, true, i, true, &len)) return false;
    // Jumps over the accepted streak so that its own samples are not examined again as a new edge.
    i += len;
  }
  // Catches a bright area that has no sharp edge within the run. Fewer than 15 samples cannot fill
  // a window; a run of 100..114 gives exactly one.
  if (end - start >= kBrightRunLength - 1) {
    for (int s = start; s <= end - (kBrightRunLength - 1); ++s) {
      unsigned sum = 0;
      for (int k = s; k < s + kBrightRunLength; ++k) sum += profile[k];
      if (sum >= kBrightRunSum) return false;
    }
  }
  return true;
}

bool SetFirstVirtualLine(const I3ipImageInfo* img, _LINE* lines, int, unsigned* profile, int* gradient, int n,
                         EXT_CROP_INFO ext) {
  const double theta = LineAngle(lines[0]);
  return SearchParallel(img, lines[0], theta, -1, &lines[1], profile, gradient, n, ext, WholeRange(img, theta));
}

bool SetTwoOrthogonalLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                           const double* angles, EXT_CROP_INFO ext) {
  // On failure of the second search lines[2] has already been written, so the result must be
  // checked before the new sides are used.
  if (!SearchParallel(img, lines[0], angles[0], 1, &lines[2], profile, gradient, n, ext, WholeRange(img, angles[0])))
    return false;
  return SearchParallel(img, lines[1], angles[1], 1, &lines[3], profile, gradient, n, ext, WholeRange(img, angles[1]));
}

bool SetOneVirtualLine(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                       const double* angles, EXT_CROP_INFO ext) {
  int single = 0, crossA = 1, crossB = 2;
  // Finds which two of the three sides are parallel, less than 45 degrees apart; the remaining one
  // needs a partner. Angles of 2, 89 and 3 degrees pair sides 0 and 2 and leave side 1 single.
  if (fabs(angles[1] - angles[0]) < kPi / 4) {
    single = 2, crossA = 0, crossB = 1;
  } else if (fabs(angles[2] - angles[0]) < kPi / 4) {
    single = 1, crossA = 0, crossB = 2;
  }
  const double theta = angles[single];
  const _LINE a = lines[crossA], b = lines[crossB];
  return SearchParallel(img, lines[single], theta, 1, &lines[3], profile, gradient, n, ext,
                        [&](const _LINE& candidate, int* lo, int* hi) {
                          // Limits sampling to the strip between the two crossing sides, so that
                          // content well outside it cannot make a candidate count.
                          RangeBetween(candidate, a, b, IsSteep(candidate, theta), lo, hi);
                        });
}

bool SetVirtualLines(const I3ipImageInfo* img, _LINE* lines, int count, unsigned* profile, int* gradient, int n,
                     EXT_CROP_INFO ext) {
  // Signs are dropped below only if the first side is within 11.25 degrees of an axis; at 45
  // degrees, dropping them would make a perpendicular side at -45 look parallel. The searches use
  // fabs(theta), so the fold does not change their geometry.
  double angles[4] = {};
  for (int i = 0; i < count && i < 4; ++i) angles[i] = LineAngle(lines[i]);
  // A first side close to an axis: +89 and -89 degrees compare as parallel.
  if (fabs(angles[0]) > 7 * kPi / 16 || fabs(angles[0]) < kPi / 16)
    for (double& a : angles) a = fabs(a);
  if (count == 2) {
    if (IsOrthogonal_New(angles[0], angles[1]))
      return SetTwoOrthogonalLines(img, lines, profile, gradient, n, angles, ext);
    return SetTwoParallelLines(img, lines, profile, gradient, n, ext);
  }
  return SetOneVirtualLine(img, lines, profile, gradient, n, angles, ext);
}

bool SetTwoParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                         EXT_CROP_INFO ext) {
  // The names describe the probes, which run across the found sides. Handling vertical and flat
  // sides first keeps the division by dSlope in the sloping cases away from zero.
  if (lines[0].bVertical) return SetTwoHorzParallelLines(img, lines, profile, gradient, n, ext);
  if (IsEqual(lines[0].dSlope, 0)) return SetTwoVertParallelLines(img, lines, profile, gradient, n, ext);
  if (lines[0].dSlope > 0) return SetTwoDownwardSlopingParallelLines(img, lines, profile, gradient, n, ext);
  return SetTwoUpwardSlopingParallelLines(img, lines, profile, gradient, n, ext);
}

// Two vertical sides: horizontal probes between them, pass 1 towards row 0,
// pass 2 towards the last row (the mirror of the vertical probes).
bool SetTwoHorzParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext) {
  // Rows are negated intercepts, so the image spans -lastRow..0. With height 1000 the first probe
  // has intercept -499.5, which is row 500.
  const double lastRow = static_cast<double>(img->height) - 1;
  return ProbeBetweenParallels(img, lines, -lastRow, 0.0, false, profile, gradient, n, ext,
                               [](double intercept) { return _LINE{false, 0, 0, intercept}; });
}

bool SetTwoVertParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient, int n,
                             EXT_CROP_INFO ext) {
  const double lastColumn = static_cast<double>(img->width) - 1;
  return ProbeBetweenParallels(img, lines, 0.0, lastColumn, true, profile, gradient, n, ext,
                               [](double x) { return _LINE{true, x, 0, 0}; });
}

bool SetTwoDownwardSlopingParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient,
                                        int n, EXT_CROP_INFO ext) {
  const double slope = -1.0 / lines[0].dSlope;  // < 0
  const double w = static_cast<double>(img->width) - 1, h = static_cast<double>(img->height) - 1;
  const _LINE base = lines[0];
  // The intercepts run from the probe through the bottom left corner to the one through the top
  // right. For probe slope -0.5, w 999 and h 1499 that is -1499 to 499.5, and the middle value
  // passes through the image centre.
  return ProbeBetweenParallels(img, lines, -h, w * -slope, slope < -1.0, profile, gradient, n, ext,
                               [base, slope](double intercept) { return _LINE{base.bVertical, base.dX, slope, intercept}; });
}

bool SetTwoUpwardSlopingParallelLines(const I3ipImageInfo* img, _LINE* lines, unsigned* profile, int* gradient,
                                      int n, EXT_CROP_INFO ext) {
  const double slope = -1.0 / lines[0].dSlope;  // > 0
  const double w = static_cast<double>(img->width) - 1, h = static_cast<double>(img->height) - 1;
  const _LINE base = lines[0];
  // Rising probes span the other two corners, from the top left (0) to the bottom right. The
  // second end is the smaller number here, which the fabs in the halving loop allows for.
  return ProbeBetweenParallels(img, lines, 0.0, -h - slope * w, slope > 1.0, profile, gradient, n, ext,
                               [base, slope](double intercept) { return _LINE{base.bVertical, base.dX, slope, intercept}; });
}

}  // namespace deskew
