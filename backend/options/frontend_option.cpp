#include "frontend_option.h"

#include <cstring>

#include "backend_flags.h"
#include "device_table.h"
#include "dravo_log.h"
#include "option_device.h"
#include "option_model.h"

namespace {

SANE_Status SetForFrontEnd(int option, void* value, SANE_Int* info) {
    if (g_bIsSimpleScan) {
        if (option == OPTION_PAGE_WIDTH || option == OPTION_PAGE_HEIGHT) g_bIsAutomatic = 0;
        if (option == OPTION_PAGE_HEIGHT && *static_cast<SANE_Word*>(value) > QOR_FIX_355_6MM) {
            g_bIsGTMax = 1;
            return SANE_STATUS_INVAL;
        }
        if (option == OPTION_SOURCE && (g_iDevType == 49 || g_iDevType == 1006)) {
            char adfFront[] = "ADF Front";
            return SetControlOption(option, adfFront, info);
        }
    }
    return SetControlOption(option, value, info);
}

SANE_Status SetAuto(int option, SANE_Int* info) {
    if (!g_bIsSimpleScan || option != OPTION_SOURCE) return SANE_STATUS_GOOD;
    g_bIsAutoFeed = 0;
    char flatbed[] = "Flatbed";
    char adfFront[] = "ADF Front";
    return SetControlOption(option, g_bHasFlatbed ? flatbed : adfFront, info);
}

}  // namespace

bool IsHiddenActionOption(int option) {
    return option >= OPTION_TOTAL_SCANPAGE_COUNT && option <= OPTION_USB_WRITE;
}

SANE_Status ControlOptionForFrontEnd(int option, SANE_Action action, void* value, SANE_Int* info) {
    if (option < 0 || option >= OPTION_TOTAL_NUM) return SANE_STATUS_INVAL;
    // A set recomputes the scan properties and the frame: while a batch
    // holds pages it would change the size of pages already scanned.
    if (action != SANE_ACTION_GET_VALUE && g_pOptionDevice && g_pOptionDevice->BatchInProgress()) {
        WriteLogF(LOG_ERROR, "ControlOptionForFrontEnd", "option %d not set: a scan is in progress", option);
        return SANE_STATUS_DEVICE_BUSY;
    }
    if (action == SANE_ACTION_SET_AUTO) return SetAuto(option, info);
    if (value == nullptr) return SANE_STATUS_INVAL;
    // The option count is always readable, whatever its descriptor says:
    // front-ends read it before anything else.
    if (option == OPTION_NUM) {
        if (action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
        return GetControlOption(option, value);
    }
    if ((g_OptList[option].cap & SANE_CAP_INACTIVE) && !IsHiddenActionOption(option)) {
        WriteLogF(LOG_ERROR, "ControlOptionForFrontEnd", "option %d is inactive", option);
        return SANE_STATUS_INVAL;
    }
    switch (action) {
    case SANE_ACTION_GET_VALUE: return GetControlOption(option, value);
    case SANE_ACTION_SET_VALUE: return SetForFrontEnd(option, value, info);
    default: return SANE_STATUS_INVAL;
    }
}
