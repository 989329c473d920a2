// CConv::WhiteLvFollow: levels an 8-bit page's paper to white by following
// one white level per column down the page.
#include "Tone/white_level.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "Tone/conv.h"
#include "rowcode/row_code.h"

namespace kezttone {
namespace {

// Brightens an 8-bit page by scaling pixels with 255 over their column's white level, so that
// paper tends to 255. A row is first leveled with what the rows above left behind; then a schedule
// based on the row number alone may adjust the levels for the next row. Levels and their
// multipliers are parallel arrays, and a change to one must be carried to the other. The mean of
// the row above also feeds one kind of update, so rows must be processed from top to bottom.
constexpr WhiteStage kNoUpdate{-1, WhiteStep::kNone, 0, 0, 0};
// The last three numbers are lower bound, upper bound and weight. Bounds are on the leveled scale,
// where 255 is white: a lower bound of 256 admits just pixels brighter than the current level, and
// one of 96 shuts out dark print.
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
// never reaches 0. Written as selects, so that a row of moves vectorises.
DRAVO_ROW_KERNEL int32_t Approach(int32_t level, int32_t target, int weight, int32_t ceiling) {
  const int32_t n = weight * target + (128 - weight) * level;
  const int32_t r = n / 128;
  // Division truncates, so a small step up could stall; r + 1 forces progress. Level 200 toward
  // 201 with weight 2 gives 25602 / 128 = 200, which becomes 201. Downward, truncation already
  // moves the level.
  const int32_t up = n >= 32768 ? 255 : std::min(r == level ? r + 1 : r, ceiling);
  const int32_t down = n < 128 ? 1 : r;
  return level < target ? up : (level == target ? level : down);
}

// The multiplier of every level (0 never occurs: a level stays >= 1).
class LevelMultipliers {
 public:
  // Built on first use; C++ makes the initialization of a local static thread-safe.
  static const LevelMultipliers& Get() {
    static const LevelMultipliers table;
    return table;
  }
  uint32_t Of(int32_t level) const { return m_[level]; }
  const uint32_t* Table() const { return m_; }

