// The backend's USB transport and device registry: lists the scanners that
// are both in dravo.conf and in the device table, opens one at a time under
// the exclusive-access table, and moves bytes with bulk transfers.
#pragma once

#include "exclusive/exclusive_access.h"

#include <libusb.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

struct QorUsbDeviceEntry {
    std::string name;  // "%s:%03u:%03u": model, bus number, device address
    const char* type = nullptr;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    const char* manufacturer = nullptr;
    const char* model = nullptr;
    uint32_t outEndpoint = 0x02;
    uint32_t inEndpoint = 0x81;
    libusb_device* device = nullptr;  // referenced while the record lives
    libusb_device_handle* handle = nullptr;
    uint32_t configurationIndex = 0;
    uint32_t interfaceIndex = 0;
};

class QorManagerUsb {
public:
    static constexpr int kMaxDevices = 100;
    static constexpr int kDefaultTimeoutMs = 120000;

    QorManagerUsb();
    virtual ~QorManagerUsb();
    QorManagerUsb(const QorManagerUsb&) = delete;
    QorManagerUsb& operator=(const QorManagerUsb&) = delete;

    int GetDeviceList(int* count);
    QorUsbDeviceEntry* GetDevice(int index);
    int GetVendor() const;
    int GetProductID() const;
    void SetUsbTimeOut(int milliseconds) { m_timeoutMs = milliseconds; }
    int GetUsbTimeOut() const { return m_timeoutMs; }
    int SwitchScanner(const char* name) const;

    int Open(const char* name);
    void Close();
    int RawWriteData(const unsigned char* buffer, uint32_t length);
    int RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead);

    // One lock over each whole exchange (command, data, status), so the
    // front-end thread and the scan thread never interleave on the wire.
    std::unique_lock<std::recursive_mutex> LockExchange() {
        return std::unique_lock<std::recursive_mutex>(m_exchangeMutex);
    }

    int InitSystemToolPath();
    const char* PsPath() const { return m_psPath; }
    const char* GrepPath() const { return m_grepPath; }
    void ReleaseLibusbResource();

    // Exclusive access, over the shared slot table.
    bool InitShareMemory() { return m_exclusive.InitShareMemory(); }
    // The same as a SANE status: 0, SANE_STATUS_INVAL, or
    // SANE_STATUS_ACCESS_DENIED when the table exists but this user may not
    // open it.
    int AttachShareMemory() { return m_exclusive.Attach(); }
    int StartExcusive(const char* name);
    bool EndExcusive(const char* name) { return m_exclusive.EndExcusive(name); }
    int ReleaseShareMemory() { return m_exclusive.ReleaseShareMemory(); }
    exclusive::ExclusiveAccessTable& ExclusiveTable() { return m_exclusive; }

    int CurrentIndex() const { return m_currentIndex; }
    int DeviceCount() const { return m_deviceCount; }

private:
    struct DeviceRecord {
        QorUsbDeviceEntry entry;
        bool gone = false;
    };

    void AddQualifyingDevice(libusb_device* device, const std::vector<struct qor_cfg_info>& config);
    DeviceRecord* FindRecord(const std::string& name);
    // Entry i swaps with entry count - 1 - i: records are kept newest first,
    // the table lists the oldest-seen device first.
    void ReverseDevInfo();
    void FreeDeviceList();
    QorUsbDeviceEntry* CurrentEntry();
    const QorUsbDeviceEntry* CurrentEntry() const;
    int FindEntry(const char* name) const;

    int m_currentIndex = 0;
    int m_deviceCount = 0;
    // The device between Open and Close; re-enumeration while it is open
    // must not redirect transfers to another table entry.
    QorUsbDeviceEntry* m_openEntry = nullptr;
    int m_timeoutMs = kDefaultTimeoutMs;
    std::list<DeviceRecord> m_records;  // newest first; survives enumerations
    std::vector<QorUsbDeviceEntry*> m_table;
    char m_psPath[256] = {};
    char m_grepPath[256] = {};
    libusb_device** m_deviceList = nullptr;
    bool m_libusbStarted = false;
    exclusive::ExclusiveAccessTable m_exclusive;
    std::recursive_mutex m_exchangeMutex;
};
