#include "qor_devctl_tolvekme3_quorvel.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {47, "qx-8344"},
    {48, "qx-8844"},
    {69, "qx-834UI"},
    {75, "qx-834HT"},
};
constexpr int32_t kAddedTypes[] = {1002};

}  // namespace

uint32_t QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}
