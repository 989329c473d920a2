// dravogetscerror: prints the last hardware error code of the first scanner,
// read through the backend's status option "get-sc-error".
#pragma once

#include <sane/sane.h>

// Statuses from the backend are kept as plain ints: a backend may answer
// codes beyond the SANE_Status enumeration, which the tool maps to 9.

#include <functional>
#include <string>

extern char g_caUnamePath[256];
extern void* g_pLibsane;
extern int (*g_fcp_sane_dravo_init)(SANE_Int*, SANE_Auth_Callback);
extern int (*g_fcp_sane_dravo_get_devices)(const SANE_Device***, SANE_Bool);
extern int (*g_fcp_sane_dravo_open)(SANE_String_Const, SANE_Handle*);
extern const SANE_Option_Descriptor* (*g_fcp_sane_dravo_get_option_descriptor)(SANE_Handle, SANE_Int);
extern int (*g_fcp_sane_dravo_control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
extern void (*g_fcp_sane_dravo_exit)();
extern void (*g_fcp_sane_dravo_close)(SANE_Handle);
extern SANE_Handle g_pScannerHandle;

// Status texts by SANE status; 12 and above read as entry 9.
extern const char* const QOR_ERROR_MESSAGES[12];

// Bytes of the option value the tool reads and prints.
constexpr int kScErrorValueSize = 11;

// 1 when an executable uname was found (its path in g_caUnamePath), else 0.
int InitSystemToolPath();
// The first line of "uname -m" (line feed kept), at most 255 characters;
// empty when uname cannot be run.
void GetArchitecture(char* buffer);
// The backend path for the answer of "uname -m": the answer loses its last
// character (the line feed) and picks the first row whose name starts with
// what is left; an empty answer, or none that matches, picks the last row.
// `fileExists` decides between the two MIPS folders.
std::string BackendPathForArchitecture(const char* unameLine,
                                       const std::function<bool(const char*)>& fileExists);

// 1 when the library is loaded and all seven entries are bound.
int LoadDrvofQOR(const char* path);
void UnloadDrvOfQOR();
// 0 on success (the value printed on standard output) or with no scanner
// listed; otherwise the failing call's status.
int GetScannerInfo(char* value);
int ConvertToSaneErr(unsigned int status);
// "dravogetscerror: <message>" on standard error; nothing for null.
void ShowErrMsg(const char* message);
// The whole run; the result is the exit status.
int RunGetScError();
