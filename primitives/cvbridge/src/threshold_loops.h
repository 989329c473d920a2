// In-place threshold loops: a pixel at or below the threshold takes value.
#pragma once

#include "cvbridge/ipp_types.h"

void Threshold_LTVal_8u_C1IR(Ipp8u* pixels, int step, int width, int height, Ipp8u threshold, Ipp8u value);
void Threshold_LTVal_16s_C1IR(Ipp16s* pixels, int step, int width, int height, Ipp16s threshold, Ipp16s value);
