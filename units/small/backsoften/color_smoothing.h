// Background smoothing of a 24-bit page by its colour clusters.
//
// Smoothing mode: a pixel inside a uniform area of one of the page's colour
// clusters (its eight neighbours in the cluster's box, its channel order that
// of the cluster) becomes the cluster's representative colour, or white for
// the main cluster (the paper) when `mode` is set. Every other pixel is
// copied: edges, text and isolated pixels keep their values.
//
// Separation mode (bIqvr): a curve of the largest colour spread that still
// counts as grey at each luminance flags the achromatic pixels, and only the
// pixels within two of a flagged pixel (or within two of the image border)
// are copied; the others keep what the output buffer held.
#pragma once

#include <cstdint>

#include "color_analysis.h"
#include "records/i3ip_image_info.h"

namespace backsoften {

// Results of ColorSmoothing and i3ColorSmoothing.
enum : int {
    kSmoothed = 0,
    kBadRequest = 1,
    kNoClusters = 3,
    kSmoothingOutOfMemory = 34,
};

// The grey limits of the separation mode per luminance, built from four values.
struct SeparationCurve {
    int32_t Ytop;
    int32_t S0;
    int32_t S128;
    int32_t Stop;
    int32_t limit[256];
};

// The curve for the clusters' largest Yrpr, smallest Ymin and the
// sensitivity (clamped to -50..50).
SeparationCurve MakeSeparationCurve(int32_t Yhi, int32_t Ylo, int Binsens);

// The separation flags of every pixel into `mask`, (width + 4) x (height + 4)
// zeroed bytes with the pixel (x, y) at (y + 2) * (width + 4) + x + 2: with two
// clusters or more a pixel in a cluster's box takes the first such cluster's
// FLG; any other pixel is flagged when its spread is below the curve at its
// luminance.
void MarkSeparationFlags(const I3ipImageInfo& in, const ColourClusters& clusters, const SeparationCurve& curve,
                         uint8_t* mask);

// Unchecked: `out` addresses a buffer laid out like the input. 0, 3 (no
// colour cluster; output untouched) or 34 (separation mask; output
// untouched). Throws std::bad_alloc when the analysis lists cannot grow.
int ColorSmoothing(const I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens, I3ipImageInfo* out);

// Checked: 1 for a null record or pixel pointer, an input not of 24 bits per
// pixel, or rows that do not hold the page (bytes per line below 3 x width,
// data size below height x bytes per line); 34 when memory runs out.
int CheckedColorSmoothing(const I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens,
                          I3ipImageInfo* out);

// The unit entry: the output gets the input's header and a new zero-filled
// buffer that belongs to the caller. 0 (also with nothing to smooth: then
// without buffer), 34 or 36.
int BGSmoothing(const I3ipImageInfo* in, int mode, int level, I3ipImageInfo* out);

}  // namespace backsoften
