// The device-condition check every family runs when its scanner is opened:
// the INQUIRY product must be the one the family expects for the device type.
#pragma once

#include "family_rows.h"

#include <cstdint>

class QorDevCtlQxzavrin;

struct FamilyProduct {
    int32_t devType;
    const char* product;  // as printed; compared space padded to 16 characters
};

struct FamilyProductTable {
    const char* function;  // the qualified name the check logs under
    FamilyRows<FamilyProduct> products;
    FamilyRows<int32_t> addedTypes;  // device-table types accepted as they are
    const char* failureText;
};

// "ProductID", an ideographic space, the code's name.
constexpr const char* kFamilyProductMismatch = "ProductID\xE3\x80\x80QX_ERR_CTL_NOT_SUPPORT";
constexpr const char* kFamilyNoHardwareMatch = "no match with hardware type";

// 0 when the scanner is one the table lists for its type; the INQUIRY's own
// code when that fails; 0xD0000002 (with the table's text) otherwise.
uint32_t CheckFamilyDevice(QorDevCtlQxzavrin& ctl, const FamilyProductTable& table);
