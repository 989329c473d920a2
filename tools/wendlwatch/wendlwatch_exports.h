/* The entry points of libwendlwatch, the tools' device-access library. The
   tools open the library by path and bind these names with dlsym; this
   header gives their types. Every device is named by its device-list name,
   "<model>:<bus>:<address>" ("qx-8734:001:002"). */
#ifndef WENDLWATCH_EXPORTS_H
#define WENDLWATCH_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WENDLWC_EXPORT __attribute__((visibility("default")))

/* What the library knows of the device last named to wendlwc_GetMultiModelInfo. */
typedef struct {
    int32_t iDevType;   /* 0 for built-in models; 1000 or more for devicetable.xml models */
    int32_t iIsNet;
    int32_t iIsFlatbed;
} WENDLWC_MULTI_MODEL_INFO;

extern WENDLWC_EXPORT WENDLWC_MULTI_MODEL_INFO g_tMultiModelInfo;

/* Error words (wendlwc_GetErrorInfo). */
#define WENDLWC_ERR_NONE 0
#define WENDLWC_ERR_NOT_LISTED 1
#define WENDLWC_ERR_OPEN 4      /* cannot open or claim the device, or access a settings file */
#define WENDLWC_ERR_COMMAND 8
#define WENDLWC_ERR_ARGUMENT 9  /* bad argument or no memory for a work buffer */
/* Last-error word (wendlwc_GetLastErrorInfo): the unit is held by another host. */
#define WENDLWC_LAST_ERR_UNIT_HELD 13

/* Device list and error words. */
WENDLWC_EXPORT int wendlwc_GetDeviceTotalNum(void);
WENDLWC_EXPORT const char* wendlwc_GetDeviceName(int index);
WENDLWC_EXPORT const char* wendlwc_GetCurrentDeviceName(void);
WENDLWC_EXPORT int wendlwc_OpenFirstDevice(void);
WENDLWC_EXPORT int wendlwc_ListupScanner(void);
WENDLWC_EXPORT int wendlwc_GetErrorInfo(void);
WENDLWC_EXPORT int wendlwc_IsErrorStatus(void);
WENDLWC_EXPORT int wendlwc_GetLastErrorInfo(void);
WENDLWC_EXPORT WENDLWC_MULTI_MODEL_INFO* wendlwc_GetMultiModelInfo(const char* name);
WENDLWC_EXPORT int wendlwc_Open(const char* name);
WENDLWC_EXPORT int wendlwc_Close(void);

/* Exclusive access (names as the tools spell them). */
WENDLWC_EXPORT int wendlwc_StartExcusive(const char* name);
WENDLWC_EXPORT int wendlwc_EndExcusive(const char* name);
WENDLWC_EXPORT int wendlwc_InitSystemToolPath(void);

/* Device information and diagnostics. */
WENDLWC_EXPORT int wendlwc_GetStatus(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_GetStatus2(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_GetStatus4(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_Inquiry(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_Inquiry2(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_InquiryEX(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_InquiryVPD(const char* name, unsigned char* buffer, unsigned short length,
                                      int alreadyOpen);
WENDLWC_EXPORT int wendlwc_InquiryVPD2(const char* name, unsigned char page, unsigned char* buffer,
                                       unsigned short length, int alreadyOpen);
WENDLWC_EXPORT int wendlwc_GetFirmVersion(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_DoSelfDiagnostic(const char* name);
WENDLWC_EXPORT int wendlwc_DeviceRestart(const char* name);
WENDLWC_EXPORT int wendlwc_PrepareDiagnostic(const char* name);
WENDLWC_EXPORT int wendlwc_CleanupDiagnostic(const char* name);
WENDLWC_EXPORT int wendlwc_SendDiagnostic(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_ReceiveDiagnosticResult(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_ClearRemainInk(const char* name, unsigned char* block, unsigned short length);

/* EEPROM and FLASH ROM. */
WENDLWC_EXPORT int wendlwc_WriteEEPROM(const char* name, unsigned char* data, unsigned short length,
                                       unsigned short offset);
WENDLWC_EXPORT int wendlwc_LockEEPROM(const char* name);
WENDLWC_EXPORT int wendlwc_GetEEPROM(const char* name, unsigned char* buffer, unsigned short size);
WENDLWC_EXPORT int wendlwc_GetEEPROM_Element(const char* name, unsigned char* buffer, unsigned short size);
WENDLWC_EXPORT int wendlwc_GetDefaultEEPROM(const char* name, unsigned char* buffer, unsigned short size);
WENDLWC_EXPORT int wendlwc_GetFLASHROMLength(const char* name, unsigned char* buffer);
WENDLWC_EXPORT int wendlwc_GetFLASHROM(const char* name, unsigned char* buffer, unsigned short size);

/* Panel settings (a block: 2 bytes big-endian data length, 2 further header
   bytes, the data), patterns, logs, the tone table and the long timer. */
WENDLWC_EXPORT int wendlwc_GetTVPSettingsLength(const char* name, unsigned char* out);
WENDLWC_EXPORT int wendlwc_GetTVPSettingsData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                              unsigned short size);
WENDLWC_EXPORT int wendlwc_GetTVPSettings(const char* name, unsigned char* buffer, unsigned short size);
WENDLWC_EXPORT int wendlwc_SetTVPSettings(const char* name, unsigned char* block, unsigned short length);
WENDLWC_EXPORT int wendlwc_SetTVPSettingsData(const char* name, unsigned char* data, unsigned short length);
WENDLWC_EXPORT int wendlwc_GetTVPSettingsLengthCGA(const char* name, unsigned char* out);
WENDLWC_EXPORT int wendlwc_GetTVPSettingsDataCGA(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                                 unsigned short size);
WENDLWC_EXPORT int wendlwc_GetTVPSettingsCGA(const char* name, unsigned char* buffer, unsigned short size);
WENDLWC_EXPORT int wendlwc_SetTVPSettingsCGA(const char* name, unsigned char* block, unsigned short length);
WENDLWC_EXPORT int wendlwc_SetTVPSettingsDataCGA(const char* name, unsigned char* data, unsigned short length);
WENDLWC_EXPORT int wendlwc_GetQZRTPatternLength(const char* name, unsigned char* out);
WENDLWC_EXPORT int wendlwc_GetQZRTPatternData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                              unsigned short size);
WENDLWC_EXPORT int wendlwc_SetQZRTPatternData(const char* name, unsigned char* data, unsigned short length);
WENDLWC_EXPORT int wendlwc_GetLifeTimeLogSize(const char* name, unsigned char* out);
WENDLWC_EXPORT int wendlwc_GetLifeTimeLogData(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_GetErrorCodeLength(const char* name, unsigned char* out);
WENDLWC_EXPORT int wendlwc_GetErrorCodeData(const char* name, unsigned char* buffer, unsigned short count);
WENDLWC_EXPORT int wendlwc_SendLutData(const char* name, unsigned char* table);
WENDLWC_EXPORT int wendlwc_ModeSense_LongTimer(const char* name, unsigned char* buffer, unsigned short length);
WENDLWC_EXPORT int wendlwc_ModeSelect_LongTimer(const char* name, unsigned char* list, unsigned short length);

/* XML settings files. */
WENDLWC_EXPORT int wendlwc_GetXMLSettings(const char* section, const char* key, int defaultValue, const char* path);
WENDLWC_EXPORT const char* wendlwc_GetXMLSettings2(const char* key, const char* defaultText, const char* path);
WENDLWC_EXPORT int wendlwc_SetXMLSettings(const char* section, const char* key, int value, const char* path);

#ifdef __cplusplus
}
#endif

#endif
