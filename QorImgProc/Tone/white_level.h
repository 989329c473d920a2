// Row schedule of the white-level follower: which update, if any, a row of
// the page gets. Fixed, independent of the pixel data.
#pragma once

#include <stdint.h>

namespace kezttone {

enum class WhiteStep { kNone, kFollowPixels, kSmooth, kFollowMean };

struct WhiteStage {
  int stage;  // 0..8; -1 for a row without update
  WhiteStep step;
  int lower, upper;  // bounds on the column's (or the previous row's) value
  int weight;        // of 128
};

// The update of row y (0-based).
WhiteStage WhiteStageOfRow(int y);

// sample * 255 / level (level 1..255, sample 0..255) as a multiply and a
// shift: (sample * LevelMultiplier(level)) >> 16. The multiplier is
// ceil(255 * 2^16 / level); its rounding error stays below what floor()
// can see because sample * level < 2^16, and the product fits 32 bits.
uint32_t LevelMultiplier(int level);
inline int32_t LevelQuotient(uint32_t multiplier, uint32_t sample) {
  return static_cast<int32_t>((sample * multiplier) >> 16);
}

}  // namespace kezttone
