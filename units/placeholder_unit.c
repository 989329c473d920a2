/* Placeholder of an image unit that is not built yet: it loads, reports a
   successful start-up, and answers every request with the units' "bad request
   or unsupported" code (1) without touching the image. Each unit's own build
   replaces it. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))
#define UNIT_NOT_SUPPORTED 1

#ifdef PLACEHOLDER_HAS_FLAG
EXPORT uint8_t gInitialized = 1;
#endif

#ifdef PLACEHOLDER_TILTSENSE
EXPORT int I3ipIpunitProcess_TiltSense(void* image, int* result) {
    (void)image;
    (void)result;
    return UNIT_NOT_SUPPORTED;
}
#endif

#ifdef PLACEHOLDER_BINARIZATION
/* The real unit always releases the input pixels; the placeholder keeps the
   page, which the caller still owns after a failure. */
EXPORT int I3ipIpunitProcess_BinAuto(void* in, void* out, int* params) {
    (void)in;
    (void)out;
    (void)params;
    return UNIT_NOT_SUPPORTED;
}
#endif
