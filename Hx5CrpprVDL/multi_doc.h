// Several documents on one page: edge tables of the reduced analysis image,
// rectangular areas taken out of them one document at a time from the top,
// then the single-document detection inside each area.
#pragma once

#include <vector>

#include "docpos_driver.h"
#include "edge_series.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Values of a table entry that has no edge.
enum : int64_t { kNoLeftEdge = 65535, kNoRightEdge = -1, kNoTopEdge = 65535, kNoBottomEdge = -1 };

// Row table: a left (side 0) and a right (side 2) entry for row 0, every row
// of the 2 mm sweep grid and row height-1. Column table: a top (side 3) and a
// bottom (side 1) entry for column 0, every grid column and column width-1.
using EdgeTable = std::vector<_POINTP>;

// Fill the row (column) table for the image's region. 0 or a scanner's code
// (the table left empty).
int GetEdgeH_ForMulti(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize,
                      EdgeTable* rows);
int GetEdgeV_ForMulti(_HX5IMG* mini, const BorderProfiles& border, int ignored, int colWorkSize,
                      EdgeTable* columns);

// Condition bits of the region: 1 when it starts at row 0 and side edges run
// through more than 80 % of its first 5 mm of rows, 2 the same at the last
// row. 0 or -2.
int N7744_ChkDocShort(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize, int* flags);

// An area of the analysis image, bounds inclusive.
struct Area {
  int left, top, right, bottom;
  bool operator==(const Area& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The repeated area search on the first tables: at most 40 areas, read from
// the top. Rebuilds the tables as documents leave them. 0 or a builder's code.
int FindAreas(_HX5IMG* mini, const BorderProfiles& border, int rowWorkSize, int colWorkSize, EdgeTable* rows,
              EdgeTable* columns, std::vector<Area>* areas);

// The first corner the tables show: right and bottom of the first document
// read from the top, then its top and left from the nearest free grid row and
// column. false when the tables hold no further document.
bool NextArea(const EdgeTable& rows, const EdgeTable& columns, Area* area);

// 0 with the documents written, ordered from the top; -8 page too small;
// -4 no document; -2; or the code of a failing step.
int GetMultiDocPos(_HX5IMG* page, _HX5GDPINFO* request, _HX5MULTIDOCPOS* documents);
// The same with the given per-area detections.
int GetMultiDocPosUsing(const Detectors& detectors, _HX5IMG* page, _HX5GDPINFO* request,
                        _HX5MULTIDOCPOS* documents);

}  // namespace vdl
