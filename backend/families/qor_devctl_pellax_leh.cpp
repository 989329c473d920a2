#include "qor_devctl_pellax_leh.h"

#include "family_checks.h"

namespace {

using namespace propchecks;

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::JpegType,
    Check::JpegQuality, Check::Df, Check::BgColor, Check::DropoutColor, Check::Emphasis, Check::BlankSensitivity,
    Check::BwMode, Check::IqvrSensitivity, Check::IqvrBackground, Check::SqvrVariance, Check::PageAutoPriority,
    Check::Shadow, Check::Gamma, Check::HolePunchPair, Check::BackSidePair, Check::ColorCleanup,
    Check::ColorCleanupCleanness,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlPellaxLEH::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::AdfMax, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"PELLAXLEH", {Mm(5588), Mm(3175), Mm(2700), kMm863_6}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0, 2}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on

}  // namespace

uint32_t QorDevCtlPellaxLEH::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
