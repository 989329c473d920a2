// Fuzz target: any bytes as devicetable.xml. Every row added must be
// readable to its end: texts terminated, lists null-terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "added_device.h"
#include "device_table.h"
#include "devices_log.h"
#include "parse_xml_file.h"

namespace {

void Discard(int, const char*, const char*) {}

std::size_t Touch(const char* text) { return text ? std::strlen(text) : 0; }

std::size_t TouchList(const OPT_INFO& info) {
    std::size_t total = 0;
    for (const char* const* p = OptInfoNames(info); p && *p; ++p) total += Touch(*p);
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The comma expression installs the silent sink inside a static's one-time initialisation, so
    // it runs on the first input and not again.
    static const bool quiet = (SetDevicesLogSink(&Discard), true);
    (void)quiet;
    // The table is global and outlives one input, so rows left from an earlier run would blur
    // which input caused a failure.
    RemoveAddedDevices();
    ParseXMLFile reader("fuzz-devicetable.xml");
    if (reader.InitXMLMemory(reinterpret_cast<const char*>(data), size))
        reader.AppendDevicesFromDocument();
    // Volatile, so the compiler cannot drop the strlen reads whose results nobody uses.
    volatile std::size_t sink = 0;
    // Rows past the built-in count are the ones the XML added.
    for (std::size_t i = QOR_BUILTIN_DEVICE_COUNT; i < g_taSupportDevList.size(); ++i) {
        const DEVICE_OPTION_CONTROL& row = g_taSupportDevList[i];
        sink = sink + Touch(row.pszManufacturer) + Touch(row.pszType) + Touch(row.pszModelName) +
               TouchList(row.tSource) + TouchList(row.tBackground);
        (void)GetDevCtlByDevInfo(row.iVendorId, row.iProductId);
    }
    RemoveAddedDevices();
    return 0;
}
