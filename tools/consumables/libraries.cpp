// The two libraries, opened by path, and the names the run binds from them.
#include <dlfcn.h>

#include "consumables.h"
#include "dravo_paths.h"
#include "loader/dravo_dlopen.h"

namespace consumables {

// Null means not open. OpenLib keeps a handle that is already set, and CloseLib sets both back to
// null.
void* g_pwendlWatch = nullptr;
void* g_pkorbControl = nullptr;

// decltype takes each pointer's type from the library header without linking against the function.
// The pointers are null until OpenLib binds them, so calls through them must wait until it has
// returned 1.
decltype(&wendlwc_GetDeviceTotalNum) g_fcpwendlwc_GetDeviceTotalNum = nullptr;
decltype(&wendlwc_GetDeviceName) g_fcpwendlwc_GetDeviceName = nullptr;
decltype(&wendlwc_StartExcusive) g_fcpwendlwc_StartExcusive = nullptr;
decltype(&wendlwc_EndExcusive) g_fcpwendlwc_EndExcusive = nullptr;
decltype(&wendlwc_Open) g_fcpwendlwc_Open = nullptr;
decltype(&wendlwc_Close) g_fcpwendlwc_Close = nullptr;
decltype(&wendlwc_GetFirmVersion) g_fcpwendlwc_GetFirmVersion = nullptr;
decltype(&wendlwc_InquiryVPD) g_fcpwendlwc_InquiryVPD = nullptr;
decltype(&wendlwc_GetXMLSettings2) g_fcpwendlwc_GetXMLSettings2 = nullptr;
decltype(&wendlwc_GetLastErrorInfo) g_fcpwendlwc_GetLastErrorInfo = nullptr;
decltype(&wendlwc_GetMultiModelInfo) g_fcpwendlwc_GetMultiModelInfo = nullptr;
decltype(&wendlwc_InitSystemToolPath) g_fcpwendlwc_InitSystemToolPath = nullptr;
decltype(&initlibrary) g_fcpinitlibrary = nullptr;
decltype(&exitlibrary) g_fcpexitlibrary = nullptr;
decltype(&SetFirmVersion) g_fcpSetFirmVersion = nullptr;
decltype(&GetMarlixInfo) g_fcpGetMarlixInfo = nullptr;
decltype(&OnInitDialog) g_fcpOnInitDialog = nullptr;
decltype(&GetEEPROMData) g_fcpGetEEPROMData = nullptr;
// The leading :: picks the library's function. Without it the name would mean the action of the
// same name in this namespace, which takes a qor_command_info. The same holds for
// OnPowerDownLowMode below.
decltype(&::SetPowerOffTime) g_fcpSetPowerOffTime = nullptr;
decltype(&::OnPowerDownLowMode) g_fcpOnPowerDownLowMode = nullptr;
decltype(&ModeSelect_LongTimer) g_fcpModeSelect_LongTimer = nullptr;
decltype(&SetPowerSavingEEPROM) g_fcpSetPowerSavingEEPROM = nullptr;
decltype(&OnResetAfterCleaning) g_fcpResetAfterCleaning = nullptr;
decltype(&OnResetBrake) g_fcpResetBrake = nullptr;
decltype(&OnResetPick) g_fcpResetPick = nullptr;
decltype(&OnResetRemaink) g_fcpResetRemaink = nullptr;
decltype(&OnResetSeparator) g_fcpResetSeparator = nullptr;
decltype(&SetEEPROMData) g_fcpSetEEPROMData = nullptr;
decltype(&GetOffSetData) g_fcpGetOffSetData = nullptr;
decltype(&SetOffSetData) g_fcpSetOffSetData = nullptr;

namespace {

// The directory macro must be a string literal, since it is joined with the file name at compile
// time.
constexpr char kWendlWatchPath[] = DRAVO_LIB_DIR "/libwendlwatch.so";
constexpr char kKorbControlPath[] = DRAVO_LIB_DIR "/libkorbcontrol.so";

// The function type comes from the pointer passed in, and dlsym knows nothing of types. A name
// paired with the wrong pointer therefore still compiles if dlsym finds it, and the call then goes
// to the wrong function. A null library gives a null pointer and false.
template <typename Function>
bool Bind(void* library, const char* name, Function& out) {
    out = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return out != nullptr;
}

// The names in the order they are bound; binding stops at the first missing.
bool BindAll() {
    void* w = g_pwendlWatch;
    void* k = g_pkorbControl;
    // The && chain ends at the first name not found, and the pointers after it keep what they held
    // before, null on a first run. The names are looked up exactly as written, so the libraries
    // must export them unmangled. A new function needs its declaration in the header, its
    // definition above and a link in this chain.
    return Bind(w, "wendlwc_GetDeviceTotalNum", g_fcpwendlwc_GetDeviceTotalNum) &&
           Bind(w, "wendlwc_GetDeviceName", g_fcpwendlwc_GetDeviceName) &&
           Bind(w, "wendlwc_StartExcusive", g_fcpwendlwc_StartExcusive) &&
           Bind(w, "wendlwc_EndExcusive", g_fcpwendlwc_EndExcusive) && Bind(w, "wendlwc_Open", g_fcpwendlwc_Open) &&
           Bind(w, "wendlwc_Close", g_fcpwendlwc_Close) &&
           Bind(w, "wendlwc_GetFirmVersion", g_fcpwendlwc_GetFirmVersion) &&
           Bind(w, "wendlwc_InquiryVPD", g_fcpwendlwc_InquiryVPD) &&
           Bind(w, "wendlwc_GetXMLSettings2", g_fcpwendlwc_GetXMLSettings2) &&
           Bind(w, "wendlwc_GetLastErrorInfo", g_fcpwendlwc_GetLastErrorInfo) &&
           Bind(w, "wendlwc_GetMultiModelInfo", g_fcpwendlwc_GetMultiModelInfo) &&
           Bind(w, "wendlwc_InitSystemToolPath", g_fcpwendlwc_InitSystemToolPath) &&
           Bind(k, "initlibrary", g_fcpinitlibrary) && Bind(k, "exitlibrary", g_fcpexitlibrary) &&
           Bind(k, "SetFirmVersion", g_fcpSetFirmVersion) && Bind(k, "GetMarlixInfo", g_fcpGetMarlixInfo) &&
           Bind(k, "OnInitDialog", g_fcpOnInitDialog) && Bind(k, "GetEEPROMData", g_fcpGetEEPROMData) &&
           Bind(k, "SetPowerOffTime", g_fcpSetPowerOffTime) &&
           Bind(k, "OnPowerDownLowMode", g_fcpOnPowerDownLowMode) &&
           Bind(k, "ModeSelect_LongTimer", g_fcpModeSelect_LongTimer) &&
           Bind(k, "SetPowerSavingEEPROM", g_fcpSetPowerSavingEEPROM) &&
           Bind(k, "OnResetAfterCleaning", g_fcpResetAfterCleaning) && Bind(k, "OnResetBrake", g_fcpResetBrake) &&
           Bind(k, "OnResetPick", g_fcpResetPick) && Bind(k, "OnResetRemaink", g_fcpResetRemaink) &&
           Bind(k, "OnResetSeparator", g_fcpResetSeparator) && Bind(k, "SetEEPROMData", g_fcpSetEEPROMData) &&
           Bind(k, "GetOffSetData", g_fcpGetOffSetData) && Bind(k, "SetOffSetData", g_fcpSetOffSetData);
}

}  // namespace

// Both libraries are tried before the check, so after a failure one may still be open; its handle
// stays in the global for CloseLib to release. A repeated call reuses the open handles but binds
// all names again.
int OpenLib() {
    if (!g_pwendlWatch) g_pwendlWatch = dravo::OpenLibrary(kWendlWatchPath, RTLD_LAZY);
    if (!g_pkorbControl) g_pkorbControl = dravo::OpenLibrary(kKorbControlPath, RTLD_LAZY);
    if (!g_pwendlWatch || !g_pkorbControl) return 0;
    return BindAll() ? 1 : 0;
}

// Closes in the reverse order of opening and skips a library that is not open, so it also fits
// after a failed OpenLib. The bound pointers keep their old addresses: no call may go through them
// until OpenLib has bound them again.
void CloseLib() {
    if (g_pkorbControl) dlclose(g_pkorbControl);
    if (g_pwendlWatch) dlclose(g_pwendlWatch);
    g_pkorbControl = g_pwendlWatch = nullptr;
}

}  // namespace consumables
