// Pi at the two precisions the image code uses. The croppers' geometry and
// tone curves were tuned with pi rounded to nine decimals; swapping one for
// the other moves angles and therefore pixels, so each caller keeps its own.
#pragma once

namespace dravo {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPiNineDigits = 3.141592654;

}  // namespace dravo
