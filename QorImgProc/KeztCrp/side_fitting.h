// Side lines from edge points: a Hough vote over both point lists, the
// strongest cells clustered into line candidates, and at most one parallel
// and two perpendicular partners chosen for the strongest.
#pragma once

#include <stdint.h>

#include <list>
#include <vector>

#include "side_lines.h"

namespace keztcrp {

// The flatbed frame edges of the last frame search (-1 or 0x7FFFFFFF: none).
extern "C" __attribute__((visibility("default"))) int gnFrameL, gnFrameB, gnFrameR, gnFrameT;

// Side-line result of one page side, handed to the duplex side choice.
struct _HOUGHRSLT {
  _STRTLINE* pSL;
  double* pdReserved1;
  double* pdReserved2;
  double* pdReserved3;
  int32_t nSL;
  uint8_t flags[4];
};

void SetHoughRslt(_STRTLINE* pSL, double* pdReserved1, double* pdReserved2, double* pdReserved3, int nSL,
                  _HOUGHRSLT* pResult);

// Up to four lines in slot order (strongest first) and the skew in degrees,
// both written only when the result is at least 1. n: the distance range
// (the analysis image's diagonal).
int GetSLs(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts, _STRTLINE* lines,
           double* pdSkew);
// The quality check's variant: a 7.5-mm line distance and support counts.
int GetSLsAZQK(int n, const std::list<tagPOINT>* rowPts, const std::list<tagPOINT>* colPts, _STRTLINE* lines,
               double* pdSkew);

int GetFrameL(const std::vector<tagPOINT>& frame, int margin);
int GetFrameB(const std::vector<tagPOINT>& frame, int margin);
int GetFrameR(const std::vector<tagPOINT>& frame, int margin);
int GetFrameT(const std::vector<tagPOINT>& frame, int margin);

// The skew (radians, clockwise positive) one side implies.
void GetDskwAngle(_STRTLINE line, double* pdSkew);

// Bytes of the vote accumulator for a distance range n.
size_t HoughAccumulatorBytes(int n);

}  // namespace keztcrp
