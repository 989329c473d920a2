#include "qor_devctl_gorvane.h"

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
    {45, "qx-8134"}, {46, "qx-8124"}, {66, "qx-8134RA"}, {67, "qx-8134OQ"}, {68, "qx-8134J"},
};
constexpr int32_t kAddedTypes[] = {1004};

// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginA},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlGorvane::DoScanModeSetting",
                                        Control::Off,
                                        kCommonOrder,
                                        Protection::Standard,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: every paper code, no flatbed window.
constexpr FamilyWindow kWindow = {"QorDevCtlGorvane::DoSetWindowInfo",
                                  /*refusedPaperCodes=*/0,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Never, 0, 0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

const KEZT_S_SQVREX SQVRParamGorvane[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlGorvane::DoImageProc",
                                  imagefilter::Form::Base,
                                  SQVRParamGorvane,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlGorvane::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlGorvane::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlGorvane::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlGorvane::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlGorvane::DoBatch");
}

uint32_t QorDevCtlGorvane::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlGorvane::DoClearBuffer");
}

uint32_t QorDevCtlGorvane::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlGorvane::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
