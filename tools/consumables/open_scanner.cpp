// Opening the chosen scanner once per run: its exclusive-access slot, the
// boot-mode check, the settings library and the records read from it.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "consumables.h"

namespace consumables {

// Both are heap copies made by OpenWithName: the first holds the full device name, the second only
// the part before the first colon, which the model tables compare.
char* g_cpActiveScanner = nullptr;
char* g_cpActiveScannerName = nullptr;
WENDLWC_MULTI_MODEL_INFO* g_tpMultiModelInfo = nullptr;
// Set only as the last step of OpenWithName, so a nonzero value means that the records below have
// been read.
int g_bOpened = 0;
MarlixInfoRecord g_MarlixInfo;
qor_dev_info g_qor_device_info;
OffsetData g_OffSetData;
OffsetData g_OffSetBackupData;
// Filled only for the models in kArbitrators; for others it stays all zero.
unsigned char g_Zavrin3FirmVer[16];
int g_iErrCode = 0;

namespace {

// Holds the replacement for usleep; while it is empty, Pause really waits. It is returned by
// reference so that SetSleepForTesting can assign to it.
std::function<void(unsigned)>& Sleep() {
    static std::function<void(unsigned)> sleep;
    return sleep;
}
void Pause(unsigned microseconds) {
    if (Sleep()) {
        Sleep()(microseconds);
    } else {
        usleep(microseconds);
    }
}

// Compares whole names, so "qx-8734" does not cover "qx-8734J" and each variant needs its own
// entry. A null name matches nothing.
bool NameIn(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name && strcmp(name, n) == 0) return true;
    }
    return false;
}

// Models whose firmware can be in boot mode, besides the devicetable.xml
// devices and the flatbed model.
bool HasBootMode(const char* model) {
    // A model that fails all three tests is opened without a call to IsBootMode.
    return NameIn(model, {"qx-8724",  "qx-8024",   "qx-8734",   "qx-8734J",  "qx-8734OQ", "qx-8034",   "qx-8714",
                          "qx-8796",  "qx-8794",   "qx-8706",   "qx-8704",   "qx-8014",   "qx-8096",   "qx-8094",
                          "qx-8006",  "qx-8004",   "qx-8714J",  "qx-8714RA", "qx-8714OQ", "qx-8714HT", "qx-8794RA",
                          "qx-8794OQ", "qx-8124",  "qx-8134",   "qx-8134J",  "qx-8494",   "qx-2414",   "qx-8344",
                          "qx-8844N", "qx-8844",   "qx-8944GO", "qx-244L",   "qx-834UI",  "qx-824UI",  "qx-834HT",
                          "qx-824HT", "qx-8244",   "qx-8294",   "qx-8544",   "qx-2764",   "qx-2764F",  "qx-2064",
                          "qx-2064F", "qx-2784",   "qx-2084",   "qx-2754",   "qx-2054",   "qx-2564",   "qx-2594",
                          "qx-2204",  "qx-2244",   "qx-2244F"}) ||
           (g_tpMultiModelInfo && g_tpMultiModelInfo->iDevType >= 1000) || NameIn(model, {"qx-144M"});
}

// Returns 1 so that a caller can report and leave in one statement, 1 being the failure result of
// OpenWithName and ReadDeviceRecords.
int Fail(int status, const char* message) {
    ShowErrMsg(message);
    g_iErrCode = status;
    return 1;
}

// The caller owns the copy and must release it with delete[].
char* CopyOf(const char* text) {
    const std::size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    return copy;
}

// Records read from the settings library; the last error tells a unit
// held by another host (status 6) from any other failure (status 7).
int ReadDeviceRecords() {
    memset(&g_MarlixInfo, 0, sizeof g_MarlixInfo);
    // All three reads run before the results are tested, so one that fails does not keep the
    // others from running.
    const int marlix = g_fcpGetMarlixInfo(&g_MarlixInfo);
    memset(&g_qor_device_info, 0, sizeof g_qor_device_info);
    const int info = g_fcpOnInitDialog(&g_qor_device_info);
    const int eeprom = g_fcpGetEEPROMData();
    if (marlix && info && eeprom) return 0;
    if (g_fcpwendlwc_GetLastErrorInfo() == WENDLWC_LAST_ERR_UNIT_HELD) return Fail(kStatusNotConnected, kMsgNotConnected);
    return Fail(kStatusNoEeprom, kMsgNoEeprom);
}

}  // namespace

// Returns 1 for a firmware version below "0100". A version that can not be read counts as not in
// boot mode.
int IsBootMode() {
    unsigned char version[16] = {};
    if (!g_fcpwendlwc_GetFirmVersion(g_cpActiveScanner, version, sizeof version)) return 0;
    if (NameIn(g_cpActiveScannerName, {"qx-144M"})) {
        // The flatbed model answers 0 while it starts; ten reads at most.
        for (int reads = 1; version[0] == 0; ++reads) {
            // The read above the loop is the first, so ten reads have nine pauses of 0.3 seconds
            // between them, 2.7 seconds in all.
            if (reads == 10) return 0;
            Pause(300000);
            if (!g_fcpwendlwc_GetFirmVersion(g_cpActiveScanner, version, sizeof version)) return 0;
        }
    }
    // The fifth byte stays 0 and ends the text. The comparison goes character by character: "0099"
    // is below "0100" and gives 1, "0100" itself gives 0.
    char level[5] = {};
    memcpy(level, version, 4);
    return strcmp(level, "0100") < 0 ? 1 : 0;
}

