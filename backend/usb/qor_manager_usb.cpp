/*
 * Turns the USB bus into a stable table of supported scanners and moves bytes to and from the
 * opened one. GetDeviceList reads the wanted ids, asks libusb for the devices present, updates
 * m_records and rebuilds m_table as pointers into those records; it has to run before Open, which
 * looks names up in that table. Open takes the exclusive slot, opens and claims the device and
 * stores it in m_openEntry, the entry that RawWriteData, RawReadData and Close work on. Records
 * outlive an enumeration, so an open device keeps its entry while the table around it is rebuilt.
 */
#include "qor_manager_usb.h"

#include "devices/device_table.h"
#include "dravo_conf.h"
#include "dravo_log.h"

#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kStatusGood = 0;
constexpr int kStatusBusy = 3;          // SANE_STATUS_DEVICE_BUSY
constexpr int kStatusInval = 4;         // SANE_STATUS_INVAL
constexpr int kStatusIoError = 9;       // SANE_STATUS_IO_ERROR
constexpr int kStatusNoMem = 10;        // SANE_STATUS_NO_MEM
constexpr int kStatusAccessDenied = 11; // SANE_STATUS_ACCESS_DENIED
// Upper limit on the model part of a device name, applied as the "%.*s" precision when the name is
// built.
constexpr std::size_t kModelNameLength = 32;
constexpr size_t kCommandBlockLength = 31;
// The command bytes fill the tail of the block: 19 + 12 = 31, the full kCommandBlockLength.
constexpr size_t kCommandOffset = 19;
constexpr size_t kCommandLength = 12;

// Class 0 means that the class is not given at this level, so such an interface stays a candidate;
// the id checks that follow decide.
bool IsScannerInterfaceClass(int interfaceClass) {
    return interfaceClass == 0 || interfaceClass == LIBUSB_CLASS_IMAGE ||
           interfaceClass == LIBUSB_CLASS_VENDOR_SPEC;
}

// The status for a failed open or claim: what libusb said, else errno.
int OpenFailureStatus(int libusbError) {
    // Access is tested before busy, so it wins when both signs are present. Either source is
    // enough: an unspecific libusb code with errno EBUSY still gives 3, and a failure matching
    // neither test gives 9.
    if (libusbError == LIBUSB_ERROR_ACCESS || errno == EPERM || errno == EACCES) {
        WriteLog(LOG_ERROR, "Open", "errno == EPERM");
        return kStatusAccessDenied;
    }
    if (libusbError == LIBUSB_ERROR_BUSY || errno == EBUSY) {
        WriteLog(LOG_ERROR, "Open", "errno == EBUSY");
        return kStatusBusy;
    }
    return kStatusIoError;
}

void WriteExclusiveLog(int level, const char* function, const char* message) {
    WriteLog(level, function, message);
}

}  // namespace

QorManagerUsb::QorManagerUsb() : m_exclusive(WriteExclusiveLog) {}

QorManagerUsb::~QorManagerUsb() {
    // Whatever exit did not release yet: the device list, the records'
    // references and the libusb context go with the manager.
    ReleaseLibusbResource();
    // Comes after the libusb release, so the device handles are already closed when the shared
    // table is let go.
    if (m_exclusive.IsAttached()) m_exclusive.ReleaseShareMemory();
}

// Searches the records, not m_table, so it also finds devices marked gone and those just added in
// the running enumeration. The pointer stays good until that record is erased, because list nodes
// do not move.
QorManagerUsb::DeviceRecord* QorManagerUsb::FindRecord(const std::string& name) {
    for (auto& record : m_records) {
        if (record.entry.name == name) return &record;
    }
    return nullptr;
}

// With three entries, 0 and 2 swap and 1 stays; with none, j starts at -1 and the loop does not
// run.
void QorManagerUsb::ReverseDevInfo() {
    for (int i = 0, j = m_deviceCount - 1; i < j; ++i, --j) std::swap(m_table[i], m_table[j]);
}

