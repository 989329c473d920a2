// The exports of the active device, the model tables and the families.
#include <cstring>

#include "active_device.h"
#include "device_group.h"
#include "export_guard.h"
#include "korbcontrol_exports.h"
#include "product_tables.h"

using namespace korb;

extern "C" {

// Gives C callers flat int results for library start and stop, firmware version, settings and
// model questions. Work is passed on to the korb functions, and the guard picks what a caller sees
// on failure. GetEEPROMData alone checks for an active device first, so it gives 0 until
// initlibrary has made one.
int initlibrary(const char* device, int pwdProtect) {
    return Guarded(0, [&] { return InitLibrary(device, pwdProtect); });
}

// ExitLibrary runs with or without an active device. The returned 0 only gives Guarded a result
// type and is dropped.
void exitlibrary(void) {
    Guarded(0, [] {
        ExitLibrary();
        return 0;
    });
}

// The length comes from the destination, so the caller's buffer must hold at least sizeof
// g_Zavrin3FirmVer bytes. Null keeps the stored version.
void SetFirmVersion(const unsigned char* version) {
    if (version) std::memcpy(g_Zavrin3FirmVer, version, sizeof g_Zavrin3FirmVer);
}

void TvpSettingInit(CIniInfo* info) {
    Guarded(0, [&] {
        LoadTvpSettings(info);
        return 0;
    });
}

// Exclusive access is held by the tool for its whole run.
int StartDeviceExclusive(const char*) { return 1; }
int EndDeviceExclusive(const char*) { return 1; }

int GetEEPROMData(void) { return OnActiveDevice(0, [] { return ReadEEPROMImage(); }); }

int IsSupportFunction(TVPFunctionList function) {
    return Guarded(0, [&] { return SupportFunction(function); });
}

int GetDeviceDependentValue(DeviceDependentValue value) {
    // An exception gives -1 here, where IsSupportFunction gives 0.
    return Guarded(-1, [&] { return DeviceValue(value); });
}

int IsBrandor(void) { return Family().IsBrandor() ? 1 : 0; }
int IsZavrin3(void) { return Family().IsZavrin3() ? 1 : 0; }
int IsZavrin4(void) { return Family().IsZavrin4() ? 1 : 0; }
int IsZavrin4LA(void) { return Family().IsZavrin4LA() ? 1 : 0; }
int IsTolvekMe2(void) { return Family().IsTolvekMe2() ? 1 : 0; }
int IsFendri(void) { return Family().IsFendri() ? 1 : 0; }
int IsDuvelmarkon(void) { return Family().IsDuvelmarkon() ? 1 : 0; }
int IsZavrin5(void) { return Family().IsZavrin5() ? 1 : 0; }
int IsZavrin5E(void) { return Family().IsZavrin5E() ? 1 : 0; }
int IsHestral(void) { return Family().IsHestral() ? 1 : 0; }

}  // extern "C"
