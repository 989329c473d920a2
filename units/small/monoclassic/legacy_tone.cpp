#include "legacy_tone.h"

#include <algorithm>
#include <cmath>

#include "Tone/tone_curve.h"

namespace monoclassic {
namespace {

// From this gamma setting on the exponent stays 10 / 99.
constexpr uint32_t kLargestGammaSetting = 99;

}  // namespace

uint32_t GammaSetting(double gamma) {
    const double tenths = gamma * 10.0 + 0.555;
    if (!(tenths >= 0.0)) return tenths > -1.0 ? 0 : kLargestGammaSetting;  // the unsigned form wraps far up
    if (tenths >= 4294967296.0) return kLargestGammaSetting;
    return static_cast<uint32_t>(tenths);
}

uint8_t CSGetLUTData(uint8_t level, int32_t brightness, uint8_t contrast, uint8_t shadow, uint32_t highlight,
                     uint32_t gamma, uint8_t, uint8_t, uint8_t) {
    const int high = static_cast<int>(std::min<uint32_t>(highlight, 0xFFFF));
    const int tenths = static_cast<int>(std::min(gamma, kLargestGammaSetting));
    return static_cast<uint8_t>(kezttone::CSGetLUTData(level, brightness, contrast, shadow, high, tenths));
}

int kezt_GammaCalculate(KEZT_S_GAMMACALC* record) {
    if (record == nullptr) return KEZT_C_ERR_PARAMETER;
    // The image library keeps the gamma setting as a byte; here it is
    // unsigned, so large settings become the largest exponent instead of wrapping.
    KEZT_S_GAMMACALC settings = *record;
    if (GammaSetting(record->dGamma) >= kLargestGammaSetting) settings.dGamma = kLargestGammaSetting / 10.0;
    return kezttone::GammaCalculate(&settings);
}

}  // namespace monoclassic
