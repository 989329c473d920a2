/*
 * Finds page edge points by comparing rows and columns with profiles taken along the image
 * borders, where background streaks show up without the page. A slope that a border profile shares
 * is reduced before it is judged, and a side candidate must also show page content further in. The
 * border profiles have to be made first; row and column sweeps then fill their point lists, and
 * N7744_RmvEdgeV needs both lists to discard doubtful top and bottom points. The image's region
 * bounds the sweeps, and a coordinate of 0 stands for no edge, which works because scans start at
 * 1 or later.
 */
#include "edge_series.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "params.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Holds a difference in the signed byte range: 200 - 20 becomes 127.
int Clamp128(int v) { return std::max(-128, std::min(v, 127)); }

bool Contains(const PositionList& list, int x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// The horizontal-streak percentage of row y, or -1 where the series ignores
// column edges (the first 3.6 mm with gnYokoSuji 2).
int StreakPercentage(const _HX5IMG& img, int y) {
  const int res = img.nXResolution;
  if (gnYokoSuji == 2 && y < MmToPx(res, 3.6)) return -1;
  const int d3 = MmToPx(res, 3.0);
  const int d10 = MmToPx(res, 10.0);
  if (gnYokoSuji != 2 && y < d3) return gnYokoSujiCoefficient_Pos1;
  if (y < d10) return gnYokoSujiCoefficient_Pos2;
  if (y < img.nHeight - d10) return gnYokoSujiCoefficient_Pos3;
  if (y < img.nHeight - d3) return gnYokoSujiCoefficient_Pos4;
  return gnYokoSujiCoefficient_Pos5;
}

// A gradient of the sign of the streak's keeps k % of itself when it is the
// smaller, else loses (100 - k) % of the streak's (capped at `cap`).
int StreakCorrected(int b, int lo, int hi, int k, int cap) {
  if (b > 0 && hi > 0) {
    const int n = std::min(hi, cap);
    return b < n ? b * k / 100 : b - (100 - k) * n / 100;
  }
  if (b < 0 && lo < 0) {
    const int n = std::max(lo, -cap);
    return b > n ? b * k / 100 : b - (100 - k) * n / 100;
  }
  return b;
}

struct Span {
  int first;
  int end;  // exclusive
};

// The grid of a sweep: multiples of the step from the region's start (one
// step in when it starts at 0), up to its end lowered to size - 2.
Span Grid(int step, int regionStart, int regionEnd, int size) {
  // Rounds up to a multiple of the step: with step 16 a region starting at 20 gives 32, and one
  // starting at 0 gives 16.
  const int first = regionStart > 0 ? (regionStart + step - 1) / step * step : step;
  // The end is exclusive, so the last grid position is at most size - 3, where a 5 x 5 window
  // still fits.
  const int end = regionEnd >= size - 1 ? size - 2 : regionEnd;
  return Span{first, end};
}

// At least 1, because Grid divides by the step and the sweeps advance by it.
int SweepStep(const _HX5IMG& img, int coarse) { return std::max(1, MmToPx(img.nXResolution, coarse != 0 ? 4.0 : 2.0)); }

bool RegionEmpty(const _HX5IMG& img) {
  return img.nRoiRight - img.nRoiLeft <= 0 || img.nRoiBottom - img.nRoiTop <= 0;
}

// The column sweep of both series: streak references chosen per column.
template <typename References>
int ColumnSweep(const _HX5IMG* img, const BorderProfiles& border, int workSize, int coarse, PointList* list,
                int ramp, int longRamp, References referencesOf) {
  const int step = SweepStep(*img, coarse);
  const int shortSpan = MmToPx(img->nXResolution, 2.0);
  const Span grid = Grid(step, img->nRoiLeft, img->nRoiRight, img->nWidth);
  std::unique_ptr<unsigned char[]> work = WorkBuffer<unsigned char>(workSize);
  if (!work) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  // The work buffer is refilled for each column and must hold the image height once per channel.
  for (int x = grid.first; x < grid.end; x += step) {
    const std::pair<const unsigned char*, const unsigned char*> refs = referencesOf(x);
    int topY = 0;
    int bottomY = 0;
    N7744_GetEdgeVSub(img, border.top, refs.first, refs.second, work.get(), x, &topY, &bottomY, ramp, longRamp);
    if (topY == 0) continue;
    // Mark 1 flags a doubtful column, with no bottom edge or a span of 2 mm or less.
    // N7744_RmvEdgeV later decides whether its points stay.
    const int mark = bottomY == 0 || bottomY - topY <= shortSpan ? 1 : 0;
    list->push_back({x, topY, kSideTop, mark});
    if (bottomY != 0) list->push_back({x, bottomY, kSideBottom, mark});
  }
  return HX5_OK;
}

// The first side column of a row scan in the given direction, or 0.
int RowScan(_HX5IMG* img, const BorderProfiles& border, const unsigned char* row, unsigned char* colWork, int k, PositionList* streaks, int from, int to, int dir, int threshold) {
  const int w = img->nWidth;
  const int channels = BytesPerPixel(*img);
  const int stepX = dir == 0 ? 1 : -1;
  for (int x = from; dir == 0 ? x <= to : x >= to; x += stepX) {
    for (int c = 0; c < channels; ++c) {
      const unsigned char* r = row + c * w;
      const unsigned char* top = border.top + c * w;
      const unsigned char* bottom = border.bottom + c * w;
      int b = Clamp128(r[x - 1] - r[x + 1]);
      // The slope is corrected before it meets the threshold, so a streak seen along the top or
      // bottom border cannot pass on its full strength.
      N7744_RmvEdgeHImg(img, &b, Clamp128(top[x - 1] - top[x + 1]), Clamp128(bottom[x - 1] - bottom[x + 1]), x);
      if (std::abs(top[x] - r[x]) < 7 || std::abs(b) <= threshold) continue;
      if (N7744_IsPointEdge(img, border, colWork, x, streaks, k, dir) != 2) return x;
      break;  // a streak: the next column
    }
  }
  return 0;
}

}  // namespace

