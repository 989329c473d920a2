// The records of the legacy binarization that exist only in this library:
// one row of the threshold-curve parameter table, the binarization record
// that kezt_Binarization takes, and this library's form of the threshold
// curve's parameter record. Packed and little-endian like the image
// library's records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/kezt_filter_records.h"
#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

namespace monoclassic {

constexpr uint32_t kImageInfoSize = 56;

// The image record's trailing field is all zero.
inline bool TrailingClear(const KEZT_S_IMAGEINFO& in) {
    for (uint8_t b : in.reserved)
        if (b != 0) return false;
    return true;
}

#pragma pack(push, 1)

// One row of SQVR_param_pattern (36 bytes).
struct SqvrParamRow {
    int32_t contrastLimit;
    int32_t neighbourWeight;  // 0..8, in eighths
    int32_t baseThreshold;
    int32_t riseStep;
    int32_t fallStep;
    int32_t pattern;          // not 0: the 13-point neighbourhood
    int32_t contrastMeasure;  // 0 range, other gradient
    int32_t comparison;       // 1 plain, other offset
    uint8_t carry[4];         // {1, 0, 0, 0}: the pulled threshold is carried
};

// The record of this library's kezt_Binarization (72 bytes).
struct LegacyBinarization {
    uint32_t control;  // low byte: 0 fixed threshold, 2 error diffusion, 3 threshold curve; 0x1000 pre-filter
    uint8_t unread1[36];
    uint32_t fixedThreshold;
    uint8_t unread2[8];
    uint32_t padding;  // second byte 1: row ends filled with one bits
    const SqvrParamRow* row;  // method 3
    KEZT_S_IMAGEFILTER* preFilter;  // with 0x1000
};

// This library's threshold-curve record (52 bytes).
struct KEZT_S_SQVREX {
    uint32_t size;  // 52
    int32_t contrastLimit;
    int32_t neighbourWeight;
    int32_t baseThreshold;
    int32_t riseStep;
    int32_t fallStep;
    int32_t one;  // always 1, not read
    int32_t pattern;  // not read: the pattern goes in as an argument
    int32_t contrastMeasure;
    int32_t comparison;
    uint32_t carry;
    KEZT_S_IMAGEINFO* unfiltered;  // the analysis image
};

#pragma pack(pop)

static_assert(sizeof(SqvrParamRow) == 36 && offsetof(SqvrParamRow, carry) == 32, "parameter row");
static_assert(sizeof(LegacyBinarization) == 72, "legacy binarization record");
static_assert(offsetof(LegacyBinarization, fixedThreshold) == 40 && offsetof(LegacyBinarization, padding) == 52 &&
                  offsetof(LegacyBinarization, row) == 56 && offsetof(LegacyBinarization, preFilter) == 64,
              "legacy binarization offsets");
static_assert(sizeof(KEZT_S_SQVREX) == 52 && offsetof(KEZT_S_SQVREX, carry) == 40 &&
                  offsetof(KEZT_S_SQVREX, unfiltered) == 44,
              "threshold-curve record");
// The image library's records as this library reads them.
static_assert(sizeof(KEZT_S_IMAGEINFO) == 56 && offsetof(KEZT_S_IMAGEINFO, pImageData) == 4 &&
                  offsetof(KEZT_S_IMAGEINFO, nPixelType) == 12 && offsetof(KEZT_S_IMAGEINFO, nWidth) == 24 &&
                  offsetof(KEZT_S_IMAGEINFO, nBytesPerLine) == 32 && offsetof(KEZT_S_IMAGEINFO, nXResolution) == 40 &&
                  offsetof(KEZT_S_IMAGEINFO, reserved) == 48,
              "image record");
static_assert(sizeof(KEZT_S_IMAGEFILTER) == 72 && offsetof(KEZT_S_IMAGEFILTER, szScanner) == 8 &&
                  offsetof(KEZT_S_IMAGEFILTER, pEmphasis) == 40 && offsetof(KEZT_S_IMAGEFILTER, pWhiteLvFollow) == 48 &&
                  offsetof(KEZT_S_IMAGEFILTER, pGamma) == 56,
              "filter record");
static_assert(offsetof(KEZT_S_IMAGEEMPHASIS, dwCode) == 4, "emphasis flag word");

}  // namespace monoclassic
