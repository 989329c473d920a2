// The colour medians of libcvbridge that the unit binds at start-up.
#pragma once

#include "cvbridge/cvbridge_exports.h"

namespace tiltsense {
namespace unit {

struct ColourMedians {
    decltype(&IPPShare_ippiFilterMedian_8u_C3R) median = nullptr;
    decltype(&IPPShare_ippiFilterMedianColor_8u_C3R) medianColor = nullptr;
};
extern ColourMedians gColourMedians;

}  // namespace unit
}  // namespace tiltsense
