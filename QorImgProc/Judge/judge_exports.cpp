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
    return hx5judge::JugWhitePaper3(image, level, wideNeighbours, notWhiteIndex);
  } catch (...) {
    return hx5judge::kJudgeOutOfMemory;
  }
}

int32_t Hx5GetBestDepth(const _HX5IMG* image, const int32_t* level) {
  try {
    return hx5judge::GetBestDepth(image, level);
  } catch (...) {
    return hx5judge::kDepthOutOfMemory;
  }
}
