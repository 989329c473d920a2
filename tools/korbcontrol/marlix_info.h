// The consumables and power settings of the active scanner. Building a
// CMarlixInfo reads the scanner (vital product data, the EEPROM image unless
// it is already held, the hardware status, the long-timer page) into the
// consumable-information record; the counter and power members change the
// working EEPROM image for the next write-back.
#pragma once

#include <stdint.h>

#include "records/marlix_info_record.h"

namespace korb {

// The current sleep time in minutes, as last decoded.
extern uint32_t g_dwLampTimerLong;

class CMarlixInfo {
public:
    CMarlixInfo();
    ~CMarlixInfo() = default;

    const MarlixInfoRecord& Record() const { return m_info; }

    // Reading (0, or -1 when the EEPROM image cannot be read).
    int InitDialog(const char* name);
    void SetupAblationCount(const char* name, const unsigned char* image);
    int IsFirmLot6Supported();
    bool IsInquiryExtendedBytesSupported() const;
    int GetPowerOffTime() const;
    int ModeSense_LongTimer(const char* device, unsigned short* out);
    void HideZ945xControl() {}

    // Thin device calls: the libwendlwatch result, 0 when it is missing.
    int InquiryVPD(const char* device, void* buffer, int length);
    int GetEEPROM(const char* device, unsigned char* buffer, int length);
    int WriteEEPROM(const char* device, unsigned char* data, unsigned short length, unsigned short offset);
    int LockEEPROM(const char* device);

    // Counter resets and power settings on the working image.
    void OnConsumptionReset1(const char* name);
    void OnConsumptionReset2(const char* name);
    void OnConsumptionReset3();
    void OnConsumptionReset4();
    void OnConsumptionReset7();
    int OnPowerDownLowMode(int mode);
    int SetPowerOffTime(unsigned char code);
    int SetPowerSavingEEPROM(unsigned int minutes);
    int ModeSelect_LongTimer(const char* device, unsigned short* minutes);

private:
    void ReadImprinter();
    void ReadTotals(const unsigned char* image);
    void ReadFirstRoller(const unsigned char* image);
    void ReadPickRoller(const unsigned char* image);
    void ReadCleaningAndSeparator(const unsigned char* image);
    void ReadPowerOff();
    void ReadInk();
    // The sleep time into g_dwLampTimerLong; false when it is out of range.
    bool DecodeSleepTime(const unsigned char* image, unsigned* code);
    void SetSleepRange(unsigned code);
    bool EnergyStarLimited();

    MarlixInfoRecord m_info;
};

// Model lists of the consumable decisions (1 to 9).
bool InModelList(int list);

// Minutes of a sleep code byte of the EEPROM image, by one of the three
// encodings the families use; -1 when the code is out of range.
enum class SleepRule { kA, kB, kBCapped };
int RuleMinutes(SleepRule rule, unsigned code);

}  // namespace korb
