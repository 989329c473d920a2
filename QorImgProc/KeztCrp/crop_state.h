// Working state of the classic cropper that its steps share through library
// scope: set by each crop and punch-hole entry at the start of a call and read
// by the analysis, hole and crop code. One call at a time (the image-library
// lock).
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztcrp {

// Exported with their plain names, like the entry points.
#define KEZTCRP_STATE extern "C" __attribute__((visibility("default")))

KEZTCRP_STATE double gd1mm;            // pixels per millimetre of the image being worked on
KEZTCRP_STATE int gbInv;               // 1: inverted pixel sense (bright backing)
KEZTCRP_STATE int gbLowReso;           // 1: below 100 dpi
KEZTCRP_STATE int gnEdgeGrad;          // smallest gradient of an edge, 8.8 fixed point
KEZTCRP_STATE uint32_t guBGLvl;        // background level, normal sense
KEZTCRP_STATE uint32_t guBGLvlInv;     // background level, inverted sense
KEZTCRP_STATE uint32_t guBGLvlHW;      // level of the level-run edge search
KEZTCRP_STATE int gnVerticalNoiseW;    // run that confirms a level-run edge
KEZTCRP_STATE int gbHWEdgeDetection;   // 1: rows searched by level runs
KEZTCRP_STATE double gdblGrayZone;     // pixels at the image ends the edge search may skip
KEZTCRP_STATE int gbFBFrameSearch;     // 1: flatbed frame search
KEZTCRP_STATE int gbExecTabProc;       // 1 while KeztCrp_CropAll checks tabs
KEZTCRP_STATE int gnLayoutW;           // forced output size of the crop step, -1 = none
KEZTCRP_STATE int gnLayoutH;
KEZTCRP_STATE uint8_t gbyLUT4InvXf[256];  // inverse tone table of the current input
KEZTCRP_STATE _PRFMDATA gstPrfmData;

// The edge thresholds of a normal search and of the flatbed retry.
constexpr int kEdgeGrad = 0x1000;
constexpr uint32_t kBGLvl = 0x4000;
constexpr uint32_t kBGLvlInv = 0xC000;
constexpr int kEdgeGradRetry = 0x0A00;
constexpr uint32_t kBGLvlRetry = 0x1800;
constexpr uint32_t kBGLvlInvRetry = 0xE800;

void SetSearchThresholds();
void SetRetryThresholds();

// The library's millisecond tick: a constant 1, so a completed step reads 0
// and a step that failed before its end keeps 1.
uint32_t Tick();
inline void BeginStep(uint32_t* field) { *field = Tick(); }
inline void EndStep(uint32_t* field) { *field = Tick() - *field; }

// Timing report of a crop: a blank pair of lines, then one line per step.
void WriteTimingReport();

}  // namespace keztcrp
