// What the library can learn about the active scanner for an information
// display: INQUIRY, vital product data, the EEPROM image, firmware replies,
// the flash ROM and the error log, turned into one qor_dev_info record.
// Every read also writes an EEPROM dump file.
#pragma once

#include "records/qor_dev_info.h"

namespace korb {

class QorDevInfo {
public:
    explicit QorDevInfo(qor_dev_info* record);
    ~QorDevInfo() = default;

    // 1 when INQUIRY, the vital product data and the EEPROM were read.
    int OnInitDialog();
    void InitDeviceInformation(const char* model);
    int IsIpcOnBoard() const;

    // Serial numbers, error code and dump.
    int DevInfoBackUp();
    int GetErrorCode(char* out);
    int ConvertSerial(char* out, char* prefix, char* letter, unsigned n);
    int ConvertSerialSEQ(char* out, unsigned n);
    char ConvertSerialSEQTop(unsigned k);
    char ConvertSerialASCII(char c);

    // Where the dump file goes; tests point it elsewhere.
    static void SetDumpFolderForTesting(const char* folder);
    using Clock = long long (*)();
    static void SetClockForTesting(Clock clock);

private:
    // Fills serial_number; false when the flash length ends the record here.
    bool FillSerialNumber();
    void FillUnits(const unsigned char* firmware);

    qor_dev_info* m_record;
    unsigned char m_eeprom[512] = {};
    unsigned char m_vpd[100] = {};
    unsigned char m_vpdExtended[128] = {};
    unsigned char m_inquiry[128] = {};
    int m_eepromLength = 0;
};

}  // namespace korb
