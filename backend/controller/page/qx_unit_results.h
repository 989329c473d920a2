// What the page steps that call an image unit share: the check of the page
// and side they work on, and the step's result for a unit's failure, each
// with its log line.
#pragma once

#include "dravo_log.h"
#include "records/i3ip_image_info.h"

inline const char* const kSideCheck =
    "cpImageData == NULL || cpImageData[iScanFace] == NULL || *cpImageData[iScanFace] == NULL || "
    "iScanFace >= 2 || iScanFace < 0";

template <typename Buffer>
bool SideOk(Buffer*** images, int side) {
    return images && side >= 0 && side < 2 && images[side] && *images[side];
}

// False (logged under `function`) for a missing page record or side.
template <typename Buffer>
bool PageSideOk(const char* function, const void* page, Buffer*** images, int side) {
    if (!page) {
        WriteLog(LOG_ERROR, function, "stpImageData == NULL");
        return false;
    }
    if (!SideOk(images, side)) {
        WriteLog(LOG_ERROR, function, kSideCheck);
        return false;
    }
    return true;
}

// A unit's failure as the step's result: -1 out of memory, -2 the unit's own
// parameter refusal (`parameterResult`; 0 for a unit without one), else -5.
inline int UnitFailure(const char* function, int result, int parameterResult = 0) {
    if (result == I3IP_RESULT_NO_MEMORY) {
        WriteLog(LOG_ERROR, function, "KEZT_C_ERR_OUTOFMEMORY");
        return -1;
    }
    if (parameterResult != 0 && result == parameterResult) {
        WriteLog(LOG_ERROR, function, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    WriteLog(LOG_ERROR, function, "KEZT_C_ERR_UNEXPECTED_ERROR");
    return -5;
}
