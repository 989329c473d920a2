#include "qor_devctl_pellax_l.h"

#include "family_checks.h"
#include "family_mode_pages.h"
#include "family_window.h"

namespace {

using namespace modepages;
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
using namespace window;

// Mode pages, in the order the family sends them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kDuplexOrder, When::Always},
    {kDoubleFeed, When::Always},
    {kBufferedFeed, When::Always},
    {kPageLength, When::Always},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Any, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlPellaxL::DoScanModeSetting",
                                        Control::Off,
                                        kModeOrder,
                                        Protection::None,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no business card; a wider overscan margin and its own lengths.
constexpr uint32_t kMaxLength[4] = {266400, 151504, 129960, 43776};
constexpr double kMergeLength[2] = {43077.255948089405, 22674.627974044703};
constexpr double kBandLength[4] = {266306.00720980536, 151504.0, 129847.48666186012, 43077.255948089405};
constexpr FamilyWindow kWindow = {"QorDevCtlPellaxL::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/2272,
                                  /*maxWidth=*/14688,
                                  kMaxLength,
                                  Texts::A,
                                  {14688.0, {Condition::CroppingOld, 0, 22674.627974044703}, ColourDetectLength::None,
                                   0, kMergeLength, kBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

}  // namespace

uint32_t QorDevCtlPellaxL::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }

uint32_t QorDevCtlPellaxL::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlPellaxL::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }
