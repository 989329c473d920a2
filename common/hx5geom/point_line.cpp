/*
 * Puts four corners into a fixed order and derives lines through a point from a given line. A line
 * is held as slope and intercept or, with bVertical set, as a constant x in dX, so the vertical
 * and flat cases are split off before the slope is divided by.
 */
#include <utility>

#include "hx5_helpers.h"

namespace hx5 {

void SortXPoints(tagPOINT* points) {
  for (int i = 1; i < 4; ++i) {
    const tagPOINT moving = points[i];
    int j = i - 1;
    while (j >= 0 && points[j].x > moving.x) {
      points[j + 1] = points[j];
      --j;
    }
    points[j + 1] = moving;
  }
  if (points[1].y < points[0].y) std::swap(points[0], points[1]);
  // Compared the other way round from the left pair, so the four points run around the outline.
  if (points[2].y < points[3].y) std::swap(points[2], points[3]);
}

void GetOrthogonalLine(const tagPOINT& point, const _STRTLINE& line, _STRTLINE& out) {
  const double px = static_cast<double>(point.x);
  const double py = static_cast<double>(point.y);
  if (line.bVertical) {
    out = _STRTLINE{0.0, py, 0, 0.0};
  } else if (line.dSlope == 0.0) {
    out = _STRTLINE{0.0, 0.0, 1, px};
  } else {
    // Slope 2 through (10, -20) gives slope -0.5 and intercept -20 + 10 / 2 = -15.
    out = _STRTLINE{-1.0 / line.dSlope, py + px / line.dSlope, 0, 0.0};
  }
}

void GetParallelLine(const tagPOINT& point, const _STRTLINE& line, _STRTLINE& out) {
  const double px = static_cast<double>(point.x);
  const double py = static_cast<double>(point.y);
  if (line.bVertical) {
    out = _STRTLINE{line.dSlope, 0.0, 1, px};
  } else if (line.dSlope == 0.0) {
    out = _STRTLINE{line.dSlope, py, 0, 0.0};
  } else {
    out = _STRTLINE{line.dSlope, py - line.dSlope * px, 0, 0.0};
  }
}

}  // namespace hx5
