// A second noise analysis that looks for the densest patch of stain-sized
// specks (no stage of the pipeline calls it).
#pragma once

namespace binarization {

// On the page reduced as for the noise analysis and binarized with the
// noise variant of the conversion (threshold offset, params[4], params[8],
// params[9] and the kernel), finds, on a 100-pixel grid from 5, the
// 150 x 150 window holding the most components whose larger extent is 6 to
// 38 pixels. The same window, centred, of 150 / factor pixels (at most 400,
// within the page) is cut from the source, binarized again, its lines
// thickened (line filter 4) and labelled again. Two 128-bin histograms are
// smoothed and searched for peaks: the noise image's values 1 ... 63 and the
// components' larger extents (127 for larger ones).
//
// Record words 5 ... 8: the source window's x, y, width and height.
// Word 11, the stain level: with N = 26 - offset the step threshold of the
// conversion and P the highest peak of the noise-value histogram, P - N
// clamped to 0 ... 63 when the extent histogram has a peak from 6 to 38
// (stain-sized specks dominate), else 0.
// 0, or -1 when memory runs out or a conversion or labelling fails.
int intelligenceStainNoiseAnalyzeFunction(const unsigned char* src, int height, int width, int offset,
                                          const int* params, int* record, const int* kernel);

}  // namespace binarization
