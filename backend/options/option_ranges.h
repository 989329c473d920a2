// The constraint ranges of geometry and resolution that follow the device,
// the source, the paper size, front-back merging and the long-page rule.
#pragma once

#include <sane/sane.h>

#include <cstdint>

// The page-height maximum of a device type with a feeder source.
SANE_Word GetModelPageHeightMax(int32_t devType);
// The tl-y maximum that belongs to a br-y maximum.
SANE_Word TopLeftYMaxFor(int32_t devType, SANE_Word bottomRightYMax);

// Geometry maxima of a freshly built option list.
void SetGeometryMaxima(int32_t devType);
// Ranges of a feeder source (from the current page width and height) and of
// the flatbed.
void SetAdfSourceRanges(int32_t devType);
void SetFlatbedRanges(int32_t devType);

struct LongPageResult {
    SANE_Int maxResolution;
    SANE_Word height;  // the height after clamping
};
// The resolution maximum and clamped height of a custom page height at a
// resolution; with merging the merging rule applies to every model.
LongPageResult ApplyLongPageRule(int32_t devType, bool merging, SANE_Int resolution,
                                 SANE_Word height);

// Lowers br and tl to the current maxima.
void LowerGeometryToRanges();
