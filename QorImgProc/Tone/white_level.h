// Row schedule of the white-level follower: which update, if any, a row of
// the page gets. Fixed, independent of the pixel data.
#pragma once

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

}  // namespace kezttone
