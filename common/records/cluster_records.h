// The records of the colour clustering: a cluster of one channel's histogram
// and a colour cluster, a box in RGB space. Used by the background-smoothing
// unit and, with clustering rules of its own, by the orientation unit.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A range of levels of one channel (both ends included) with its
// representative level, all within 0..255. In a histogram cluster rpr is the
// peak bin; in a colour cluster min and max are the extremes of the sampled
// pixels and rpr their rounded mean.
typedef struct _CLUSTERINFO {
  int32_t min;
  int32_t max;
  int32_t rpr;
} _CLUSTERINFO;

// One colour cluster.
typedef struct _CLUSTERINFORGB {
  _CLUSTERINFO r;
  _CLUSTERINFO g;
  _CLUSTERINFO b;
  int32_t elements;  // sampled pixels in the cluster
  int32_t Yrpr;      // luminance of the representative colour
  int32_t Srpr;      // largest minus smallest representative level
  int32_t Ymin;      // luminance of the three minima
  int32_t Smin;      // largest minus smallest minimum
  int32_t FLG;       // -1 when built; the separation mode sets 1 or 0
} _CLUSTERINFORGB;

#ifdef __cplusplus
static_assert(sizeof(_CLUSTERINFO) == 12, "three 32-bit values");
static_assert(sizeof(_CLUSTERINFORGB) == 60, "fifteen 32-bit values");
}
#endif
