// Removal of components that cannot be characters from the reduced,
// labelled binary page (ink 0, paper 255).
#pragma once

#include "text_records.h"

namespace tiltsense {

// Noise status per label: too large.
constexpr int kNoiseTooLarge = -4;
constexpr int kNoiseSpeck = -3;   // specks, rules and bars
constexpr int kNoiseTall = -2;
constexpr int kNoiseSparse = -1;

// Sets cc.status for every label and paints removed labels' pixels 255.
// minSize 0 classifies every label afresh; a larger minSize only removes
// kept labels narrower or lower than it. 0, or 65535 (nothing changed) when
// the work histograms cannot be allocated.
int noise_cc_removal_v1(unsigned char* page, int w, int h, CC_IMG& cc, int minSize);

}  // namespace tiltsense
