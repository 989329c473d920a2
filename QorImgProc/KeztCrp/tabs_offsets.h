// Side corrections: side lines moved outwards until they enclose tabs and the
// parts of the sheet beyond guessed sides, and the caller's crop offsets
// applied to sides and to the corners of an Hx5 document position.
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

struct _CHKTABPRM {
  uint32_t* puAve;
  int* pnGrad;
  int nLen;
  _STRTLINE* pSLs;     // input, any order
  _STRTLINE* pSLsOut;  // output, the input's index order
};

void SetChkTabPrm(uint32_t* puAve, int* pnGrad, int nLen, _STRTLINE* pSLs, _STRTLINE* pSLsOut, _CHKTABPRM* prm);

// Each mover carries one side of sl (left, bottom, right, top order) outwards
// to the outermost parallel line that still crosses the sheet.
void MoveSL4TabL(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen);
void MoveSL4TabR(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen);
void MoveSL4TabT(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen);
void MoveSL4TabB(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen);
void MoveSLs4Tab2(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen);

// Moves all four sides; a side that moved more than 2 mm is adopted. 1 when
// any was.
int CheckTabs(const _HX5IMG* img, _CHKTABPRM* prm);
// The same for the guessed sides (index nFitted on), and for all sides when
// bAllSides is set.
int MoveAUXLines(const _HX5IMG* img, _CHKTABPRM* prm, int nFitted, int bAllSides);
// Each side found again by a sweep from the opposite side; sl changes in place.
int GetBestRect(const _HX5IMG* img, _STRTLINE* sl, _CHKTABPRM* prm);

// Without offsets: nothing.
void MoveSLs4FHK(_STRTLINE* sl, double dRes);
// Each side moves inwards by its offset (tenths of a millimetre), measured at
// right angles to it.
void MoveSLs4FHK(_STRTLINE* sl, double dRes, KEZT_CRP_S_OFFSET_VALUE ofs);
// Offsets applied to the sides of a position; corners recomputed (TL, BL, BR,
// TR). The offset record may sit at any address.
void MoveDocPos(_HX5DOCPOS* pos, int nRes, const KEZT_CRP_S_OFFSET_VALUE* ofs);
// Corners moved outwards along the document's own axes.
void MoveDocPos(_HX5DOCPOS* pos, double dRes, const KEZT_CRP_S_OFFSET_VALUE* ofs);

}  // namespace keztcrp
