/*
 * Starts each page from PaperOnly, which makes the sheet and the scan area one size with blank
 * content; the others then place text or a rule on that spec, or give it a paper tone and noise.
 */
#include "testkit/sparse_pages.h"

namespace testkit {

PageSpec PaperOnly(double width_mm, double height_mm, int dpi) {
  PageSpec spec;
  spec.width_mm = spec.canvas_width_mm = width_mm;
  spec.height_mm = spec.canvas_height_mm = height_mm;
  spec.dpi = dpi;
  spec.content = Content::Blank;
  return spec;
}

PageSpec FooterPage(double baseline_mm) {
  PageSpec spec = PaperOnly(215.9, 279.4, 300);
  // The left edge of -1 means none is given, which centres the text.
  spec.placed_text.push_back({"Page 3 of 7", 9.0, -1.0, baseline_mm});
  return spec;
}

PageSpec SignaturePage(bool with_label, double line_from_bottom_mm) {
  PageSpec spec = PaperOnly(210, 297, 200);
  if (with_label) spec.placed_text.push_back({"Signature:", 10.0, 25.0, 45.0});
  spec.placed_rules.push_back({50.0, line_from_bottom_mm, 65.0, 0.25});
  return spec;
}

PageSpec GreyPaper() {
  PageSpec spec = PaperOnly(210, 297, 200);
  spec.document_color = {225, 225, 225};
  spec.noise_sigma = 3.0;
  return spec;
}

}  // namespace testkit
