// The controller's device list: devicetable.xml, dravo.conf and the USB
// enumeration, and the lookup of a device by its name.
#include "korb_scanner_ctrl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dravo_paths.h"
#include "dravoconf/dravo_conf_file.h"

namespace wendlwatch {
namespace {

using IdPairs = std::vector<std::pair<int, int>>;

// Still-image, unspecified and vendor-specific interfaces can be scanners.
bool IsScannerClass(uint8_t interfaceClass) {
    return interfaceClass == LIBUSB_CLASS_IMAGE || interfaceClass == 0 ||
           interfaceClass == LIBUSB_CLASS_VENDOR_SPEC;
}

// False means only that the configuration could not be opened. A file without ids still gives
// true, and GetDeviceList then goes on to an empty list.
bool ReadUsbIdPairs(IdPairs* ids) {
    FILE* conf = dravoconf::OpenConfigFile();
    if (!conf) return false;
    for (const dravoconf::UsbId& id : dravoconf::ReadUsbIds(conf)) ids->emplace_back(id.vendor, id.product);
    std::fclose(conf);
    return true;
}

}  // namespace

std::string DefaultDeviceTablePath() { return DRAVO_ETC_DIR "/devicetable.xml"; }

CKorbScannerCtrl::CKorbScannerCtrl(int& lastErrorWord, const std::string& deviceTablePath)
    : m_lastErrorWord(lastErrorWord),
      m_taSupportDevList(BuiltinRows(), BuiltinRows() + kBuiltinRowCount),
      m_deviceTable(deviceTablePath),
      m_records(kMaxDeviceRecords, DeviceRecord{}),
      m_lumarc(*this, DRAVO_QORNV_LOG_DIR, std::getenv("LOG_MODE")) {
    // The table has to be complete before the enumeration, because AddInterfaceRecords takes type,
    // names and flags from its rows.
    m_deviceTable.GetDevCtlListFromXML(&m_taSupportDevList);
    GetDeviceList();
}

// The order matters: an open handle goes before the device list it came from, and libusb itself
// goes last.
CKorbScannerCtrl::~CKorbScannerCtrl() {
    DoDeviceClose();
    if (m_ppDevList) libusb_free_device_list(m_ppDevList, 1);
    if (m_bUsbInit) libusb_exit(nullptr);
}

const DEVICE_OPTION_CONTROL* CKorbScannerCtrl::GetDevCtlByDevInfo(uint32_t vendorId, uint32_t productId) const {
    return FindRowByIds(m_taSupportDevList, vendorId, productId);
}

// Appends one record for each id pair equal to the device's ids, so a pair listed twice gives two
// records. The text pointers are copied from the table row, not the text, and must stay valid as
// long as the records.
void CKorbScannerCtrl::AddInterfaceRecords(libusb_device* device, const libusb_device_descriptor& descriptor,
                                           int configIndex, int interfaceIndex, const IdPairs& ids,
                                           std::vector<DeviceRecord>* found) const {
    for (const auto& [vendor, product] : ids) {
        if (vendor != descriptor.idVendor || product != descriptor.idProduct) continue;
        const DEVICE_OPTION_CONTROL* row = GetDevCtlByDevInfo(descriptor.idVendor, descriptor.idProduct);
        // Type and manufacturer are required; a missing product is tolerated and becomes an empty
        // name part.
        if (!row || !row->pszType || !row->pszManufacturer) continue;
        DeviceRecord record{};
        // At most 32 characters of the product, then bus and address padded to three digits:
        // "Scan" on bus 1, address 5 gives "Scan:001:005".
        std::snprintf(record.szName, sizeof record.szName, "%.32s:%03u:%03u",
                      row->pszProduct ? row->pszProduct : "", libusb_get_bus_number(device),
                      libusb_get_device_address(device));
        record.pszType = row->pszType;
        record.dwVendorId = row->dwVendorId;
        record.dwProductId = row->dwProductId;
        record.pszManufacturer = row->pszManufacturer;
        record.pszProduct = row->pszProduct;
        // Bulk endpoints are fixed, not read from the descriptors: endpoint 2 out, and endpoint 1
        // in, with 0x80 as the direction bit.
        record.dwBulkOut = 0x02;
        record.dwBulkIn = 0x81;
        // No reference is taken here; the pointer stays good because GetDeviceList keeps the
        // enumeration in m_ppDevList.
        record.pDevice = device;
        record.iConfigIndex = configIndex;
        record.iInterfaceNumber = interfaceIndex;
        record.iDevType = row->iDevType;
        record.iIsNet = row->iIsNet;
        record.iIsFlatbed = row->iIsFlatbed;
        found->push_back(record);
    }
}

// Visits every alternate setting of every readable configuration, and each one of a scanner class
// can add records. A device with two such settings therefore appears twice under the same name.
// Devices whose descriptor cannot be read are skipped.
void CKorbScannerCtrl::CollectRecords(libusb_device** devices, const IdPairs& ids,
                                      std::vector<DeviceRecord>* found) const {
    for (libusb_device** d = devices; *d; ++d) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(*d, &descriptor) != 0) continue;
        for (int c = 0; c < descriptor.bNumConfigurations; ++c) {
            libusb_config_descriptor* config = nullptr;
            if (libusb_get_config_descriptor(*d, static_cast<uint8_t>(c), &config) != 0 || !config) continue;
            for (int i = 0; i < config->bNumInterfaces; ++i) {
                const libusb_interface& interface = config->interface[i];
                for (int a = 0; a < interface.num_altsetting; ++a) {
                    if (!IsScannerClass(interface.altsetting[a].bInterfaceClass)) continue;
                    AddInterfaceRecords(*d, descriptor, c, i, ids, found);
                }
            }
            libusb_free_config_descriptor(config);
        }
    }
}

