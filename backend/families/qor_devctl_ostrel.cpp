#include "qor_devctl_ostrel.h"

#include "family_checks.h"
#include "family_device_check.h"

namespace {

using namespace propchecks;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {50, "qx-8944GO"},
};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::Brightness, Check::Contrast, Check::HtType, Check::JpegQuality, Check::Df, Check::BgColor,
    Check::DropoutColor, Check::Emphasis, Check::PageAutoPriority, Check::BlankSensitivity, Check::BlackDotsRatio,
    Check::WhiteDotsRatio, Check::SqvrVariance, Check::Shadow, Check::Gamma,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlOstrel::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::CroppingFirst, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::MaxPaper, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/false, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on

}  // namespace

uint32_t QorDevCtlOstrel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlOstrel::DoCheckDeviceCondition", kProducts, {}, kFamilyProductMismatch});
}

uint32_t QorDevCtlOstrel::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
