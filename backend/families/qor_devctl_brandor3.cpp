#include "qor_devctl_brandor3.h"

#include "family_filter.h"
#include "family_device_check.h"
#include "family_mode_pages.h"
#include "family_window.h"

namespace {

using namespace imagefilter;

using namespace modepages;
using namespace window;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {44, "qx-8494"},
    {84, "qx-2414"},
    {88, "qx-2244"},
};

// Mode pages, as the Part's order table gives them (Brandor4 uses them too).
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kDuplexOrder, When::Always},
    {kDoubleFeed, When::Always},
    {kDropout, When::DropoutRule},
    {kBufferedFeed, When::Always},
    {kPageLength, When::Always},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Any, Priority::Any, {0x04, 0x80, 0x00, 0xC0}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xC0}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlBrandor3::DoScanModeSetting",
                                        Control::Off,
                                        kModeOrder,
                                        Protection::None,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window (Brandor4 uses it too): no large papers; with colour detection
// by the scanner the automatic length is the area's own; the scanner makes
// the composition when it processes the image.
constexpr FamilyWindow kWindow = {"QorDevCtlBrandor3::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/624,
                                  /*maxWidth=*/10448,
                                  kShortMaxLength,
                                  Texts::B,
                                  {10448.0, {Condition::Never, 0, 0}, ColourDetectLength::AfterMergeKeepArea, 0,
                                   kStandardMergeLength, kShortBandLength},
                                  Composition::ByModeWithScannerProcessing,
                                  false,
                                  false,
                                  false};

const KEZT_S_SQVREX SQVRParamBrandor3[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlBrandor3::DoImageProc",
                                  imagefilter::Form::Second,
                                  SQVRParamBrandor3,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlBrandor3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlBrandor3::DoCheckDeviceCondition", kProducts, {}, kFamilyNoHardwareMatch});
}

uint32_t QorDevCtlBrandor3::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlBrandor3::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlBrandor3::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