// Uses the same grid as N7744_GetEdgeH, so a caller can walk exactly the rows that sweep visits.
SweepSpan SweepRows(const _HX5IMG& img, int coarse) {
  const int step = SweepStep(img, coarse);
  const Span grid = Grid(step, img.nRoiTop, img.nRoiBottom, img.nHeight);
  return SweepSpan{grid.first, grid.end, step};
}

// The column counterpart, with the same grid as ColumnSweep.
SweepSpan SweepColumns(const _HX5IMG& img, int coarse) {
  const int step = SweepStep(img, coarse);
  const Span grid = Grid(step, img.nRoiLeft, img.nRoiRight, img.nWidth);
  return SweepSpan{grid.first, grid.end, step};
}

// Samples the outermost rows and columns whose 5 x 5 window still fits, 2 and size - 3. The top
// and bottom buffers need the width per channel, the left and right ones the height.
void N7744_MakeStdData(const _HX5IMG* img, unsigned char* top, unsigned char* bottom, unsigned char* left,
                       unsigned char* right) {
  const int w = img->nWidth;
  const int h = img->nHeight;
  for (int c = 0; c < BytesPerPixel(*img); ++c) {
    GetStDevH(img, 2, c, top + c * w);
    GetStDevH(img, h - 3, c, bottom + c * w);
    GetStDevV(img, 2, c, left + c * h);
    GetStDevV(img, w - 3, c, right + c * h);
  }
}

void Nurvio_MakeStdData(const _HX5IMG* img, int x1, int x2, unsigned char* out1, unsigned char* out2) {
  const int h = img->nHeight;
  const int first = std::max(x1, 2);
  // Lowered to width - 3 at most, just as the first column is raised to 2; outside that range
  // GetStDevV would give zeros, and no streak would be seen.
  const int second = x2 < img->nWidth - 2 ? x2 : img->nWidth - 3;
  for (int c = 0; c < BytesPerPixel(*img); ++c) {
    GetStDevV(img, first, c, out1 + c * h);
    GetStDevV(img, second, c, out2 + c * h);
  }
}

