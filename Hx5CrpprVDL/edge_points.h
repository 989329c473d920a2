// Edge-point lists: points appended in scan order, refined or removed in
// place.
#pragma once

#include <list>

#include "records/hx5_records.h"

namespace vdl {

using PointList = std::list<_POINTP>;

enum : int64_t { kSideLeft = 0, kSideBottom = 1, kSideRight = 2, kSideTop = 3 };

}  // namespace vdl
