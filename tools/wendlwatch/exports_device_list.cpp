// Exports that read the device list and the error words.
#include "export_guard.h"
#include "wendlwatch_exports.h"

using wendlwatch::CWendlWatchApp;
using wendlwatch::Guarded;

extern "C" {

// Hands out the controller's device list and the stored error words, and fills this shared model
// record. wendlwc_GetMultiModelInfo writes the record; the open, close and EEPROM exports read it
// to choose reservation and command frames. Until that call finds a device, those choices rest on
// zeros.
WENDLWC_EXPORT WENDLWC_MULTI_MODEL_INFO g_tMultiModelInfo = {0, 0, 0};

WENDLWC_EXPORT int wendlwc_GetDeviceTotalNum(void) {
    return Guarded(0, [](CWendlWatchApp& app) { return app.m_controller.GetDeviceTotalNum(); });
}

WENDLWC_EXPORT const char* wendlwc_GetDeviceName(int index) {
    return Guarded<const char*>(nullptr, [index](CWendlWatchApp& app) { return app.m_controller.GetDeviceName(index); });
}

WENDLWC_EXPORT const char* wendlwc_GetCurrentDeviceName(void) {
    return Guarded<const char*>(nullptr, [](CWendlWatchApp& app) { return app.m_controller.GetCurrentDeviceName(); });
}

WENDLWC_EXPORT int wendlwc_OpenFirstDevice(void) {
    return Guarded(0, [](CWendlWatchApp& app) {
        wendlwatch::CKorbExpScannerCtrl& controller = app.m_controller;
        for (int i = 0; i < controller.GetDeviceTotalNum(); ++i) {
            // The index must be set before the open, which works on the current device. The first
            // one that opens stays current and open.
            controller.SetCurrentIndex(i);
            if (controller.DoDeviceOpen() == 0) return 1;
        }
        return 0;
    });
}

WENDLWC_EXPORT int wendlwc_ListupScanner(void) {
    return Guarded(0, [](CWendlWatchApp& app) { return app.m_controller.GetDeviceList(); });
}

WENDLWC_EXPORT int wendlwc_GetErrorInfo(void) {
    return Guarded(0, [](CWendlWatchApp& app) { return app.m_iErrorWord; });
}

WENDLWC_EXPORT int wendlwc_IsErrorStatus(void) {
    // The cast makes a negative word count as an error too.
    return Guarded(1, [](CWendlWatchApp& app) { return static_cast<unsigned>(app.m_iErrorWord) > 0 ? 1 : 0; });
}

WENDLWC_EXPORT int wendlwc_GetLastErrorInfo(void) {
    return Guarded(0, [](CWendlWatchApp& app) { return app.m_iLastErrorWord; });
}

WENDLWC_EXPORT WENDLWC_MULTI_MODEL_INFO* wendlwc_GetMultiModelInfo(const char* name) {
    return Guarded<WENDLWC_MULTI_MODEL_INFO*>(nullptr, [name](CWendlWatchApp& app) -> WENDLWC_MULTI_MODEL_INFO* {
        // Find has to come first: the record read next is that of the current device. An unlisted
        // name leaves the earlier record standing.
        if (app.m_controller.Find(name) < 0) return nullptr;
        const wendlwatch::DeviceRecord* record = app.m_controller.GetCurrentActiveDevice();
        g_tMultiModelInfo = {record->iDevType, record->iIsNet, record->iIsFlatbed};
        return &g_tMultiModelInfo;
    });
}

}  // extern "C"
