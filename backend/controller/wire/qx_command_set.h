// The generic controller's device command set: every command the backend
// sends over the vendor wrapper, the diagnostics behind the EEPROM counters
// and dates, the two raw option commands, and the decoding of failed
// commands into device conditions. The generic controller and every family
// controller reach the device only through these members.
#pragma once

#include "qx_eeprom.h"
#include "qx_hardware_status_file.h"
#include "qx_records.h"
#include "qx_usb_port.h"

#include "dravo_log.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

// Time-outs of the command table, in milliseconds.
constexpr int kQxShortTimeoutMs = 15000;
constexpr int kQxLongTimeoutMs = 120000;
// A diagnostic step that leaves the time-out as the previous command set it.
constexpr int kQxKeepTimeout = -1;

// PaperControl actions.
constexpr int QX_PAPER_LOAD = 1;
constexpr int QX_PAPER_REVERSE = 2;
constexpr int QX_PAPER_EJECT = 0;

// Device types whose cover switch shows as remaining paper.
constexpr int kQxCoverAsPaperDevType = 51;
constexpr int kQxCoverAsPaperAddedDevType = 1005;

class QxCommandSet {
public:
    explicit QxCommandSet(QxUsbPort* port);
    virtual ~QxCommandSet() = default;
    QxCommandSet(const QxCommandSet&) = delete;
    QxCommandSet& operator=(const QxCommandSet&) = delete;

    // What a diagnostic logs, and returns, at each step that fails (the
    // families describe their own diagnostics with these records).
    struct DiagnosticStep {
        const char* message;
        uint32_t code;
    };
    struct DiagnosticSteps {
        const char* function;
        DiagnosticStep command1, parameters, status1, command2, answer, status2, notGood;
    };
    // The steps of a diagnostic that reads an answer back, and of one that
    // only writes, with the sentences the EEPROM exchanges log.
    static DiagnosticSteps ReadDiagnosticSteps(const char* function);
    static DiagnosticSteps WriteDiagnosticSteps(const char* function);

    // Framing.
    uint32_t RawWriteCommand(const void* cdb, unsigned int length);
    uint32_t RawReadStatus(void* status);

    // Commands.
    uint32_t TestUnitReady();
    uint32_t RequestSense(QX_SENSE* sense);
    uint32_t Inquiry(uint8_t evpd, uint8_t page, uint8_t length, void* buffer);
    uint32_t GetHardwareInfo(QX_HARDWARE_INFO* info);
    uint32_t ModeSelect(const char* page);
    uint32_t GetHardwareStatus(QX_HARDWARE_STATUS* status);
    uint32_t GetHardwareStatusForProperError(QX_HARDWARE_STATUS* status);
    uint32_t GetCurrentHardwareStatus(QX_HARDWARE_STATUS* status);
    uint32_t ScannerControl(bool on);
    uint32_t LampControl(bool on);
    uint32_t CancelReadImageData();
    uint32_t WaitForScanEnd();
    uint32_t CheckImageDataIsReady(uint8_t window, uint32_t length);
    uint32_t PaperControl(int action);
    uint32_t GetImageData(uint8_t window, char* buffer, uint32_t length, uint32_t* received);
    uint32_t GetImageDataInfo(uint8_t window, QX_IMAGEDATA_INFO* info);
    uint32_t GetAutoColorDetectInfo(QX_AUTO_COLOR_DETECT_INFO* info);
    uint32_t Scan(uint8_t side);
    uint32_t AutoColorDetectScan(uint8_t side);
    uint32_t SendLUT(uint8_t bits, const char* table);
    uint32_t SendGamma(uint8_t bits, const char* table);
    // The imprinter records travel as the caller lays them out (big-endian).
    uint32_t SendEndorserPattern(uint16_t qualifier, uint16_t length, const void* pattern);
    uint32_t SetEndorser(const void* descriptor, uint8_t length);  // length 4 or 6

    // Diagnostics.
    uint32_t GetEEPROMData(uint8_t* buffer, uint16_t size);
    uint32_t SetEEPROMData(const uint8_t* data, uint16_t size, uint16_t offset);
    uint32_t LockEEPROM();
    uint32_t SetSelfTestDate(uint8_t year, uint8_t month, uint8_t day);
    uint32_t GetSelfTestDate(uint8_t* year, uint8_t* month, uint8_t* day);
    // Resolutions and source (0 flatbed, 1 ADF front, 2 back, 3 duplex) of
    // the scan properties.
    uint32_t SetAutoColor(uint16_t xResolution, uint16_t yResolution, uint8_t source);
    uint32_t SetFirstReadDate();
    uint32_t DoGetCount(uint32_t* scanPages, uint32_t* pickRoller, uint32_t* padAssy, uint32_t* flatbed);
    uint32_t DoClearCount(uint8_t which);
    uint32_t GetSleepTime(uint8_t* sleepByte);
    uint32_t SetSleepTime(uint8_t minutes);

