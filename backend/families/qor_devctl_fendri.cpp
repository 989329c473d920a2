#include "qor_devctl_fendri.h"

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
    {70, "qx-824UI"}, {71, "qx-8544"}, {72, "qx-8244"}, {73, "qx-8294"}, {74, "qx-824HT"},
};
constexpr int32_t kAddedTypes[] = {1003};

// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld | kCropAutoSize, Tri::No, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x80}, Variable::None},
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Speed, {0x83, 0x80, 0x80, 0x80}, Variable::None},
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Accuracy, {0x00, 0x80, 0x00, 0xC0}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0xC0}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlFendri::DoScanModeSetting",
                                        Control::Off,
                                        kCommonOrder,
                                        Protection::Fendri,
                                        Background::NeverAuto,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/true,
                                        /*scanModeFeed=*/false};

// Window: no business card; short pages above 200 dpi.
constexpr uint32_t kMaxLength[4] = {266400, 151504, 43776, 24768};
constexpr double kBandLength[4] = {265538.00720980536, 151504.0, 42309.255948089405, 21906.627974044703};
constexpr FamilyWindow kWindow = {"QorDevCtlFendri::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/15000,
                                  kMaxLength,
                                  Texts::A,
                                  {15000.0, {Condition::CroppingOld, 0, 21906.627974044703}, ColourDetectLength::None,
                                   0, kStandardMergeLength, kBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

const KEZT_S_SQVREX SQVRParamFendri[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlFendri::DoImageProc",
                                  imagefilter::Form::Second,
                                  SQVRParamFendri,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlFendri::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlFendri::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlFendri::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlFendri::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlFendri::DoClearBuffer");
}

uint32_t QorDevCtlFendri::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlFendri::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
