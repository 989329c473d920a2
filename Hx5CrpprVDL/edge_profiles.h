// Brightness profiles along rows and columns of the analysis image, shared
// by the generic and the series edge scanners: running 5 x 5 means (the
// division by 25 as the multiply-and-shift (S * 41) >> 10) and 2 x 2 means.
// A 24-bit image gives three planes, plane c from byte c of each pixel.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <new>

#include "hx5geom/hx5_helpers.h"
#include "records/kezt_records.h"

namespace vdl {

// Positions along one profile, as the scanners pass them around.
using PositionList = std::list<int>;

// A zero-filled work buffer, or null when memory runs out.
template <typename T>
std::unique_ptr<T[]> WorkBuffer(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n > 0 ? n : 1]());
}

// Logs the allocation failure that ends a scanner ("[ERROR]" at level 3).
void LogMemoryFailure(long line);

using hx5::BytesPerPixel;

// 5 x 5 means of byte `ch` along row y (width samples; the two samples at
// each end copy the nearest computed one). Rows outside 2 .. height - 3, or
// images narrower than 6 pixels, give zeros: nothing outside is read.
void GetStDevH(const _HX5IMG* img, int y, int ch, unsigned char* out);
// The same down column x (height samples).
void GetStDevV(const _HX5IMG* img, int x, int ch, unsigned char* out);

// The rounded mean of the 2 x 2 block whose lower-right byte is p.
unsigned char GetAve_Mono(const unsigned char* p, int stride);
unsigned char GetAve_RGB(const unsigned char* p, int stride);

// 2 x 2 means at pixels (x0 + k, y), or (x, y0 + k), k = 0 .. len - 1, in
// planes of len samples. Positions are held inside the image (column and row
// at least 1), so nothing outside it is read; an image without a 2 x 2 block
// gives zeros.
void GetAveH(const _HX5IMG* img, int y, int x0, int len, unsigned char* out);
void GetAveV(const _HX5IMG* img, int x, int y0, int len, unsigned char* out);

}  // namespace vdl
