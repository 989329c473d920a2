// The consumable-information record: what the settings library knows of the
// active scanner's consumables and power settings. The library fills it and
// copies it whole to the consumables tool, so both use this one declaration.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MarlixInfoRecord {
    uint32_t bPowerSavingGroup;   // the sleep-timer fields are computed
    uint32_t bCounterGroup;
    uint32_t bImprinterGroup;
    uint32_t bCleaningCounter;    // the after-cleaning counter came from the RTOS layout
    uint32_t bFlatbedCounter;     // nFlatbedTotal is meaningful
    uint32_t dwReserved;
    const char* pszRollerLabel;   // translated texts the record does not own; null: none
    const char* pszPickRollerLabel;
    const char* pszCleaningLabel;
    const char* pszSeparatorLabel;
    const char* pszAssistLabel;
    int32_t nFeederTotal;         // sheets
    int32_t nFlatbedTotal;
    int32_t nRollerCount;
    int32_t nPickRollerCount;
    int32_t nCleaningCount;
    int32_t nSeparatorCount;
    int32_t nAssistCount;
    uint32_t nSleepMin;
    uint32_t nSleepMax;
    uint32_t nSleepValue;
    uint32_t bPowerConsumption;   // the low-power setting is offered
    uint32_t bLowPower;
    uint32_t bPowerOff;           // the automatic power-off setting is offered
    uint32_t bSleepTimer;         // the sleep timer is offered
    uint32_t bPowerOffActive;
    uint32_t nPowerOffHours;      // 0: 1 hour, 1: 2, 2: 4, 3: 8
    uint32_t bRollerNear;         // 95 % of the roller's life
    uint32_t bRollerLimit;
    uint32_t bPickRollerNear;
    uint32_t bPickRollerLimit;
    uint32_t bSeparatorNear;
    uint32_t bSeparatorLimit;
    uint32_t bCleaningDue;
    uint32_t bInkLow;             // remaining ink at or below 32 percent
    uint32_t nReadResult;         // 0 when the EEPROM image could not be read
    uint32_t bFirmLotChecked;
    uint32_t bFirmLotSupported;
    uint32_t bImprinter;          // an ink cartridge is installed
    uint32_t nInkRemaining;       // percent, 0 to 100
    uint32_t nPowerOffCode;       // the raw power-off byte of the EEPROM image
} MarlixInfoRecord;

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 8 || sizeof(MarlixInfoRecord) == 184, "the record crosses the library boundary whole");
#endif
