/*
 * Builds test sheets and puts the library into the state its side search needs. SheetSpec
 * describes a page; AnalysisPage turns a generated one into an analysis image with profile
 * buffers, and DocPos and Sides search on those. The settings are globals of the library, so two
 * AnalysisPage objects alive at once would share them. RectCorners turns found lines into corners
 * that can be compared with the page's truth.
 */
#include "side_search_support.h"

#include <math.h>
#include <stdlib.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/doc_pos.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/tone_tables.h"
#include "KeztCrp/working_images.h"

namespace croptest {

testkit::PageSpec SheetSpec(double widthMm, double heightMm, double skewDeg, int dpi, int depth,
                            testkit::Content content) {
  testkit::PageSpec spec;
  spec.width_mm = widthMm;
  spec.height_mm = heightMm;
  const double a = fabs(skewDeg) * M_PI / 180.0;
  // The bounding box of the turned sheet plus 20 mm: 210 x 297 at 5 degrees needs a width of 209.2
  // + 25.9 + 20 = 255.1 mm.
  spec.canvas_width_mm = widthMm * cos(a) + heightMm * sin(a) + 20;
  spec.canvas_height_mm = widthMm * sin(a) + heightMm * cos(a) + 20;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.content = content;
  spec.skew_deg = skewDeg;
  spec.document_color = {230, 230, 230};
  spec.background_color = {8, 8, 8};
  spec.noise_sigma = 2;
  return spec;
}

AnalysisPage::AnalysisPage(const testkit::Page& page, bool inverted)
    : image_(FromPage(page)), truth_(page.truth) {
  if (inverted) Invert(image_);
  keztcrp::gbInv = inverted ? 1 : 0;
  keztcrp::gdblGrayZone = 1.0;
  keztcrp::gbFBFrameSearch = 0;
  keztcrp::gbExecTabProc = 0;
  keztcrp::gbHWEdgeDetection = 0;
  keztcrp::SetSearchThresholds();
  const std::vector<uint8_t> identity = ToneBlock();
  keztcrp::MakeLUT4InvXf(KEZT_TRANSFER_LUT, identity.data());
  if (keztcrp::GetImg4Anlz(&image_.hx5, &analysis_, &scale_, &allocated_) != 0) abort();
  // Taken from the analysis image, which may be scaled and so differ in resolution from the page.
  keztcrp::gd1mm = analysis_.nXResolution / 25.4;
  len_ = keztcrp::GetDiagonalLength(&analysis_);
  if (!keztcrp::AllcAveBuff(len_, analysis_.nBitsPerPixel == 24, &ave_, &grad_)) abort();
}

AnalysisPage::~AnalysisPage() {
  keztcrp::FreeAveBuff(ave_, grad_);
  // The pixels are freed only if GetImg4Anlz reported an allocation.
  if (allocated_) free(analysis_.pData);
  keztcrp::gbInv = 0;
}

int AnalysisPage::DocPos(_STRTLINE lines[4], double* skew, int* nSL, std::list<tagPOINT>* pts) {
  return keztcrp::GetDocPos(&analysis_, 1, ave_, grad_, len_, lines, skew, nSL, pts, nullptr);
}

int AnalysisPage::Sides(_STRTLINE lines[4]) {
  double skew;
  int nSL;
  return DocPos(lines, &skew, &nSL);
}

void RectCorners(const _STRTLINE lines[4], double corners[4][2]) {
  // MakeRect changes its lines, so it gets a copy.
  _STRTLINE rect[4] = {lines[0], lines[1], lines[2], lines[3]};
  keztcrp::MakeRect(rect);
  keztcrp::_ACCPT p[4];
  keztcrp::GetXPt(rect[keztcrp::kTop], rect[keztcrp::kLeft], &p[0]);
  keztcrp::GetXPt(rect[keztcrp::kTop], rect[keztcrp::kRight], &p[1]);
  keztcrp::GetXPt(rect[keztcrp::kBottom], rect[keztcrp::kRight], &p[2]);
  keztcrp::GetXPt(rect[keztcrp::kBottom], rect[keztcrp::kLeft], &p[3]);
  // Lines live in a frame with y pointing up; negating y gives image rows.
  for (int i = 0; i < 4; ++i) corners[i][0] = p[i].x, corners[i][1] = -p[i].y;
}

}  // namespace croptest
