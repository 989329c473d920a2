/*
 * Defines the library's process-wide state and its starting values.
 */
#include "vdl_state.h"

extern "C" {
__attribute__((visibility("default"))) uint8_t gInitialized = 0;
__attribute__((visibility("default"))) uint32_t g_GdpInfo = 0;
}

namespace vdl {

_SINCOS* gpSinCos = nullptr;

int gbTatesujiJudge = 0;
int gbFreeSet = 0;
int gnYokoSuji = 0;
int gbReso100dpi = 0;
int gbTekari = 0;
int gbSkipTopSns = 0;

int gnDistTh = 0;
int gnRhDiff = 0;
int gbTopSLOK = 0;
int g_bRecieptSize = 0;

int gn1500um = 0;

std::mutex& LibraryMutex() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static std::mutex mutex;
  return mutex;
}

}  // namespace vdl