    // Raw commands of the options "USB-COMMAND" and "USB-WRITE".
    uint32_t DoScanButtonSend(void* bytes, unsigned int length);
    uint32_t DoScanButtonRecieve(void* buffer, unsigned int length);

    // Device conditions.
    uint32_t GetProperError();
    uint32_t DoCheckReturnError(uint32_t error);

    // The hardware-status file of the opened device, in the shared-memory
    // folder (or `folder`). False when the name is refused.
    bool SetHardwareStatusFile(const char* deviceName);
    bool SetHardwareStatusFile(const char* folder, const char* deviceName);
    uint32_t WriteHardWareInfo(const QX_HARDWARE_STATUS* status, const QX_SENSE* sense);
    uint32_t ReadHardWareInfo(SCInfo* info);

    // The stop-quickly pause under the scan manager; tests replace both.
    void SetStopQuicklyHooks(int (*underScanManager)(), void (*sleepSeconds)(unsigned));

    // The device type id decides one rule of DoCheckReturnError. Kept apart
    // from the controller root's own m_iDevType, which the owner copies here.
    void SetDeviceType(int32_t devType) { m_commandDevType = devType; }
    int32_t DeviceType() const { return m_commandDevType; }

    uint8_t m_byScsiStatus = 0;  // of the last exchange; 2 is CHECK CONDITION
    uint8_t m_byEEPROM[kQxEepromSize] = {};
    char m_szHardwareStatusPath[kQxStatusFilePathSize] = {};

    // A command the device answers BUSY is sent again after
    // m_busyPollInterval, for at most m_busyWaitLimit (the wait of TEST UNIT
    // READY). Only TEST UNIT READY, the readiness check and the image read
    // leave BUSY to their callers, whose loops decide about it.
    std::chrono::milliseconds m_busyWaitLimit{std::chrono::seconds(120)};
    std::chrono::milliseconds m_busyPollInterval{3};

protected:
    QxUsbPort* m_port;

    // Runs `attempt` (one whole command, which stores its status in
    // m_byScsiStatus) again while the device answers BUSY, within the bounds
    // above.
    template <typename Attempt>
    uint32_t WhileBusy(const char* function, Attempt attempt) {
        const auto deadline = std::chrono::steady_clock::now() + m_busyWaitLimit;
        for (;;) {
            const uint32_t error = attempt();
            if (!AnsweredBusy(error)) return error;
            if (std::chrono::steady_clock::now() >= deadline) {
                WriteLog(LOG_ERROR, function, "the device stayed busy");
                return error;
            }
            std::this_thread::sleep_for(m_busyPollInterval);
        }
    }
    bool AnsweredBusy(uint32_t error) const;

    // A Send Diagnostic with its parameter list, and when `answer` is given
    // the Receive Diagnostic Results that fetches it; sent again while the
    // device answers BUSY. kQxKeepTimeout leaves the time-out as it was.
    uint32_t Diagnose(const DiagnosticSteps& steps, const uint8_t* parameters, uint16_t parameterLength,
                      int sendTimeoutMs, uint8_t* answer, uint16_t answerLength, int receiveTimeoutMs);

private:
    enum class Direction { kNone, kIn, kOut };
    struct DataPhase {
        Direction direction = Direction::kNone;
        unsigned char* in = nullptr;
        const unsigned char* out = nullptr;
        uint32_t length = 0;
    };

    enum class Busy { kWaitOut, kToCaller };
    uint32_t Exchange(const char* function, const uint8_t* cdb, std::size_t cdbLength, int timeoutMs,
                      const DataPhase& data, uint8_t* status, Busy busy = Busy::kWaitOut);
    uint32_t ExchangeOnce(const char* function, const uint8_t* cdb, std::size_t cdbLength, int timeoutMs,
                          const DataPhase& data, uint8_t* status);
    uint32_t StoreAndTestStatus(const char* function, uint8_t status, int notGoodLevel);
    uint32_t NoDataCommand(const char* function, const uint8_t (&cdb)[10]);
    uint32_t ReadHardwareStatusReply(const char* function, int timeoutMs,
                                     uint8_t (&reply)[12], uint8_t* status);
    uint32_t SendTable(const char* function, uint8_t type, uint8_t bits, const char* table);
    uint32_t SendWindowIds(const char* function, const uint8_t* ids, uint8_t count);
    uint32_t DiagnoseOnce(const DiagnosticSteps& steps, const uint8_t* parameters, uint16_t parameterLength,
                          int sendTimeoutMs, uint8_t* answer, uint16_t answerLength, int receiveTimeoutMs);

    int32_t m_commandDevType = 0;
    int (*m_underScanManager)();
    void (*m_sleepSeconds)(unsigned);
};