 private:
  LevelMultipliers() {
    m_[0] = 1u << 16;
    // Rounding up matters. For level 200 the result is 83559, and a pixel of 200 gives exactly
    // 255; rounded down to 83558 it would give 254.
    for (uint32_t w = 1; w < 256; ++w) m_[w] = (255u * 65536u + w - 1) / w;
  }
  uint32_t m_[256];
};

// One row through the columns' levels: the leveled pixels, and the sum of
// their quotients each taken down to even and capped at 508.
DRAVO_ROW_KERNEL int64_t LevelRow(const uint8_t* __restrict v, const uint32_t* __restrict multipliers,
                                 uint8_t* __restrict dst, int width) {
  // 508 per pixel: a block of 2^20 pixels cannot wrap 32 bits.
  constexpr int kBlock = 1 << 20;
  int64_t sum = 0;
  for (int x0 = 0; x0 < width; x0 += kBlock) {
    const int end = width - x0 < kBlock ? width : x0 + kBlock;
    uint32_t part = 0;
    for (int x = x0; x < end; ++x) {
      const uint32_t q = (v[x] * multipliers[x]) >> 16;
      dst[x] = static_cast<uint8_t>(q < 255 ? q : 255);
      // The sum uses the quotient before the cap at 255, so the mean can show paper brighter than
      // its level: 301 counts as 300, and 600 as 508.
      part += q < 510 ? (q & ~1u) : 508u;
    }
    sum += part;
  }
  return sum;
}

// Each column whose quotient lies within the stage's bounds moves its level
// toward its pixel.
DRAVO_ROW_KERNEL void FollowPixelsRow(const uint8_t* __restrict v, int32_t* __restrict level,
                                     uint32_t* __restrict multiplier, const uint32_t* __restrict table, int width,
                                     WhiteStage s) {
  for (int x = 0; x < width; ++x) {
    const int32_t w = level[x];
    const int32_t q = LevelQuotient(multiplier[x], v[x]);
    const int32_t moved = Approach(w, v[x], s.weight, 255);
    // With level 255, pixel 230 and weight 16 this is (3680 + 28560) / 128 = 251. A pixel of 60
    // has quotient 60, below the bound of 96, so the level stays.
    const int32_t next = q >= s.lower && q <= s.upper ? moved : w;
    level[x] = next;
    multiplier[x] = table[next];
  }
}

}  // namespace

WhiteStage WhiteStageOfRow(int y) {
  if (y < kSettleRows) return kNoUpdate;
  if (y < kFirstFollowEnd) return kStages[1];
  // Rows 48 and 50, on either side of the smoothing row, get no update.
  if (y == kSmoothRow) return kStages[2];
  if (y < kTriplesStart) return kNoUpdate;
  if (y < kCycleStart) {
    // Rows 51, 52 and 53 follow the pixels, follow the mean and rest; the pattern repeats through
    // row 101.
    const int k = (y - kTriplesStart) % 3;
    return k == 0 ? kStages[3] : (k == 1 ? kStages[4] : kNoUpdate);
  }
  // Four updates on every other row, then a pause: rows 102, 104, 106 and 108, and again from 141.
  switch ((y - kCycleStart) % kCycleRows) {
    case 0: return kStages[5];
    case 2: return kStages[6];
    case 4: return kStages[7];
    case 6: return kStages[8];
    default: return kNoUpdate;
  }
}

uint32_t LevelMultiplier(int level) { return LevelMultipliers::Get().Of(level); }

int CConv::WhiteLvFollow(KEZT_S_IMAGEINFO* in, const KEZT_S_WHITELVFOLLOW* param, KEZT_S_IMAGEINFO* out) {
  if (in == nullptr || in->pImageData == nullptr || param == nullptr || param->dwCheck1 != 1 ||
      param->dwCheck2 != 1) {
    return KEZT_C_ERR_PARAMETER;
  }
  const int width = in->nWidth;
  const int64_t stride = in->nBytesPerLine;
  // An empty page counts as success, but only after the parameter checks.
  if (width <= 0 || in->nHeight <= 0) return 0;
  // Rows shorter than the width would be read past their end.
  if (width > stride) return KEZT_C_ERR_PARAMETER;

  // Smoothing needs one extra cell on either side of the columns.
  const size_t cells = static_cast<size_t>(width) + 4;
  std::unique_ptr<int32_t, FreeDeleter> levelBlock(static_cast<int32_t*>(malloc(cells * sizeof(int32_t))));
  std::unique_ptr<int32_t, FreeDeleter> smoothBlock(static_cast<int32_t*>(malloc(cells * sizeof(int32_t))));
  std::unique_ptr<uint32_t, FreeDeleter> multiplierBlock(
      static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * sizeof(uint32_t))));
  std::unique_ptr<uint8_t, FreeDeleter> rowBlock(static_cast<uint8_t*>(malloc(static_cast<size_t>(stride) + 2)));
  if (!levelBlock || !smoothBlock || !multiplierBlock || !rowBlock) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* const cell = levelBlock.get();  // cell x + 1 is column x
  int32_t* const before = smoothBlock.get();
  uint32_t* const multiplier = multiplierBlock.get();  // of column x's level
  uint8_t* const v = rowBlock.get();
  const LevelMultipliers& levels = LevelMultipliers::Get();
  // At level 255 the multiplier is exactly 65536, so pixels pass through unchanged until the first
  // update.
  std::fill(cell, cell + cells, 255);
  std::fill(multiplier, multiplier + width, levels.Of(255));

  const uint8_t* const source = in->pImageData;
  // Without an output buffer the page is leveled in place. A separate buffer is written with the
  // input's stride, and its record is not updated.
  uint8_t* const target = (out != nullptr && out->pImageData != nullptr) ? out->pImageData : in->pImageData;
  int32_t previousMean = 256;
  // The lambda captures by value, so it needs a pointer to carry the mean from row to row.
  int32_t* const meanOfRowAbove = &previousMean;
  const uint32_t* const table = levels.Table();
  rowcode::ForEachRow(in->nHeight, [=](int y) __attribute__((always_inline)) {
    // The copy keeps the original pixels for the level update, which runs after the target,
    // possibly the same memory, has been overwritten.
    memcpy(v, source + y * stride, static_cast<size_t>(width));
    const int32_t mean = static_cast<int32_t>(LevelRow(v, multiplier, target + y * stride, width) / width);

    const WhiteStage s = WhiteStageOfRow(y);
    switch (s.step) {
      case WhiteStep::kFollowPixels:
        FollowPixelsRow(v, cell + 1, multiplier, table, width, s);
        break;
      case WhiteStep::kFollowMean:
        if (*meanOfRowAbove >= s.lower && *meanOfRowAbove <= s.upper) {
          for (int x = 0; x < width; ++x) {
            const int32_t w = cell[x + 1];
            // A mean of 256 keeps the level as its own target. With level 200 and mean 240 the
            // target is 200 * 120 / 128 = 187, and weight 2 moves the level to 199.
            const int32_t t = std::min<int32_t>(510, (w * (*meanOfRowAbove / 2) * 128) >> 14);
            cell[x + 1] = Approach(w, t, s.weight, 255);
            multiplier[x] = table[cell[x + 1]];
          }
        }
        break;
      case WhiteStep::kSmooth:
        // The edge columns are repeated outward so that they have two neighbours like the rest.
        cell[0] = cell[1];
        cell[width + 1] = cell[width];
        // Sums must use the unsmoothed levels, hence the copy.
        std::copy(cell, cell + width + 2, before);
        for (int x = 1; x <= width; ++x) {
          const int32_t total = before[x - 1] + 2 * before[x] + before[x + 1];
          // Weights are 1, 2, 1 over 4: levels 200, 220, 200 give 840 / 4 = 210. The floor of 1
          // keeps level 0 from occurring.
          cell[x] = total < 4 ? 1 : total >> 2;
          multiplier[x - 1] = table[cell[x]];
        }
        break;
      case WhiteStep::kNone:
        break;
    }
    *meanOfRowAbove = mean;
  });
  return 0;
}

}  // namespace kezttone
