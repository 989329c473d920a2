// dravoconsumables: reads and changes one scanner's consumable counters,
// power settings and image offsets through libwendlwatch and libkorbcontrol,
// both loaded at run time by path. One thread; the run state is plain
// process globals, as the program's steps hand it on.
#pragma once

#include <getopt.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>

#include "korbcontrol_exports.h"
#include "records/marlix_info_record.h"
#include "records/qor_dev_info.h"
#include "wendlwatch_exports.h"

namespace consumables {

// Action flags of the command record.
enum : uint32_t {
    kActionSleepTimer = 0x10,
    kActionPowerOff = 0x20,
    kActionClear = 0x40,
    kActionOffset = 0x80,
    kActionFeederMagnification = 0x100,
    kActionFlatbedMagnification = 0x200,
    kActionReturnMagnification = 0x400,
    kActionPowerMode = 0x800,
};

struct OffsetBlock {
    uint32_t parts;  // 1 main, 2 sub, 4 end of page
    int32_t main;
    int32_t sub;
    int32_t endOfPage;
};

struct qor_command_info {
    uint32_t actions;
    char* device;
    int32_t sleepMinutes;
    int32_t powerOffCode;
    int32_t powerMode;
    uint32_t clearSet;
    uint32_t offsetSources;
    OffsetBlock offsets[5];  // sources 1, 2, 4, 8, 16
    int32_t feederMagnification;
    int32_t flatbedMagnification;
    int32_t returnMagnification;
};

// Exit statuses.
enum Status {
    kStatusOk = 0,
    kStatusInvalidArgument = 2,
    kStatusUnrecognized = 3,
    kStatusNotConnected = 6,
    kStatusNoEeprom = 7,
    kStatusStrayArgument = 9,
    kStatusFileNotFound = 10,
};

extern const char kMsgNotConnected[];
extern const char kMsgNoEeprom[];
extern const char kMsgFileNotFound[];
extern const char kMsgUnrecognized[];
extern const char kMsgInvalidArgument[];

// Run state.
extern void* g_pwendlWatch;
extern void* g_pkorbControl;
extern char* g_cpActiveScanner;
extern char* g_cpActiveScannerName;
extern WENDLWC_MULTI_MODEL_INFO* g_tpMultiModelInfo;
extern int g_bOpened;
extern MarlixInfoRecord g_MarlixInfo;
extern qor_dev_info g_qor_device_info;
extern OffsetData g_OffSetData;
extern OffsetData g_OffSetBackupData;
extern unsigned char g_Zavrin3FirmVer[16];
extern int g_iErrCode;

// The bound functions.
extern decltype(&wendlwc_GetDeviceTotalNum) g_fcpwendlwc_GetDeviceTotalNum;
extern decltype(&wendlwc_GetDeviceName) g_fcpwendlwc_GetDeviceName;
extern decltype(&wendlwc_StartExcusive) g_fcpwendlwc_StartExcusive;
extern decltype(&wendlwc_EndExcusive) g_fcpwendlwc_EndExcusive;
extern decltype(&wendlwc_Open) g_fcpwendlwc_Open;
extern decltype(&wendlwc_Close) g_fcpwendlwc_Close;
extern decltype(&wendlwc_GetFirmVersion) g_fcpwendlwc_GetFirmVersion;
extern decltype(&wendlwc_InquiryVPD) g_fcpwendlwc_InquiryVPD;
extern decltype(&wendlwc_GetXMLSettings2) g_fcpwendlwc_GetXMLSettings2;
extern decltype(&wendlwc_GetLastErrorInfo) g_fcpwendlwc_GetLastErrorInfo;
extern decltype(&wendlwc_GetMultiModelInfo) g_fcpwendlwc_GetMultiModelInfo;
extern decltype(&wendlwc_InitSystemToolPath) g_fcpwendlwc_InitSystemToolPath;
extern decltype(&initlibrary) g_fcpinitlibrary;
extern decltype(&exitlibrary) g_fcpexitlibrary;
extern decltype(&SetFirmVersion) g_fcpSetFirmVersion;
extern decltype(&GetMarlixInfo) g_fcpGetMarlixInfo;
extern decltype(&OnInitDialog) g_fcpOnInitDialog;
extern decltype(&GetEEPROMData) g_fcpGetEEPROMData;
extern decltype(&::SetPowerOffTime) g_fcpSetPowerOffTime;
extern decltype(&::OnPowerDownLowMode) g_fcpOnPowerDownLowMode;
extern decltype(&ModeSelect_LongTimer) g_fcpModeSelect_LongTimer;
extern decltype(&SetPowerSavingEEPROM) g_fcpSetPowerSavingEEPROM;
extern decltype(&OnResetAfterCleaning) g_fcpResetAfterCleaning;
extern decltype(&OnResetBrake) g_fcpResetBrake;
extern decltype(&OnResetPick) g_fcpResetPick;
extern decltype(&OnResetRemaink) g_fcpResetRemaink;
extern decltype(&OnResetSeparator) g_fcpResetSeparator;
extern decltype(&SetEEPROMData) g_fcpSetEEPROMData;
extern decltype(&GetOffSetData) g_fcpGetOffSetData;
extern decltype(&SetOffSetData) g_fcpSetOffSetData;

// Libraries: 1 when both are open and every name is bound.
int OpenLib();
void CloseLib();

// Messages: "dravoconsumables: " and the text. With a format, the one
// argument goes into it; a null argument prints nothing.
void ShowErrMsg(const char* text);
void ShowErrMsg(const char* format, const char* argument);

// Command line.
extern const struct option g_stOptions[];
extern const char kShortOptions[];
const char* GetValidScannerName(int argc, char** argv, int* ok);
// A device name as a SANE front-end shows it ("dravo:" first) without that
// prefix; any other name as it is.
const char* WithoutSanePrefix(const char* name);
// 1 when the device list holds exactly this name, else 0 (also for null).
int IsValidScannerName(const char* name);
int HasCommonCommand(int argc, char** argv, int* common);
int ParseCommandLine(int argc, char** argv, qor_command_info* info, int* noAction);

// Converters.
int ConvertStringToInt(const char* text, int* out);
int ConvertStringToIntx10(const char* text, int* out);
void ConvertDoubleMeg(char* text);
int MatchReg(const char* pattern, const char* text);

// The scanner.
int OpenWithName(const char* device);
int IsBootMode();
void GetAvailableFunction();
void FunctionArbitratorFactory(const char* model);

// Printouts.
void ShowInfo(qor_command_info* info);
void ShowHelpList(qor_command_info* info);
void ShowVerInfo();
void ShowScannerList();

// Questions about the opened scanner shared by the checks and printouts.
bool ActiveModelIs(std::initializer_list<const char*> names);
bool ActiveDeviceTypeIs(int type);
bool HasInkCounter();  // the remaining-ink line and its clear option
bool IsReturnPathModel();

// Set and clear options: checks the option against the opened scanner,
// converts and limits its value into the record; false with the status set.
bool ApplySetting(int code, const char* word, const char* value, qor_command_info* info);
int ConvertPowerMode(const char* text, int* out);
int ConvertPowerTime(const char* text, int* out);
OffsetBlock& OffsetBlockOf(qor_command_info& info, int source);  // source 1, 2, 4, 8 or 16

// The actions, each ending in a write to the scanner: true on success.
bool SetPowerSaveTime(qor_command_info info);
bool OnPowerDownLowMode(qor_command_info info);
bool SetPowerOffTime(qor_command_info info);
bool ClearCounters(qor_command_info info);
bool SetOffsetData(qor_command_info info);

// What the opened scanner accepts, per setting option (its getopt code).
bool AcceptsOption(int code);
bool IsSettingOption(int code);
// The offset limit of feeder and flatbed main and sub offsets.
int GetOffsetMax(const char* device);

void SignalProcess(int signal);

// The whole run; returns the exit status.
int RunConsumables(int argc, char** argv);

// Test seams: the pause between the boot-mode retries, and the run state
// back to its start.
void SetSleepForTesting(std::function<void(unsigned)> sleep);
// Replaces OpenLib in RunConsumables (null: the real one).
void SetLibraryOpenerForTesting(std::function<int()> open);
void ResetRunStateForTesting();

}  // namespace consumables
