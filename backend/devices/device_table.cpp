/*
 * Builds the table of supported scanners at load time and lets rows read from XML be appended and
 * removed behind the built-in ones. Rows hold plain pointers, so the texts and name lists of
 * appended rows live in a separate store that must last as long as the rows do. Removing the
 * appended rows also resets the globals for the opened device if they refer to one of them.
 */
#include "device_table.h"

#include <memory>
#include <vector>

#include "added_device.h"
#include "builtin_device_rows.h"
#include "option_sets.h"

namespace {

std::deque<DEVICE_OPTION_CONTROL> BuildBuiltinRows() {
    std::deque<DEVICE_OPTION_CONTROL> rows;
    for (const BUILTIN_DEVICE_ROW& in : QOR_BUILTIN_DEVICE_ROWS) {
        // The result is dereferenced at once, so every built-in row needs an iOptionSet that
        // yields a set.
        const QOR_OPTION_SET* set = GetBuiltinOptionSet(in.iOptionSet);
        DEVICE_OPTION_CONTROL row{};
        row.iVendorId = in.iVendorId;
        row.iProductId = in.iProductId;
        row.pszManufacturer = "";
        row.pszType = "scanner";
        row.pszModelName = in.pszModelName;
        row.iDevType = in.iDevType;
        row.tSource = set->tSource;
        row.tBackground = set->tBackground;
        row.tPrepick = set->tPrepick;
        row.tSleepMode = set->tSleepMode;
        row.pszIccProfile = in.pszIccProfile;
        rows.push_back(row);
    }
    return rows;
}

// Texts and lists of the added rows; the rows point into these.
struct AddedRowStorage {
    std::optional<std::string> manufacturer;
    std::optional<std::string> type;
    std::optional<std::string> model;
    std::vector<std::string> sourceNames;
    std::vector<std::string> backgroundNames;
    std::vector<const char*> sourceList;
    std::vector<const char*> backgroundList;
};

// Held through unique_ptr so that growth of the vector never moves a storage object: moving a
// short std::string can change the address its c_str() gave to a row.
std::vector<std::unique_ptr<AddedRowStorage>>& AddedStorage() {
    static std::vector<std::unique_ptr<AddedRowStorage>> storage;
    return storage;
}

const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// names must be the stored copy, not the caller's device, since the list keeps pointers into it.
// data() is taken only after the last push_back, which could still reallocate. Names A and B give
// the list A, B, null.
OPT_INFO MakeListOption(const ADDED_OPTION& in, const std::vector<std::string>& names,
                        std::vector<const char*>& list) {
    OPT_INFO info{in.iSupport, nullptr, in.iDefault};
    if (in.bHasList) {
        for (const std::string& name : names) list.push_back(name.c_str());
        list.push_back(nullptr);
        info.pvList = list.data();
    }
    return info;
}

}  // namespace

std::deque<DEVICE_OPTION_CONTROL> g_taSupportDevList = BuildBuiltinRows();

const DEVICE_OPTION_CONTROL* g_tpDevCtlInfo = nullptr;
int32_t g_iDevType = QOR_DEVTYPE_INVALID;
const OPT_INFO* g_tpOptListInfo = nullptr;

const DEVICE_OPTION_CONTROL* GetDevCtlByDevInfo(int vendor, int product) {
    for (const DEVICE_OPTION_CONTROL& row : g_taSupportDevList) {
        if (row.iVendorId == vendor && row.iProductId == product) return &row;
    }
    return nullptr;
}

const DEVICE_OPTION_CONTROL* AppendAddedDevice(const ADDED_DEVICE& device) {
    auto storage = std::make_unique<AddedRowStorage>();
    storage->manufacturer = device.manufacturer;
    storage->type = device.type;
    storage->model = device.model;
    storage->sourceNames = device.source.names;
    storage->backgroundNames = device.background.names;

    DEVICE_OPTION_CONTROL row{};
    row.iVendorId = device.iVendorId;
    row.iProductId = device.iProductId;
    row.pszManufacturer = TextOrNull(storage->manufacturer);
    row.pszType = TextOrNull(storage->type);
    row.pszModelName = TextOrNull(storage->model);
    row.iDevType = device.iDevType;
    row.tSource = MakeListOption(device.source, storage->sourceNames, storage->sourceList);
    row.tBackground =
        MakeListOption(device.background, storage->backgroundNames, storage->backgroundList);
    row.tPrepick = OPT_INFO{device.iPrepickSupport, nullptr, 0};
    row.tSleepMode = OPT_INFO{0, nullptr, 0};
    row.pszIccProfile = nullptr;
    row.iIsNet = device.iIsNet;
    row.iIsImprinter = device.iIsImprinter;

    // Storage goes in before the row. If the second push fails, only unused texts remain; in the
    // reverse order a row could be left pointing at freed ones.
    AddedStorage().push_back(std::move(storage));
    g_taSupportDevList.push_back(row);
    return &g_taSupportDevList.back();
}

void RemoveAddedDevices() {
    for (std::size_t i = QOR_BUILTIN_DEVICE_COUNT; i < g_taSupportDevList.size(); ++i) {
        // The address comparison needs the row to exist still, so this loop runs before the
        // resize.
        if (g_tpDevCtlInfo == &g_taSupportDevList[i]) {
            g_tpDevCtlInfo = nullptr;
            g_tpOptListInfo = nullptr;
            g_iDevType = QOR_DEVTYPE_INVALID;
        }
    }
    // Without the size test, a table still shorter than the built-in count would be filled up with
    // blank rows.
    if (g_taSupportDevList.size() > QOR_BUILTIN_DEVICE_COUNT)
        g_taSupportDevList.resize(QOR_BUILTIN_DEVICE_COUNT);
    AddedStorage().clear();
}
