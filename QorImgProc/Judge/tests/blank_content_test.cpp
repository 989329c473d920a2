// Pages that hold only a little print, through the blank decision as the
// backend asks for it (kezt_control on the colour side, per sensitivity).
// The judgement looks only inside a band-free window (16 mm off every edge
// of a side 160.5 mm or longer) and on a grid of about 0.6 mm: a footer in
// the band is not seen, and a thin rule is seen only where a grid row
// crosses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorKeztCtl/kezt_exports.h"
#include "judge_test_support.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"
#include "testkit/sparse_pages.h"

namespace {

// kezt_control's verdict on the page at the option's sensitivity (1..5):
// 1 blank, 0 kept.
int BlankVerdict(const testkit::Page& page, int sensitivity) {
  std::vector<uint8_t> bytes = testkit::ImageBytes(page.image);
  KEZT_S_CTL ctl{};
  ctl.dwFunction = KEZT_FUNC_BLANK_PAGE;
  ctl.nDetectLevel = sensitivity - 3;
  keztctl_image in[2] = {};
  in[0].data = bytes.data();
  in[0].resolution = static_cast<uint32_t>(page.dpi);
  in[0].width = static_cast<uint32_t>(page.image.cols);
  in[0].height = static_cast<uint32_t>(page.image.rows);
  in[0].depth = 24;
  keztctl_image out[2] = {};
  unsigned char tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(kezt_control(&ctl, in, out, tone), KEZT_C_ERR_NOERROR);
  return static_cast<int>(out[0].result);
}

struct ContentCase {
  const char* name;
  testkit::PageSpec spec;
  bool blankTruth;
  // Verdict at sensitivities 1 to 5: 1 blank, 0 kept, -1 not pinned (the
  // page's dark points lie within a few of the budget, where the grid's
  // place on the print decides).
  int verdicts[5];
};

TEST(BlankContent, WhatEachSensitivityKeeps) {
  judgetest::LogFolder folder;
  const ContentCase cases[] = {
      // Its ink reaches about 17 mm up and the window starts 16.3 mm up: the
      // 10 dark points left there are far under every budget (34 to 51).
      {"footer 15 mm above the bottom edge (Letter, 300 dpi)", testkit::FooterPage(15.0), false, {1, 1, 1, 1, 1}},
      // Five millimetres higher the same footer lies in the window: 53 points.
      {"footer 20 mm above the bottom edge", testkit::FooterPage(20.0), false, {0, 0, 0, 0, -1}},
      // The text alone gives 57 points, over every budget (32 to 48).
      {"signature text and line (A4, 200 dpi)", testkit::SignaturePage(), false, {0, 0, 0, 0, 0}},
      // A 0.25 mm line is two rows at 200 dpi: at 45 mm both lie between
      // two rows of the 5-pixel grid, 0.1 mm lower one of them is a row.
      {"signature line alone, between the grid's rows", testkit::SignaturePage(false, 45.0), false, {1, 1, 1, 1, 1}},
      {"signature line alone, on a grid row", testkit::SignaturePage(false, 45.1), false, {0, 0, 0, 0, 0}},
      {"white paper", testkit::PaperOnly(210, 297, 200), true, {1, 1, 1, 1, 1}},
      {"grey paper with sensor noise", testkit::GreyPaper(), true, {1, 1, 1, 1, 1}},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::Page page = testkit::GeneratePage(c.spec);
    ASSERT_EQ(page.truth.blank, c.blankTruth);
    for (int sensitivity = 1; sensitivity <= 5; ++sensitivity) {
      if (c.verdicts[sensitivity - 1] < 0) continue;
      EXPECT_EQ(BlankVerdict(page, sensitivity), c.verdicts[sensitivity - 1]) << "sensitivity " << sensitivity;
    }
  }
}

}  // namespace
