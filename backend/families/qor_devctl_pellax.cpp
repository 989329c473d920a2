/*
 * Replaces three steps of the controller it derives from: property checks, mode pages and window
 * setup. Each override gives the controller and a constant table to a shared helper, and
 * everything else is inherited from QorDevCtlQxZavrin6. The tables overlap in meaning, since the
 * croppings that allow automatic size appear both in the property checks and in the page-length
 * rows.
 */
#include "qor_devctl_pellax.h"

#include "family_checks.h"
#include "family_mode_pages.h"
#include "family_window.h"

namespace {

using namespace modepages;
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
using namespace window;

// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Speed, {0x87, 0x80, 0x80, 0xC8}, Variable::SkewCorrection},
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Accuracy, {0x04, 0x80, 0x00, 0xC8}, Variable::SkewCorrection},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::SkewCorrection},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::SkewCorrection},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlPellax::DoScanModeSetting",
                                        Control::Off,
                                        kCommonOrder,
                                        Protection::Pellax,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no business card; short pages above 400 dpi.
constexpr uint32_t kMaxLength[4] = {301920, 260400, 194400, 43776};
constexpr double kBandLength[4] = {289541.0987743331, 259537.2343186734, 193528.73251622205, 42309.255948089405};
// Old cropping has a length of its own, about 21906.6, well under even the smallest kMaxLength
// entry. The width limit 14688 is written twice, once as an integer and once as a double.
constexpr FamilyWindow kWindow = {"QorDevCtlPellax::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14688,
                                  kMaxLength,
                                  Texts::A,
                                  {14688.0, {Condition::CroppingOld, 0, 21906.627974044703}, ColourDetectLength::None,
                                   0, kStandardMergeLength, kBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

}  // namespace

// Croppings 0 and 2 may use automatic size here, so kPageLength needs rows that cover both. Mode 1
// is not in the accepted set.
uint32_t QorDevCtlPellax::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }

// For kCropOld with automatic size, speed gives 87 80 80 C8 and accuracy 04 80 00 C8. Without
// automatic size both rows are passed over and the final row gives zeros. Every row names
// SkewCorrection, so that setting can still alter the bytes chosen.
uint32_t QorDevCtlPellax::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// Only the feeder side is described, and the merge lengths are the standard ones, while the
// maximum and band lengths are this family's own.
uint32_t QorDevCtlPellax::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }
