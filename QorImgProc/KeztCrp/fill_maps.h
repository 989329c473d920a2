// The byte map around one hole that decides which pixels the hole fill paints,
// and the small point and pixel helpers of the fill.
//
// The map is 3w by 3h cells for a hole box of w by h pixels, the box in its
// middle: pixel (x, y) of the image is cell (h + y - y0, w + x - x0). A cell
// holds 0 (keep) or 1 (paint).
#pragma once

#include <stdint.h>

#include <memory>

#include "hole_list.h"

namespace keztcrp {

constexpr int kFillMapDone = 1;
constexpr int kFillMapOutOfMemory = 3;

// Pixels below this level (every byte of a colour pixel) are dark.
constexpr int kDarkLevel = 64;

struct FillMap {
  int64_t x0 = 0, y0 = 0;    // the box's top-left pixel
  int w = 0, h = 0;          // the box, pixels
  int stride = 0, rows = 0;  // 3w, 3h
  std::unique_ptr<uint8_t[]> cells;

  uint8_t& At(int row, int col) { return cells[static_cast<size_t>(row) * stride + col]; }
  uint8_t At(int row, int col) const { return cells[static_cast<size_t>(row) * stride + col]; }
  // The cell of image pixel (x, y).
  uint8_t& Of(int64_t x, int64_t y) { return At(static_cast<int>(h + y - y0), static_cast<int>(w + x - x0)); }
  size_t size() const { return static_cast<size_t>(stride) * rows; }
};

// The box of four image-frame corners: (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void SetPointCoordinates(tagPOINT box[4], const tagPOINT corners[4]);
// A zero-filled map for the box; kFillMapDone, or kFillMapOutOfMemory with
// no cells.
int CreateFillMap(const tagPOINT box[4], FillMap* map);
// The erosion of the box part of `map` with the 5 x 5 disc into a new map.
// When that cannot be allocated `map` is released too (kFillMapOutOfMemory).
int ErodeFillMap(FillMap* map, FillMap* eroded);
// `map` becomes `eroded` with the disc set around each of its box cells.
void DilateFillMap(FillMap* map, const FillMap& eroded);
// Sets the 20 cells of the 5 x 5 disc (no corners) around row[column].
void MapDilate5x5(uint8_t* row, int column, int stride);
// Closes a corner cell of the box part whose four cross neighbours are set.
void MapEdgeRecover_3x3cross(uint8_t* map, int w, int h, int stride);
// Adds to *count the rising edges along the box part's border (down the left,
// along the bottom, up the right, back along the top); edges within `window`
// moves of the previous one count once.
void CountSpillOver(const FillMap& map, int* count, int window);
// Few border cells for the area's size: border / n <= 4.7 / sqrt(n). An empty
// box part fails, an empty whole map passes.
bool IsCompactFill(const FillMap& map, bool boxPartOnly);

// One growth call from the edge pixel (x, y) of the box outwards through
// dark pixels; the map follows the pixels. Directions are unit steps in the
// image frame; the - side is the opposite of the + side. Pixels outside the
// image are never dark.
struct GrowthDirs {
  int mainX, mainY;
  int sideX, sideY;
};
struct GrowthLimits {
  int N, P, Q, R, S;
  bool b1, b2;
};
// Length of the main run, or -1, -2, -4 when the dark area runs on to a limit.
int ExtpandPHArea_C1(const _HX5IMG* img, FillMap* map, int64_t x, int64_t y, const GrowthDirs& dirs,
                     const GrowthLimits& limits);
int ExtpandPHArea_C3(const _HX5IMG* img, FillMap* map, int64_t x, int64_t y, const GrowthDirs& dirs,
                     const GrowthLimits& limits);
// The four side passes around the box; false when a growth call ran on to a
// limit (the hole is then not painted).
bool GrowFillMap(const _HX5IMG* img, FillMap* map);
// A pixel below the dark level in every byte; false outside the image.
bool IsDarkPixel(const _HX5IMG* img, int64_t x, int64_t y);

// Byte k of pixel (x, y); no bounds test.
uint8_t GetPixelValue(const _HX5IMG* img, int x, int y, int k);
uint8_t GetPixelValue(const _HX5IMG* img, tagPOINT p, int k);
// True when byte k of (x, y) lies inside the pixels of its row.
bool IsPixelByteInside(const _HX5IMG* img, int64_t x, int64_t y, int k);
tagPOINT GetMidPoint(tagPOINT a, tagPOINT b);
// The levels' difference minus 20, as a signed byte, beyond the threshold.
// A sample outside the image counts as no difference.
bool JudgeDifferenceBetweenLineAndCorner(const _HX5IMG* img, tagPOINT p1, tagPOINT p2, int threshold, int k);
// pts ordered TL, BL, BR, TR (image frame).
void IsUpright(int* result, const _PHLID& hole, const tagPOINT pts[4]);

}  // namespace keztcrp
