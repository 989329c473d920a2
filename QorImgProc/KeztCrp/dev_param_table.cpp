/*
 * Looks up scanner-specific values by model name and turns them into the fields the croppers read.
 * The lookup walks a table in order and takes the first match. StoreDeviceOffsets writes margins
 * into the parameter record, and SetGDPInfo later reads them from there, so it has to come second
 * for them to count.
 */
#include "dev_param_table.h"

#include <string.h>

namespace keztcrp {
namespace {

constexpr int kBadArgument = 35;
constexpr int kMaxKeys = 16;
constexpr int kSeriesParam = 6;
// This bit shares a word with the series number: 0x102 gives series 2 with the flag set, 0x200
// gives series 0 without it.
constexpr int kAlternateFlag = 0x100;
constexpr double kDefaultSensorY = 16.0;  // mm, when the record gives no margin

struct DevParamRow {
  const char* keys[kMaxKeys];  // null-ended; none: the default row
  int params[8];
};

// Order decides, because the first matching row wins: NV-7704G must stand before NV-77, and that
// before NV, or the shorter key would take the longer names. The row without keys must stay last.
const DevParamRow gI3ipDevParams[] = {
    {{"Qx-6476"}, {1600, 1600, -850, 850, 9, 2, 0, 0}},
    {{"Qx-3774"}, {630, 640, 800, -900, 10, 0, 0, 0}},
    {{"Qx-8494"}, {650, 650, 900, -900, 10, 6, 0, 0}},
    {{"Qx-244L"}, {650, 650, 900, -900, 10, 9, 0, 0}},
    {{"Qx-65", "Qx-32", "Qx-31"}, {1600, 1600, -850, 850, 8, 2, 0, 0}},
    {{"Qx-82", "Qx-85"}, {1600, 1600, -850, 850, 8, 2, 0, 0}},
    {{"Qx-34", "Qx-36"}, {1600, 1600, -850, 850, 6, 2, 0, 0}},
    {{"Qx-83", "Qx-88"}, {1600, 1600, -850, 850, 4, 2, 0, 0}},
    {{"Qx-33", "Qx-38"}, {1600, 1600, -850, 850, 4, 2, 0, 0}},
    {{"NV-7704G", "NV-7706G", "NV-7794G"}, {990, 990, -990, 990, 3, 8, 0, 0}},
    {{"NV-77"}, {990, 990, -990, 990, 3, 4, 0, 0}},
    {{"NV-71"}, {510, 510, -3000, 3000, 3, 7, 0, 0}},
    {{"NV"}, {1600, 1600, -850, 850, 3, 3, 0, 0}},
    {{"N7744", "eO744"}, {1600, 1600, -850, 850, 3, 0x102, 0, 0}},
    {{"N7944", "N7944e"}, {1600, 1600, -850, 850, 3, 0x101, 0, 0}},
    {{"NS344"}, {650, 650, -650, 650, 3, 0x200, 1, 0}},
    {{"Qx-63", "Qx-68"}, {1100, 1100, -850, 850, 8, 2, 0, 0}},
    {{"Qx-81"}, {1600, 1600, -850, 850, 3, 5, 0, 0}},
    {{"Qx-27", "Qx-20"}, {1600, 1600, -850, 850, 3, 10, 0, 0}},
    {{"Qx-2414"}, {650, 650, 900, -900, 10, 11, 0, 0}},
    {{"Qx-25", "Qx-220"}, {1600, 1600, -850, 850, 8, 12, 0, 0}},
    {{"Qx-224"}, {2400, 2400, -850, 850, 8, 12, 0, 0}},
    {{nullptr}, {1600, 1600, -850, 850, 3, 2, 0, 0}},
};

}  // namespace

int I3ipCommonGetDevParam(const char* name, int index, int* value) {
  if (value == nullptr) return kBadArgument;
  *value = 0;
  if (name == nullptr || index < 1 || index > 7) return kBadArgument;
  const size_t nameLength = strlen(name);
  for (const DevParamRow& row : gI3ipDevParams) {
    bool match = row.keys[0] == nullptr;  // the default row ends the search
    for (int k = 0; !match && k < kMaxKeys && row.keys[k] != nullptr; ++k) {
      const size_t keyLength = strlen(row.keys[k]);
      // Compares over the shorter of the two lengths, so a name cut short also matches: "Qx-6"
      // takes the first row, as does an empty name.
      match = strncmp(name, row.keys[k], keyLength < nameLength ? keyLength : nameLength) == 0;
    }
    if (match) {
      *value = row.params[index - 1];
      return 0;
    }
  }
  return 0;  // not reached: the table ends with the default row
}

void GetScannerSeries(const char* name, int* series, bool* alternate) {
  int word = 0;
  // The return code can be ignored, because the lookup sets the value to 0 on failure; a null name
  // gives series 0 and no flag.
  I3ipCommonGetDevParam(name, kSeriesParam, &word);
  *series = word & 0xFF;
  *alternate = (word & kAlternateFlag) != 0;
}

void SetGDPInfo(_HX5GDPINFO* info, const char*, int series, int adjust, const KEZT_S_IMAGEINFO_EX* image,
                const KEZT_CRPWB_S_CRPALL* param) {
  // 2550 pixels at 300 dpi are 215.9 mm; with a centre offset of -85 the sensor position is 107.95
  // - 8.5 = 99.45 mm. The resolution must not be zero.
  const double widthMm = static_cast<double>(image->nWidth) * 25.4 / image->nXResolution;
  info->dSensorPosX = widthMm * 0.5 + param->sCenterOffset / 10.0;
  info->dSensorPosY = param->sOVS == -1 ? kDefaultSensorY : param->sOVS / 10.0;
  info->nGammaInfo = 0;
  info->nEScanMode = 0;
  info->nScannerModel = series;
  info->nScanSide = param->bySide == 2 ? 1 : 0;
  info->byFuncFlag = static_cast<uint8_t>(param->dwFuncFlag & 1);
  info->byAdjustMode = static_cast<uint8_t>(adjust & 0xFF);
  info->byCropFlag = param->byGdpOption;
}

void StoreDeviceOffsets(const char* name, KEZT_CRPWB_S_CRPALL* param) {
  const bool front = param->bySide == 1;
  int ovs = 0, centre = 0;
  // Indexes are 1-based: 1 and 2 are the margins of front and back, 3 and 4 their centre offsets.
  // Any side other than 1 counts as back.
  I3ipCommonGetDevParam(name, front ? 1 : 2, &ovs);
  I3ipCommonGetDevParam(name, front ? 3 : 4, &centre);
  // The table is in 0.01 mm, the record in 0.1 mm.
  param->sOVS = static_cast<int16_t>(ovs / 10);
  // A table value of -850 is stored as -85, which SetGDPInfo reads as -8.5 mm.
  param->sCenterOffset = static_cast<int16_t>(centre / 10);
}

// Copies at most 31 characters and ends the key itself, since the field may fill its 32 bytes
// without a terminator and the lookup relies on strlen.
void CopyModelKey(const char (&field)[32], char (&key)[32]) {
  memcpy(key, field, sizeof key - 1);
  key[sizeof key - 1] = '\0';
}

}  // namespace keztcrp
