// The tool library's USB controller: the list of attached supported devices,
// open and close of the current one, the command wrapper on its bulk pipe and
// the SCSI-style commands the exports compose.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exclusive/exclusive_access.h"
#include "lumarc_scan_func.h"
#include "param_protocol.h"
#include "parse_xml_file.h"
#include "support_dev_list.h"

namespace wendlwatch {

// One usable interface of an attached supported device.
struct DeviceRecord {
    char szName[1024];  // "<product>:<bus>:<address>", the product cut to 32 characters
    const char* pszType;
    uint32_t dwVendorId;
    uint32_t dwProductId;
    const char* pszManufacturer;
    const char* pszProduct;
    uint32_t dwBulkOut;
    uint32_t dwBulkIn;
    libusb_device* pDevice;
    libusb_device_handle* pHandle;
    int iConfigIndex;
    int iInterfaceNumber;
    int32_t iDevType;
    int32_t iIsNet;
    int32_t iIsFlatbed;
};

constexpr int kMaxDeviceRecords = 100;
constexpr unsigned kShortTimeOutMs = 15000;
constexpr unsigned kLongTimeOutMs = 120000;
constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;

// DoDeviceOpen's result when the interface is held by another driver.
constexpr int kOpenBusy = -3;

std::string DefaultDeviceTablePath();

class CKorbScannerCtrl {
public:
    // Reads devicetable.xml and builds the device list. `lastErrorWord`
    // receives 13 when a unit reservation is refused because another host
    // holds the unit.
    CKorbScannerCtrl(int& lastErrorWord, const std::string& deviceTablePath);
    virtual ~CKorbScannerCtrl();
    CKorbScannerCtrl(const CKorbScannerCtrl&) = delete;
    CKorbScannerCtrl& operator=(const CKorbScannerCtrl&) = delete;

    // Commands: 1 on success, 0 on failure.
    virtual int Inquiry(unsigned char* buffer, unsigned char length);
    // Canned data, no I/O: kind 0 the vital product data, else the standard
    // INQUIRY named after the current device.
    virtual int Inquiry(int kind, unsigned char* buffer, unsigned int length);
    virtual int InquiryEX(unsigned char* buffer, unsigned char length);
    virtual int TestUnitReady();
    // Lengths above 255 are refused: the CDB carries one length byte.
    virtual int GetHardwareStatus(unsigned char* buffer, unsigned int length);
    virtual int GetHardwareStatus4(unsigned char* buffer, unsigned int length);
    virtual int SendDiagnostic(unsigned char* buffer, unsigned short length);
    virtual int ReceiveDiagnosticResult(unsigned char* buffer, unsigned short length);
    // Sends an 8-byte mode page.
    virtual int ModeSelect(const unsigned char* page);
    virtual int DeviceRestart();

    // The wire, on the current device's handle: 1 only when exactly the
    // asked number of bytes moved.
    virtual int RawWriteCommand(const unsigned char* cdb, unsigned int length);
    virtual int RawWriteData(const unsigned char* buffer, unsigned int length);
    virtual int RawReadData(unsigned char* buffer, unsigned int length, unsigned int* count);
    // Reads the 13-byte status block; the status is its byte 9 AND 0x3E.
    virtual int RawReadStatus(unsigned char* status);

    int RequestSense(unsigned char* buffer, unsigned int length);
    // INQUIRY of a vital product data page, 1 to 255 bytes; the data reaches
    // the caller only with a good status.
    int InquiryPage(uint8_t page, unsigned char* buffer, unsigned int length);
    // SEND DIAGNOSTIC with the self-test bit, then the sense: its key (0: the
    // self test passed), or -1 when a step failed.
    int SelfDiagnostic();
    // A vendor control transfer (0x40, request 4, value 0, index 0).
    int SendControlMsg(unsigned char* buffer, unsigned short length);

