// The duplex side-line choice: each side's lines mirrored into the other
// side's image check, complete and correct the other's, and the measured
// shift between the sides (the gaps) carries over from sheet to sheet.
#pragma once

#include "records/kezt_records.h"
#include "side_fitting.h"
#include "side_lines.h"

namespace keztcrp {

// Gaps in tenths of a millimetre (front A, back B), the measurement's
// tolerances, and whether the callers have loaded them.
extern "C" __attribute__((visibility("default"))) int gnShdwAGapX, gnShdwAGapY, gnShdwBGapX, gnShdwBGapY;
extern "C" __attribute__((visibility("default"))) int gnDupCrpGapSliceX, gnDupCrpGapSliceY, gnDupCrpBigRhGap, gnDupCrpBigThGap;
extern "C" __attribute__((visibility("default"))) int gbLoadGaps;

// Mirrors four lines left to right in an image of width x height, and in the
// second form shifts them by a gap (pixels; y up).
void GetShadowSLs(int width, int height, const _STRTLINE* src, int count, _STRTLINE* dst);
void GetShadowSLs(int width, int height, int gapX, int gapY, const _STRTLINE* src, int count, _STRTLINE* dst);
// The mean corner displacement of the mirrored set from the own set: 1 and
// written, or 0 when a corner differs by a slice or more.
int GetLghtShdwGaps(const _STRTLINE* own, const _STRTLINE* mirrored, int sliceX, int sliceY, int* gapX,
                    int* gapY);
// Which own lines the mirrored set replaces: 0 when the sets disagree.
int GetAdoptFlag4ShdwSLs(const _STRTLINE* own, const _STRTLINE* mirrored, int flags[4], double bigRho);
void GetRhTh(_STRTLINE line, double* rho, double* theta);
void LoadDupGaps(const char* source, int* aX, int* aY, int* bX, int* bY);
// The stored gaps and slice settings, fetched on the first duplex call only.
void LoadDuplexGapsOnce();
void LoadDupGapSliceParam(const char* source, int* sliceX, int* sliceY, int* bigRho, int* bigTheta);
// The stored gaps in pixels at the given resolutions.
void GetCurrGaps(int resA, int* aX, int* aY, int resB, int* bX, int* bY);
// A = front, B = back. False when a side's lines disagree in angle with the
// other side's mirrored lines and are not enclosed by them.
bool GetBestSLs(const _HX5IMG* imgA, _HOUGHRSLT* resA, const _HX5IMG* imgB, _HOUGHRSLT* resB);

}  // namespace keztcrp
