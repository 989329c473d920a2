/* Stand-in for libhelper at start-up: the eight names the unit binds, with
   compile-time faults (a name left out, an initialisation that fails). Only
   the start-up is exercised, so the work functions do nothing. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int i3Helper_InitIPP(void) {
#ifdef STANDIN_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}
EXPORT void i3Helper_FreeIPP(void) {}
EXPORT int i3Helper_GetEdgeThreshold8u8u(void) { return 0; }
EXPORT int i3Helper_GetEdgeThreshold16s8u(void) { return 0; }
EXPORT int i3Helper_SumFilter8u(void) { return 0; }
#ifndef STANDIN_WITHOUT_NAME
EXPORT int i3Helper_SumFilter8u16s(void) { return 0; }
#endif
EXPORT void i3Helper_BinarizeTo8u(void) {}
EXPORT int i3Helper_BinarizeTo8uCombined(void) { return 0; }
