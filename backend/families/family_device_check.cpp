/*
 * Asks the scanner for its hardware information, then accepts or refuses it by device type and
 * product name from the family's table. A failed query is passed on with its own code before the
 * table is looked at.
 */
#include "family_device_check.h"

#include "dravo_log.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kProductWidth = 16;

bool ProductMatches(const char* reported, const char* expected) {
    char padded[kProductWidth + 1];
    // A name longer than the field can never be what INQUIRY reports.
    if (std::strlen(expected) > kProductWidth) return false;
    std::snprintf(padded, sizeof padded, "%-16s", expected);
    return std::strcmp(reported, padded) == 0;
}

}  // namespace

uint32_t CheckFamilyDevice(QorDevCtlQxzavrin& ctl, const FamilyProductTable& table) {
    WriteLog(LOG_TRACE, table.function, "start");
    QX_HARDWARE_INFO info;
    const uint32_t error = ctl.GetHardwareInfo(&info);
    if (error != QX_OK) {
        WriteLog(LOG_TRACE, table.function, "end");
        return error;
    }
    const int32_t type = ctl.m_iDevType;
    // A product row overrides addedTypes: a type found in both is accepted only when its product
    // matches. Should a type have several rows, the last one decides.
    bool supported = std::find(table.addedTypes.begin(), table.addedTypes.end(), type) != table.addedTypes.end();
    for (const FamilyProduct& row : table.products) {
        if (row.devType == type) supported = ProductMatches(info.szProduct, row.product);
    }
    if (!supported) {
        WriteLog(LOG_ERROR, table.function, table.failureText);
        return QX_ERR_CTL_NOT_SUPPORT;
    }
    WriteLog(LOG_TRACE, table.function, "end");
    return QX_OK;
}
