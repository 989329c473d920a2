// The engine's operations exported under their plain names besides its entry.
// Their lists are the engine's own (deskew::EdgeList); callers build them
// with the same C++ library. A missing argument or a failed allocation
// answers true, as a list that cannot be linked does.
#include "side_extension.h"

#define DESKEW_EXPORT extern "C" __attribute__((visibility("default")))

DESKEW_EXPORT bool AreContentsEdgesVert(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                                        const deskew::_LINE* lines, int side, deskew::EdgeList* list,
                                        deskew::EXT_CROP_INFO ext, bool forward, bool check) {
  if (!image || !profile || !gradient || !lines || !list) return true;
  try {
    return deskew::AreContentsEdgesVert(image, profile, gradient, n, lines, side, list, ext, forward, check);
  } catch (...) {
    return true;
  }
}

DESKEW_EXPORT bool AreContentsEdgesHorz(const I3ipImageInfo* image, unsigned* profile, int* gradient, int n,
                                        const deskew::_LINE* lines, int side, deskew::EdgeList* list,
                                        deskew::EXT_CROP_INFO ext, bool forward, bool check) {
  if (!image || !profile || !gradient || !lines || !list) return true;
  try {
    return deskew::AreContentsEdgesHorz(image, profile, gradient, n, lines, side, list, ext, forward, check);
  } catch (...) {
    return true;
  }
}
