/*
 * Fills two lookup tables of sines and cosines in steps of a tenth of a degree, so the index is
 * ten times the angle in degrees.
 */
#include "sincos_tables.h"

#include <math.h>
#include <stdlib.h>

#include "numeric/pi.h"

namespace deskew {

_SINCOS* gpSinCos_1 = nullptr;
_SINCOS* gSinCos = nullptr;

namespace {
_SINCOS* Build(int entries, double pi) {
  _SINCOS* t = static_cast<_SINCOS*>(malloc(sizeof(_SINCOS) * entries));
  if (t == nullptr) return nullptr;
  // Entry 900 is 90 degrees: 900 * pi / 1800 = pi / 2.
  for (int i = 0; i < entries; ++i) t[i] = _SINCOS{sin(i * pi / 1800), cos(i * pi / 1800)};
  return t;
}
}  // namespace

int MakeSinCosTbl() {
  gpSinCos_1 = Build(kSinCos1Entries, dravo::kPiNineDigits);
  return gpSinCos_1 != nullptr ? 0 : -2;
}

int CreateSinCosTable() {
  if (gSinCos != nullptr) return 0;
  gSinCos = Build(kSinCosEntries, dravo::kPi);
  return gSinCos != nullptr ? 0 : 34;
}

}  // namespace deskew
