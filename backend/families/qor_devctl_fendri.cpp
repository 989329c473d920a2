#include "qor_devctl_fendri.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {70, "qx-824UI"}, {71, "qx-8544"}, {72, "qx-8244"}, {73, "qx-8294"}, {74, "qx-824HT"},
};
constexpr int32_t kAddedTypes[] = {1003};

}  // namespace

uint32_t QorDevCtlFendri::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlFendri::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}
