#include "qor_devctl_nurvio.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {51, "qx-244L"},
};
constexpr int32_t kAddedTypes[] = {1005};

}  // namespace

uint32_t QorDevCtlNurvio::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlNurvio::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyNoHardwareMatch});
}
