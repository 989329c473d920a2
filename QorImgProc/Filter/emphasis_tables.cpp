/*
 * Constant rows that steer the adaptive window filter, and the choice of one table per pass. The
 * caller indexes the chosen table by pass: emphasis level n takes row 2 - n, light takes row 3 and
 * smoothing level n takes row 4 + n, so row order matters. A positive gain pushes a pixel away
 * from its neighbours, a negative one pulls it towards them.
 */
#include "Filter/emphasis_tables.h"

#include "records/kezt_filter_records.h"

namespace keztfilter {

// clang-format off
const int32_t Fi3x3[25] = {
  0, 0,  0, 0, 0,
  0, 1,  1, 1, 0,
  0, 1, -8, 1, 0,
  0, 1,  1, 1, 0,
  0, 0,  0, 0, 0,
};

const int32_t Fi5x5[25] = {
  1, 0,  1, 0, 1,
  0, 0,  0, 0, 0,
  1, 0, -8, 0, 1,
  0, 0,  0, 0, 0,
  1, 0,  1, 0, 1,
};

// Row 4 has thresholds 360, 280 and 160 after scaling by 8. A response of 800 reaches the first,
// so the centre rises by 800 / 8 / 8 = 12.
const EmphasisRow tblSqvrTEMK2[8] = {
  { 7,  7,  7,  7,  1, 1, 1, 1,   0,  0,  0},
  { 6,  6,  6,  6,  1, 1, 1, 1,   0,  0,  0},
  { 5,  5,  5,  5,  1, 1, 1, 1,   0,  0,  0},
  { 4,  4,  4,  4,  1, 1, 1, 1,   0,  0,  0},
  {-1, -1, -1, -1,  8, 8, 4, 4,  45, 35, 20},
  {-1, -1, -1, -1,  4, 4, 4, 4,   0,  0,  0},
  {-1, -1, -1, -1,  4, 4, 2, 2,  45, 35, 20},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,  0,  0},
};

const EmphasisRow tblNormalTEMK2[8] = {
  { 4,  4,  4,  4,  1, 1, 1, 1,   0,  0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,  0,  0},
  { 1,  1,  1,  1,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  {-1, -1, -1, -1,  8, 8, 4, 4,  45, 35, 20},
  {-1, -1, -1, -1,  4, 4, 4, 4,   0,  0,  0},
  {-1, -1, -1, -1,  4, 4, 2, 2,  45, 35, 20},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,  0,  0},
};

// Holds the same values as tblNormalTEMK2, so an edit to one alone makes results depend on
// resolution.
const EmphasisRow tblHighResoTEMK2[8] = {
  { 4,  4,  4,  4,  1, 1, 1, 1,   0,  0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,  0,  0},
  { 1,  1,  1,  1,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  {-1, -1, -1, -1,  8, 8, 4, 4,  45, 35, 20},
  {-1, -1, -1, -1,  4, 4, 4, 4,   0,  0,  0},
  {-1, -1, -1, -1,  4, 4, 2, 2,  45, 35, 20},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,  0,  0},
};

// Zero gains in rows 4 to 7 make smoothing leave pixels unchanged.
const EmphasisRow tblSqvrDARVEN[8] = {
  { 4,  4,  4,  4,  1, 1, 1, 1,   0,  0,  0},
  { 3,  3,  3,  3,  1, 1, 1, 1,   0,  0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,  0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
};

// In row 3 only a gradient of 160 or more gets gain 4; flatter pixels stay as they are.
const EmphasisRow tblSelectEmphaDARVEN[8] = {
  { 5,  5,  5,  5,  1, 1, 1, 1,   0,   0,  0},
  { 3,  3,  3,  3,  1, 1, 1, 1,   0,   0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,   0,  0},
  { 4,  4,  4,  0,  1, 1, 1, 1, 255, 255, 20},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,   0,  0},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,   0,  0},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,   0,  0},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,   0,  0},
};

const EmphasisRow tblNormalDARVEN[8] = {
  { 5,  5,  5,  5,  1, 1, 1, 1,   0,  0,  0},
  { 3,  3,  3,  3,  1, 1, 1, 1,   0,  0,  0},
  { 2,  2,  2,  2,  1, 1, 1, 1,   0,  0,  0},
  { 0,  0,  0,  0,  1, 1, 1, 1,   0,  0,  0},
  {-1, -1, -1, -1,  8, 8, 8, 8,   0,  0,  0},
  {-1, -1, -1, -1,  4, 4, 4, 4,   0,  0,  0},
  {-1, -1, -1, -1,  2, 2, 2, 2,   0,  0,  0},
  {-1, -1, -1, -1,  1, 1, 1, 1,   0,  0,  0},
};

// Has a single row, so only index 0 is valid.
const EmphasisRow tblExtractDARVEN[1] = {
  { 0,  0,  0,  0,  1, 1, 1, 1, 255, 255, 48},
};
// clang-format on

const EmphasisRow* SelectEmphasisTable(uint32_t code, uint32_t tableKind, int scannerType, int xResolution) {
  // Tested first because row 0 of the other tables has zero thresholds, which would turn every
  // extracted pixel black.
  if (code == KEZT_EMPHA_EXTRACT) return tblExtractDARVEN;
  if (scannerType == kScannerTypeTEMK2) {
    if (tableKind == 1) return tblSqvrTEMK2;
    return xResolution < kHighResolution ? tblNormalTEMK2 : tblHighResoTEMK2;
  }
  if (tableKind == 1) return tblSqvrDARVEN;
  // Reached only for DARVEN; under TEMK2 these kinds get the normal tables.
  if (tableKind == 4 || tableKind == 5) return tblSelectEmphaDARVEN;
  return tblNormalDARVEN;
}

}  // namespace keztfilter
