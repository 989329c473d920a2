// Image preparation and statistics of the built-in Hx5 cropper: window means
// and gradients that the edge search reads, the peak tests of its pickers,
// tone tables, and the reduced analysis images of the position core.
#pragma once

#include <stdint.h>

#include "hx5geom/hx5_helpers.h"
#include "records/kezt_records.h"

namespace hx5crppr {

// Shared with the alternate cropper (common/hx5geom).
using hx5::DoInvGamma;
using hx5::gbyInvG18;
using hx5::GetGradBck;
using hx5::GetGradFwd;

// 5 x 5 window means centred on p: (sum * 41) >> 10, or sum / 25 in the
// double forms. The deviation output is written as 0. The last argument is
// not read.
void GetStDev_Mono(const uint8_t* p, int stride, uint32_t* dev, uint32_t* mean, int);
void GetStDev_RGB(const uint8_t* p, int stride, uint32_t* dev, uint32_t* mean, int);
void GetStDev_Mono(const uint8_t* p, int stride, double* dev, double* mean, int);
void GetStDev_RGB(const uint8_t* p, int stride, double* dev, double* mean, int);

// Window means along a row (at columns 2 to W - 3) or down a column, the
// two entries at each end copied from their nearest neighbour.
void GetStDevH(const _HX5IMG* image, int row, int channel, uint8_t* dev, uint8_t* mean);
void GetStDevV(const _HX5IMG* image, int column, int channel, uint8_t* dev, uint8_t* mean);
// The background reference rows from row 2 (or H - 3), a plane per channel.
void MakeStdData(const _HX5IMG* image, int bottom, uint8_t* devRow, uint8_t* meanRow);

// 3 x 3 means, rounded.
uint8_t GetAve_Mono(const uint8_t* p, int stride);
uint8_t GetAve_RGB(const uint8_t* p, int stride);
// n means along a row from `column` (a plane per channel for 24 bits).
void GetAveH(const _HX5IMG* image, int row, int column, int n, uint8_t* out);
// n means down a column from `row`.
void GetAveV(const _HX5IMG* image, int column, int row, int n, uint8_t* out);

// g[i] = p[i + 1] - p[i - 1]; both ends 0.
void GetGrad(const uint8_t* p, int* g, int n);

// g[i] against its two neighbours: a maximum (kind 1) or minimum (kind 0);
// a flat triple is none. The NV form wants all three on one side of 0.
bool IsPeak_1(const int* g, int i, int* kind);
bool IsPeak_NV(const int* g, int i, int* kind);

// Maps every byte through a ramp from `lower` (0) to `upper` (255) bent by
// gamma.
void DoGamma(_HX5IMG* image, uint8_t upper, uint8_t lower, double gamma);

// The analysis image at mini's resolutions (0 meaning 100): every n-th pixel
// at an integer ratio, else bilinear. mini's depth must be the source's.
// The pixels are calloc'ed for the caller: 0, -1 or -2.
int GetMiniImg(const _HX5IMG* source, _HX5IMG* mini);
// Bilinear resampling into the target's size: 0, or -1 for a missing buffer
// or a source of 5 pixels or less either way.
int NOIPP_Resize(const _HX5IMG* source, _HX5IMG* target);
void Resize_Gray(const _HX5IMG* source, _HX5IMG* target);
void Resize_Color(const _HX5IMG* source, _HX5IMG* target);
// Every second pixel of every second row, resolutions halved: 0 or -2.
int GetHalfImage(const _HX5IMG* source, _HX5IMG* half);
// The whole record and a copy of its pixels: 0, or -2 with a null pointer.
int DuplicateImage(const _HX5IMG* source, _HX5IMG* copy);

}  // namespace hx5crppr
