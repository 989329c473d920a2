#include "testkit/white_backing.h"

namespace testkit {

PageSpec SheetOnWhiteBacking(int dpi, double skew_deg, int depth, double leadingEdgeMm) {
  PageSpec spec;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.skew_deg = skew_deg;
  spec.content = Content::Blank;
  spec.document_color = {225, 225, 225};
  spec.background_color = {250, 250, 250};
  spec.shadow = {0.3, 220, ShadowSide::Leading};
  spec.canvas_width_mm = spec.width_mm + 30;
  spec.canvas_height_mm = spec.height_mm + 2 * leadingEdgeMm;
  return spec;
}

}  // namespace testkit
