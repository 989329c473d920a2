// The exports of the settings model: the write-back and the panel-settings
// files.
#include "dev_set_ctrl.h"
#include "export_guard.h"
#include "korbcontrol_exports.h"

using namespace korb;

namespace {

// Also the answer of both save exports when no device is active, so -1 does not prove that an
// exchange was tried.
constexpr int kSaveExchangeFailed = -1;
constexpr int kSaveNoMemory = -3;
constexpr int kRestoreNoMemory = -4;
constexpr int kRestoreRefused = -5;

}  // namespace

extern "C" {

int SetEEPROMData(void) { return OnActiveDevice(-1, [] { return g_CDevSetCtrl.writeDevSetting(0); }); }

// The device test comes first, so without an active device the model is never entered. The -3
// handed to Guarded keeps its failures apart from that -1.
int SaveEEPROMData(const char* file) {
    if (!HasActiveDevice()) return kSaveExchangeFailed;
    return Guarded(kSaveNoMemory, [&] { return g_CDevSetCtrl.SaveEEPROMData(file); });
}

int SaveEEPROMData2(const char* file) {
    if (!HasActiveDevice()) return kSaveExchangeFailed;
    return Guarded(kSaveNoMemory, [&] { return g_CDevSetCtrl.SaveEEPROMData2(file); });
}

// Restoring answers -5 without an active device, where saving answers -1.
int RestoreEEPROMData(char* file) {
    if (!HasActiveDevice()) return kRestoreRefused;
    return Guarded(kRestoreNoMemory, [&] { return g_CDevSetCtrl.RestoreEEPROMData(file); });
}

int RestoreEEPROMData2(char* file) {
    if (!HasActiveDevice()) return kRestoreRefused;
    return Guarded(kRestoreNoMemory, [&] { return g_CDevSetCtrl.RestoreEEPROMData2(file); });
}

}  // extern "C"
