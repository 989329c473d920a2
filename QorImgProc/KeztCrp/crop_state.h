// Working state of the classic cropper that its steps share through library
// scope: set by each crop and punch-hole entry at the start of a call and read
// by the analysis, hole and crop code. One call at a time (the image-library
// lock).
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztcrp {

extern double gd1mm;            // pixels per millimetre of the image being worked on
extern int gbInv;               // 1: inverted pixel sense (bright backing)
extern int gbLowReso;           // 1: below 100 dpi
extern int gnEdgeGrad;          // smallest gradient of an edge, 8.8 fixed point
extern uint32_t guBGLvl;        // background level, normal sense
extern uint32_t guBGLvlInv;     // background level, inverted sense
extern uint32_t guBGLvlHW;      // level of the level-run edge search
extern int gnVerticalNoiseW;    // run that confirms a level-run edge
extern int gbHWEdgeDetection;   // 1: rows searched by level runs
extern double gdblGrayZone;     // pixels at the image ends the edge search may skip
extern int gbFBFrameSearch;     // 1: flatbed frame search
extern int gbExecTabProc;       // 1 while KeztCrp_CropAll checks tabs
extern int gnLayoutW;           // forced output size of the crop step, -1 = none
extern int gnLayoutH;
extern uint8_t gbyLUT4InvXf[256];  // inverse tone table of the current input
extern _PRFMDATA gstPrfmData;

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
