// Edge sources for the detection tests: fixed point lists per pass, and
// the points on the sides of a rectangle.
#pragma once

#include <cmath>

#include "detect_main.h"

namespace vdltest {

using vdl::PointList;

// Edge lists per pass; refinement leaves the points where they are (the
// final one can drop every top/bottom and right point).
class FakeEdges : public vdl::EdgeSource {
 public:
  PointList coarseLr, coarseTb, detailedLr, detailedTb;
  int scans = 0;
  int scanResult = 0;
  bool finalKeepsLeftOnly = false;

  int Prepare(_HX5IMG*) override { return 0; }
  void Release() override {}
  int Scan(_HX5IMG*, int coarse, int, int, PointList* lr, PointList* tb) override {
    ++scans;
    *lr = coarse ? coarseLr : detailedLr;
    *tb = coarse ? coarseTb : detailedTb;
    return scanResult;
  }
  int RefineLeftRight(_HX5IMG*, PointList* lr, int) override {
    if (finalPass_ && finalKeepsLeftOnly) lr->remove_if([](const _POINTP& p) { return p.side != vdl::kSideLeft; });
    return 0;
  }
  int RefineTopBottom(_HX5IMG*, PointList* tb, int dropWeak, int, int) override {
    finalPass_ = dropWeak != 0;  // the copies are refined without dropWeak, the lists with it
    if (finalPass_ && finalKeepsLeftOnly) tb->clear();
    return 0;
  }

 private:
  bool finalPass_ = false;
};

// Points every `step` pixels on the sides of a rectangle (mini pixels).
inline void Rectangle(int left, int top, int right, int bottom, int step, PointList* lr, PointList* tb,
               bool withLeft = true, bool withRight = true, bool withTop = true, bool withBottom = true) {
  for (int y = top + step / 2; y < bottom; y += step) {
    if (withLeft) lr->push_back({left, y, vdl::kSideLeft, 0});
    if (withRight) lr->push_back({right, y, vdl::kSideRight, 0});
  }
  for (int x = left + step / 2; x < right; x += step) {
    if (withTop) tb->push_back({x, top, vdl::kSideTop, 0});
    if (withBottom) tb->push_back({x, bottom, vdl::kSideBottom, 0});
  }
}

// Points every `step` pixels on the sides of a rectangle turned by `degrees`
// counter-clockwise on the image about its centre.
inline void TurnedRectangle(double cx, double cy, double width, double height, double degrees, int step,
                            PointList* lr, PointList* tb) {
  const double a = degrees * M_PI / 180.0;
  const auto add = [&](double u, double v, int64_t side, PointList* list) {
    const double x = cx + u * std::cos(a) + v * std::sin(a);
    const double y = cy - u * std::sin(a) + v * std::cos(a);
    list->push_back({std::lround(x), std::lround(y), side, 0});
  };
  for (double v = -height / 2 + step / 2.0; v < height / 2; v += step) {
    add(-width / 2, v, vdl::kSideLeft, lr);
    add(width / 2, v, vdl::kSideRight, lr);
  }
  for (double u = -width / 2 + step / 2.0; u < width / 2; u += step) {
    add(u, -height / 2, vdl::kSideTop, tb);
    add(u, height / 2, vdl::kSideBottom, tb);
  }
}

}  // namespace vdltest