int Nurvio_AdjustTopThreshold(int y, int lo, int hi, int y1, int y2) {
  if (y < y1) return lo;
  if (y >= y2) return hi;
  // A straight ramp in whole numbers: from 4 to 15 between rows 100 and 200, row 150 gives 4 + 11
  // * 50 / 100 = 9. Equal y1 and y2 never reach the division, as one of the tests above has
  // already answered.
  return lo + (hi - lo) * (y - y1) / (y2 - y1);
}

int N7744_IsEdgeV(const _HX5IMG* img, const ColumnPlanes& planes, int channels, int y, int threshold) {
  const int k = StreakPercentage(*img, y);
  for (int c = 0; c < channels; ++c) {
    const unsigned char* column = planes.column[c];
    const int b = Clamp128(column[y - 1] - column[y + 1]);
    const int ga = Clamp128(planes.streakA[c][y - 1] - planes.streakA[c][y + 1]);
    const int gb = Clamp128(planes.streakB[c][y - 1] - planes.streakB[c][y + 1]);
    // The two side columns supply the strongest falling and rising streak slope of the row. A
    // slope of 12 against streaks of 10 and 3 at 50 % becomes 7, an edge at threshold 4 but not at
    // 15. Rows to be ignored get 0, which exceeds neither.
    const int corrected = k < 0 ? 0 : StreakCorrected(b, std::min(ga, gb), std::max(ga, gb), k, 20);
    // One channel is enough. The level is compared with the top border's value in the same column,
    // so a slope within the background alone does not count.
    if (std::abs(column[y] - planes.reference[c]) >= 7 && std::abs(corrected) > threshold) return 1;
  }
  return 0;
}

void N7744_GetEdgeVSub(const _HX5IMG* img, const unsigned char* top, const unsigned char* streakA,
                       const unsigned char* streakB, unsigned char* work, int x, int* topY, int* bottomY, int ramp,
                       int longRamp) {
  *topY = 0;
  *bottomY = 0;
  if (RegionEmpty(*img)) return;
  const int h = img->nHeight;
  // Row 0 is left out because the slope needs a row above it, which also frees the value 0 to mean
  // that nothing was found.
  const int first = std::max(img->nRoiTop, 1);
  const int last = img->nRoiBottom >= h - 1 ? h - 2 : img->nRoiBottom;
  const int channels = BytesPerPixel(*img);
  ColumnPlanes planes{};
  for (int c = 0; c < channels; ++c) {
    GetStDevV(img, x, c, work + c * h);
    planes.column[c] = work + c * h;
    planes.streakA[c] = streakA + c * h;
    planes.streakB[c] = streakB + c * h;
    // A single level per channel serves the whole column: the top border profile at x.
    planes.reference[c] = top[c * img->nWidth + x];
  }
  const int res = img->nXResolution;
  const int y1 = MmToPx(res, longRamp != 0 ? 17.0 : 6.5);
  const int y2 = MmToPx(res, longRamp != 0 ? 25.0 : 10.0);
  for (int y = first; y <= last; ++y) {
    // With the ramp, a weak slope is accepted near the top and a stronger one is demanded further
    // down: the threshold climbs from 4 to 15 between 6.5 and 10 mm, or between 17 and 25 mm with
    // longRamp.
    const int threshold = ramp != 0 ? Nurvio_AdjustTopThreshold(y, 4, 15, y1, y2) : 4;
    if (N7744_IsEdgeV(img, planes, channels, y, threshold)) {
      *topY = y;
      break;
    }
  }
  if (*topY == 0) return;
  for (int y = last; y >= first; --y) {
    // The ramp never asks for more than 15, so a row that passes here would also have passed from
    // above; the bottom row therefore cannot lie above the top one.
    if (N7744_IsEdgeV(img, planes, channels, y, ramp != 0 ? 15 : 4)) {
      // When both scans meet the same row it stays a top edge only, and ColumnSweep marks it as
      // doubtful.
      if (y != *topY) *bottomY = y;
      return;
    }
  }
}

int N7744_GetEdgeV(const _HX5IMG* img, const BorderProfiles& border, int workSize, int coarse, PointList* list,
                   int ramp) {
  return ColumnSweep(img, border, workSize, coarse, list, ramp, 0,
                     [&](int) { return std::make_pair(border.left, border.right); });
}

