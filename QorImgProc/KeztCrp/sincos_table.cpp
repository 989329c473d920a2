/*
 * Keeps one heap-allocated table of sines and cosines behind a global pointer, built on the first
 * successful request.
 */
#include "sincos_table.h"

#include <math.h>
#include <stdlib.h>

#include "numeric/pi.h"

namespace keztcrp {

_SINCOS* gpSinCos = nullptr;

int MakeSinCosTbl(_SINCOS** table) {
  _SINCOS* t = static_cast<_SINCOS*>(malloc(sizeof(_SINCOS) * kSinCosEntries));
  *table = t;
  if (t == nullptr) return 0;
  for (int i = 0; i < kSinCosEntries; ++i) {
    // Entry 1800 is half a turn, so entry 900 holds 90 degrees.
    const double angle = i * dravo::kPiNineDigits / 1800;
    t[i] = _SINCOS{sin(angle), cos(angle)};
  }
  return 1;
}

void FreeSinCosTbl(_SINCOS* table) { free(table); }

bool Initialize() { return gpSinCos != nullptr || MakeSinCosTbl(&gpSinCos) != 0; }

void Uninitialize() {
  if (gpSinCos != nullptr) FreeSinCosTbl(gpSinCos);
  // Cleared so that a later Initialize builds a new table.
  gpSinCos = nullptr;
}

}  // namespace keztcrp
