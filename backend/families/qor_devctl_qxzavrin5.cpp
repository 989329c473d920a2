#include "qor_devctl_qxzavrin5.h"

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
    {28, "qx-8724"},   {29, "qx-8024"},   {30, "qx-8734"},   {31, "qx-8034"},   {32, "qx-144M"},   {34, "qx-8714"},
    {35, "qx-8014"},   {36, "qx-8796"},   {37, "qx-8096"},   {38, "qx-8794"},   {39, "qx-8094"},   {40, "qx-8706"},
    {41, "qx-8006"},   {42, "qx-8704"},   {43, "qx-8004"},   {52, "qx-8794RA"}, {53, "qx-8794OQ"}, {54, "qx-8794B"},
    {55, "qx-8796RA"}, {56, "qx-8796OQ"}, {57, "qx-8796B"},  {58, "qx-8714RA"}, {59, "qx-8714OQ"}, {60, "qx-8714J"},
    {61, "qx-8714B"},  {62, "qx-8714HT"}, {63, "qx-8734RA"}, {64, "qx-8734OQ"}, {65, "qx-8734J"},
};
constexpr int32_t kAddedTypes[] = {1001, 1007};

// Mode pages, as the Part's order table gives them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kPageLength, When::Always},
    {kDoubleFeed, When::Always},
    {kDuplexOrder, When::Always},
    {kBufferedFeed, When::Always},
    {kBackground, When::BackgroundOffered},
    {kDropout, When::DropoutRule},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginB},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlQxzavrin5::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kModeOrder,
                                        Protection::Standard,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/true,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no large papers, nor automatic size with overscan; the scanner
// makes the composition when it processes the image, unless it detects
// colour; raw overscan lengths are aligned too.
constexpr FamilyWindow kWindow = {"QorDevCtlQxzavrin5::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FlatbedFront,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/10624,
                                  kStandardMaxLength,
                                  Texts::B,
                                  {10976.0, {Condition::Flatbed, 10206.03893294881, 14032.0},
                                   ColourDetectLength::BeforeMerge, 16802.16409516943, kStandardMergeLength,
                                   kStandardBandLength},
                                  Composition::ByModeUnlessColourDetect,
                                  /*refuseAutoSizeWithOverscan=*/true,
                                  false,
                                  /*alignRawOverscanLength=*/true};

const KEZT_S_SQVREX SQVRParamZavrin5[3] = {kSqvrRows[0], kSqvrRows[1], kSqvrRows[2]};
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlQxzavrin5::DoImageProc",
                                  imagefilter::Form::Second,
                                  SQVRParamZavrin5,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

}  // namespace

uint32_t QorDevCtlQxzavrin5::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlQxzavrin5::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlQxzavrin5::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlQxzavrin5::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlQxzavrin5::DoBatch");
}

uint32_t QorDevCtlQxzavrin5::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

uint32_t QorDevCtlQxzavrin5::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}
