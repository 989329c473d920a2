// The parameter protocol of the NV-7704, NV-7706 and NV-7794: a small
// request/reply protocol on the bulk pipe in which the unit keeps its
// settings and counters as maintenance parameters. The controller hands
// these models' commands here, and the emulation answers them as the
// command-wrapper models would: the same EEPROM image, firmware version,
// INQUIRY and vital product data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wendlwatch {

class CKorbScannerCtrl;

constexpr std::size_t kParamHeaderLength = 8;
constexpr std::size_t kParamStatusLength = 16;

class CParamProtocol {
public:
    explicit CParamProtocol(CKorbScannerCtrl& transport) : m_transport(transport) {}

    // The 8-byte request header: 0x82, command, sub-command, 0, data length (u32 LE).
    static void SendCmd(uint8_t* header, uint8_t command, uint8_t subCommand, uint32_t length);
    // One exchange: header, data, the 16-byte status and the reply it
    // announces. False on a short transfer, a status that does not echo the
    // command or has byte 3 set, or an announced reply longer than `maxReply`
    // (refused before anything is allocated).
    bool USBRW(uint8_t command, uint8_t subCommand, const uint8_t* data, uint32_t length, uint32_t maxReply,
               uint8_t* status, std::vector<uint8_t>* reply);
    // Status bytes 1 and 2 must be 0; byte 3 is kept.
    bool CheckCmdStatus(const uint8_t* status);

    bool ConnectScannerBulk();
    int ConnectScanner();
    int TerminateScanner();
    bool IsConnected() const { return m_connected != 0; }

    // 0 on success, 2 on failure.
    int GetMaintenanceParam(uint16_t offset, uint16_t length, uint8_t* out);
    int SetMaintenanceParam(uint16_t offset, uint16_t length, const uint8_t* data);
    // The EEPROM image built from the parameters; `size` bytes (beyond 512, zeros).
    int GetEEPROMData(uint8_t* buffer, std::size_t size);
    // Four lower-case hex digits of the firmware version, then 0xFF.
    int GetFirmVersion(uint8_t* buffer, std::size_t length);
    // An EEPROM write of `count` bytes at `offset`: the timers and the
    // consumable counter it covers go to their parameters. Writes of fewer
    // than 42 bytes change nothing.
    int SetEEPROMData(uint8_t* data, std::size_t count, std::size_t offset);

    // The commands served for the controller: 1 on success, 0 on failure.
    int Inquiry(uint8_t* buffer, std::size_t length, const char* deviceName);
    int InquiryVPD(uint8_t* buffer, std::size_t length);
    int SendDiagnostic(uint8_t* frame, std::size_t length);
    int ReceiveDiagnosticResult(uint8_t* buffer, std::size_t length);

private:
    // USBRW and CheckCmdStatus together.
    bool Request(uint8_t command, uint8_t subCommand, const uint8_t* data, uint32_t length, uint32_t maxReply,
                 std::vector<uint8_t>* reply);
    // Runs `attempt` up to ten times with a short time-out, a second apart,
    // then once with a long one; the time-out is the longest afterwards.
    bool QuickTriesThenALongOne(const std::function<bool()>& attempt);
    // The same, connected and disconnected around: 1 when an attempt succeeded.
    int Retried(const std::function<bool()>& attempt);
    // Runs `body` connected; 0 when the connection fails.
    int Connected(const std::function<int()>& body);
    int SetParameter32(uint16_t offset, uint32_t value);
    int WriteFirstReadDate(const uint8_t* frame, std::size_t length);

    CKorbScannerCtrl& m_transport;
    int m_connected = 0;
    uint8_t m_statusByte = 2;
    uint8_t m_savedCommand[16] = {};
};

}  // namespace wendlwatch
