// One entry of the library's sine and cosine tables.
#pragma once

struct _SINCOS {
  double dSin;
  double dCos;
};
