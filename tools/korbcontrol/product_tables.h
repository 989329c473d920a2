// The per-model tables: products (matched by leading characters) with their
// extended rows, support functions and device-dependent values (matched by
// the whole name). Built-in rows come first; devicetable.xml devices are
// appended behind them, so a built-in row always answers first.
#pragma once

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "korbcontrol_exports.h"

namespace korb {

struct _PRODUCTTABLE {
    uint16_t wVendorLength;
    const char* pszVendor;
    uint16_t wMatchLength;  // leading characters of the model name that must equal the product
    const char* pszProduct;
};

// Flags of the extended row.
constexpr uint32_t kExPaperSizeValid = 0x001;
constexpr uint32_t kExPixelsFromRow = 0x004;
constexpr uint32_t kExInterfaceValid = 0x010;
constexpr uint32_t kExResolutionsFromRow = 0x100;

struct _PRODUCTTABLEEX {
    uint32_t dwFlags;
    uint32_t dwPaperSizeType;  // 1, 2, 3 or 5
    uint64_t qwPixels[2];
    int16_t sInterfaceType;    // 1, 2 or 16
    uint32_t dwFeature;
    uint16_t wResolution[6];
};

constexpr int kSupportFunctionCount = 13;
constexpr int kDeviceValueCount = 9;

struct _TVP_SUPPORT_FUNC_TBL {
    const char* pszModel;
    int32_t iFlag[kSupportFunctionCount];
};

struct _TVP_DEV_VALUE_TBL {
    const char* pszModel;
    int32_t iValue[kDeviceValueCount];  // -1: the model has no such value
};

extern std::vector<_PRODUCTTABLE> g_taProductTbl;
extern std::vector<_PRODUCTTABLEEX> g_taProductExTbl;
extern std::vector<_TVP_SUPPORT_FUNC_TBL> g_taTvpSupFunTbl;
extern std::vector<_TVP_DEV_VALUE_TBL> g_taDevValTbl;

// Answers for the active model.
int SupportFunction(int function);
int DeviceValue(int value);

// The product row of a model and the extended row that belongs to it; either
// may be null.
struct ProductRows {
    const _PRODUCTTABLE* product = nullptr;
    const _PRODUCTTABLEEX* extended = nullptr;
};
ProductRows FindProductRows(const char* model);

// One device of devicetable.xml appended to all four tables from the rows
// its device type selects; false (nothing appended) for a type that selects
// none.
bool AppendFileDevice(const char* product, const char* vendor, int32_t deviceType);

// Back to the built-in rows only.
void ResetModelTables();

}  // namespace korb
