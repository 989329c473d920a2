/*
 * Holds the globals through which the cropper's steps share thresholds, resolution, layout size
 * and timings, and writes the timing report. Values persist between calls, so an entry has to set
 * those it depends on.
 */
#include "crop_state.h"

#include <stdio.h>

#include "Judge/judge_log.h"

namespace keztcrp {

double gd1mm = 0;
int gbInv = 0;
int gbLowReso = 0;
int gnEdgeGrad = kEdgeGrad;
uint32_t guBGLvl = kBGLvl;
uint32_t guBGLvlInv = kBGLvlInv;
uint32_t guBGLvlHW = 0x2800;
int gnVerticalNoiseW = 8;
int gbHWEdgeDetection = 0;
double gdblGrayZone = 0;
int gbFBFrameSearch = 0;
int gbExecTabProc = 0;
// CropImg takes any value but -1 as a forced size, even this initial 0, so a crop must store -1
// first.
int gnLayoutW = 0;
int gnLayoutH = 0;
uint8_t gbyLUT4InvXf[256];
_PRFMDATA gstPrfmData;

void SetSearchThresholds() {
  gnEdgeGrad = kEdgeGrad;
  guBGLvl = kBGLvl;
  guBGLvlInv = kBGLvlInv;
}

// Relaxes the search in 8.8 fixed point: gradient 16 to 10, background level 64 to 24, inverted
// level 192 to 232. SetSearchThresholds undoes it.
void SetRetryThresholds() {
  gnEdgeGrad = kEdgeGradRetry;
  guBGLvl = kBGLvlRetry;
  guBGLvlInv = kBGLvlInvRetry;
}

uint32_t Tick() { return 1; }

void WriteTimingReport() {
  const struct {
    uint32_t value;
    const char* name;
  } steps[] = {{gstPrfmData.dwConv2BW, "dwConv2BW"},
               {gstPrfmData.dwGetWorkImg, "dwGetWorkImg"},
               {gstPrfmData.dwGetEdges, "dwGetEdges"},
               {gstPrfmData.dwGetSLs, "dwGetSLs"},
               {gstPrfmData.dwSetVrtlSLs, "dwSetVrtlSLs"},
               {gstPrfmData.dwCheckTabs, "dwCheckTabs"},
               {gstPrfmData.dwDetectPHs, "dwDetectPHs"},
               {gstPrfmData.dwClipOuterFrame, "dwClipOuterFrame"},
               {gstPrfmData.dwCoverPHs, "dwCoverPHs"},
               {gstPrfmData.dwCropImg, "dwCropImg"}};
  hx5judge::OutputDebugString("\n\n");
  for (const auto& step : steps) {
    char line[64];
    snprintf(line, sizeof line, "%u ms\t: %s\n", step.value, step.name);
    hx5judge::OutputDebugString(line);
  }
}

}  // namespace keztcrp
