#include "qor_devctl_tolvekme3.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {49, "qx-8844N"},
};
constexpr int32_t kAddedTypes[] = {1006};

}  // namespace

uint32_t QorDevCtlTolvekME3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}
