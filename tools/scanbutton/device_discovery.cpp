/*
 * Matches the attached USB devices against the id pairs of dravo.conf and the device table.
 * GetDeviceList lets Discover collect candidates and Merge order them against the current
 * g_taActiveDevList, then rewrites that array, while GetDeviceNumber runs the same two steps on a
 * temporary list and only counts. The entries borrow their libusb_device pointers from
 * g_tpUsbDeviceList and their strings from the device table, so they are valid only while both are
 * kept. EndDeviceDiscovery drops entries, list and library in that order.
 */
#include "device_discovery.h"

#include "device_tables.h"
#include "dravoconf/dravo_conf_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

ACTIVE_DEVICE_INFO g_taActiveDevList[kMaxActiveDevices];
int g_iDeviceNum = 0;
libusb_device** g_tpUsbDeviceList = nullptr;

namespace {

bool g_usbStarted = false;

// The USB library is started once per process and ended at clean-up.
bool StartUsb() {
    // A failed start leaves the flag false, so the next discovery tries again.
    if (!g_usbStarted) g_usbStarted = libusb_init(nullptr) == LIBUSB_SUCCESS;
    return g_usbStarted;
}

// One matching alternate setting is enough for an entry; a device with only, say, printer-class
// settings gives none.
bool IsQualifyingSetting(const libusb_interface_descriptor& setting) {
    return setting.bInterfaceClass == 0 || setting.bInterfaceClass == LIBUSB_CLASS_IMAGE ||
           setting.bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC;
}

std::string DeviceName(const char* model, uint8_t bus, uint8_t address) {
    // The model is cut to 32 characters; with ":255:255" and the null that makes 41 of the 48
    // bytes. A qx-8724 on bus 1 at address 5 becomes "qx-8724:001:005".
    char name[kModelNameInDeviceName + 16];
    std::snprintf(name, sizeof name, "%.*s:%03u:%03u", static_cast<int>(kModelNameInDeviceName), model,
                  static_cast<unsigned>(bus), static_cast<unsigned>(address));
    return name;
}

// Every entry the devices of `list` give, in discovery order; one per
// qualifying setting and configured pair, so a name may come more than once.
std::vector<ACTIVE_DEVICE_INFO> Discover(libusb_device** list, const std::vector<qor_cfg_info>& pairs) {
    std::vector<ACTIVE_DEVICE_INFO> found;
    for (libusb_device** it = list; *it; ++it) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(*it, &descriptor) != LIBUSB_SUCCESS) continue;
        for (int config = 0; config < descriptor.bNumConfigurations; ++config) {
            libusb_config_descriptor* configuration = nullptr;
            if (libusb_get_config_descriptor(*it, static_cast<uint8_t>(config), &configuration) != LIBUSB_SUCCESS) {
                if (configuration) libusb_free_config_descriptor(configuration);
                continue;
            }
            for (int i = 0; i < configuration->bNumInterfaces; ++i) {
                const libusb_interface& interface = configuration->interface[i];
                for (int s = 0; s < interface.num_altsetting; ++s) {
                    if (!IsQualifyingSetting(interface.altsetting[s])) continue;
                    for (const qor_cfg_info& pair : pairs) {
                        if (pair.vendor != descriptor.idVendor || pair.product != descriptor.idProduct) continue;
                        const DEVICE_OPTION_CONTROL* row = FindSupportedDevice(pair.vendor, pair.product);
                        // A row without its strings cannot name a device.
                        if (!row || !row->pszType || !row->pszManufacturer || !row->pszModel) continue;
                        ACTIVE_DEVICE_INFO entry;
                        entry.name = DeviceName(row->pszModel, libusb_get_bus_number(*it),
                                                libusb_get_device_address(*it));
                        entry.pszType = row->pszType;
                        entry.iVendorId = pair.vendor;
                        entry.iProductId = pair.product;
                        entry.pszManufacturer = row->pszManufacturer;
                        entry.pszModel = row->pszModel;
                        // Borrowed without a reference of its own: the pointer holds as long as
                        // the list it came from is not freed.
                        entry.device = *it;
                        entry.iConfigIndex = config;
                        entry.iInterfaceIndex = i;
                        entry.iDevType = row->iDevType;
                        found.push_back(std::move(entry));
                    }
                }
            }
            libusb_free_config_descriptor(configuration);
        }
    }
    return found;
}

