/*
 * Fills the caller's mode word, 32 parameters and filter table from an ini file, driven by tables
 * that give each key its fallback text and its target. Every value passes through one
 * text-to-number helper, so fallbacks and file entries are parsed alike. The steps depend on
 * order: the parameters are cleared and set first, the filter is built from one of them, and a
 * named section's corrections are added last.
 */
#include "device_param_ini.h"

#include <cstdlib>
#include <cstring>

#include "device_param.h"
#include "unit_ini.h"

namespace tiltsense {
namespace unit {

namespace {

constexpr std::size_t kTextSize = 256;

struct Key {
    const char* name;
    const char* fallback;
    int target;  // parameter index, or the mode bit
};

constexpr Key kInitParam[] = {
    {"CONTRAST_CORRECTION", "0", 0}, {"BRIGHTNESS_CORRECTION", "0", 1}, {"GAMMA_CORRECTION", "25", 2},
    {"EDGE", "0", 3}, {"BACKGROUND", "0", 4}, {"MarkRemovalAdjustMode", "0", 19}, {"TLC_PARAMETER", "0", 5},
    {"TLA_PARAMETER", "0", 6}, {"NOISE_REMOVAL", "0", 7}, {"GaussLogFilterM", "1", 10}, {"THREAD_NUM", "1", 11},
    {"LINEINITADJUST_PARAMETER", "0", 12}, {"TsenThreshold", "10", 13}, {"TBContThreshold", "50", 14},
    {"BPixelRThreshold", "50", 15}, {"MarkMode", "0", 20}, {"MarkOffsetX", "50", 21}, {"MarkOffsetY", "50", 22},
};

// Bits 14 to 27 have no key and stay 0. With the fallbacks alone, bits 0, 1 and 2 are set, which
// makes the mode 7.
constexpr Key kModeBits[] = {
    {"AUTO_CONTRAST", "1", 0}, {"PRE_PROC", "1", 1}, {"ANALYZE_BACKGROUND", "1", 2},
    {"TEXT_LINE_CONNECTION", "0", 3}, {"TEXT_LINE_ADJUSTMENT", "0", 4}, {"THREAD_AUTO", "0", 5},
    {"LINEINIT_ADJUST", "0", 6}, {"AZQK_TsenThreshold_Mode", "0", 7}, {"AZQK_TBContThreshold_Mode", "0", 8},
    {"AZQK_BPixelRThreshold_Mode", "0", 9}, {"PreMedianFilter_Mode0", "0", 10}, {"PreMedianFilter_Mode1", "0", 11},
    {"PreMedianFilter_Mode2", "0", 12}, {"PreMedianFilterAutoMode", "0", 13}, {"FunctionPress_Modeb0", "0", 28},
    {"FunctionPress_Modeb1", "0", 29}, {"FunctionPress_Modeb2", "0", 30}, {"FunctionPress_Modeb3", "0", 31},
};

constexpr Key kFixParameters[] = {{"TextWide", "5", 8}, {"BackGroundStep", "4", 9}};

// These targets repeat the first five of kInitParam because the values are added to those
// parameters: GAMMA_CORRECTION=30 with GAMMA_COR0=5 ends as 35.
constexpr Key kSectionCorrections[] = {
    {"CONTRAST_COR0", "0", 0}, {"BRIGHT_COR0", "0", 1}, {"GAMMA_COR0", "0", 2}, {"EDGE0", "0", 3},
    {"BACKGROUND0", "0", 4},
};

// Parsing stops at the first character that is not part of a decimal number, so "12x" reads as 12
// and text without a leading number as 0.
long ReadNumber(const char* section, const Key& key, const char* path) {
    char text[kTextSize] = {};
    unitsupport::GetPrivateProfileString(section, key.name, key.fallback, text, sizeof text, path);
    return std::strtol(text, nullptr, 10);
}

}  // namespace

// params must hold 32 ints. A null iniPath is looked up as an empty path, and a null section skips
// the corrections.
void ReadDeviceParam(const char* iniPath, const char* section, int* mode, int* params, int* table) {
    char path[kTextSize] = {};
    if (iniPath) {
        std::strncpy(path, iniPath, sizeof path - 1);
    }
    std::memset(params, 0, 32 * sizeof(int));
    *mode = 0;
    for (const Key& k : kInitParam) params[k.target] = static_cast<int>(ReadNumber("InitParam", k, path));
    // Shifted as unsigned because a 1 moved to bit 31 does not fit a signed int.
    for (const Key& k : kModeBits)
        *mode |= static_cast<int>(static_cast<unsigned>(ReadNumber("Mode", k, path)) << k.target);
    // Needs params[10] from the loop above. Dividing by 1000.0 keeps the fraction: 1500 becomes
    // 1.5, the fallback 1 becomes 0.001.
    binarization::CreateLogFilter(params[10] / 1000.0, 5, table);
    for (const Key& k : kFixParameters) params[k.target] = static_cast<int>(ReadNumber("FixParameters", k, path));
    if (section)
        for (const Key& k : kSectionCorrections) params[k.target] += static_cast<int>(ReadNumber(section, k, path));
}

}  // namespace unit
}  // namespace tiltsense
