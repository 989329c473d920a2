// wendlwc_Open and wendlwc_Close: the device named, opened, claimed and, for
// networked units, reserved while a tool has it.
#include <cstdio>
#include <cstring>

#include "device_name_rules.h"
#include "export_guard.h"
#include "wendlwatch_exports.h"

using wendlwatch::CWendlWatchApp;
using wendlwatch::Guarded;

namespace {

constexpr std::size_t kOpenedNameSize = sizeof(CWendlWatchApp::m_szOpenedName);

// Gives the reservation back and closes the current device.
void CloseOpenedDevice(CWendlWatchApp& app) {
    wendlwatch::CKorbExpScannerCtrl& controller = app.m_controller;
    if (controller.IsDeviceOpen() && wendlwatch::IsReservedOnOpen(app.m_szOpenedName, g_tMultiModelInfo)) {
        controller.DoDeviceReserving(false);
    }
    controller.DoDeviceClose();
}

}  // namespace

extern "C" {

WENDLWC_EXPORT int wendlwc_Open(const char* name) {
    return Guarded(0, [name](CWendlWatchApp& app) {
        if (!name || strnlen(name, kOpenedNameSize) >= kOpenedNameSize) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return 0;
        }
        wendlwatch::CKorbExpScannerCtrl& controller = app.m_controller;
        // One device at a time: a handle still held from an earlier open goes first.
        if (controller.IsDeviceOpen()) CloseOpenedDevice(app);
        if (controller.Find(name) < 0) {
            app.m_iErrorWord = WENDLWC_ERR_NOT_LISTED;
            return 0;
        }
        if (controller.DoDeviceOpen() < 0) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return 0;
        }
        std::snprintf(app.m_szOpenedName, kOpenedNameSize, "%s", name);
        if (wendlwatch::IsReservedOnOpen(name, g_tMultiModelInfo) && !controller.DoDeviceReserving(true)) {
            controller.DoDeviceClose();
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return 0;
        }
        return 1;
    });
}

WENDLWC_EXPORT int wendlwc_Close(void) {
    return Guarded(1, [](CWendlWatchApp& app) {
        CloseOpenedDevice(app);
        return 1;
    });
}

}  // extern "C"
