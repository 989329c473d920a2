// The fallback document detection: edge points on the analysis image, the
// skew by trial rotation (coarse, then fine at page scale), the four side
// lines moved onto their points and intersected.
#pragma once

#include "detect_main.h"

namespace vdl {

// 0 with the position written (skew negated: clockwise positive); -1 an
// analysis image without a resolution; -2; -4 too few points or an
// implausible size (position untouched); -9 e-scan corner outside the page
// (position written); or a callee's code.
int _GetDocPos2(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick);
// The same with the given edge source.
int GetDocPos2With(EdgeSource& edges, _HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request,
                   _HX5DOCPOS* position, int thick);

}  // namespace vdl