// The 1 makes libusb drop the list's own reference on each device, so a device that must outlive
// the list needs a reference held by its record.
void QorManagerUsb::FreeDeviceList() {
    if (m_deviceList) libusb_free_device_list(m_deviceList, 1);
    m_deviceList = nullptr;
}

void QorManagerUsb::AddQualifyingDevice(libusb_device* device,
                                        const std::vector<qor_cfg_info>& config) {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(device, &descriptor) != 0) return;
    for (uint8_t c = 0; c < descriptor.bNumConfigurations; ++c) {
        libusb_config_descriptor* configuration = nullptr;
        // A configuration that cannot be read is passed over and the others are still tried; there
        // is no descriptor to free in that case.
        if (libusb_get_config_descriptor(device, c, &configuration) != 0) continue;
        for (uint8_t i = 0; i < configuration->bNumInterfaces; ++i) {
            const libusb_interface& interface = configuration->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                if (!IsScannerInterfaceClass(interface.altsetting[a].bInterfaceClass)) continue;
                for (const qor_cfg_info& wanted : config) {
                    if (wanted.iVendorId != descriptor.idVendor ||
                        wanted.iProductId != descriptor.idProduct) {
                        continue;
                    }
                    const DEVICE_OPTION_CONTROL* row =
                        GetDevCtlByDevInfo(descriptor.idVendor, descriptor.idProduct);
                    // An id pair listed in dravo.conf but absent from the device table ends here,
                    // since the name is built from the row's model.
                    if (!row || !row->pszModelName) continue;
                    // Bus and address are 8-bit, so the longest name is 32 + 4 + 4 = 40 characters
                    // plus the terminator, within the 48 bytes.
                    char name[kModelNameLength + 16];
                    std::snprintf(name, sizeof name, "%.*s:%03u:%03u",
                                  static_cast<int>(kModelNameLength), row->pszModelName,
                                  libusb_get_bus_number(device), libusb_get_device_address(device));
                    // One device can match several times, through alternate settings, further
                    // interfaces or a repeated conf line. The later matches build the same name
                    // and land here, so the device is listed once, with the interface that matched
                    // first.
                    if (DeviceRecord* existing = FindRecord(name)) {
                        existing->gone = false;
                        // The old list is freed below: keep a reference of our own.
                        if (existing->entry.device != device) {
                            // The new reference is taken before the old one is dropped, and the
                            // pointer changes only when libusb returned a different object for the
                            // same name.
                            libusb_ref_device(device);
                            if (existing->entry.device) libusb_unref_device(existing->entry.device);
                            existing->entry.device = device;
                        }
                        continue;
                    }
                    if (!row->pszType || !row->pszManufacturer) continue;
                    DeviceRecord record;
                    record.entry.name = name;
                    // Type, manufacturer and model are stored as pointers into the device table
                    // row, so that row has to outlive the record.
                    record.entry.type = row->pszType;
                    record.entry.vendorId = descriptor.idVendor;
                    record.entry.productId = descriptor.idProduct;
                    record.entry.manufacturer = row->pszManufacturer;
                    record.entry.model = row->pszModelName;
                    // This reference belongs to the record; it is returned when the sweep in
                    // GetDeviceList erases the record or in ReleaseLibusbResource.
                    record.entry.device = libusb_ref_device(device);
                    record.entry.configurationIndex = c;
                    record.entry.interfaceIndex = i;
                    m_records.push_front(std::move(record));
                }
            }
        }
        libusb_free_config_descriptor(configuration);
    }
}

