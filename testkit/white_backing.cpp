/*
 * Describes a blank sheet on a white backing for the page generator, and paints backing and shadow
 * round a sheet already on a canvas, the rectangle overload by way of a mask.
 */
#include "testkit/white_backing.h"

namespace testkit {

PageSpec SheetOnWhiteBacking(int dpi, double skew_deg, int depth, double leadingEdgeMm) {
  const WhiteBackingLook look;
  PageSpec spec;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.skew_deg = skew_deg;
  spec.content = Content::Blank;
  spec.document_color = {look.paper, look.paper, look.paper};
  spec.background_color = {look.backing, look.backing, look.backing};
  spec.shadow = look.shadow;
  spec.canvas_width_mm = spec.width_mm + 30;
  spec.canvas_height_mm = spec.height_mm + 2 * leadingEdgeMm;
  return spec;
}

void PaintWhiteBacking(cv::Mat& canvas, const cv::Rect& sheet, double px_per_mm, const WhiteBackingLook& look) {
  cv::Mat alpha(canvas.size(), CV_8UC1, cv::Scalar(0));
  // The rectangle is clipped to the canvas because OpenCV throws on a region that reaches outside
  // the image.
  alpha(sheet & cv::Rect(cv::Point(0, 0), canvas.size())).setTo(255);
  PaintWhiteBacking(canvas, alpha, px_per_mm, look);
}

void PaintWhiteBacking(cv::Mat& canvas, const cv::Mat& alpha, double px_per_mm, const WhiteBackingLook& look) {
  const cv::Mat shade = ShadowMask(look.shadow, alpha, px_per_mm);
  canvas.setTo(cv::Scalar::all(look.backing), alpha < 128);
  // Painted after the backing, which would otherwise cover it.
  canvas.setTo(cv::Scalar::all(look.shadow.level), shade);
}

}  // namespace testkit
