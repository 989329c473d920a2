// The control-transfer model (NV-7106): commands go as 12-byte control blocks
// by a vendor control transfer, data and a 3-byte status on the bulk pipe, and
// the unit's settings live in device items the host reads and writes. This
// object serves the commands the tools send to it (TEST UNIT READY, INQUIRY,
// and the diagnostics for the EEPROM, the firmware version, the error log and
// the first read date) as the command-wrapper models answer them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "canned_blocks.h"
#include "control_image.h"

namespace wendlwatch {

class CKorbScannerCtrl;

constexpr std::size_t kControlBlockLength = 12;
constexpr uint16_t kMaintenanceItem = 105;
constexpr uint16_t kErrorCodeItem = 0xFFE0;
constexpr std::size_t kFirmwareCacheSize = 32;

// Send codes (block byte 4).
enum SendCode : uint8_t {
    kSendFirstReadDate = 2,
    kSendClearC3 = 3,
    kSendClearC4 = 4,
    kSendSleep = 5,
    kSendPowerOff = 6,
    kSendErrorCode = 0xE0,
    // Defined by the unit, sent by no command of the tools: each carries a
    // fixed all-zero value area.
    kSendReserved129 = 129,
    kSendReserved139 = 139,
    kSendReserved149 = 149,
    kSendReserved150 = 150,
};

// The value bytes of a reserved send (after the id, 0x01 and the length).
constexpr std::size_t kReservedSendValues = 4;

class CLumarcScanFunc {
public:
    // `logFolder` and `logMode` (the LOG_MODE text) decide the log; bit 1 of
    // the mode starts a fresh log now.
    CLumarcScanFunc(CKorbScannerCtrl& transport, std::string logFolder, const char* logMode);

    // One command of the controller: the 6-byte CDB and its buffer. 1 on
    // success, 0 on failure.
    int CommandExec(const unsigned char* cdb, unsigned char* buffer, unsigned length);

    // One exchange: the block, the data out or in, the 3-byte status.
    int DoIo(uint8_t* block, uint8_t* buffer, std::size_t readLength, std::size_t writeLength);
    int Inquiry(const unsigned char* cdb, unsigned char* buffer, unsigned length);
    int ReadData(uint8_t* buffer, uint16_t item, std::size_t length);
    int Send(uint8_t code, const uint8_t* values, std::size_t count);
    int SendFirstReadDate(const uint8_t* date);
    // One of the reserved codes with its zero values: 1 when it went, 0 when
    // it failed or `code` is not one of them.
    int SendReserved(uint8_t code);
    int RequestSense();
    // 0 on success, 2 on failure.
    int GetEEPROMData(uint8_t* buffer, std::size_t size);
    int GetFirmVersion(uint8_t* buffer, std::size_t length);
    int SetEEPROMData(uint8_t* data, std::size_t count, std::size_t offset);
    int SendDiagnostic(const unsigned char* frame, std::size_t length);
    int ReceiveDiagnosticResult(unsigned char* buffer, std::size_t length);

    int GetLogMode() const { return m_logMode; }
    void WriteLogFile(const std::string& text);

    int Status() const { return m_status; }
    uint16_t LinkId() const { return m_linkId; }
    const uint8_t* ErrorCodeArea() const { return m_errorArea.data(); }

private:
    void InitScanParameterLumarc();
    void Block(uint8_t* block, uint8_t opcode, uint8_t parameter0, uint8_t parameter1, uint32_t length) const;
    // The unit's INQUIRY reply, both reads; 0, or 1 when its length is 256 or
    // more, 2 when a read failed.
    int ReadInquiryReply(std::vector<uint8_t>* reply);
    int CompleteCannedData();
    int ReadErrorCodeArea();
    int Fail(int step);
    void Log(const char* text);
    bool CheckFolder() const;
    bool CreateFolder() const;
    std::string GetSystemTime() const;

    CKorbScannerCtrl& m_transport;
    std::string m_logFolder;
    int m_logMode = 0;
    uint16_t m_linkId;
    int m_status = 0;
    bool m_inquired = false;
    bool m_inSense = false;
    CannedInquiry m_inquiry;
    CannedVpd m_vpd;
    EmulatedImage m_image{};
    bool m_imageValid = false;
    std::array<uint8_t, kFirmwareCacheSize> m_firmware{};
    bool m_firmwareValid = false;
    std::vector<uint8_t> m_savedFrame;
    bool m_hasSavedFrame = false;
    std::array<uint8_t, kErrorCodeAreaSize> m_errorArea{};
    uint8_t m_inquiryBlock[kControlBlockLength] = {};
    uint8_t m_senseBlock[kControlBlockLength] = {};
    uint8_t m_readBlock[kControlBlockLength] = {};
    uint8_t m_sendBlock[kControlBlockLength] = {};
};

// The canned blocks of this model before the unit completes them.
const CannedInquiry& ControlModelInquiry();
const CannedVpd& ControlModelVpd();

}  // namespace wendlwatch
