#include "qor_devctl_brandor3.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {44, "qx-8494"},
    {84, "qx-2414"},
    {88, "qx-2244"},
};

}  // namespace

uint32_t QorDevCtlBrandor3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlBrandor3::DoCheckDeviceCondition", kProducts, {}, kFamilyNoHardwareMatch});
}
