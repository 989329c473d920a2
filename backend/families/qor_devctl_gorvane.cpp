#include "qor_devctl_gorvane.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {45, "qx-8134"}, {46, "qx-8124"}, {66, "qx-8134RA"}, {67, "qx-8134OQ"}, {68, "qx-8134J"},
};
constexpr int32_t kAddedTypes[] = {1004};

}  // namespace

uint32_t QorDevCtlGorvane::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlGorvane::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}
