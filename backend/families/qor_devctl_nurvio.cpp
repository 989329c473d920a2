/*
 * Fits one scanner family to a set of shared helpers by means of constant tables. Nearly every
 * method passes the controller and one table to a helper that does the work, so a change in
 * behaviour usually means editing a table, not a method. Property checks, mode pages, window,
 * library requests, filter and page processing each have their own table, and a few settings are
 * repeated between them and must be kept in step. ScannerControl is the exception: it runs its own
 * command and status exchange, and the mode-page step receives it as a callback. ScanPrepare takes
 * DoInitNurvio the same way.
 */
#include "qor_devctl_nurvio.h"

#include "family_start.h"
#include "buffer_pair_entry.h"
#include "family_checks.h"
#include "family_filter.h"
#include "family_device_check.h"
#include "dravo_log.h"
#include "family_mode_pages.h"
#include "family_pipeline.h"
#include "nurvio_saturation.h"
#include "family_select.h"
#include "family_window.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_usb_port.h"

namespace {

using namespace propchecks;
using namespace selectfunc;
using namespace imagefilter;

using namespace modepages;
using namespace window;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {51, "qx-244L"},
};
// Type 1005 reaches the device check through this list and has no entry in kProducts. It still
// needs its own row in kSelectKeys, where it shares the key of type 51.
constexpr int32_t kAddedTypes[] = {1005};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::HtType, Check::JpegQuality, Check::Df, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::SqvrVariance, Check::Shadow,
    Check::Gamma, Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness, Check::EdgeFiller,
    Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlNurvio::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::CroppingFirst, "QX_ERR_CTL_PAPER_SIZE(2st)", "50.8mm check error", /*topEdge=*/false,
    CustomWidth::MaxPaperUnlessMerged, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"NURVIO", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kOverscanFree, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages, in the order the family sends them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kDsfic, When::Always},
    {kAutoColor, When::Always},
    {kDuplexOrder, When::Always},
    {kDoubleFeed, When::Always},
    {kBufferedFeed, When::Always},
    {kPageLength, When::Always},
    {kPaperType, When::Always},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Any, Priority::Any, {0x04, 0x80, 0x00, 0xC0}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xC0}, Variable::ScanModeFlag},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::ScanModeFlag},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlNurvio::DoScanModeSetting",
                                        Control::ScanModeFlag,
                                        kModeOrder,
                                        Protection::Fixed8880,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/true};

// Window: no large papers; a custom paper scans the whole page; the
// scan-mode flag gives a short automatic length.
constexpr FamilyWindow kWindow = {"QorDevCtlNurvio::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/624,
                                  /*maxWidth=*/10368,
                                  kShortMaxLength,
                                  Texts::B,
                                  {10368.0, {Condition::ScanModeFlag, 0, 17440.0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kShortBandLength},
                                  Composition::Colour,
                                  false,
                                  /*customPaperTakesPage=*/true,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x100, kSide},
    {FUNC_BPD, 0x40, kLevels},
};
// The text is looked up separately from the control flags, so this order can differ from
// kSelectOrder. As it stands, a failed request holding both functions reports the white-crop text,
// because that row comes first.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_BPD, "bpd error"},
};
// These keys begin with a capital Q, while the INQUIRY name in kProducts is lower case. An exact
// comparison would treat the two spellings as different, so one string can't stand in for the
// other.
constexpr SelectKey kSelectKeys[] = {
    {51, "Qx-244L"}, {1005, "Qx-244L"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlNurvio::DoSelectFunc", /*accepted=*/0x1040, ArgumentChecks::Standard,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/true, /*scanModeFlag=*/true,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlNurvio::DoImageProc",
                                  imagefilter::Form::Base,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlNurvio::ImageProcess",
                                                    /*flatbedLeftAligned=*/false,
                                                    /*overscanFill=*/255,
                                                    "ImageCropForOverscan Parameter Error",
                                                    "ImageCropForOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b001,
                                                    {pagepipeline::Crop::Brandor3,
                                                     "DoSelectFunc Parameter Error",
                                                     "DoSelectFunc Out Of Memory"},
                                                    pagepipeline::BlankErrors::Brandor3,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true,
                                                    pagepipeline::Decode::Nurvio,
                                                    pagepipeline::Holes::None,
                                                    /*merging=*/true,
                                                    nullptr};

// Buffer-pair page entry.
constexpr const char* kLongCropText =
    "DoSelectFunc FUNC_PHR/FUNC_DUPPHR/FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_Brandro2/FUNC_TAB Error";
// The function name is the same as in kPipeline, so the name alone doesn't tell which ImageProcess
// overload wrote a log line. Both tables also hold their own overscanFill of 255 and
// flatbedLeftAligned of false; changing one leaves the other as it was.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlNurvio::ImageProcess",
                                                 bufferpair::RawFix::ColourSwap,
                                                 /*flatbedLeftAligned=*/false,
                                                 /*overscanFill=*/255,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::WhiteCrop,
                                                 kLongCropText,
                                                 kLongCropText,
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::Nurvio};

}  // namespace

uint32_t QorDevCtlNurvio::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlNurvio::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyNoHardwareMatch});
}

