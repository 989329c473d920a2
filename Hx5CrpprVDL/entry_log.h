// The input and result blocks that the exported entries write into the log
// (level 1 or more, "LogMax" from 1 to 100), with the image dumps that go
// with them. Each returns 1 when written, 0 when skipped or the log could
// not be opened.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// No adjust-mode line (the single-document position entries).
constexpr int kNoAdjustModeLine = -1;

// Advances the file counter (emptying the log at number 1), writes the block
// and takes the start stamp; at level 2 or more dumps the input image.
int WritePositionInput(const _HX5IMG* image, const _HX5GDPINFO* request, int adjustMode);
int WritePositionResult(int result, const _HX5DOCPOS* position);
int WriteMultiResult(int result, const _HX5MULTIDOCPOS* documents);

// Crop input blocks: with the mode line for the first crop entry. At level 4
// or more the input image is dumped.
int WriteCropInput(const _HX5IMG* image, const _HX5CRPINFO* crop);
int WriteCrop2Input(const _HX5IMG* image, const _HX5DOCPOS* position);
// At level 4 or more, after success, the output image is dumped.
int WriteCropResult(int result, const _HX5IMG* output);

int WriteCropPrmInput(const _HX5DOCPOS* position);
int WriteCropPrmResult(int result, const _HX5IMG* output);

int WriteFreeBlock();

}  // namespace vdl