// Gathers the new records in a local vector first, so each return of 0 leaves the previous
// records, count and enumeration in place. Once the replacement starts, names and device pointers
// from the former list are no longer valid.
int CKorbScannerCtrl::GetDeviceList() {
    IdPairs ids;
    if (!ReadUsbIdPairs(&ids)) return 0;
    if (!m_bUsbInit) {
        if (libusb_init(nullptr) != 0) return 0;
        m_bUsbInit = true;
    }
    libusb_device** devices = nullptr;
    if (libusb_get_device_list(nullptr, &devices) < 0 || !devices) return 0;

    std::vector<DeviceRecord> found;
    try {
        CollectRecords(devices, ids, &found);
    } catch (const std::bad_alloc&) {
        libusb_free_device_list(devices, 1);
        return 0;
    }

    // The records point into the new enumeration: the old one, and any
    // handle opened from it, go now.
    for (int i = 0; i < m_iDevCount; ++i) CloseHandle(&m_records[i]);
    std::fill(m_records.begin(), m_records.end(), DeviceRecord{});
    int count = 0;
    // Filled from the back: A, B, C found in that order are stored as C, B, A. Beyond
    // kMaxDeviceRecords it is the first ones found that are left out.
    for (auto it = found.rbegin(); it != found.rend() && count < kMaxDeviceRecords; ++it) m_records[count++] = *it;
    m_iDevCount = count;
    // With no device left, index 0 names a blank record, so the current-device accessors still
    // have an entry to return.
    if (m_iCurrent >= count) m_iCurrent = 0;
    if (m_ppDevList) libusb_free_device_list(m_ppDevList, 1);
    m_ppDevList = devices;
    return 1;
}

// Compares only as many characters as the record's name has, so "Scan:001:005/x" finds
// "Scan:001:005". A hit also makes that device the current one; a miss returns -1 and leaves the
// selection alone.
int CKorbScannerCtrl::Find(const char* name) {
    if (!name || m_iDevCount == 0) return -1;
    for (int i = 0; i < m_iDevCount; ++i) {
        const char* recordName = m_records[i].szName;
        if (std::strncmp(name, recordName, std::strlen(recordName)) == 0) {
            m_iCurrent = i;
            return i;
        }
    }
    return -1;
}

// The pointer leads into the record itself, whose name is overwritten when the list is next
// rebuilt.
const char* CKorbScannerCtrl::GetDeviceName(int index) const {
    if (index < 0 || index >= m_iDevCount) return nullptr;
    return m_records[index].szName;
}

const char* CKorbScannerCtrl::GetCurrentDeviceName() const { return m_records[m_iCurrent].szName; }

DeviceRecord* CKorbScannerCtrl::GetCurrentActiveDevice() { return &m_records[m_iCurrent]; }

const DeviceRecord* CKorbScannerCtrl::GetCurrentActiveDevice() const { return &m_records[m_iCurrent]; }

// The bound is the table size, not the number of devices found, so a blank record can be selected.
// Other values are ignored and the selection stays.
void CKorbScannerCtrl::SetCurrentIndex(int index) {
    if (index >= 0 && index < kMaxDeviceRecords) m_iCurrent = index;
}

}  // namespace wendlwatch