// Works as mark and sweep: records are marked gone, those seen again are unmarked, and the rest
// are erased unless open. Returns 0 with at least one device in the table, otherwise 4 with *count
// at 0.
int QorManagerUsb::GetDeviceList(int* count) {
    static const char kFunction[] = "GetDeviceList";
    WriteLog(LOG_DETAIL, kFunction, "start");
    if (!count) {
        WriteLog(LOG_ERROR, kFunction, "ipDevCount == NULL");
        return kStatusInval;
    }
    *count = 0;
    // Marking instead of clearing keeps known records in place, and with them their order and any
    // open handle.
    for (auto& record : m_records) record.gone = true;
    m_currentIndex = 0;
    m_deviceCount = 0;
    // The table is emptied before anything can fail, so an early return leaves no entries from the
    // previous enumeration to look up.
    m_table.clear();

    std::vector<qor_cfg_info> config;
    if (SaveConfigFile(&config) != 0) {
        WriteLog(LOG_ERROR, kFunction, "failed to read configfile");
        return kStatusInval;
    }
    // The default context is started once and kept for later enumerations; the flag pairs this
    // call with the single libusb_exit in ReleaseLibusbResource.
    if (!m_libusbStarted) {
        if (libusb_init(nullptr) != 0) {
            WriteLog(LOG_ERROR, kFunction, "libusb_init failure");
            return kStatusInval;
        }
        m_libusbStarted = true;
    }
    // Keep the previous list's references until the records took their own.
    libusb_device** previous = m_deviceList;
    m_deviceList = nullptr;
    const ssize_t found = libusb_get_device_list(nullptr, &m_deviceList);
    if (found > 0 && !config.empty()) {
        for (ssize_t i = 0; i < found; ++i) AddQualifyingDevice(m_deviceList[i], config);
    }
    if (previous) libusb_free_device_list(previous, 1);
    if (found <= 0) {
        WriteLog(LOG_ERROR, kFunction, "libusb_get_device_list failure");
    }

    for (auto it = m_records.begin(); it != m_records.end();) {
        // A record with an open handle stays even when its device is gone, because m_openEntry may
        // point into it. It goes in the first enumeration after Close.
        if (it->gone && !it->entry.handle) {
            if (it->entry.device) libusb_unref_device(it->entry.device);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& record : m_records) {
        // A device that is gone but still open keeps its record yet is not offered in the table.
        if (record.gone) continue;
        // The walk goes from newest to oldest, so beyond kMaxDevices it is the oldest records that
        // are left out.
        if (static_cast<int>(m_table.size()) >= kMaxDevices) break;
        m_table.push_back(&record.entry);
    }
    m_deviceCount = static_cast<int>(m_table.size());
    // Checked only after the sweep, so a failed listing also drops the records of devices that are
    // not open.
    if (found <= 0) return kStatusInval;
    if (m_deviceCount <= 0) {
        WriteLog(LOG_ERROR, kFunction, "iDevNum <= 0");
        return kStatusInval;
    }
    ReverseDevInfo();
    *count = m_deviceCount;
    WriteLog(LOG_DETAIL, kFunction, "end");
    return kStatusGood;
}

// The pointer leads into a record and is good only until a later enumeration or
// ReleaseLibusbResource erases that record.
QorUsbDeviceEntry* QorManagerUsb::GetDevice(int index) {
    if (index < 0 || index >= m_deviceCount) {
        WriteLog(LOG_ERROR, "GetDevice", "out of range");
        return nullptr;
    }
    return m_table[index];
}

// The current index is 0 after an enumeration and moves when Open succeeds in opening a device.
// Null when the table is empty.
QorUsbDeviceEntry* QorManagerUsb::CurrentEntry() {
    if (m_currentIndex < 0 || m_currentIndex >= m_deviceCount) return nullptr;
    return m_table[m_currentIndex];
}

const QorUsbDeviceEntry* QorManagerUsb::CurrentEntry() const {
    if (m_currentIndex < 0 || m_currentIndex >= m_deviceCount) return nullptr;
    return m_table[m_currentIndex];
}

int QorManagerUsb::GetVendor() const {
    const QorUsbDeviceEntry* entry = CurrentEntry();
    return entry ? static_cast<int>(entry->vendorId) : 0;
}

int QorManagerUsb::GetProductID() const {
    const QorUsbDeviceEntry* entry = CurrentEntry();
    return entry ? static_cast<int>(entry->productId) : 0;
}

int QorManagerUsb::FindEntry(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < m_deviceCount; ++i) {
        if (m_table[i]->name == name) return i;
    }
    return -1;
}

