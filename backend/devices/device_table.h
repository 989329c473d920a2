// The device table: one row per supported model, found by USB vendor and
// product id. The built-in rows are in place once the library is loaded;
// devicetable.xml appends its rows behind them (see devicetable_xml.h).
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <deque>

// Settings of one option whose value list differs by model.
struct OPT_INFO {
    int32_t iSupport;    // 0: the option does not exist for the model
    const void* pvList;  // source, background, prepick: null-terminated names;
                         // sleep timer: a SANE_Range; null where unsupported
    int32_t iDefault;    // value-table id, or minutes for the sleep timer
};

inline const char* const* OptInfoNames(const OPT_INFO& info) {
    return static_cast<const char* const*>(info.pvList);
}
inline const SANE_Range* OptInfoRange(const OPT_INFO& info) {
    return static_cast<const SANE_Range*>(info.pvList);
}

struct DEVICE_OPTION_CONTROL {
    int32_t iVendorId;
    int32_t iProductId;
    const char* pszManufacturer;
    const char* pszType;
    const char* pszModelName;
    int32_t iDevType;
    OPT_INFO tSource;
    OPT_INFO tBackground;
    OPT_INFO tPrepick;
    OPT_INFO tSleepMode;
    const char* pszIccProfile;  // never read: no sRGB conversion entry exists
    int32_t iIsNet;             // consulted only for device type 1000
    int32_t iIsImprinter;       // consulted only for device type 1000
};

// Value ids of the source and background value tables.
enum {
    QOR_SOURCE_FLATBED = 0,
    QOR_SOURCE_ADF_FRONT = 1,
    QOR_SOURCE_ADF_BACK = 2,
    QOR_SOURCE_ADF_DUPLEX = 3,
};
enum {
    QOR_BGCOLOR_WHITE = 0,
    QOR_BGCOLOR_BLACK = 1,
};

// Device type ids.
constexpr int32_t QOR_DEVTYPE_INVALID = -1;
constexpr int32_t QOR_DEVTYPE_BUILTIN_MAX = 89;
constexpr int32_t QOR_DEVTYPE_XML_FIRST = 1000;  // Zavrin6
constexpr int32_t QOR_DEVTYPE_XML_LAST = 1007;   // flatbed-only Zavrin5

constexpr std::size_t QOR_BUILTIN_DEVICE_COUNT = 90;

// The 90 built-in rows in table order, then the devicetable.xml rows in file
// order. A deque, so that pointers to rows stay valid when rows are appended.
extern std::deque<DEVICE_OPTION_CONTROL> g_taSupportDevList;

// The opened device, set when its option list is built.
extern const DEVICE_OPTION_CONTROL* g_tpDevCtlInfo;  // null before the first open
extern int32_t g_iDevType;                           // -1 before the first open
extern const OPT_INFO* g_tpOptListInfo;              // &g_tpDevCtlInfo->tSource

// The first row with both ids, or null. Built-in rows therefore win over
// devicetable.xml rows with the same ids.
const DEVICE_OPTION_CONTROL* GetDevCtlByDevInfo(int vendor, int product);
