#include "qor_devctl_ostrel.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {50, "qx-8944GO"},
};

}  // namespace

uint32_t QorDevCtlOstrel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlOstrel::DoCheckDeviceCondition", kProducts, {}, kFamilyProductMismatch});
}
