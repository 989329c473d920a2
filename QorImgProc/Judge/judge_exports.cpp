// The exported analyses: no exception leaves the library.
#include <new>

#include "best_depth.h"
#include "hx5_judge.h"
#include "white_paper.h"
#include "white_paper3.h"

int32_t Hx5JugWhitePaper(const _HX5IMG* image, const int32_t* level) {
  try {
    return hx5judge::JugWhitePaper(image, level);
  } catch (...) {
    // Whatever was thrown, not just a failed allocation, is reported with this one code.
    return hx5judge::kJudgeOutOfMemory;
  }
}

int32_t Hx5JugWhitePaper2(const _HX5IMG* image, const int32_t* level, void*, void*, const uint8_t* wideNeighbours) {
  try {
    return hx5judge::JugWhitePaper2(image, level, wideNeighbours);
  } catch (...) {
    return hx5judge::kJudgeOutOfMemory;
  }
}

int32_t Hx5JugWhitePaper3(const _HX5IMG* image, const int32_t* level, void*, void*, const uint8_t* wideNeighbours,
                          uint32_t* notWhiteIndex) {
  try {
    // After an exception *notWhiteIndex holds whatever it held at the throw; the handler does not
    // reset it.
    return hx5judge::JugWhitePaper3(image, level, wideNeighbours, notWhiteIndex);
  } catch (...) {
    return hx5judge::kJudgeOutOfMemory;
  }
}

int32_t Hx5GetBestDepth(const _HX5IMG* image, const int32_t* level) {
  try {
    return hx5judge::GetBestDepth(image, level);
  } catch (...) {
    // The depth decision has its own set of result codes, so this handler must not return the
    // judgement's constant.
    return hx5judge::kDepthOutOfMemory;
  }
}

int32_t img_gray2mono_imgall_uragami(const uint8_t* data, int32_t bytesPerLine, int32_t width, int32_t height,
                                     int32_t imageSize, int32_t xResolution, int32_t yResolution, int32_t left,
                                     int32_t top, int32_t right, int32_t bottom, int32_t budgetFactor,
                                     const HX5_JUDGE_WORK* work, uint32_t* notWhiteIndex) {
  try {
    // The region must lie inside the bytes the caller says it holds.
    const bool regionInside = data != nullptr && bytesPerLine > 0 && left >= 0 && top >= 0 && left <= right &&
                              top <= bottom && right < bytesPerLine &&
                              static_cast<int64_t>(bottom + 1) * bytesPerLine <= imageSize;
    // right and bottom are inclusive: with 100 bytes per line and an imageSize of 1000, bottom 9
    // passes and bottom 10 fails. Under 25 dpi a whole number of dots per millimetre, resolution /
    // 25, would come out as 0. The null test on work must precede the reads of its fields below.
    if (work == nullptr || !regionInside || xResolution < 25 || yResolution < 25) {
      // A rejected call still sets the index, so the caller does not read a stale value.
      if (notWhiteIndex != nullptr) *notWhiteIndex = 0;
      return hx5judge::kJudgeUnsupported;
    }
    // The exported record is copied into the core's own type, which lives only for this call; the
    // caller's record stays unchanged.
    hx5judge::JudgeWork core;
    core.threshold = work->nThreshold;
    core.dotsPerMm = work->nDotsPerMm;
    // The qualifier selects the namespace's function rather than this exported one of the same
    // name.
    return hx5judge::img_gray2mono_imgall_uragami(data, bytesPerLine, width, height, imageSize, xResolution,
                                                  yResolution, left, top, right, bottom, budgetFactor, &core,
                                                  notWhiteIndex);
  } catch (...) {
    return hx5judge::kJudgeOutOfMemory;
  }
}