int Nurvio_GetEdgeV(const _HX5IMG* img, const BorderProfiles& border, const unsigned char* out1,
                    const unsigned char* out2, int workSize, int coarse, int xMin, int xMax, PointList* list,
                    int ramp, int longRamp) {
  // Between the outermost side points the streaks are measured there.
  return ColumnSweep(img, border, workSize, coarse, list, ramp, longRamp, [&](int x) {
    // Outside xMin .. xMax the border columns serve as streak references. The planes in out1 and
    // out2 are laid out as Nurvio_MakeStdData writes them, with the height per channel.
    return x >= xMin && x <= xMax ? std::make_pair(out1, out2) : std::make_pair(border.left, border.right);
  });
}

int N7744_RmvEdgeHImg(const _HX5IMG* img, int* gradient, int topGradient, int bottomGradient, int x) {
  const int m = MmToPx(img->nXResolution, 5.0);
  // Only the outer 5 mm on each side are corrected. There, against a streak slope of 10 capped at
  // 8, a gradient of 6 drops to 3 and fails threshold 4, while one of 12 keeps 8 and passes. The
  // result comes back through the pointer.
  if (x >= m && x < img->nWidth - m) return 0;
  *gradient = StreakCorrected(*gradient, std::min(topGradient, bottomGradient),
                              std::max(topGradient, bottomGradient), 50, 8);
  return 0;
}

int N7744_IsPointEdge(_HX5IMG* img, const BorderProfiles& border, unsigned char* work, int x, PositionList* streaks,
                      int k, int dir) {
  if (Contains(*streaks, x)) return 2;
  // Only rows 1, 4, 7, ... of a sweep pay for the column scans; on the others a column that is not
  // yet listed passes.
  if (k % 3 != 1) return 1;
  for (int d : {4, 8}) {
    const int inner = dir == 0 ? x + d : x - d;
    if (inner < 2 || inner >= img->nWidth - 2) return 2;
    const int savedTop = img->nRoiTop;
    const int savedBottom = img->nRoiBottom;
    // N7744_GetEdgeVSub searches only the region, but a streak must be judged over the full
    // height, so the region is widened for the call. It is restored before any return, and nothing
    // else may use the image's region meanwhile.
    img->nRoiTop = 0;
    img->nRoiBottom = img->nHeight - 1;
    int topY = 0;
    int bottomY = 0;
    N7744_GetEdgeVSub(img, border.top, border.left, border.right, work, inner, &topY, &bottomY, 0, 0);
    img->nRoiTop = savedTop;
    img->nRoiBottom = savedBottom;
    // An inner column without an edge over the full height holds no page, so x is listed and later
    // rows refuse it without a scan.
    if (topY == 0 && bottomY == 0) {
      streaks->push_back(x);
      return 2;
    }
  }
  return 1;
}

void N7744_GetEdgeHSub(_HX5IMG* img, const BorderProfiles& border, unsigned char* rowWork, unsigned char* colWork,
                       int y, int k, PositionList* leftStreaks, PositionList* rightStreaks, int* xLeft, int* xRight,
                       int strong) {
  *xLeft = 0;
  *xRight = 0;
  if (RegionEmpty(*img)) return;
  const int first = std::max(img->nRoiLeft, 1);
  const int last = img->nRoiRight >= img->nWidth - 1 ? img->nWidth - 2 : img->nRoiRight;
  // All channels are filled first, since RowScan moves between them at each column. The row buffer
  // must be separate from the column buffer, which the streak test overwrites.
  for (int c = 0; c < BytesPerPixel(*img); ++c) GetStDevH(img, y, c, rowWork + c * img->nWidth);
  const int threshold = strong != 0 ? 15 : 4;
  *xLeft = RowScan(img, border, rowWork, colWork, k, leftStreaks, first, last, 0, threshold);
  const int right = RowScan(img, border, rowWork, colWork, k, rightStreaks, last, first, 1, threshold);
  // A column found from both sides is reported as a left edge only.
  if (right != *xLeft) *xRight = right;
}

