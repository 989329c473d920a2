/*
 * Keeps the one active device of the process and all that hangs on it: its names, the opened
 * library, the model record and the settings. InitLibrary releases the previous device, fills
 * these globals step by step and raises the active flag at the very end. The settings and EEPROM
 * readers take the names from the globals, so they belong after an init.
 */
#include "active_device.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "device_table_reader.h"
#include "dravo_paths.h"
#include "wendl_binding.h"

namespace korb {

char* g_cpActiveScanner = nullptr;
char* g_cpActiveScannerName = nullptr;
void* g_vpwendlWatch = nullptr;
WENDLWC_MULTI_MODEL_INFO* (*g_fcpwendlwc_GetMultiModelInfo)(const char*) = nullptr;
WENDLWC_MULTI_MODEL_INFO* g_tpMultiModelInfo = nullptr;
int g_bPwdProtect = 0;
CIniInfo g_cIniInfo = {};
unsigned char g_Zavrin3FirmVer[16] = {};
int g_bDevSetEdit = 0;
unsigned char g_byEEPData[512] = {};

namespace {

// True only from a complete InitLibrary until the next release; the globals may be partly filled
// while it is false.
bool g_active = false;

constexpr const char* kMessageDomain = "korblaunch";
constexpr const char* kLocaleFolder = "/usr/share/locale/";

LibraryFiles DefaultFiles() {
    return {DRAVO_ETC_DIR "/devicetable.xml", DRAVO_TVP_DIR "/tvpsettings.xml"};
}

LibraryFiles& MutableFiles() {
    static LibraryFiles files = DefaultFiles();
    return files;
}

struct TvpKey {
    const char* key;
    int defaultValue;
    // A pointer to member lets one loop fill all the fields, so a new setting needs only a new
    // row.
    int32_t CIniInfo::*field;
};

const TvpKey kTvpKeys[] = {
    {"TotalCounter", 0, &CIniInfo::TotalCounter},
    {"PowerSaving", 0, &CIniInfo::PowerSaving},
    {"Pause", 0, &CIniInfo::Pause},
    {"SaveRestore", 0, &CIniInfo::SaveRestore},
    {"PowerOffTimer", 1, &CIniInfo::PowerOffTimer},
    {"VendorId", 0, &CIniInfo::VendorId},
    {"IgnoreEnergyStar3", 0, &CIniInfo::IgnoreEnergyStar3},
    {"ExtendScalingCorrection", 0, &CIniInfo::ExtendScalingCorrection},
};

// The copy comes from malloc and is released with free; null means out of memory.
char* CopyText(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Also works on a half-finished init, since free accepts null. The function pointer and model
// record are dropped together with the library they came from.
void ReleaseActiveDevice() {
    g_active = false;
    CloseWendlLibrary(g_vpwendlWatch);
    g_vpwendlWatch = nullptr;
    g_fcpwendlwc_GetMultiModelInfo = nullptr;
    g_tpMultiModelInfo = nullptr;
    std::free(g_cpActiveScannerName);
    g_cpActiveScannerName = nullptr;
    std::free(g_cpActiveScanner);
    g_cpActiveScanner = nullptr;
}

}  // namespace

bool HasActiveDevice() { return g_active; }

const LibraryFiles& Files() { return MutableFiles(); }

void SetFilesForTesting(const LibraryFiles& files) { MutableFiles() = files; }

void ResetFilesForTesting() { MutableFiles() = DefaultFiles(); }

int InitLibrary(const char* device, int pwdProtect) {
    // A name that does not begin with a model name names no device.
    if (!device || device[0] == ':') return 0;
    // A rejected name returns earlier and leaves the old device active. The argument must not be
    // g_cpActiveScanner itself, which is freed here.
    ReleaseActiveDevice();
    AppendDeviceTableDevices();
    g_cpActiveScanner = CopyText(device, std::strlen(device));
    // "qx-3706wu:001:005" gives "qx-3706wu"; a name without a colon is copied whole.
    g_cpActiveScannerName = CopyText(device, std::strcspn(device, ":"));
    if (!g_cpActiveScanner || !g_cpActiveScannerName) return 0;
    g_vpwendlWatch = OpenWendlLibrary();
    // Comes before the handle is checked, so the settings are written even when the init then
    // returns 0.
    LoadTvpSettings(&g_cIniInfo);
    g_bPwdProtect = pwdProtect;
    if (!g_vpwendlWatch) return 0;
    g_fcpwendlwc_GetMultiModelInfo = KORB_WENDL(wendlwc_GetMultiModelInfo);
    if (!g_fcpwendlwc_GetMultiModelInfo) return 0;
    g_tpMultiModelInfo = g_fcpwendlwc_GetMultiModelInfo(g_cpActiveScanner);
    if (!g_tpMultiModelInfo) return 0;
    setlocale(LC_ALL, "");
    bindtextdomain(kMessageDomain, kLocaleFolder);
    textdomain(kMessageDomain);
    g_active = true;
    return 1;
}

void ExitLibrary() { ReleaseActiveDevice(); }

void LoadTvpSettings(CIniInfo* info) {
    if (!info) return;
    auto getSetting = KORB_WENDL(wendlwc_GetXMLSettings);
    for (const TvpKey& key : kTvpKeys) {
        // Without the library function each field gets its default, so no value of an earlier
        // device remains.
        info->*key.field = getSetting ? getSetting(g_cpActiveScannerName, key.key, key.defaultValue,
                                                   Files().tvpSettings.c_str())
                                      : key.defaultValue;
    }
}

int ReadEEPROMImage() {
    auto getEEPROM = KORB_WENDL(wendlwc_GetEEPROM);
    if (!getEEPROM) return 0;
    // Zero and negative results both count as failure.
    return getEEPROM(g_cpActiveScanner, g_byEEPData, sizeof g_byEEPData) > 0 ? 1 : 0;
}

}  // namespace korb
