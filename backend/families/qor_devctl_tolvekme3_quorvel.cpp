#include "qor_devctl_tolvekme3_quorvel.h"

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
    {47, "qx-8344"},
    {48, "qx-8844"},
    {69, "qx-834UI"},
    {75, "qx-834HT"},
};
constexpr int32_t kAddedTypes[] = {1002};

// Mode pages: 32, 3C, 38, [35 unless flatbed], 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x08}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlTolvekME3Quorvel::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kCommonOrderNoDuplexOnFlatbed,
                                        Protection::Standard,
                                        Background::FlatbedWhiteNeverAuto,
                                        Prepick::FlatbedOn,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no business card; the flatbed gets the front window.
constexpr FamilyWindow kWindow = {"QorDevCtlTolvekME3Quorvel::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FlatbedFront,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Flatbed, 14592.0, 22624.0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

const KEZT_S_SQVREX SQVRParamTolvekME3Quorvel[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlTolvekME3Quorvel::DoImageProc",
                                  imagefilter::Form::Base,
                                  SQVRParamTolvekME3Quorvel,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlTolvekME3Quorvel::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlTolvekME3Quorvel::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlTolvekME3Quorvel::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
