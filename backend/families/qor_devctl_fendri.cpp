#include "qor_devctl_fendri.h"

#include "family_device_check.h"
#include "family_mode_pages.h"

namespace {

using namespace modepages;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {70, "qx-824UI"}, {71, "qx-8544"}, {72, "qx-8244"}, {73, "qx-8294"}, {74, "qx-824HT"},
};
constexpr int32_t kAddedTypes[] = {1003};

// clang-format off
// Mode pages, as the Part's order table gives them.
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kPageLength, When::Always},
    {kDoubleFeed, When::Always},
    {kDuplexOrder, When::Always},
    {kBufferedFeed, When::Always},
    {kBackground, When::BackgroundOffered},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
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
                                        kModeOrder,
                                        Protection::Fendri,
                                        Background::NeverAuto,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/true,
                                        /*scanModeFeed=*/false};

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
