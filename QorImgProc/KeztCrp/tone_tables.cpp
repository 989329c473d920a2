/*
 * Builds the global 256-entry table gbyLUT4InvXf, either as an identity or by inverting the tone
 * curve in a transfer block. SelectSense sets gbInv before the table is made, because both ways of
 * filling it read that flag; changing the flag later needs a new table. The remaining helpers work
 * only on what the caller passes in.
 */
#include "tone_tables.h"

#include <stdlib.h>
#include <string.h>

#include "crop_state.h"

namespace keztcrp {
namespace {

constexpr int kHeaderSize = KEZT_LUT_HEADER_SIZE;

void FillIdentity() {
  for (int i = 0; i < 256; ++i) gbyLUT4InvXf[i] = static_cast<uint8_t>(gbInv ? 255 - i : i);
}

// Smallest input level whose output reaches `level`, or 255.
int FirstReaching(const uint8_t* table, int level) {
  for (int i = 0; i < 256; ++i)
    if (table[i] >= level) return i;
  return 255;
}

}  // namespace

void SelectSense(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block) {
  gbInv = in->nPixelFlavor == 1 ? 1 : 0;
  MakeLUT4InvXf(transferType, block);
}

void MakeLUT4InvXf(uint8_t transferType, const uint8_t* block) {
  // The top bit of the type is masked off, so 0x83 is treated like 3.
  if ((transferType & 0x7F) != KEZT_TRANSFER_GAMMA) {
    FillIdentity();
    return;
  }
  MakeLUT4InvXf(block);
}

void MakeLUT4InvXf(const uint8_t* block) {
  int cut = 0;
  LoadCustomParam(nullptr, &cut);  // always 0: no level is cut
  if (block == nullptr) {
    FillIdentity();
    return;
  }
  memset(gbyLUT4InvXf, 0, sizeof gbyLUT4InvXf);
  const unsigned inLevels = BigEndian16(block + 4);
  uint8_t table[256];
  if (inLevels == 256) {
    memcpy(table, block + kHeaderSize, sizeof table);
  } else if (inLevels == 1024) {
    // Every fourth entry is the 256-level table of the same curve; left all
    // zero it would hand the edge analysis a black page.
    for (int i = 0; i < 256; ++i) table[i] = block[kHeaderSize + 4 * i];
  } else {
    return;
  }
  if (!gbInv) {
    gbyLUT4InvXf[0] = 0;
    // Entry k looks for output k - 1: with an identity curve, entry 100 becomes 99 and entry 255
    // becomes 254.
    for (int k = 1; k < 256; ++k) gbyLUT4InvXf[k] = static_cast<uint8_t>(FirstReaching(table, k - 1));
  } else {
    // Level and result are both mirrored, so an identity curve gives 255 - 155 = 100 for entry
    // 100.
    for (int j = 0; j < 256; ++j) gbyLUT4InvXf[j] = static_cast<uint8_t>(255 - FirstReaching(table, 255 - j));
  }
}

void LoadCustomParam(const char*, int* value) { *value = 0; }

int MakeLUTTbl(uint8_t** table, const char*, uint8_t) {
  uint8_t* t = static_cast<uint8_t*>(calloc(256, 1));
  *table = t;
  if (t == nullptr) return -1;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return 0;
}

int LUTCalibration(_HX5IMG* image, const uint8_t* table) {
  if (image == nullptr || image->pData == nullptr || table == nullptr) return 0;
  // Works in place on nImageSize bytes, so any row padding counted there is mapped too.
  for (int32_t i = 0; i < image->nImageSize; ++i) image->pData[i] = table[image->pData[i]];
  return 1;
}

int StrSpaceCheck(char* text) {
  if (text == nullptr) return 0;
  // The n > 0 test stops the loop on a text of blanks only, which ends up empty.
  for (size_t n = strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
  return 1;
}

}  // namespace keztcrp
