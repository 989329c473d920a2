#include "qor_devctl_pellax_l.h"

#include "family_mode_pages.h"

namespace {

using namespace modepages;

// Mode pages, as the Part's order table gives them.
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

}  // namespace

uint32_t QorDevCtlPellaxL::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}
