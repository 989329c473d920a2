// Pages that hold almost nothing: paper alone, or a footer or a signature
// line as the only print, the pages on which blank-page skip decides. Each
// is a cropped side: the scan area is the sheet, no backing shows.
#pragma once

#include "testkit/page_generator.h"

namespace testkit {

// White paper of this size, nothing printed.
PageSpec PaperOnly(double width_mm, double height_mm, int dpi);
// Letter at 300 dpi whose only print is "Page 3 of 7" in 9 pt, centred,
// its baseline `baseline_mm` above the bottom edge.
PageSpec FooterPage(double baseline_mm = 15.0);
// A4 at 200 dpi whose only print is a 65 mm line, 0.25 mm thick, its middle
// `line_from_bottom_mm` above the bottom edge, with "Signature:" in 10 pt
// on the same baseline before it when `with_label`.
PageSpec SignaturePage(bool with_label = true, double line_from_bottom_mm = 45.0);
// A4 at 200 dpi of grey paper (225) with sensor noise, nothing printed.
PageSpec GreyPaper();

}  // namespace testkit
