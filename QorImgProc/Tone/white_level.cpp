// CConv::WhiteLvFollow: levels an 8-bit page's paper to white by following
// one white level per column down the page.
#include "Tone/white_level.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "Tone/conv.h"

namespace kezttone {
namespace {

constexpr WhiteStage kNoUpdate{-1, WhiteStep::kNone, 0, 0, 0};
constexpr WhiteStage kStages[9] = {
    {0, WhiteStep::kNone, 0, 0, 0},
    {1, WhiteStep::kFollowPixels, 96, 510, 16},
    {2, WhiteStep::kSmooth, 0, 0, 0},
    {3, WhiteStep::kFollowPixels, 96, 510, 2},
    {4, WhiteStep::kFollowMean, 96, 510, 2},
    {5, WhiteStep::kFollowPixels, 256, 276, 64},
    {6, WhiteStep::kFollowPixels, 242, 510, 2},
    {7, WhiteStep::kFollowPixels, 242, 256, 2},
    {8, WhiteStep::kFollowPixels, 256, 510, 8},
};

constexpr int kSettleRows = 16;      // stage 0
constexpr int kFirstFollowEnd = 48;  // stage 1 on rows 16..47
constexpr int kSmoothRow = 49;
constexpr int kTriplesStart = 51;
constexpr int kTriples = 17;
constexpr int kCycleStart = kTriplesStart + 3 * kTriples;  // 102
constexpr int kCycleRows = 39;

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

// One move of a level toward a target with weight T of 128; the level
// never reaches 0.
int32_t Approach(int32_t level, int32_t target, int weight, int32_t ceiling) {
  const int32_t n = weight * target + (128 - weight) * level;
  const int32_t r = n / 128;
  if (level < target) {
    if (n >= 32768) return 255;
    return std::min(r == level ? r + 1 : r, ceiling);
  }
  if (level == target) return level;
  return n < 128 ? 1 : r;
}

// v * 255 / w for every level w (1..255; a level never reaches 0) and
// sample v, looked up instead of divided per pixel.
class LevelQuotients {
 public:
  static const LevelQuotients& Get() {
    static const LevelQuotients table;
    return table;
  }
  int32_t Of(int32_t level, int sample) const { return q_[level][sample]; }

 private:
  LevelQuotients() {
    for (int v = 0; v < 256; ++v) q_[0][v] = static_cast<uint16_t>(v);  // never looked up
    for (int w = 1; w < 256; ++w)
      for (int v = 0; v < 256; ++v) q_[w][v] = static_cast<uint16_t>(v * 255 / w);
  }
  uint16_t q_[256][256];
};

}  // namespace

WhiteStage WhiteStageOfRow(int y) {
  if (y < kSettleRows) return kNoUpdate;
  if (y < kFirstFollowEnd) return kStages[1];
  if (y == kSmoothRow) return kStages[2];
  if (y < kTriplesStart) return kNoUpdate;
  if (y < kCycleStart) {
    const int k = (y - kTriplesStart) % 3;
    return k == 0 ? kStages[3] : (k == 1 ? kStages[4] : kNoUpdate);
  }
  switch ((y - kCycleStart) % kCycleRows) {
    case 0: return kStages[5];
    case 2: return kStages[6];
    case 4: return kStages[7];
    case 6: return kStages[8];
    default: return kNoUpdate;
  }
}

int CConv::WhiteLvFollow(KEZT_S_IMAGEINFO* in, const KEZT_S_WHITELVFOLLOW* param, KEZT_S_IMAGEINFO* out) {
  if (in == nullptr || in->pImageData == nullptr || param == nullptr || param->dwCheck1 != 1 ||
      param->dwCheck2 != 1) {
    return KEZT_C_ERR_PARAMETER;
  }
  const int width = in->nWidth;
  const int64_t stride = in->nBytesPerLine;
  if (width <= 0 || in->nHeight <= 0) return 0;
  // Rows shorter than the width would be read past their end.
  if (width > stride) return KEZT_C_ERR_PARAMETER;

  const size_t cells = static_cast<size_t>(width) + 4;
  std::unique_ptr<int32_t, FreeDeleter> levelBlock(static_cast<int32_t*>(malloc(cells * sizeof(int32_t))));
  std::unique_ptr<int32_t, FreeDeleter> smoothBlock(static_cast<int32_t*>(malloc(cells * sizeof(int32_t))));
  std::unique_ptr<uint8_t, FreeDeleter> rowBlock(static_cast<uint8_t*>(malloc(static_cast<size_t>(stride) + 2)));
  if (!levelBlock || !smoothBlock || !rowBlock) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* cell = levelBlock.get();  // cell x + 1 is column x
  int32_t* before = smoothBlock.get();
  uint8_t* v = rowBlock.get();
  std::fill(cell, cell + cells, 255);

  const LevelQuotients& quotients = LevelQuotients::Get();
  uint8_t* target = (out != nullptr && out->pImageData != nullptr) ? out->pImageData : in->pImageData;
  int32_t previousMean = 256;
  for (int y = 0; y < in->nHeight; ++y) {
    memcpy(v, in->pImageData + y * stride, static_cast<size_t>(width));
    uint8_t* dst = target + y * stride;
    int64_t sum = 0;
    for (int x = 0; x < width; ++x) {
      const int32_t q = quotients.Of(cell[x + 1], v[x]);
      dst[x] = static_cast<uint8_t>(std::min(255, q));
      sum += q < 510 ? 2 * (q / 2) : 508;
    }
    const int32_t mean = static_cast<int32_t>(sum / width);

    const WhiteStage s = WhiteStageOfRow(y);
    switch (s.step) {
      case WhiteStep::kFollowPixels:
        for (int x = 0; x < width; ++x) {
          const int32_t w = cell[x + 1];
          const int32_t q = quotients.Of(w, v[x]);
          if (q >= s.lower && q <= s.upper) cell[x + 1] = Approach(w, v[x], s.weight, 255);
        }
        break;
      case WhiteStep::kFollowMean:
        if (previousMean >= s.lower && previousMean <= s.upper) {
          for (int x = 0; x < width; ++x) {
            const int32_t w = cell[x + 1];
            const int32_t t = std::min<int32_t>(510, (w * (previousMean / 2) * 128) >> 14);
            cell[x + 1] = Approach(w, t, s.weight, 255);
          }
        }
        break;
      case WhiteStep::kSmooth:
        cell[0] = cell[1];
        cell[width + 1] = cell[width];
        std::copy(cell, cell + width + 2, before);
        for (int x = 1; x <= width; ++x) {
          const int32_t total = before[x - 1] + 2 * before[x] + before[x + 1];
          cell[x] = total < 4 ? 1 : total >> 2;
        }
        break;
      case WhiteStep::kNone:
        break;
    }
    previousMean = mean;
  }
  return 0;
}

}  // namespace kezttone
