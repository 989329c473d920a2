// The document-position driver: refuses pages of 20 mm or less, sets the
// per-model switches, turns the page for the models that need it, reduces it
// to the analysis image, takes or makes the thick-paper judgement and runs
// the main detection with the fallback (or both, in the non-separate mode),
// then turns page and corners back.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// What a scanner model asks of the detection besides the process-wide
// switches (which SetModelSwitches sets).
struct ModelSwitches {
  int face = 0;      // 1 front, 2 back, 0 neither
  int longRamp = 0;
  bool turned = false;  // the page is turned by 180 degrees for the search
};

// Sets gbTatesujiJudge ... gbSkipTopSns for the request's model, the option
// flag's rules and, for model 1, the sensor position X.
ModelSwitches SetModelSwitches(_HX5GDPINFO* request);

// The detections the driver runs (the real ones, or a test's).
struct Detectors {
  int (*main)(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick, int face,
              int longRamp);
  int (*fallback)(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick);
};
extern const Detectors kDetectors;

// 0 with the position written (Y-up frame); -8 page too small (nothing
// changed); the reduction's -1 or -2; the detection's code.
int GetDocPos(_HX5IMG* page, _HX5GDPINFO* request, _HX5DOCPOS* position);
int GetDocPosUsing(const Detectors& detectors, _HX5IMG* page, _HX5GDPINFO* request, _HX5DOCPOS* position);

}  // namespace vdl
