// Measures of a page after edge repair: how much of a torn-off corner shows
// paper, and how much ground a cut left along the page's border.
#pragma once

#include <opencv2/core.hpp>

#include "testkit/page_generator.h"

namespace testkit {

// An A5 colour sheet of text on paper (250, 250, 245) in R, G, B, turned
// `skew_deg`, its upper-right corner torn off with legs of `torn_mm`, lying
// on black ground 16 mm wider and 20 mm longer than the sheet.
PageSpec TornCornerSheet(int dpi, double skew_deg, double torn_mm);
// Its paper in B, G, R, as a decoded page holds it.
inline const cv::Scalar kTornCornerPaperBgr(245, 250, 250);

// Share of the pixels more than 3 px inside the missing triangle of an
// upright page's upper-right corner (both legs `legs_px` long) whose every
// channel lies within `tolerance` of `paper` (in the page's channel order).
// `pixels` gets the number of pixels measured. 8-bit, 1 or 3 channels.
double TopRightCornerPaintedShare(const cv::Mat& page, double legs_px, const cv::Scalar& paper, int tolerance,
                                  int* pixels);

// Pixels within `width` px of the page's border that read darker than 128
// (colour taken as its gray), leaving out the upper-right square of
// `corner_px` (a torn corner measured on its own).
int DarkRimPixels(const cv::Mat& page, int width, int corner_px);

}  // namespace testkit
