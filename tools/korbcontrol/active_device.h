// The active device of the process: what initlibrary set up and every other
// part of the library reads. One thread uses it; nothing here is locked.
#pragma once

#include <stdint.h>

#include <string>

#include "korbcontrol_exports.h"
#include "wendlwatch_exports.h"

namespace korb {

extern char* g_cpActiveScanner;       // the device-list name (a copy of initlibrary's argument)
extern char* g_cpActiveScannerName;   // the model name: the device name up to its first ':'
extern void* g_vpwendlWatch;          // libwendlwatch, open while a device is active
extern WENDLWC_MULTI_MODEL_INFO* (*g_fcpwendlwc_GetMultiModelInfo)(const char*);
extern WENDLWC_MULTI_MODEL_INFO* g_tpMultiModelInfo;  // owned by libwendlwatch
extern int g_bPwdProtect;
extern CIniInfo g_cIniInfo;
extern unsigned char g_Zavrin3FirmVer[16];
extern int g_bDevSetEdit;             // the image holds counter or power changes to write back
extern unsigned char g_byEEPData[512];  // the working EEPROM image

// True between a successful initlibrary and exitlibrary. The exports refuse
// to act (failure value, no device traffic) while it is false.
bool HasActiveDevice();

// The files the library reads and writes; tests point them elsewhere.
struct LibraryFiles {
    std::string deviceTable;   // devicetable.xml
    std::string tvpSettings;   // tvpsettings.xml
};
const LibraryFiles& Files();
void SetFilesForTesting(const LibraryFiles& files);
void ResetFilesForTesting();

// The active-device functions behind the exports of the same names.
int InitLibrary(const char* device, int pwdProtect);
void ExitLibrary();
void LoadTvpSettings(CIniInfo* info);
int ReadEEPROMImage();

}  // namespace korb

namespace korb {

// Back to the state of a freshly loaded library: no active device, every
// global and flag cleared, built-in model tables, installed files.
void ResetLibraryStateForTesting();

}  // namespace korb
