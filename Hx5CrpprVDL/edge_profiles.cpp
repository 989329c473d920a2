/*
 * Turns rows and columns of an image into brightness profiles, one byte plane after another, for
 * the edge scanners to search. The horizontal and vertical variants share one loop per kind of
 * mean: each passes in a small function that says where its samples lie. Results go straight into
 * the caller's buffer, which must hold the full width or height for a 5 x 5 profile, or len
 * samples per plane for a 2 x 2 one.
 */
#include "edge_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "vdl_log.h"

namespace vdl {
namespace {

const unsigned char* Byte(const _HX5IMG* img, int x, int y, int ch) {
  return img->pData + static_cast<int64_t>(y) * img->nBytesPerLine + static_cast<int64_t>(x) * BytesPerPixel(*img) + ch;
}

// A uniform window keeps its value: 25 samples of 255 sum to 6375, and 6375 * 41 >> 10 is 255.
// Other sums are cut down, not rounded.
unsigned char Mean25(int sum) { return static_cast<unsigned char>(std::min(255, (sum * 41) >> 10)); }

// A running 5 x 5 mean along `length` samples; `at(i, k)` is byte k (0..4)
// across the run at position i.
template <typename Across>
void RunningMean(int length, unsigned char* out, Across at) {
  if (length < 6) {
    std::memset(out, 0, static_cast<size_t>(std::max(length, 0)));
    return;
  }
  int sum = 0;
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 5; ++k) sum += at(i, k);
  out[2] = Mean25(sum);
  for (int i = 3; i <= length - 3; ++i) {
    // Moving on by one adds the five bytes entering at i + 2 and drops the five leaving at i - 3,
    // so the sum always covers i - 2 .. i + 2.
    for (int k = 0; k < 5; ++k) sum += at(i + 2, k) - at(i - 3, k);
    out[i] = Mean25(sum);
  }
  out[0] = out[1] = out[2];
  out[length - 2] = out[length - 1] = out[length - 3];
}

int Clamp(int v, int low, int high) { return std::max(low, std::min(v, high)); }

// 2 x 2 means at the pixels position(k), k = 0 .. len - 1, held inside the
// image, in planes of len samples.
template <typename Position>
void TwoByTwoMeans(const _HX5IMG* img, int len, unsigned char* out, Position position) {
  const int planes = BytesPerPixel(*img);
  if (img->nWidth < 2 || img->nHeight < 2) {
    std::memset(out, 0, static_cast<size_t>(std::max(len, 0)) * planes);
    return;
  }
  for (int c = 0; c < planes; ++c) {
    for (int k = 0; k < len; ++k) {
      const std::pair<int, int> at = position(k);
      // The mean also reads the pixel to the left and the row above, hence the lower bound of 1.
      // Positions beyond the border repeat the nearest valid one.
      const unsigned char* p = Byte(img, Clamp(at.first, 1, img->nWidth - 1), Clamp(at.second, 1, img->nHeight - 1), c);
      out[c * len + k] = planes == 3 ? GetAve_RGB(p, img->nBytesPerLine) : GetAve_Mono(p, img->nBytesPerLine);
    }
  }
}

}  // namespace

void LogMemoryFailure(long line) { Trace("[ERROR]", kSourceCore, line, "MemoryAllocate"); }

void GetStDevH(const _HX5IMG* img, int y, int ch, unsigned char* out) {
  if (y < 2 || y > img->nHeight - 3) {
    std::memset(out, 0, static_cast<size_t>(std::max(img->nWidth, 0)));
    return;
  }
  RunningMean(img->nWidth, out, [&](int x, int k) { return *Byte(img, x, y - 2 + k, ch); });
}

void GetStDevV(const _HX5IMG* img, int x, int ch, unsigned char* out) {
  if (x < 2 || x > img->nWidth - 3) {
    std::memset(out, 0, static_cast<size_t>(std::max(img->nHeight, 0)));
    return;
  }
  RunningMean(img->nHeight, out, [&](int y, int k) { return *Byte(img, x - 2 + k, y, ch); });
}

unsigned char GetAve_Mono(const unsigned char* p, int stride) {
  return static_cast<unsigned char>((p[-1] + p[0] + p[-stride] + p[-stride - 1]) * 0.25 + 0.5);
}

// The left neighbour lies three bytes back, so the mean stays within one colour plane.
unsigned char GetAve_RGB(const unsigned char* p, int stride) {
  return static_cast<unsigned char>((p[-3] + p[0] + p[-stride] + p[-stride - 3]) * 0.25 + 0.5);
}

void GetAveH(const _HX5IMG* img, int y, int x0, int len, unsigned char* out) {
  TwoByTwoMeans(img, len, out, [&](int k) { return std::make_pair(x0 + k, y); });
}

void GetAveV(const _HX5IMG* img, int x, int y0, int len, unsigned char* out) {
  TwoByTwoMeans(img, len, out, [&](int k) { return std::make_pair(x, y0 + k); });
}

}  // namespace vdl
