#include "qor_devctl_nurvio.h"

#include "family_checks.h"
#include "family_device_check.h"

namespace {

using namespace propchecks;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {51, "qx-244L"},
};
constexpr int32_t kAddedTypes[] = {1005};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::HtType, Check::JpegQuality, Check::Df, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::SqvrVariance, Check::Shadow,
    Check::Gamma, Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness, Check::EdgeFiller,
    Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlNurvio::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::CroppingFirst, "QX_ERR_CTL_PAPER_SIZE(2st)", "50.8mm check error", /*topEdge=*/false,
    CustomWidth::MaxPaperUnlessMerged, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"NURVIO", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kOverscanFree, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on

}  // namespace

uint32_t QorDevCtlNurvio::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlNurvio::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyNoHardwareMatch});
}

uint32_t QorDevCtlNurvio::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
