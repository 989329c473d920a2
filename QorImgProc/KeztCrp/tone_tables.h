// Tone tables of the classic cropper: the inverse of the scanner's tone curve
// that edge analysis reads pixels through, and the small table helpers.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztcrp {

// Fills gbyLUT4InvXf: the identity (255 - i under gbInv) unless the type
// (without its top bit) is 3, else the inverse of the block's table.
void MakeLUT4InvXf(uint8_t transferType, const uint8_t* block);
void MakeLUT4InvXf(const uint8_t* block);

// The start of every crop and hole entry: gbInv from the page's pixel flavour
// (1: white is 0), then the inverse table of the caller's transfer block.
void SelectSense(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block);

// A 16-bit big-endian field of a transfer block's header.
inline unsigned BigEndian16(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

void LoadCustomParam(const char* source, int* value);
// A 256-byte identity table (the caller frees it): 0, or -1 with null.
int MakeLUTTbl(uint8_t** table, const char* source, uint8_t unused);
int LUTCalibration(_HX5IMG* image, const uint8_t* table);
// Trailing blanks become NULs: 1, or 0 for null.
int StrSpaceCheck(char* text);

}  // namespace keztcrp
