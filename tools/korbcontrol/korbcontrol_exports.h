/* The entry points of libkorbcontrol, the device-settings library. The
   consumables tool opens the library by path and binds these names with
   dlsym; this header gives their types. initlibrary makes one device-list
   name ("<model>:<bus>:<address>") the active device of the process. */
#ifndef KORBCONTROL_EXPORTS_H
#define KORBCONTROL_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORB_EXPORT __attribute__((visibility("default")))

/* The panel settings of the active model (tvpsettings.xml), in key order. */
typedef struct {
    int32_t TotalCounter;
    int32_t PowerSaving;
    int32_t Pause;
    int32_t SaveRestore;
    int32_t PowerOffTimer;
    int32_t VendorId;
    int32_t IgnoreEnergyStar3;
    int32_t ExtendScalingCorrection;
} CIniInfo;

/* Optional functions a model offers (IsSupportFunction). */
typedef enum {
    FUNC_POWER_OFF_TIME = 0,
    FUNC_RESERVED_1 = 1,
    FUNC_RESERVED_2 = 2,
    FUNC_RESERVED_3 = 3,
    FUNC_POWER_SOURCE = 4,
    FUNC_SERIAL_PREFIX = 5,
    FUNC_ORIGINAL_SERIAL = 6,
    FUNC_FLASHROM_LENGTH = 7,
    FUNC_EXACT_COUNTER = 8,
    FUNC_RESERVED_9 = 9,
    FUNC_CLEANING_COUNTER = 10,
    FUNC_RESERVED_11 = 11,
    FUNC_LOW_POWER_MODE = 12
} TVPFunctionList;

/* Per-model constants (GetDeviceDependentValue; -1: the model has none). */
typedef enum {
    DDV_ROLLER_LIFE_DEFAULT = 0,
    DDV_PICK_ROLLER_LIFE_DEFAULT = 1,
    DDV_POWER_OFF_TIME_ADDR = 2,
    DDV_SERIAL_PREFIX_ADDR = 3,
    DDV_SERIAL_LETTER_ADDR = 4,
    DDV_EEPROM_SIZE = 5,
    DDV_COUNTER_UNITS_ADDR = 6,
    DDV_CLEANING_TERM_DEFAULT = 7,
    DDV_JPEG_FLAG_ADDR = 8
} DeviceDependentValue;

/* Active device. */
KORB_EXPORT int initlibrary(const char* device, int pwdProtect);
KORB_EXPORT void exitlibrary(void);
KORB_EXPORT void SetFirmVersion(const unsigned char* version);
KORB_EXPORT void TvpSettingInit(CIniInfo* info);
KORB_EXPORT int StartDeviceExclusive(const char* device);
KORB_EXPORT int EndDeviceExclusive(const char* device);
KORB_EXPORT int GetEEPROMData(void);
KORB_EXPORT int SetEEPROMData(void);
KORB_EXPORT int SaveEEPROMData(const char* file);
KORB_EXPORT int SaveEEPROMData2(const char* file);
KORB_EXPORT int RestoreEEPROMData(char* file);
KORB_EXPORT int RestoreEEPROMData2(char* file);

/* Model tables and families. */
KORB_EXPORT int IsSupportFunction(TVPFunctionList function);
KORB_EXPORT int GetDeviceDependentValue(DeviceDependentValue value);
KORB_EXPORT int IsBrandor(void);
KORB_EXPORT int IsZavrin3(void);
KORB_EXPORT int IsZavrin4(void);
KORB_EXPORT int IsZavrin4LA(void);
KORB_EXPORT int IsTolvekMe2(void);
KORB_EXPORT int IsFendri(void);
KORB_EXPORT int IsDuvelmarkon(void);
KORB_EXPORT int IsZavrin5(void);
KORB_EXPORT int IsZavrin5E(void);
KORB_EXPORT int IsHestral(void);

#ifdef __cplusplus
}
#endif

#endif
