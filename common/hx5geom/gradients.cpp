/*
 * Central differences over one plane or three planes laid end to end; both public functions run
 * the same loop and differ only in the sign they pass.
 */
#include "hx5_helpers.h"

namespace hx5 {
namespace {

void Gradients(const unsigned char* profile, int len, int colour, int* gradients, int sign) {
  // Shorter profiles return with `gradients` left untouched, not zeroed.
  if (len < 3) return;
  const int planes = colour != 0 ? 3 : 1;
  for (int c = 0; c < planes; ++c) {
    const unsigned char* p = profile + c * len;
    int* g = gradients + c * len;
    for (int i = 1; i <= len - 2; ++i) g[i] = sign * (static_cast<int>(p[i + 1]) - static_cast<int>(p[i - 1]));
    g[0] = 0;
    g[len - 1] = 0;
  }
}

}  // namespace

void GetGradFwd(const unsigned char* profile, int len, int colour, int* gradients) {
  Gradients(profile, len, colour, gradients, 1);
}

void GetGradBck(const unsigned char* profile, int len, int colour, int* gradients) {
  Gradients(profile, len, colour, gradients, -1);
}

}  // namespace hx5
