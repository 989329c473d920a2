/* Stand-in for libcvbridge at start-up: the twelve names the unit binds, or
   all but one. */
#define EXPORT __attribute__((visibility("default")))

/* Binding needs the names alone, so these take no arguments and return 0; they don't have the work
   functions' real signatures and must not be called for work. */
EXPORT int IPPShare_ippiConvert_8u16s_C1R(void) { return 0; }
EXPORT int IPPShare_ippiDilate_8u_C1R(void) { return 0; }
EXPORT int IPPShare_ippiErode_8u_C1R(void) { return 0; }
EXPORT int IPPShare_ippiFilter_16s_C1R(void) { return 0; }
EXPORT int IPPShare_ippiFilter_8u_C1R(void) { return 0; }
EXPORT int IPPShare_ippiFilterMedian_8u_C1R(void) { return 0; }
EXPORT int IPPShare_ippiFilterMedianCross_8u_C1R(void) { return 0; }
EXPORT int IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(void) { return 0; }
EXPORT int OPCV_ippiResizeSqrPixel_8u_C1R(void) { return 0; }
#ifndef STANDIN_WITHOUT_NAME
/* Leaving out this one name keeps the library loadable, so binding fails at a lookup and not at
   opening the file. */
EXPORT int IPPShare_ippiSet_8u_C1R(void) { return 0; }
#endif
EXPORT int IPPShare_ippiThreshold_LTVal_16s_C1IR(void) { return 0; }
EXPORT int IPPShare_ippiThreshold_LTVal_8u_C1IR(void) { return 0; }
