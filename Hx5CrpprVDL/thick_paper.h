// Whether a page is thick paper, judged for scanner models 9 and 10 from
// the tone of the rows scanned beyond the paper, the page length and the
// dark columns along the side edges (and, model 10, the corners).
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// 0 with *thick set, or the working image's -1 or -2 (*thick not written).
// "ThickPaperDetection" 1 or 2 answers at once.
int IsThickPaperMain(const _HX5IMG* image, const _HX5GDPINFO* request, bool* thick);

// On the working image: 1 thick, 0 not. Images too small for a test are
// judged not thick by it; nothing outside the image is read.
int IsThickPaperNurvio(const _HX5IMG* mini, const _HX5GDPINFO* request, int toneTh, int backgroundTh, int length);
int IsThickPaperZavrin6(const _HX5IMG* mini, const _HX5GDPINFO* request, int toneTh, int backgroundTh, int length);

// Integer means of all bytes of the first three and the last three rows; left
// as they were when the image has fewer than three rows.
void CalcOverscanToneAverageTopDown(const _HX5IMG* mini, long* top, long* bottom);

int JudgeThickPaperBySide(const _HX5IMG* mini, int rateTh, int backgroundTh);
int JedgeThickPaperBySideLine(const _HX5IMG* mini, int rateTh, int backgroundTh, int column);
int JudgeThickPaperByCorners(const _HX5IMG* mini, int spreadTh);
int JedgeThickPaperByCorner(const _HX5IMG* mini, int column, int firstRow, int endRow, int spreadTh);

}  // namespace vdl