// Switches nothing: it looks the name up in the table and returns the product id, or 0 for a null
// or unlisted name.
int QorManagerUsb::SwitchScanner(const char* name) const {
    WriteLog(LOG_TRACE, "SwitchScanner", "start");
    const int index = FindEntry(name);
    int product = 0;
    if (index >= 0) {
        product = static_cast<int>(m_table[index]->productId);
        WriteLogF(LOG_TRACE, "SwitchScanner", "%s is %x", name, product);
    }
    WriteLog(LOG_TRACE, "SwitchScanner", "end");
    return product;
}

// A null name stands for the current device; with an empty table null itself is passed on.
int QorManagerUsb::StartExcusive(const char* name) {
    if (!name) {
        const QorUsbDeviceEntry* entry = CurrentEntry();
        name = entry ? entry->name.c_str() : nullptr;
    }
    return m_exclusive.StartExcusive(name);
}

// The exclusive slot is taken before the device is touched, and each failure after that gives it
// back through EndExcusive. Returns 0 or a SANE status.
int QorManagerUsb::Open(const char* name) {
    static const char kFunction[] = "Open";
    WriteLog(LOG_DETAIL, kFunction, "start");
    const int exclusiveResult = StartExcusive(name);
    if (exclusiveResult != 0) {
        WriteLog(LOG_DEBUG, "VDLUSBDriver::Open", "failed to excusive");
        return exclusiveResult;
    }
    const int index = FindEntry(name);
    if (index < 0) {
        // Never fall back on whichever device was current before.
        WriteLog(LOG_ERROR, kFunction, "usb_open() == NULL");
        EndExcusive(name);
        return kStatusIoError;
    }
    QorUsbDeviceEntry* entry = m_table[index];
    // The mutex is recursive, so a thread already holding LockExchange can open or close without
    // blocking on itself.
    std::lock_guard<std::recursive_mutex> lock(m_exchangeMutex);
    // Clears any errno left by earlier calls, which OpenFailureStatus would otherwise take for the
    // cause of this failure.
    errno = 0;
    int result = entry->handle ? 0 : libusb_open(entry->device, &entry->handle);
    if (result != 0 || !entry->handle) {
        WriteLog(LOG_ERROR, kFunction, "libusb_open() == NULL");
        entry->handle = nullptr;
        const int status = OpenFailureStatus(result);
        EndExcusive(name);
        return status;
    }
    m_currentIndex = index;
    WriteLog(LOG_DEBUG, kFunction, "found device");
    result = libusb_claim_interface(entry->handle, static_cast<int>(entry->interfaceIndex));
    if (result == 0) {
        m_openEntry = entry;
        WriteLog(LOG_DETAIL, kFunction, "end");
        return kStatusGood;
    }
    WriteLog(LOG_ERROR, kFunction, "usb_claim_interface() < 0");
    // The status is worked out before libusb_close, which could change errno.
    const int status = OpenFailureStatus(result);
    libusb_close(entry->handle);
    entry->handle = nullptr;
    EndExcusive(name);
    return status;
}

// Does nothing but log when no device is open. The slot is given back last, so another process
// that gets it finds the interface released and the handle closed.
void QorManagerUsb::Close() {
    WriteLog(LOG_DETAIL, "Close", "start");
    std::lock_guard<std::recursive_mutex> lock(m_exchangeMutex);
    QorUsbDeviceEntry* entry = m_openEntry;
    if (entry && entry->handle) {
        libusb_release_interface(entry->handle, static_cast<int>(entry->interfaceIndex));
        libusb_close(entry->handle);
        entry->handle = nullptr;
        EndExcusive(entry->name.c_str());
    }
    m_openEntry = nullptr;
    WriteLog(LOG_DETAIL, "Close", "end");
}

// Returns 0 only if exactly `length` bytes went out, -1 otherwise. It takes no lock itself; a
// caller that needs command, data and status kept together holds LockExchange.
int QorManagerUsb::RawWriteData(const unsigned char* buffer, uint32_t length) {
    QorUsbDeviceEntry* entry = m_openEntry;
    if (!buffer || !entry || !entry->handle) return -1;
    int written = 0;
    const int result =
        libusb_bulk_transfer(entry->handle, static_cast<unsigned char>(entry->outEndpoint),
                             const_cast<unsigned char*>(buffer), static_cast<int>(length), &written,
                             static_cast<unsigned int>(m_timeoutMs));
    if (result != 0 || static_cast<uint32_t>(written) != length) {
        WriteLog(LOG_ERROR, "RawWriteData", "iResult != 0 || (UInt32) iWriteLen != ulBufferSize");
        return -1;
    }
    // For a 31-byte block starting with 'C' only the 12 command bytes from offset 19 are logged;
    // other data is logged whole.
    if (length == kCommandBlockLength && buffer[0] == 'C') {
        WriteUsbLog(buffer + kCommandOffset, kCommandLength, USBLOG_COMMAND);
    } else {
        WriteUsbLog(buffer, length, USBLOG_SEND);
    }
    return 0;
}

// A short read counts as a failure: 10 bytes where 36 were asked for gives -1, and *lengthRead is
// left untouched.
int QorManagerUsb::RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) {
    QorUsbDeviceEntry* entry = m_openEntry;
    if (!buffer || !lengthRead || !entry || !entry->handle) return -1;
    int received = 0;
    const int result =
        libusb_bulk_transfer(entry->handle, static_cast<unsigned char>(entry->inEndpoint), buffer,
                             static_cast<int>(length), &received,
                             static_cast<unsigned int>(m_timeoutMs));
    if (result != 0 || static_cast<uint32_t>(received) != length) {
        WriteLog(LOG_ERROR, "RawReadData", "failed");
        return -1;
    }
    *lengthRead = static_cast<uint32_t>(received);
    WriteUsbLog(buffer, length, USBLOG_RECEIVE);
    return 0;
}

// Stores the first executable match for each tool, /usr/bin before /bin. Returns 1 only if both
// were found; a missing tool keeps an empty path and the search for the other goes on.
int QorManagerUsb::InitSystemToolPath() {
    static const char* const kFolders[] = {"/usr/bin", "/bin"};
    struct Tool {
        const char* name;
        char* path;
    } tools[] = {{"ps", m_psPath}, {"grep", m_grepPath}};
    int found = 1;
    for (Tool& tool : tools) {
        tool.path[0] = '\0';
        for (const char* folder : kFolders) {
            char candidate[256];
            std::snprintf(candidate, sizeof candidate, "%s/%s", folder, tool.name);
            if (access(candidate, X_OK) == 0) {
                std::snprintf(tool.path, 256, "%s", candidate);
                break;
            }
        }
        if (tool.path[0] == '\0') {
            WriteLogF(LOG_ERROR, "InitSystemToolPath", "system command '%s' is not found", tool.name);
            found = 0;
        }
    }
    return found;
}

// Order matters: handles are closed before their devices are unreferenced, and the context is shut
// down last, since libusb objects must not outlive it. A second call returns at once, so the
// destructor may follow an explicit release.
void QorManagerUsb::ReleaseLibusbResource() {
    if (!m_deviceList && !m_libusbStarted) return;
    for (auto& record : m_records) {
        if (record.entry.handle) {
            libusb_close(record.entry.handle);
            record.entry.handle = nullptr;
        }
        if (record.entry.device) libusb_unref_device(record.entry.device);
        record.entry.device = nullptr;
    }
    m_records.clear();
    m_table.clear();
    m_deviceCount = 0;
    m_openEntry = nullptr;
    FreeDeviceList();
    if (m_libusbStarted) libusb_exit(nullptr);
    m_libusbStarted = false;
}
