#include "qor_devctl_pellax.h"

#include "family_checks.h"

namespace {

using namespace propchecks;

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::JpegType,
    Check::JpegQuality, Check::Df, Check::BgColor, Check::PaperProtection, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BwMode, Check::IqvrSensitivity, Check::IqvrBackground, Check::SqvrVariance,
    Check::PageAutoPriority, Check::Shadow, Check::Gamma, Check::HolePunchPair, Check::BackSidePair,
    Check::ColorCleanup, Check::ColorCleanupCleanness, Check::StapleDetection, Check::SkewCorrection,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlPellax::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::AdfMax, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"PELLAX", {Mm(6096), Mm(5461), Mm(4064), kMm863_6}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0, 2}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on

}  // namespace

uint32_t QorDevCtlPellax::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
