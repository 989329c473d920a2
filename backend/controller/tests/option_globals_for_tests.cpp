// The option model's globals, for tests of the controller library alone:
// the option library also defines a g_tSCInfo of its own, which clashes with
// the command set's until the two records are one.
#include "qor_option_records.h"

QOR_PROP_INFO g_PropInfo = {};
QX_IMAGEDATA_PARAMETERS g_ImgDataInfo[2] = {};
int32_t g_bIsAutomatic = 1;
int32_t g_bIsAutoFeed = 1;
int32_t g_bIsGTMax = 0;
int32_t g_bIsReadFrontUpper = 1;
int32_t g_bIsReadBackUpper = 1;
int32_t g_bIsReadDoubleBack = 0;
