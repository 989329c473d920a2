/* The entry points of libkorbcontrol, the device-settings library. The
   consumables tool opens the library by path and binds these names with
   dlsym; this header gives their types. initlibrary makes one device-list
   name ("<model>:<bus>:<address>") the active device of the process. */
#ifndef KORBCONTROL_EXPORTS_H
#define KORBCONTROL_EXPORTS_H

#include <stdint.h>
#include "records/marlix_info_record.h"
#include "records/qor_dev_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the name visible to dlsym even if the library is built with hidden default visibility. As
   dlsym yields an untyped pointer, neither compiler nor linker notices when a signature here no
   longer matches the one a caller was built with. */
#define KORB_EXPORT __attribute__((visibility("default")))

/* The panel settings of the active model (tvpsettings.xml), in key order. */
typedef struct {
    /* With 0 here and no FUNC_EXACT_COUNTER on the model, the classic page totals leave out the
       units byte and move in steps of 10 sheets. The struct crosses the library boundary by
       pointer, so inserting or reordering fields breaks callers built with the old layout. */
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
    /* These numbers pass between separately built binaries, so an entry must keep its value; the
       reserved entries hold their places. */
    FUNC_POWER_OFF_TIME = 0,
    FUNC_RESERVED_1 = 1,
    FUNC_RESERVED_2 = 2,
    FUNC_RESERVED_3 = 3,
    FUNC_POWER_SOURCE = 4,
    FUNC_SERIAL_PREFIX = 5,
    FUNC_ORIGINAL_SERIAL = 6,
    FUNC_FLASHROM_LENGTH = 7,
    /* A model with this function gets its units byte counted even when TotalCounter is 0. */
    FUNC_EXACT_COUNTER = 8,
    FUNC_RESERVED_9 = 9,
    /* Without it the marlix record gets no cleaning count, except for the qx-3244wu models and the
       Fendri family, which are handled before this function is asked for. */
    FUNC_CLEANING_COUNTER = 10,
    FUNC_RESERVED_11 = 11,
    FUNC_LOW_POWER_MODE = 12
} TVPFunctionList;