// The accepted sets in kPropChecks leave out source 0 and mode 1, so a newly supported value has
// to be added there first. Automatic size for cropping 0 is written twice, as Bits({0}) in
// kPropChecks and as 0b001 in kPipeline, and both must change together.
uint32_t QorDevCtlNurvio::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// In kPageLength the first matching row wins, so the kCropAny row must stay last. For example,
// kCropOld with automatic size gives 04 80 00 C0, while kCropOld without it drops through to the
// last row and starts from four zero bytes.
uint32_t QorDevCtlNurvio::DoScanModeSetting() {
    // The lambda calls through this class, which selects the F1 form of ScannerControl. A call
    // through the base type would find the command set's form that this one hides.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// The port is handed over along with the controller. The literal false is where this family
// departs from Ostrel, which passes true to the same helper.
uint32_t QorDevCtlNurvio::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlNurvio::DoBatch");
}

// Returns a separate code for each stage that can fail: sending the command, reading the status,
// and a status other than zero. m_port must be set before the call, since it is used at once and
// the constructor's default is null.
uint32_t QorDevCtlNurvio::ScannerControl(bool bOn) {
    static const char* const kFunction = "QorDevCtlNurvio::ScannerControl";
    WriteLog(LOG_TRACE, kFunction, "start");
    // Only three bytes are listed; the language sets the other seven to zero. Switching on
    // therefore sends F1 0F 02 followed by zeros, and switching off sends F1 followed by nine
    // zeros.
    const uint8_t cdb[10] = {0xF1, static_cast<uint8_t>(bOn ? 0x0F : 0x00), static_cast<uint8_t>(bOn ? 0x02 : 0x00)};
    // Held in a local until the method returns, on the error paths too, so that the command and
    // its status read belong to one exchange. Don't narrow its scope to the write alone.
    auto exchange = m_port->LockExchange();
    // Set after the exchange is taken and before the first transfer, so the long limit is in place
    // for both the command and the status read.
    m_port->SetUsbTimeOut(kQxLongTimeoutMs);
    if (RawWriteCommand(cdb, sizeof cdb) != QX_OK) {
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_COMMAND");
        return QX_ERR_CTL_COMMAND;
    }
    uint8_t status = 0;
    // The return code is tested before the byte is used, because status starts at zero and would
    // otherwise look like a good result after a failed read.
    if (RawReadStatus(&status) != QX_OK) {
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_STATUS");
        return QX_ERR_CTL_STATUS;
    }
    // Stored before the test below, so a bad status is kept for later inspection. When the command
    // or the read fails, the method has already returned and the member keeps its earlier value.
    m_byScsiStatus = status;
    if (status != 0) {
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_STATUS_NOT_GOOD");
        return QX_ERR_CTL_STATUS_NOT_GOOD;
    }
    WriteLog(LOG_TRACE, kFunction, "end");
    return QX_OK;
}

// kWindow holds 10368 twice, as maxWidth and as the first value of the nested length group. They
// are separate settings, as Ostrel's table shows with 10624 and 10976, so a new width means
// looking at both.
uint32_t QorDevCtlNurvio::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// The first row of kSelectOrder found in the request decides the control flags. A request with
// only FUNC_BPD passes over the white-crop row and takes 0x40 with kLevels; one with both
// functions stops at white crop and takes 0x100 with kSide.
int QorDevCtlNurvio::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// kFilter sets grayToOut, unlike Ostrel's table, so a gray result can leave through cpOut instead
// of replacing the colour image in cpImage.
uint32_t QorDevCtlNurvio::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

uint32_t QorDevCtlNurvio::ScanPrepare() {
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlNurvio::ScanPrepare", "DoInitNurvio() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::None};
    // Initialisation is passed as a callback, so the shared preparation decides when it runs. The
    // failure text in kPrepare names DoInitNurvio and has to follow if that method is renamed.
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitNurvio(); });
}

// Asks for the default pages only, whereas Ostrel's counterpart also asks for the counter page.
uint32_t QorDevCtlNurvio::DoInitNurvio() {
    return familystart::SendInitPages(*this, "QorDevCtlNurvio::DoInitNurvio", familystart::InitPages::DefaultsOnly);
}

uint32_t QorDevCtlNurvio::DoStartScan() {
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlNurvio::DoStartScan", familystart::kFeederOnly, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// An identity table maps each level to itself, 128 to 128 for instance, so the tables sent here
// leave tones unchanged.
uint32_t QorDevCtlNurvio::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlNurvio::DoSendLUTTable"); }

// This overload goes with RunsFamilyPagePipeline returning true in the header; the two should be
// changed together.
uint32_t QorDevCtlNurvio::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

// Uses no controller state, and takes the destination first. It returns 1 for success and 0 when
// memory runs out, so its result must not be compared with QX_OK like those of the uint32_t
// methods.
int QorDevCtlNurvio::AdjustSATForNurvio(_HX5IMG* dst, _HX5IMG* src) { return nurviosat::AdjustSaturation(dst, src); }

// Buffers and sizes are passed by address, which lets the entry hand back a different buffer or
// length for either side.
uint32_t QorDevCtlNurvio::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
