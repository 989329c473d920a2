// Side searches on test-kit pages: the page, its analysis image and buffers
// set up as the crop entries set them.
#pragma once

#include <stdint.h>

#include <list>
#include <vector>

#include "KeztCrp/side_lines.h"
#include "crop_test_support.h"
#include "testkit/page_generator.h"

namespace croptest {

// A sheet of paper 230 on a backing of 8, its canvas large enough for the
// turned sheet plus 10 mm on every side.
testkit::PageSpec SheetSpec(double widthMm, double heightMm, double skewDeg, int dpi, int depth,
                            testkit::Content content = testkit::Content::Text);

// The analysis state of one page: gd1mm, gbInv, the tone table, grey zone and
// thresholds as a feeder crop sets them, and the profile buffers.
class AnalysisPage {
 public:
  // `inverted`: the page's values are inverted and gbInv is set.
  AnalysisPage(const testkit::Page& page, bool inverted = false);
  ~AnalysisPage();
  AnalysisPage(const AnalysisPage&) = delete;
  AnalysisPage& operator=(const AnalysisPage&) = delete;

  _HX5IMG& img() { return analysis_; }
  uint32_t* ave() { return ave_; }
  int* grad() { return grad_; }
  int len() const { return len_; }
  double scale() const { return scale_; }
  const testkit::PageTruth& truth() const { return truth_; }

  // GetDocPos on the analysis image.
  int DocPos(_STRTLINE lines[4], double* skew, int* nSL, std::list<tagPOINT>* pts = nullptr);
  // Just the four side lines: GetDocPos's result.
  int Sides(_STRTLINE lines[4]);

 private:
  Image image_;
  testkit::PageTruth truth_;
  _HX5IMG analysis_{};
  int allocated_ = 0;
  double scale_ = 1;
  uint32_t* ave_ = nullptr;
  int* grad_ = nullptr;
  int len_ = 0;
};

// Corners of four sides after MakeRect, image frame: TL, TR, BR, BL.
void RectCorners(const _STRTLINE lines[4], double corners[4][2]);

}  // namespace croptest
