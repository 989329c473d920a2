// The alternate cropper's process-wide state, result codes and unit
// conversions. Each position request sets the switches and tolerances that
// the detection steps read; they keep their values until the next request.
#pragma once

#include <stdint.h>

#include <mutex>

#include "hx5geom/hx5_helpers.h"
#include "numeric/pi.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Result codes of the library's functions.
enum : int {
  HX5_OK = 0,
  HX5_ERR_PARAM = -1,       // null argument, or a resolution that cannot be reduced
  HX5_ERR_MEMORY = -2,
  HX5_ERR_NO_EDGE = -3,     // no edge point at all
  HX5_ERR_FEW_EDGES = -4,   // too few points or lines, or an implausible document
  HX5_ERR_TOO_SMALL = -8,   // page not larger than 20 mm
  HX5_ERR_CHIPPED = -9,     // a corner outside the page
};

// Diagnostic bits of g_GdpInfo.
constexpr uint32_t kGdpMainDetection = 0x10000000u;
constexpr uint32_t kGdpFallbackDetection = 0x20000000u;
constexpr uint32_t kGdpLineMoved = 0x8000000u;

// Every conversion between degrees and radians uses pi to nine decimals.
using dravo::kPiNineDigits;

// trunc(resolution * mm / 25.4).
inline int MmToPx(int resolution, double mm) { return static_cast<int>(resolution * mm / 25.4); }
// trunc(resolution * mm / 25.4 + 0.5).
inline int MmToPxRounded(int resolution, double mm) { return static_cast<int>(resolution * mm / 25.4 + 0.5); }

using hx5::BytesPerPixel;

extern _SINCOS* gpSinCos;  // 1800 entries, null while no table is held

// Per-request model switches (document-position driver, multi-document
// detection).
extern int gbTatesujiJudge;  // vertical-streak test of the generic row scan
extern int gbFreeSet;        // completion reference from the edge points
extern int gnYokoSuji;       // 0 generic scanners, else the series scanners
extern int gbReso100dpi;     // analysis image at 100 dpi
extern int gbTekari;         // shine handling of the top edge
extern int gbSkipTopSns;     // never move the top line to the sensor

// Tolerances and flags of the line fitting.
extern int gnDistTh;
extern int gnRhDiff;
extern int gbTopSLOK;
extern int g_bRecieptSize;

extern int gn1500um;  // 1.5 mm in pixels for the bottom-edge refiner

// Serialises the exported entries: all of the state above is process-wide.
std::mutex& LibraryMutex();

}  // namespace vdl

// Exported data objects.
extern "C" {
extern __attribute__((visibility("default"))) uint8_t gInitialized;
extern __attribute__((visibility("default"))) uint32_t g_GdpInfo;
}
