// Working images of the crop and punch-hole entries: record conversions, the
// 1-bit to gray round trip, the analysis image (75 to 300 dpi), the padded
// canvas of the quality check, the analysis contrast curve, and the shared
// buffers and defaults.
#pragma once

#include <stdint.h>

#include "hx5geom/hx5_helpers.h"
#include "records/kezt_records.h"

namespace keztcrp {

void KeztII2Hx5II(const KEZT_S_IMAGEINFO_EX* in, _HX5IMG* out);
// Geometry and type only: pixels, Rect and flavour are left as they are.
void Hx5II2KeztII(const _HX5IMG* in, KEZT_S_IMAGEINFO_EX* out);
// Copies pixels into a record that already carries a buffer: 0, or -2 for a
// record without bytes per line or size.
int OutImageHx5II2KeztII(const _HX5IMG* src, KEZT_S_IMAGEINFO_EX* dst);

// Set bit -> 255, clear bit -> 0 (most significant bit first).
void ConvBW2Gray(const _HX5IMG* src, _HX5IMG* dst);
// Above 128 -> set bit, over the smaller of the two geometries.
void ConvGray2BW(const _HX5IMG* src, _HX5IMG* dst);

// The analysis image: 0; -5 below 50 dpi (no scale written); -1 out of memory.
// *allocated is 1 when *out owns new pixels (free them), 0 when it shares
// the source's.
int GetImg4Anlz(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated);
// The same on a canvas 160 pixels wider and higher, the image at (128, 128),
// filled with 0 (0xFF under gbInv). *allocated is always 1 on success.
int GetImg4Anlz4Krnk(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated);
void ExpandImgBy4Times(const _HX5IMG* src, _HX5IMG* dst);

// Contrast curve of analysis images (0 below 20, 255 from 230): the table,
// and a copy of the image mapped through it (0, or -1).
void DefaultContrastTable(uint8_t table[256]);
int ApplyDefaultLUT(_HX5IMG* image, int* allocated);
// Cuts white rows off the bottom of a page: 1, or 0 for no pixels or < 2 rows.
int CarriageWhiteCheck(_HX5IMG* image);

int GetDiagonalLength(const _HX5IMG* image);
// Two zeroed buffers of n entries (3n for colour): false leaves the outputs.
bool AllcAveBuff(int n, int color, uint32_t** ave, int** grad);
void FreeAveBuff(uint32_t* ave, int* grad);
// Flatbed defaults in place: search width 0xFFFF -> 22, ignore length
// 0xFFFF -> 0, any other negative value -> 0.
void LoadFbParam(const char* source, uint16_t* searchWidth, uint16_t* ignoreLength);

using hx5::BytesPerPixel;

}  // namespace keztcrp
