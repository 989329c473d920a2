// Load values of the per-call state, the step timing and its report.
#include <gtest/gtest.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/keztcrp_exports.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;

TEST(CropState, ThresholdsAndStepTiming) {
  SetRetryThresholds();
  EXPECT_EQ(gnEdgeGrad, 0x0A00);
  EXPECT_EQ(guBGLvl, 0x1800u);
  // The inverted level mirrors the normal one within 0x10000: 0x1800 + 0xE800 here, and 0x4000 +
  // 0xC000 for the normal search.
  EXPECT_EQ(guBGLvlInv, 0xE800u);
  SetSearchThresholds();
  EXPECT_EQ(gnEdgeGrad, 0x1000);
  EXPECT_EQ(guBGLvl, 0x4000u);
  EXPECT_EQ(guBGLvlInv, 0xC000u);

  gstPrfmData = _PRFMDATA{};
  BeginStep(&gstPrfmData.dwGetWorkImg);
  _PRFMDATA copy{};
  KeztCrp_GetPrfmData(&copy);
  EXPECT_EQ(copy.dwGetWorkImg, 1u) << "a step that did not end keeps the tick";
  EndStep(&gstPrfmData.dwGetWorkImg);
  KeztCrp_GetPrfmData(&copy);
  EXPECT_EQ(copy.dwGetWorkImg, 0u);
  // Nothing is checked afterwards: it is enough that the call accepts null and returns.
  KeztCrp_GetPrfmData(nullptr);
}

TEST(CropState, TimingReportLines) {
  croptest::ProcLogFolder folder;
  gstPrfmData = _PRFMDATA{};
  // One step differs from the rest, so the report has to pair the value with the right name.
  gstPrfmData.dwCoverPHs = 1;
  WriteTimingReport();
  const std::string log = folder.Read("HX5DEPTH.log");
  const char* names[] = {"dwConv2BW", "dwGetWorkImg", "dwGetEdges", "dwGetSLs", "dwSetVrtlSLs",
                         "dwCheckTabs", "dwDetectPHs", "dwClipOuterFrame", "dwCoverPHs", "dwCropImg"};
  std::vector<std::string> entries;
  size_t at = 0;
  while ((at = log.find("]\t:\t", at)) != std::string::npos) {
    // Skips the four characters of the marker, so the entry begins with its text.
    at += 4;
    const size_t next = log.find("\n[", at);
    // Keeps the line break before the next bracket, as it belongs to this entry.
    entries.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
  }
  // An ASSERT, because the indexing below needs the eleven entries to exist.
  ASSERT_EQ(entries.size(), 11u) << log;
  EXPECT_EQ(entries[0], "\n\n\n");
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(entries[i + 1], std::string(i == 8 ? "1" : "0") + " ms\t: " + names[i] + "\n\n") << i;
  gstPrfmData = _PRFMDATA{};
}

}  // namespace