    // The device list.
    int GetDeviceList();
    int Find(const char* name);
    const char* GetDeviceName(int index) const;
    int GetDeviceTotalNum() const { return m_iDevCount; }
    const char* GetCurrentDeviceName() const;
    DeviceRecord* GetCurrentActiveDevice();
    const DeviceRecord* GetCurrentActiveDevice() const;
    void SetCurrentIndex(int index);
    const DEVICE_OPTION_CONTROL* GetDevCtlByDevInfo(uint32_t vendorId, uint32_t productId) const;
    const SupportDevList& SupportDevices() const { return m_taSupportDevList; }

    // Open and close the current device: 0, a libusb error code, or kOpenBusy.
    int DoDeviceOpen();
    void DoDeviceClose();
    bool IsDeviceOpen() const;

    // Exclusive access for this process: 1 when the device's slot was taken
    // (null: the current device) or given back, 0 otherwise.
    int StartExcusive(const char* name);
    int EndExcusive();
    // Finds ps and grep in /usr/bin, then /bin (see FindSystemTools).
    int InitSystemToolPath();
    exclusive::ExclusiveAccessTable& ExclusiveTable() { return m_exclusive; }

    // The current device speaks the parameter protocol (NV-7704, NV-7706, NV-7794).
    bool IsParameterModel() const;
    CParamProtocol& ParamProtocol() { return m_param; }
    // The current device is the control-transfer model (NV-7106).
    bool IsControlModel() const;
    CLumarcScanFunc& ControlModel() { return m_lumarc; }

    void SetTimeOut(unsigned milliseconds) { m_dwTimeOut = milliseconds; }
    unsigned GetTimeOut() const { return m_dwTimeOut; }

protected:
    // The two transfers everything goes through; tests override them.
    virtual int BulkTransfer(unsigned char endpoint, unsigned char* data, int length, int* moved,
                             unsigned timeout);
    virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                unsigned char* data, uint16_t length, unsigned timeout);

    struct DataPhase {
        enum Direction { kNone, kIn, kOut } direction = kNone;
        unsigned char* data = nullptr;
        unsigned length = 0;
    };
    // Command block, data phase, status block: false on any transport
    // failure. The status is read with `statusTimeOut`, which also stays as
    // the controller's time-out.
    bool Exchange(const unsigned char* cdb, unsigned cdbLength, const DataPhase& phase, unsigned statusTimeOut,
                  uint8_t* status);
    // Reads `length` bytes into a work buffer and hands them on only with a
    // good status.
    int ReadIntoOnGoodStatus(const unsigned char* cdb, unsigned cdbLength, unsigned char* buffer, unsigned length);
    int& LastErrorWord() { return m_lastErrorWord; }

private:
    int ReadHardwareStatus(uint8_t opcode, uint8_t page, unsigned char* buffer, unsigned length);
    static void CloseHandle(DeviceRecord* record);
    void CollectRecords(libusb_device** devices, const std::vector<std::pair<int, int>>& ids,
                        std::vector<DeviceRecord>* found) const;
    void AddInterfaceRecords(libusb_device* device, const libusb_device_descriptor& descriptor, int configIndex,
                             int interfaceIndex, const std::vector<std::pair<int, int>>& ids,
                             std::vector<DeviceRecord>* found) const;

    int& m_lastErrorWord;
    SupportDevList m_taSupportDevList;
    ParseXMLFile m_deviceTable;
    std::vector<DeviceRecord> m_records;  // kMaxDeviceRecords slots
    int m_iDevCount = 0;
    int m_iCurrent = 0;
    bool m_bUsbInit = false;
    libusb_device** m_ppDevList = nullptr;
    unsigned m_dwTimeOut = kShortTimeOutMs;
    exclusive::ExclusiveAccessTable m_exclusive{nullptr, exclusive::kToolPolicy};
    CParamProtocol m_param{*this};
    CLumarcScanFunc m_lumarc;
    std::string m_psPath;
    std::string m_grepPath;
};

}  // namespace wendlwatch