/* Per-model constants (GetDeviceDependentValue; -1: the model has none). */
typedef enum {
    /* Sort out -1 before using an answer, above all for the entries that are positions in the
       EEPROM image. */
    DDV_ROLLER_LIFE_DEFAULT = 0,
    DDV_PICK_ROLLER_LIFE_DEFAULT = 1,
    DDV_POWER_OFF_TIME_ADDR = 2,
    DDV_SERIAL_PREFIX_ADDR = 3,
    DDV_SERIAL_LETTER_ADDR = 4,
    DDV_EEPROM_SIZE = 5,
    /* Position of the feeder's units byte; the flatbed's is the byte after it. The last usable
       position is therefore 510. With none given, the classic exact totals use bytes 294 and 295. */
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
/* Answers -1 without entering the model when no device is active, so a successful initlibrary has
   to come first. */
KORB_EXPORT int SaveEEPROMData(const char* file);
KORB_EXPORT int SaveEEPROMData2(const char* file);
/* Answers -5 when no device is active. The parameter is a writable char*, so a constant string has
   to be copied into a buffer first. */
KORB_EXPORT int RestoreEEPROMData(char* file);
KORB_EXPORT int RestoreEEPROMData2(char* file);

/* Consumable information, counter resets and power settings. */
KORB_EXPORT int GetMarlixInfo(MarlixInfoRecord* out);
KORB_EXPORT void OnResetAfterCleaning(void);
KORB_EXPORT void OnResetBrake(void);
KORB_EXPORT void OnResetPick(void);
KORB_EXPORT void OnResetRemaink(void);
KORB_EXPORT void OnResetSeparator(void);
KORB_EXPORT int SetPowerOffTime(unsigned char code);
KORB_EXPORT int OnPowerDownLowMode(int mode);
KORB_EXPORT int SetPowerSavingEEPROM(unsigned int minutes);
KORB_EXPORT int ModeSelect_LongTimer(char* device, unsigned short* minutes);

/* Device information and image-position corrections. */
KORB_EXPORT int OnInitDialog(qor_dev_info* out);
KORB_EXPORT void GetOffSetData(OffsetData* data);
KORB_EXPORT int SetOffSetData(OffsetData* data);

/* Setting accessors. */
KORB_EXPORT int GetADDR_PR_Counter(void);
/* The wear marks read the model's value of this name as a roller life in units of 10,000 sheets:
   20 gives the near mark at 190,000 and the limit mark at 200,000. */
KORB_EXPORT int GetADDR_BR_Counter(void);
KORB_EXPORT int GetDoubleFeedMode(void);
KORB_EXPORT int GetDoubleFeedChkLengh(void);
KORB_EXPORT int GetFeedMode(void);
KORB_EXPORT int GetMFinital(void);
KORB_EXPORT int GetMFignore(void);
KORB_EXPORT int GetPaperProtection(void);
KORB_EXPORT int GetPrePickMode(void);
KORB_EXPORT int GetPowerSWControl(void);
KORB_EXPORT int GetPPDetectionLevel(void);
/* The cleaning mark reads the model's value of this name in units of 1,000 sheets. */
KORB_EXPORT int GetCleaningTerms(void);
KORB_EXPORT int GetCleaningMessage(void);
KORB_EXPORT int GetTatesujiDetection(void);
KORB_EXPORT int GetTatesujiLevel(void);
KORB_EXPORT int GetManualTimeoutTolvek(int bound);
KORB_EXPORT int GetPickRetry(int bound);
KORB_EXPORT int GetPPDetectionLevelEx(int index);
KORB_EXPORT int GetSensorAreaStart(int sensor);
KORB_EXPORT int GetSensorAreaEnd(int sensor);
KORB_EXPORT int GetSensorMode(int sensor);
KORB_EXPORT int SetADDR_PR_Counter(int value);
KORB_EXPORT int SetADDR_BR_Counter(int value);
KORB_EXPORT int SetDoubleFeedMode(int value);
KORB_EXPORT int SetDoubleFeedChkLengh(int value);
KORB_EXPORT int SetFeedMode(int value);
KORB_EXPORT int SetManualTimeoutTolvek(int value);
KORB_EXPORT int SetMFignore(int value);
KORB_EXPORT int SetPaperProtection(int value);
KORB_EXPORT int SetPrePickMode(int value);
KORB_EXPORT int SetPickRetry(int value);
KORB_EXPORT int SetPowerSWControl(int value);
KORB_EXPORT int SetPPDetectionLevel(int value);
KORB_EXPORT int SetCleaningTerms(int value);
KORB_EXPORT int SetCleaningMessage(int value);
KORB_EXPORT int SetTatesujiDetection(int value);
KORB_EXPORT int SetTatesujiLevel(int value);
KORB_EXPORT int SetMFinital(int value, int keepUnmodified);
/* The value comes first here, but second in the sensor setters below; as both are int, a swap
   compiles. */
KORB_EXPORT int SetPPDetectionLevelEx(int value, int index);
KORB_EXPORT int SetSensorAreaStart(int sensor, int value);
KORB_EXPORT int SetSensorAreaEnd(int sensor, int value);
KORB_EXPORT int SetSensorMode(int sensor, int value);
KORB_EXPORT void GetDelFrameADF(int* a, int* b, int* c, int* d);
KORB_EXPORT int GetDelFrameFB(int* a, int* b, int* c, int* d);
/* Returns nothing, so a caller learns of a refused frame only by reading the values back. */
KORB_EXPORT void SetDelFrameADF(int a, int b, int c, int d);
KORB_EXPORT void SetDelFrameFB(int a, int b, int c, int d);
KORB_EXPORT int GetPickSpeed(void);
KORB_EXPORT int GetImageQualityMode(void);
KORB_EXPORT int GetAutoCropBoundary(void);
KORB_EXPORT int GetDropoutColor(void);
KORB_EXPORT int IsDropoutColorType(void);
KORB_EXPORT int GetMFmemory(void);
KORB_EXPORT int GetMFAuto(void);
KORB_EXPORT int GetPickSpeedMode2(void);
KORB_EXPORT int GetMaintenanceTerm(void);
KORB_EXPORT int GetMaintenanceValue(void);
KORB_EXPORT int GetKouchiMode(void);
KORB_EXPORT int SetPickSpeed(int value);
KORB_EXPORT int SetImageQualityMode(int value);
KORB_EXPORT int SetAutoCropBoundary(int value);
KORB_EXPORT int SetDropoutColor(int value);
KORB_EXPORT int SetMFmemory(int value);
KORB_EXPORT int SetPickSpeedMode2(int value);
KORB_EXPORT int SetKouchiMode(int value);
KORB_EXPORT int SetMFAuto(int value);
KORB_EXPORT int SetMaintenanceTerm(int value);
KORB_EXPORT int SetMaintenanceValue(int value);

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
