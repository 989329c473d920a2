#include "qor_devctl_tolvekme3.h"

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
    {49, "qx-8844N"},
};
constexpr int32_t kAddedTypes[] = {1006};

// Mode pages, as the Part's order table gives them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kPageLength, When::Always},
    {kDoubleFeed, When::Always},
    {kBufferedFeed, When::Always},
    {kBackground, When::BackgroundOffered},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginB},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlTolvekME3::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kModeOrder,
                                        Protection::Standard,
                                        Background::FeederFrontOnly,
                                        Prepick::FeederFrontOnly,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: the flatbed and the feeder front only; no merge rule.
constexpr FamilyWindow kWindow = {"QorDevCtlTolvekME3::DoSetWindowInfo",
                                  /*refusedPaperCodes=*/0,
                                  Sides::FrontOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Flatbed, 14592.0, 22624.0}, ColourDetectLength::None, 0,
                                   nullptr, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

const KEZT_S_SQVREX SQVRParamTolvekME3[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlTolvekME3::DoImageProc",
                                  imagefilter::Form::Base,
                                  SQVRParamTolvekME3,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlTolvekME3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlTolvekME3::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlTolvekME3::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlTolvekME3::DoBatch");
}

uint32_t QorDevCtlTolvekME3::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlTolvekME3::DoClearBuffer");
}

uint32_t QorDevCtlTolvekME3::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlTolvekME3::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