// The entries a new list holds: devices known before keep their places, new
// ones follow (the last found first), each name once, at most 100.
std::vector<ACTIVE_DEVICE_INFO> Merge(const ACTIVE_DEVICE_INFO (&old)[kMaxActiveDevices],
                                      const std::vector<ACTIVE_DEVICE_INFO>& found) {
    auto named = [](const std::vector<ACTIVE_DEVICE_INFO>& list, const std::string& name) {
        for (const ACTIVE_DEVICE_INFO& e : list) {
            if (e.name == name) return true;
        }
        return false;
    };
    std::vector<ACTIVE_DEVICE_INFO> merged;
    for (const ACTIVE_DEVICE_INFO& known : old) {
        // Used entries stand at the front without gaps, so the first empty name ends the old list.
        if (known.name.empty()) break;
        // The last one found of that name, as new entries are taken.
        for (auto f = found.rbegin(); f != found.rend(); ++f) {
            if (f->name == known.name) {
                // Takes the fresh entry, not the known one, whose device pointer belongs to the
                // previous USB list. A known device that was not found again is dropped.
                if (!named(merged, f->name)) merged.push_back(*f);
                break;
            }
        }
    }
    // With B known and A, B, C found in that order, the result is B, C, A.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (merged.size() < kMaxActiveDevices && !named(merged, it->name)) merged.push_back(*it);
    }
    return merged;
}

struct DeviceListFree {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};

}  // namespace

char* StrTrim(char* text) {
    if (!text) return nullptr;
    char* start = text;
    while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
    size_t length = std::strlen(start);
    while (length > 0 && std::isspace(static_cast<unsigned char>(start[length - 1]))) --length;
    // Source and target overlap when leading blanks are skipped, which memcpy would not allow.
    std::memmove(text, start, length);
    text[length] = '\0';
    return text;
}

char* ReadConfigFile(int size, FILE* file, char* line, int* kind) {
    return dravoconf::ReadConfigLine(size, file, line, kind);
}

int GetUsbID(std::string* vendor, std::string* product, const char* text) {
    return dravoconf::SplitUsbIds(text, vendor, product) == dravoconf::UsbIdResult::kOk ? 1 : 0;
}

int SaveConfigFile(std::vector<qor_cfg_info>* pairs) {
    if (!pairs) return 0;
    FILE* file = dravoconf::OpenConfigFile();
    if (!file) return 0;
    for (const dravoconf::UsbId& id : dravoconf::ReadUsbIds(file)) pairs->push_back({id.vendor, id.product});
    std::fclose(file);
    return 1;
}

int GetDeviceList(int* count) {
    if (!count) return 0;
    *count = 0;
    std::vector<qor_cfg_info> pairs;
    const int read = SaveConfigFile(&pairs);
    if (read != 1) return read;
    if (!StartUsb()) return 0;
    // Merge reads only the names of the old entries, so it does not need the devices released
    // here.
    if (g_tpUsbDeviceList) libusb_free_device_list(g_tpUsbDeviceList, 1);
    g_tpUsbDeviceList = nullptr;
    if (libusb_get_device_list(nullptr, &g_tpUsbDeviceList) <= 0 || !g_tpUsbDeviceList) return 0;

    const std::vector<ACTIVE_DEVICE_INFO> merged = Merge(g_taActiveDevList, Discover(g_tpUsbDeviceList, pairs));
    for (int i = 0; i < kMaxActiveDevices; ++i) {
        // Entries past the merged ones are reset, which keeps the used ones contiguous. Discover
        // sets no handle, so each entry starts with a null one.
        g_taActiveDevList[i] = i < static_cast<int>(merged.size()) ? merged[i] : ACTIVE_DEVICE_INFO{};
    }
    g_iDeviceNum = static_cast<int>(merged.size());
    *count = g_iDeviceNum;
    // Success here means a device is listed; GetDeviceNumber answers 1 even for a count of 0.
    return g_iDeviceNum > 0 ? 1 : 0;
}

int GetDeviceNumber(int* count) {
    if (!count) return 0;
    *count = 0;
    std::vector<qor_cfg_info> pairs;
    const int read = SaveConfigFile(&pairs);
    if (read != 1) return read;
    if (!StartUsb()) return 0;
    libusb_device** raw = nullptr;
    if (libusb_get_device_list(nullptr, &raw) <= 0 || !raw) {
        // A list of no devices is still allocated and has to be freed.
        if (raw) libusb_free_device_list(raw, 1);
        return 0;
    }
    // Frees the list and the references to its devices on return; only the count leaves this
    // function.
    std::unique_ptr<libusb_device*, DeviceListFree> list(raw);
    // Counted as a discovery would list them, so that the two agree.
    static const ACTIVE_DEVICE_INFO kNone[kMaxActiveDevices];
    *count = static_cast<int>(Merge(kNone, Discover(list.get(), pairs)).size());
    return read;
}

void EndDeviceDiscovery() {
    for (ACTIVE_DEVICE_INFO& entry : g_taActiveDevList) entry = ACTIVE_DEVICE_INFO{};
    g_iDeviceNum = 0;
    // The list goes before libusb_exit, since its devices belong to the library's context. The
    // null and flag tests make a second call harmless.
    if (g_tpUsbDeviceList) libusb_free_device_list(g_tpUsbDeviceList, 1);
    g_tpUsbDeviceList = nullptr;
    if (g_usbStarted) libusb_exit(nullptr);
    g_usbStarted = false;
}
