#include "transfer_tables.h"

#include <string.h>

namespace keztctl {
namespace {

struct IdentityLut {
  uint8_t bytes[KEZT_LUT_DATA_SIZE];
  constexpr IdentityLut() : bytes{0, 0, 0x10, 0, 1, 0, 1, 0, 0, 0} {
    for (int i = 0; i < 256; ++i) bytes[KEZT_LUT_HEADER_SIZE + i] = static_cast<uint8_t>(i);
  }
};

}  // namespace

uint8_t byLUTdata[KEZT_LUT_DATA_SIZE];
uint8_t gGammaPattern[KEZT_GAMMA_PATTERN_SIZE];

void InitGammaPattern() {
  memset(gGammaPattern, 0, sizeof gGammaPattern);
  gGammaPattern[4] = 1;
  gGammaPattern[6] = 1;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i)
      gGammaPattern[KEZT_LUT_HEADER_SIZE + 256 * k + i] = static_cast<uint8_t>(i);
}

namespace {
// Both tables hold their identity form before any entry can run, so a
// request made before kezt_InitSinCos still carries valid table data.
[[maybe_unused]] const bool kTablesReady = [] {
  constexpr IdentityLut identity;
  memcpy(byLUTdata, identity.bytes, sizeof byLUTdata);
  InitGammaPattern();
  return true;
}();
}  // namespace

void InstallToneTable(const uint8_t* tone) {
  memcpy(byLUTdata + KEZT_LUT_HEADER_SIZE, tone, 256);
}

}  // namespace keztctl