int N7744_GetEdgeH(_HX5IMG* img, const BorderProfiles& border, int rowWorkSize, int colWorkSize, int coarse,
                   PointList* list, int strong) {
  const int step = SweepStep(*img, coarse);
  const Span grid = Grid(step, img->nRoiTop, img->nRoiBottom, img->nHeight);
  std::unique_ptr<unsigned char[]> row = WorkBuffer<unsigned char>(rowWorkSize);
  std::unique_ptr<unsigned char[]> column = WorkBuffer<unsigned char>(colWorkSize);
  if (!row || !column) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  // Both lists last for the whole sweep, so a streak recorded on one row is refused on the rows
  // after it. Each direction has its own, as the test looks inward from opposite sides.
  PositionList leftStreaks;
  PositionList rightStreaks;
  int k = 1;
  for (int y = grid.first; y < grid.end; y += step, ++k) {
    int xLeft = 0;
    int xRight = 0;
    N7744_GetEdgeHSub(img, border, row.get(), column.get(), y, k, &leftStreaks, &rightStreaks, &xLeft, &xRight,
                      strong);
    if (xLeft != 0) list->push_back({xLeft, y, kSideLeft, 0});
    if (xRight != 0) list->push_back({xRight, y, kSideRight, 0});
  }
  return HX5_OK;
}

int N7744_RmvEdgeV(const _HX5IMG* img, PointList* topBottom, const PointList* leftRight) {
  const int w = img->nWidth;
  const int d10 = MmToPx(img->nXResolution, 10.0);
  const int d20 = MmToPx(img->nXResolution, 20.0);
  // Looks at the list as it stands at each call, so the right border test already sees what the
  // left one removed.
  const auto any = [&](auto pred) {
    return std::any_of(topBottom->begin(), topBottom->end(), [&](const _POINTP& p) { return pred(p.x); });
  };
  // A cluster within 10 mm of a border with nothing in the next 10 mm.
  if (any([&](int64_t x) { return x <= d10; }) && !any([&](int64_t x) { return x > d10 && x <= d20; })) {
    topBottom->remove_if([&](const _POINTP& p) { return p.x <= d10; });
  }
  if (any([&](int64_t x) { return x >= w - d10; }) && !any([&](int64_t x) { return x >= w - d20 && x < w - d10; })) {
    topBottom->remove_if([&](const _POINTP& p) { return p.x >= w - d10; });
  }

  std::vector<int64_t> lefts;
  std::vector<int64_t> rights;
  for (const _POINTP& p : *leftRight) (p.side == kSideLeft ? lefts : rights).push_back(p.x);
  std::sort(lefts.begin(), lefts.end());
  std::sort(rights.begin(), rights.end());
  // Medians keep a few stray side points from shifting the page's extent. With no left or no right
  // points the defaults leave the range between them empty, so no marked point is kept for its
  // position alone.
  const int64_t medianLeft = lefts.empty() ? w : lefts[lefts.size() / 2];
  const int64_t medianRight = rights.empty() ? 0 : rights[rights.size() / 2];

  const int d5 = MmToPx(img->nXResolution, 5.0);
  for (_POINTP& p : *topBottom) {
    // A doubtful point survives between the two medians, or when an unmarked point lies within 5
    // mm of it. Another doubtful point lends no support.
    if (p.mark != 1 || (medianLeft < p.x && p.x < medianRight)) continue;
    const bool supported = std::any_of(topBottom->begin(), topBottom->end(), [&](const _POINTP& q) {
      return q.mark == 0 && std::llabs(q.x - p.x) <= d5;
    });
    // Marked now and removed after the loop, so the list does not change while it is being
    // searched. As only mark 0 supports, the order of the points does not affect the outcome.
    if (!supported) p.mark = 2;
  }
  topBottom->remove_if([](const _POINTP& p) { return p.mark == 2; });
  // Survivors leave with mark 0, so the doubt does not reach later users of the list.
  for (_POINTP& p : *topBottom) p.mark = 0;
  return HX5_OK;
}

}  // namespace vdl
