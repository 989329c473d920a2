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

#ifdef PLACEHOLDER_BACKSOFTEN
EXPORT int I3ipIpunitProcess_BGSmoothing(void* in, int mode, int level, void* out) {
    (void)in;
    (void)mode;
    (void)level;
    (void)out;
    return UNIT_NOT_SUPPORTED;
}
#endif

#ifdef PLACEHOLDER_ROTATION
EXPORT int I3ipIpunitProcess_Split(void* in, void* upper, void* lower) {
    (void)in;
    (void)upper;
    (void)lower;
    return UNIT_NOT_SUPPORTED;
}
#endif

#ifdef PLACEHOLDER_MONOCLASSIC
/* The image core's "not supported" code. */
EXPORT int kezt_ImageFilter(void* in, void* filter, void* gamma, void* reserved) {
    (void)in;
    (void)filter;
    (void)gamma;
    (void)reserved;
    return -4;
}
EXPORT int I3ipIpunitProcess_MonoClassic(void* in, void* param, void* out, void* reserved) {
    (void)in;
    (void)param;
    (void)out;
    (void)reserved;
    return -4;
}
#endif

#ifdef PLACEHOLDER_HUESENSE
EXPORT int I3ipIpunitProcess_HueSense(void* in, int* io) {
    (void)in;
    (void)io;
    return UNIT_NOT_SUPPORTED;
}
#endif