// Returns 0 when the scanner is open, also on a repeated call, and 1 after a failure with the
// message shown and g_iErrCode set. Exclusive access comes first, and the boot-mode check must
// pass before the settings library is started.
int OpenWithName(const char* device) {
    if (g_bOpened) return 0;
    if (!device || !g_fcpwendlwc_StartExcusive(device)) return Fail(kStatusNotConnected, kMsgNotConnected);
    // After a failed try g_bOpened is still 0 and the next call comes through here again; the test
    // keeps the first copies instead of leaking them.
    if (!g_cpActiveScanner) {
        g_cpActiveScanner = CopyOf(device);
        g_cpActiveScannerName = CopyOf(device);
        if (char* colon = strchr(g_cpActiveScannerName, ':')) *colon = '\0';
    }
    g_tpMultiModelInfo = g_fcpwendlwc_GetMultiModelInfo(device);
    if (!g_tpMultiModelInfo) return Fail(kStatusNotConnected, kMsgNotConnected);
    if (HasBootMode(g_cpActiveScannerName) && IsBootMode()) return Fail(kStatusNotConnected, kMsgNotConnected);
    if (!g_fcpinitlibrary(g_cpActiveScanner, 0)) {
        if (g_fcpwendlwc_GetLastErrorInfo() == WENDLWC_LAST_ERR_UNIT_HELD)
            return Fail(kStatusNotConnected, kMsgNotConnected);
        return Fail(kStatusNoEeprom, kMsgNoEeprom);
    }
    // Must come before g_fcpSetFirmVersion, because it fills the version buffer handed over there.
    GetAvailableFunction();
    g_fcpSetFirmVersion(g_Zavrin3FirmVer);
    if (ReadDeviceRecords() != 0) return 1;
    g_fcpGetOffSetData(&g_OffSetData);
    g_OffSetBackupData = g_OffSetData;
    g_bOpened = 1;
    return 0;
}

// Per-model arbitration: these models take the firmware version for the
// settings library's version-dependent rules.
namespace {

// A failed read prints a line but does not stop the opening. The zero in byte 4 cuts the version
// to its first four characters.
void CaptureFirmVersion() {
    if (!g_fcpwendlwc_GetFirmVersion(g_cpActiveScanner, g_Zavrin3FirmVer, sizeof g_Zavrin3FirmVer)) {
        printf(" ERROR: Firmware Version 取得に失敗\n");
    }
    g_Zavrin3FirmVer[4] = 0;
}

void Qx3714Arbitrate() { CaptureFirmVersion(); }
void Qx3014Arbitrate() { CaptureFirmVersion(); }
void Qx3794Arbitrate() { CaptureFirmVersion(); }
void Qx3094Arbitrate() { CaptureFirmVersion(); }
void Qx3706Arbitrate() { CaptureFirmVersion(); }
void Qx3006Arbitrate() { CaptureFirmVersion(); }
void Qx3774Arbitrate() { CaptureFirmVersion(); }
void Qx6694R2Arbitrate() { CaptureFirmVersion(); }

struct Arbitrator {
    const char* model;
    void (*routine)();
};
// Names must match in full. Some models share a routine: qx-3794Cwu uses that of qx-3714wu.
constexpr Arbitrator kArbitrators[] = {
    {"qx-3714wu", Qx3714Arbitrate}, {"qx-3794Cwu", Qx3714Arbitrate}, {"qx-3014wu", Qx3014Arbitrate},
    {"qx-3094Cwu", Qx3014Arbitrate}, {"qx-3794wu", Qx3794Arbitrate}, {"qx-3094wu", Qx3094Arbitrate},
    {"qx-3706wu", Qx3706Arbitrate}, {"qx-3006wu", Qx3006Arbitrate}, {"qx-3774wu", Qx3774Arbitrate},
    {"qx-6694R2dj", Qx6694R2Arbitrate},
};

}  // namespace

// Runs the first matching routine and does nothing for a model not in the table. The name must not
// be null; GetAvailableFunction checks that.
void FunctionArbitratorFactory(const char* model) {
    for (const Arbitrator& a : kArbitrators) {
        if (strcmp(model, a.model) == 0) return a.routine();
    }
}

void GetAvailableFunction() {
    if (g_cpActiveScannerName) FunctionArbitratorFactory(g_cpActiveScannerName);
}

void SetSleepForTesting(std::function<void(unsigned)> sleep) { Sleep() = std::move(sleep); }

// Frees the two name copies and clears the records, but leaves the library handles and bound
// pointers as they are. The model info is only forgotten, not freed, since the pointer came from
// the library.
void ResetRunStateForTesting() {
    delete[] g_cpActiveScanner;
    delete[] g_cpActiveScannerName;
    g_cpActiveScanner = g_cpActiveScannerName = nullptr;
    g_tpMultiModelInfo = nullptr;
    g_bOpened = 0;
    memset(&g_MarlixInfo, 0, sizeof g_MarlixInfo);
    memset(&g_qor_device_info, 0, sizeof g_qor_device_info);
    memset(&g_OffSetData, 0, sizeof g_OffSetData);
    memset(&g_OffSetBackupData, 0, sizeof g_OffSetBackupData);
    memset(g_Zavrin3FirmVer, 0, sizeof g_Zavrin3FirmVer);
    g_iErrCode = 0;
    SetSleepForTesting(nullptr);
}

}  // namespace consumables
