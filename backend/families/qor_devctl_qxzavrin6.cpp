#include "qor_devctl_qxzavrin6.h"

#include "family_device_check.h"

namespace {

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {76, "qx-2754"},  {77, "qx-2054"},  {78, "qx-2784"}, {79, "qx-2084"}, {80, "qx-2764"}, {81, "qx-2064"},
    {82, "qx-2764F"}, {83, "qx-2064F"}, {85, "qx-2564"}, {86, "qx-2594"}, {87, "qx-2204"}, {89, "qx-2244F"},
};
constexpr int32_t kAddedTypes[] = {1000};

}  // namespace

uint32_t QorDevCtlQxZavrin6::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlQxZavrin6::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}
