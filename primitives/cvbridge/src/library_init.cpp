// Start-up entries of the shared library: OpenCV needs no preparation.
#include "cvbridge/cvbridge_exports.h"

extern "C" {

IppStatus IPPShare_ippStaticInit(void)
{
    return ippStsNoErr;
}

IppStatus IppInit(void)
{
    return ippStsNoErr;
}

}  // extern "C"
