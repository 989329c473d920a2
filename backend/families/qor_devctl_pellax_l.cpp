#include "qor_devctl_pellax_l.h"

#include "family_checks.h"

namespace {

using namespace propchecks;

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::HtType, Check::JpegQuality, Check::Df, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::SqvrVariance, Check::Shadow, Check::Gamma, Check::HolePunchFillColor,
    Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlPellaxL::DoCheckPropList",
    kSourceResolutionMode,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 1, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::AdfMax, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"PELLAX", {Mm(5588), Mm(3175), Mm(2700), kMm863_6}},
    /*overscanNeeds=*/kOverscanFree, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on

}  // namespace

uint32_t QorDevCtlPellaxL::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
