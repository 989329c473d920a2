// Tone tables from brightness, contrast, shadow, highlight and gamma, and
// their application to whole pages.
//
// Codes: brightness and contrast 0..100 with 50 neutral; gamma in tenths.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

namespace kezttone {

// One value of the tone curve (value 0..255) -> 0..255.
int CSGetLUTData(int value, int brightness, int contrast, int shadow, int highlight, int gamma);

// Fill 256 entries from a record, with the front or back side's scaling.
int Gam_MakeLUTFront(const KEZT_S_LUTPARAM* param, uint8_t* lut);
int Gam_MakeLUTBack(const KEZT_S_LUTPARAM* param, uint8_t* lut);

// Every byte of the page (padding included) through the table.
int Gam_LUTProc(KEZT_S_IMAGEINFO* image, const uint8_t* lut);

// Left and right parts of a side-by-side colour page through two tables;
// spec is "mode,leftWidth,rightWidth".
int Gam_CombineLUTProc(KEZT_S_IMAGEINFO* image, const char* spec, const uint8_t* lutA,
                       const uint8_t* lutB);

// Recomputes the first table of the record's transfer data.
int GammaCalculate(KEZT_S_GAMMACALC* record);

// Steps of the table method over the transformed scale.
uint8_t Gam_AdjustBrightContrast(uint8_t value, uint16_t word, uint16_t slope);
uint32_t Gam_AdjustBrightContrastSub(uint16_t transformed, uint16_t word, uint16_t slope);

// True when the transfer block's header says 256 x 256 (bytes 4-7 = 1,0,1,0).
bool TransferHeaderValid(const uint8_t* transfer);

constexpr int kTransferHeaderSize = 10;

}  // namespace kezttone
