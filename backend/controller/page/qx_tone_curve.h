// Tone-table arithmetic of the backend: brightness, contrast, shadow,
// highlight and gamma curves, the device's built-in tables, and the
// histogram analysis behind the automatic table.
#pragma once

#include "records/i3ip_image_info.h"
#include "options/scan_properties.h"

#include <cstddef>
#include <cstdint>

// Brightness and contrast codes (1..100, 50 neutral) of the option values
// -127..127; values outside are limited first.
uint8_t BrightnessCode(long brightness);
uint16_t ContrastCode(long contrast);

double GetLUTDataSub_BriCont(double v, uint8_t brightnessCode, uint8_t contrastCode);
// Gamma in thousandths (1000 = 1.0).
uint8_t GetLUTData(uint8_t value, bool clip, uint8_t upper, uint8_t lower, uint8_t brightnessCode,
                   uint32_t contrastCode, uint8_t shadow, uint8_t highlight, uint16_t gamma);
void I3ipCommonCreateLUT(uint8_t* lut, bool clip, uint8_t upper, uint8_t lower, uint8_t brightnessCode,
                         uint32_t contrastCode, uint8_t shadow, uint8_t highlight, uint16_t gamma);
void ApplyLutContrastBrightness(long brightness, long contrast, long highlight, long shadow, long gamma,
                                uint8_t* lut);

// The device's ten built-in tables: 0 identity, 1 Soft and 2 Sharp of
// lineart scanning; 3 to 9 are unused here and hold the identity.
constexpr int kDevInternalLUTCount = 10;
const uint8_t* DevInternalLUT(int index);

// Parameters and result of the automatic analysis.
struct Oh_ALut_ctl {
    double dUpperPercent;   // P_hi
    double dMiddlePercent;  // P_mid
    double dLowerPercent;   // P_lo
    double dHighlight;      // HL0
    double dGamma;          // G0
    double dShadow;         // SH0
};
struct Oh_ALut_out {
    int32_t iHighlight;
    int32_t iShadow;
    double dGamma;
};

void SetupAutoLutParams(Oh_ALut_ctl* ctl, bool errorDiffusion, bool errorDiffusion2, bool thresholdCurve);
// Counts each channel's levels (one channel for 8 bits per pixel, three for
// 24) over whole pixels of every row, never past the data the image holds.
void CountChannelLevels(const I3ipImageInfo& image, uint64_t (&histograms)[3][256]);
// Replaces each of the `count` bytes by its entry in `table` (256 entries),
// a vector at a time where the instruction level allows (bytetable/byte_table.h).
void MapBytesThroughTable(uint8_t* data, std::size_t count, const uint8_t* table);
// 0, or -2 when the image is neither 8 nor 24 bits per pixel (or absent).
int Oh_do_ALUT(const I3ipImageInfo* image, const Oh_ALut_ctl* ctl, I3ipImageInfo* output, Oh_ALut_out* result);

// The tone state of one page as a worker builds it: a copy of the
// properties (the builders write the derived tone fields back into it), the
// side's table, and the tables of split halves and merged sides.
struct QxPageTone {
    QOR_PROP_INFO prop;
    uint8_t lut[256];
    uint8_t workTables[4][256];  // split upper, split lower, merged front, merged back
};

// The preset file of the Normal tone adjustment; tests point it elsewhere.
const char* PresetLutPath();
void SetPresetLutPathForTesting(const char* path);
