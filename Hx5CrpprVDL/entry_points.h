// The work of the exported entries, with the detections they run given as
// arguments (the real ones, or a test's). The exports take the library lock
// and keep exceptions inside.
#pragma once

#include "docpos_driver.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

using MultiDetector = int (*)(_HX5IMG* page, _HX5GDPINFO* request, _HX5MULTIDOCPOS* documents);

int DocPos2Entry(const Detectors& detectors, _HX5IMG* image, _HX5GDPINFO* request, int adjustMode,
                 _HX5DOCPOS* position);
int DocPosEntry(const Detectors& detectors, _HX5IMG* image, _HX5GDPINFO* request, _HX5DOCPOS* position);
int DocPosMultiEntry(MultiDetector detect, _HX5IMG* image, _HX5GDPINFO* request, int adjustMode,
                     _HX5MULTIDOCPOS* documents);
int CropPrm2Entry(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output);
int Cropping2Entry(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output);
int CroppingEntry(const _HX5IMG* image, _HX5CRPINFO* crop, _HX5IMG* output);
int IsThickPaperEntry(const _HX5IMG* image, _HX5GDPINFO* request, bool* thick);
int FreeCroppedImgEntry(void** pixels);

}  // namespace vdl
