// Records shared by every stage of the deskew-and-crop engine.
//
// Lines live in the line frame: x the column, Y = -row, so a non-vertical
// line is Y = dSlope * x + dIntercept and a side that rises to the right has
// a positive slope. Arrays of four lines and of four edge lists are always
// in side order: left, bottom, right, top. Left and right lists run from top
// to bottom, bottom and top lists from left to right.
#pragma once

#include <stdint.h>

#include <list>

#include "node_allocator.h"
#include "records/hx5_records.h"

namespace deskew {

enum Side { kLeft = 0, kBottom = 1, kRight = 2, kTop = 3 };
constexpr int kSides = 4;

struct _LINE {
  bool bVertical;     // true: x = dX
  double dX;          // column of a vertical line, else 0
  double dSlope;      // of a non-vertical line, else 0
  double dIntercept;  // of a non-vertical line, else 0
};

// One edge point: column, row and a mark the torn-edge stages use.
struct _EDGE {
  int32_t x;
  int32_t y;
  int32_t nFlag;
};

using EdgeList = std::list<_EDGE, NodeAllocator<_EDGE>>;
using PointList = std::list<tagPOINT, NodeAllocator<tagPOINT>>;

// Attempt number, edge threshold and flags handed by value to the position
// step and every edge search.
struct EXT_CROP_INFO {
  int32_t nRetry;         // 0 on the first attempt
  int32_t nThreshold;     // honoured only when nRetry is not 0
  bool bBottomReference;  // background taken from the bottom rows
  bool bTopBottomOnly;    // search only the top and bottom edges
  // The image searched is the page enlarged four times (below 75 dots per
  // inch), whose interpolation spreads a sharp step over four pixels.
  bool bInterpolated = false;
};
static_assert(sizeof(EXT_CROP_INFO) == 12, "12-byte block");

constexpr EXT_CROP_INFO kCommonBlock{0, 16, false, false, false};

}  // namespace deskew
