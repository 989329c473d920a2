#include "sqvr_parameters.h"

#include <algorithm>
#include <cstring>

namespace monoclassic {

// contrast limit, neighbour weight, base threshold, rise step, fall step,
// pattern, contrast measure, comparison, carry.
const SqvrParamRow SQVR_param_pattern[36] = {
    {64, 6, 128, 21, 21, 0, 0, 1, {1, 0, 0, 0}},  // 0: group 0, up to 300 dpi, level 0
    {32, 6, 160, 48, 16, 0, 0, 1, {1, 0, 0, 0}},  // 1: group 0, up to 300 dpi, level 1
    {32, 7, 144, 21, 21, 0, 0, 1, {1, 0, 0, 0}},  // 2: group 0, up to 300 dpi, level 2
    {64, 6, 128, 21, 21, 0, 0, 1, {1, 0, 0, 0}},  // 3: group 0, above 300 dpi, level 0
    {32, 6, 160, 48, 16, 0, 0, 1, {1, 0, 0, 0}},  // 4: group 0, above 300 dpi, level 1
    {32, 7, 144, 21, 21, 0, 0, 1, {1, 0, 0, 0}},  // 5: group 0, above 300 dpi, level 2
    {20, 4, 152, 16, 16, 1, 1, 1, {1, 0, 0, 0}},  // 6: group 1, up to 300 dpi, level 0
    {16, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 7: group 1, up to 300 dpi, level 1
    {10, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 8: group 1, up to 300 dpi, level 2
    {20, 4, 152, 16, 16, 1, 1, 1, {1, 0, 0, 0}},  // 9: group 1, above 300 dpi, level 0
    {16, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 10: group 1, above 300 dpi, level 1
    {10, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 11: group 1, above 300 dpi, level 2
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 12: group 2, up to 300 dpi, level 0
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 13: group 2, up to 300 dpi, level 1
    {16, 1, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 14: group 2, up to 300 dpi, level 2
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 15: group 2, above 300 dpi, level 0
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 16: group 2, above 300 dpi, level 1
    {16, 1, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 17: group 2, above 300 dpi, level 2
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 18: group 3, up to 300 dpi, level 0
    {24, 2, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 19: group 3, up to 300 dpi, level 1
    {16, 1, 144, 48, 48, 0, 0, 1, {1, 0, 0, 0}},  // 20: group 3, up to 300 dpi, level 2
    {24, 2, 144, 48, 48, 1, 0, 1, {1, 0, 0, 0}},  // 21: group 3, above 300 dpi, level 0
    {24, 2, 144, 48, 48, 1, 0, 1, {1, 0, 0, 0}},  // 22: group 3, above 300 dpi, level 1
    {16, 1, 144, 48, 48, 1, 0, 1, {1, 0, 0, 0}},  // 23: group 3, above 300 dpi, level 2
    {64, 6, 128, 21, 21, 0, 0, 0, {0, 0, 0, 0}},  // 24: group 4, up to 300 dpi, level 0
    {32, 7, 160, 48, 16, 0, 0, 0, {0, 0, 0, 0}},  // 25: group 4, up to 300 dpi, level 1
    {32, 7, 128, 21, 21, 0, 0, 0, {0, 0, 0, 0}},  // 26: group 4, up to 300 dpi, level 2
    {64, 6, 128, 21, 21, 0, 0, 0, {0, 0, 0, 0}},  // 27: group 4, above 300 dpi, level 0
    {32, 7, 160, 48, 16, 0, 0, 0, {0, 0, 0, 0}},  // 28: group 4, above 300 dpi, level 1
    {32, 7, 128, 21, 21, 0, 0, 0, {0, 0, 0, 0}},  // 29: group 4, above 300 dpi, level 2
    {20, 4, 152, 16, 16, 1, 1, 1, {1, 0, 0, 0}},  // 30: group 5, up to 300 dpi, level 0
    {16, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 31: group 5, up to 300 dpi, level 1
    {8, 2, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 32: group 5, up to 300 dpi, level 2
    {20, 4, 152, 16, 16, 1, 1, 1, {1, 0, 0, 0}},  // 33: group 5, above 300 dpi, level 0
    {16, 4, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 34: group 5, above 300 dpi, level 1
    {8, 2, 152, 4, 4, 1, 1, 1, {1, 0, 0, 0}},  // 35: group 5, above 300 dpi, level 2
};

// The older product line's entries carry invented names and groups, eight
// models per group: only the count and the place of "iPrax" matter, since
// no model name is compared.
const char* const QxScanner[kScannerEntries] = {
    "qx-1001", "qx-1002", "qx-1003", "qx-1004", "qx-1005", "qx-1006", "qx-1007", "qx-1008",
    "qx-1009", "qx-1010", "qx-1011", "qx-1012", "qx-1013", "qx-1014", "qx-1015", "qx-1016",
    "qx-1017", "qx-1018", "qx-1019", "qx-1020", "qx-1021", "qx-1022", "qx-1023", "qx-1024",
    "qx-1025", "qx-1026", "qx-1027", "qx-1028", "qx-1029", "qx-1030", "qx-1031", "qx-1032",
    "qx-1033", "qx-1034", "qx-1035", "qx-1036", "qx-1037", "qx-1038", "qx-1039", "qx-1040",
    "iPrax",   "end",
};

const int SQVR_param_group[kScannerEntries] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4,
    5, -1,
};

int ParameterGroup() {
    for (int i = 0; i < kScannerEntries && std::strcmp(QxScanner[i], "end") != 0; ++i)
        if (std::strcmp(QxScanner[i], "iPrax") == 0) return std::max(SQVR_param_group[i], 0);
    return 0;
}

int ParameterRowIndex(int level, int xResolution) {
    const int band = xResolution < 301 ? 0 : 3;
    return std::clamp(level, 0, 2) + 6 * ParameterGroup() + band;
}

}  // namespace monoclassic
