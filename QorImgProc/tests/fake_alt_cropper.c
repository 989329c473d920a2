/* A stand-in for the alternate cropper library: the six names the image
 * library binds, and a counter of table releases. */
#define FAKE_EXPORT __attribute__((visibility("default")))

FAKE_EXPORT int g_fakeFreeCalls = 0;

FAKE_EXPORT int Hx5IsThickPaper(void) { return 0; }
FAKE_EXPORT int Hx5GetDocPos2(void) { return 0; }
FAKE_EXPORT int Hx5GetCropPrm2(void) { return 0; }
FAKE_EXPORT int Hx5Cropping2(void) { return 0; }
#ifndef FAKE_WITHOUT_FREE
FAKE_EXPORT void Hx5FreeSinCosBuffer(void) { ++g_fakeFreeCalls; }
#endif
FAKE_EXPORT int Hx5SetCallbackFunc(void* a, void* b) { return a && b ? 0 : -1; }
