// libtiltsense3's frame: start-up that builds the engines from the unit's
// own folder and binds libhelper and libcvbridge from there, shutdown, and
// the entry that hands a private gray copy of a page to the direction driver.
#pragma once

#include <cstdint>

#include "engine_bundle.h"
#include "records/i3ip_image_info.h"
#include "records/kezt_records.h"

extern "C" {
extern unsigned char gInitialized;
extern int gTD1_Card_mode;
extern int gSmoothingFlag;
extern int gccth;
}

namespace tiltsense {
namespace unit {

// Results of the start-up and the entry.
enum : int {
    kUnitOk = 0,
    kNotGray = 1,
    kNoMemory = 34,
    kBadRequest = 36,
    kNoEngines = 53,
    kCannotOpen = 55,
    kHelperNameMissing = 129,
    kSmoothingRefused = 2049,
};

extern ENGINE_BUNDLE* gOcrEngine;

// Start-up and shutdown (the library's constructor and destructor).
int StartUp();
int ShutDown();
// Builds the engine bundle from "<unit folder>/dic_DL": 0, 53 or 34.
int LoadOcrEngine();
int FreeI3ipShare();
int FreeI3Helper();

// The private copy of the page: 8-bit rows packed in a buffer with room for
// a 3-pixel margin, or 24-bit rows packed; no pixels for another depth, rows
// shorter than the page or a failed allocation. The pixels are malloc'ed.
I3ipImageInfo CreateHX5IMGToI3ipImageInfo(const _HX5IMG& in);
// Whether a page of this size is a card (both sides below 101.01 mm).
bool IsCard(uint32_t width, uint32_t height, int resolution);
// Replaces a 24-bit `img` by its colour-smoothed gray page (a new malloc'ed
// buffer the caller frees). On failure `img` keeps its pixels and depth.
int CleanUp(I3ipImageInfo& img, bool median);
// The entry: one detection at a time.
int ProcessTiltSense(const _HX5IMG* in, int* out);

// The folder start-up takes its engines and primitive libraries from, in
// place of the library's own (tests); null restores it.
void SetUnitFolderForTesting(const char* folder);

// The detection the entry runs (tests replace it); null restores the driver.
using DetectionFunction = int (*)(unsigned char* page, int w, int h, int stride, int dpi, int* direction,
                                  int* confidence, int* category);
void SetDetectionForTesting(DetectionFunction detection);

}  // namespace unit
}  // namespace tiltsense
