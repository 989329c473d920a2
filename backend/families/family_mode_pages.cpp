/*
 * Translates the controller's properties into the scanner's mode pages and sends them in the order
 * a family's row gives. SendFamilyModePages first applies the row's scanner-control rule and,
 * where due, the automatic-colour setup; then it walks the steps, asks StepDue whether each
 * applies, lets BuildPage fill the bytes and passes them to ModeSelect. The first failure is
 * logged through Failed and ends the sequence. The remaining functions each send one fixed page:
 * ClearDeviceBuffer and ReserveDevice through ModeSelect, ExchangeBatch by its own command, data
 * and status exchange, with m_bLocalOccupy remembering the batch state.
 */
#include "family_mode_pages.h"

#include "dravo_log.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_usb_port.h"

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

using namespace modepages;

namespace {

constexpr uint8_t kSourceFlatbed = 0;
constexpr uint8_t kColour = 3;
constexpr int32_t kAutoPaperSize = 15;
constexpr uint8_t kCheckCondition = 2;

// An Off/On/Hardware-setting value as the first of the three codes it picks.
int SettingIndex(uint8_t setting) { return setting <= 2 ? setting : 0; }

// Any ignores the value, Yes wants true, and whatever else the rule holds wants false.
bool Holds(Tri rule, bool value) { return rule == Tri::Any || (rule == Tri::Yes) == value; }

bool Holds(Priority rule, uint8_t priority) {
    // Priority 0 counts as Speed; a rule that is neither Any nor Speed matches every nonzero
    // priority.
    return rule == Priority::Any || (rule == Priority::Speed) == (priority == 0);
}

bool DropoutRule(const QOR_PROP_INFO& p) {
    // The page is sent only when the scanner does the processing, and in colour mode only if
    // ucHwColorDetect is 1 as well.
    return p.HW_PROCESSING != 0 && (p.ucScanMode != kColour || p.ucHwColorDetect == 1);
}

bool StepDue(When when, const QOR_PROP_INFO& p) {
    switch (when) {
        case When::Always: return true;
        case When::BackgroundOffered: return QorDevCtlQxzavrin::ModelSupports(QX_OPT_BACKGROUND);
        case When::PrepickOffered: return QorDevCtlQxzavrin::ModelSupports(QX_OPT_PREPICK);
        case When::NotFlatbed: return p.ucSource != kSourceFlatbed;
        case When::DropoutRule: return DropoutRule(p);
    }
    return false;
}

// The margin byte of page 3C: index tab (0C On, 08 Off) OR the margin's sign.
uint8_t MarginByte(int16_t margin, uint8_t indexTab, bool zeroMarginFlag) {
    // The tab bits sit in the low half and the sign in the high half, so they combine freely: a
    // positive margin with the tab On gives 0xEC, a negative one with it Off gives 0xD8. A zero
    // margin adds 0xC0 only if the caller asks for the flag.
    const uint8_t tab = indexTab == 0 ? 0x0C : 0x08;
    if (margin > 0) return tab | 0xE0;
    if (margin < 0) return tab | 0xD0;
    return tab | (zeroMarginFlag ? 0xC0 : 0x00);
}

void DoubleFeedPage(const QorDevCtlQxzavrin& ctl, const FamilyModePages& family, uint8_t (&page)[8]) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    // Detection 0 with both overlapping and length set builds 0xC0 | 0x10 | 0x08 = 0xD8.
    uint8_t b2 = p.ucMultifeedDetection == 0 ? 0xC0 : 0x80;
    if (p.ucMfOverlapping) b2 |= 0x10;
    if (p.ucMfLength) b2 |= 0x08;
    // Assigned, not combined: in scan mode the overlapping and length bits set above are dropped
    // too.
    if (family.scanModeFeed && ctl.m_bScanMode) b2 = 0x80;
    // Off, On, Hardware-setting.
    static const uint8_t kProtection[] = {0x88, 0xC8, 0x08};
    static const uint8_t kStandardB5[] = {0x80, 0xC0, 0x00};
    static const uint8_t kQxZavrin6B5[] = {0x88, 0xCC, 0x00};
    // SettingIndex maps values above 2 to 0, so an out-of-range setting is sent as Off and the
    // three-entry tables are not overrun.
    const int protection = SettingIndex(p.ucPaperProtection);
    uint8_t b3 = 0, b5 = 0;
    switch (family.protection) {
        case Protection::Standard:
            b3 = kProtection[protection];
            b5 = kStandardB5[protection];
            break;
        case Protection::QxZavrin6:
            b3 = kProtection[protection];
            b5 = kQxZavrin6B5[protection];
            break;
        case Protection::Fendri: b3 = p.ucPaperProtection == 1 ? 0xC8 : 0x88; break;
        case Protection::Pellax:
            // Protection sits in bits 6-7 and staple detection in bits 4-5. Protection On (3) with
            // staple detection Off (2) gives 0x0A | 0xC0 | 0x20 = 0xEA.
            b3 = static_cast<uint8_t>(0x0A | TwoBitSettingCode(p.ucPaperProtection) << 6 |
                                      TwoBitSettingCode(p.ucStapledDetection) << 4);
            break;
        case Protection::Fixed8880:
            b3 = 0x88;
            b5 = 0x80;
            break;
        case Protection::None: break;
    }
    // Bytes 0, 1, 4, 6 and 7 are not written here, so the caller must have set the header and
    // zeroed the rest.
    page[2] = b2;
    page[3] = b3;
    page[5] = b5;
}

uint8_t BackgroundByte(const QOR_PROP_INFO& p, Background rule) {
    const bool neverAuto = rule == Background::NeverAuto || rule == Background::FlatbedWhiteNeverAuto;
    const bool flatbedWhite = rule == Background::FlatbedWhite || rule == Background::FlatbedWhiteNeverAuto ||
                              rule == Background::FeederFrontOnly;
    // The order of these tests is the precedence: the source rules come first, then a ucBackground
    // of 1, and only then the automatic paper size. With ucBackground 1 and automatic size the
    // result is 0xB0, not 0x84.
    if (rule == Background::FeederFrontOnly && (p.ucSource == 2 || p.ucSource == 3)) return 0x00;
    if (flatbedWhite && p.ucSource == kSourceFlatbed) return 0x80;
    if (p.ucBackground == 1) return 0xB0;
    return !neverAuto && p.iPaperSize == kAutoPaperSize ? 0x84 : 0x80;
}

uint8_t PrepickByte(const QOR_PROP_INFO& p, Prepick rule) {
    if (rule == Prepick::FeederFrontOnly && (p.ucSource == 2 || p.ucSource == 3)) return 0x00;
    // Every rule but Standard ignores the prepick setting on the flatbed.
    if (rule != Prepick::Standard && p.ucSource == kSourceFlatbed) return 0x80;
    return p.ucPrepick == 1 ? 0xC0 : 0x80;
}

uint8_t DropoutByte(uint8_t dropout) {
    switch (dropout) {
        case 2: return 0x99;
        case 3: return 0x88;
        case 4: return 0xBB;
        case 5: return 0xDD;
        default: return 0x00;
    }
}

const char* PageName(uint8_t code) {
    switch (code) {
        case kAutoColor: return "szModeAutoColorDetection";
        // These names only complete the log text when ModeSelect fails; they have no effect on
        // what is sent.
        case kPageLength: return "szModePageLength";
        case kDoubleFeed: return "szModeDoubleFeed";
        case kDuplexOrder: return "szModeDoubleSideForward";
        case kBufferedFeed: return "szModeBaffardScan";
        case kBackground: return "szModeBackGround";
        case kPrepick: return "szModePrePick";
        case kDropout: return "szModeDropOutColor";
        case kDsfic: return "szDSFIC";
        case kPaperType: return "szModePaperTypeDetection";
        default: return "";
    }
}

// The page of `code` for the controller's properties (up to 18 bytes).
void BuildPage(const QorDevCtlQxzavrin& ctl, const FamilyModePages& family, uint8_t code, uint8_t (&page)[18]) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    page[0] = code;
    page[1] = 0x06;
    // Two of the builders take an array of exactly eight bytes, so their pages are made here and
    // copied over. Bytes 8 to 17 keep the caller's zeros.
    uint8_t eight[8] = {};
    switch (code) {
        // The same condition makes SendFamilyModePages call SetAutoColor before the pages. Change
        // both together, or the page would announce a mode whose setup was not sent.
        case kAutoColor: page[2] = family.autoColorByScanner && p.ucHwColorDetect == 1 ? 0xFA : 0xA0; break;
        case kPageLength:
            BuildPageLength(ctl, family, eight);
            std::copy(eight, eight + 8, page);
            break;
        case kDoubleFeed:
            eight[0] = code;
            eight[1] = 0x06;
            DoubleFeedPage(ctl, family, eight);
            std::copy(eight, eight + 8, page);
            break;
        case kDuplexOrder: page[3] = family.plainDuplexOrder ? 0x00 : 0x81; break;
        case kBufferedFeed:
            page[2] = p.ucAutofeed && !(family.scanModeFeed && ctl.m_bScanMode) ? 0xC0 : 0x80;
            break;
        case kBackground: page[2] = BackgroundByte(p, family.background); break;
        case kPrepick: page[2] = PrepickByte(p, family.prepick); break;
        case kDropout:
            // Byte 1 counts the bytes after the two-byte header, so this page is 10 bytes long
            // instead of the usual 8.
            page[1] = 0x08;
            page[2] = DropoutByte(p.ucDropoutColor);
            break;
        case kDsfic: page[2] = 0x04; break;
        case kPaperType:
            // 0x10 makes this the longest page, 2 + 16 = 18 bytes, which sets the size of the
            // buffer.
            page[1] = 0x10;
            page[4] = 0x80;
            break;
        default: break;
    }
}

uint32_t Failed(const char* function, const std::string& text, uint32_t error) {
    WriteLog(LOG_ERROR, function, text.c_str());
    return error;
}

}  // namespace

uint8_t TwoBitSettingCode(uint8_t setting) {
    static const uint8_t kCodes[] = {0x2, 0x3, 0x0};
    return kCodes[SettingIndex(setting)];
}

void BuildPageLength(const QorDevCtlQxzavrin& ctl, const FamilyModePages& family, uint8_t (&page)[8]) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    page[0] = kPageLength;
    page[1] = 0x06;
    // Cleared here because the page is sent as it stands, with zeros after the header, when no row
    // matches.
    for (int i = 2; i < 8; ++i) page[i] = 0;
    const bool autoSize = p.iPaperSize == kAutoPaperSize;
    const bool flatbed = p.ucSource == kSourceFlatbed;
    // A cropping of 8 or more gets an empty mask and can match only rows marked kCropAny.
    const uint8_t cropping = p.ucCropping < 8 ? CroppingMask(p.ucCropping) : 0;
    // The first row whose conditions all hold decides the page, so specific rows have to stand
    // before general ones in the family's table.
    for (const PageLengthRow& row : family.pageLength) {
        if (!(row.croppings & cropping) && row.croppings != kCropAny) continue;
        if (!Holds(row.autoSize, autoSize) || !Holds(row.flatbed, flatbed) ||
            !Holds(row.priority, p.ucPageAutoPriority))
            continue;
        // The row's bytes fill page[2] to page[5] first, because the cases below replace or OR
        // into them.
        for (int i = 0; i < 4; ++i) page[2 + i] = row.bytes[i];
        // The property is read as signed: a stored 0xFFFD is a margin of -3, which sends 30 in
        // byte 6 and leaves the sign to MarginByte.
        const int16_t margin = static_cast<int16_t>(p.usCroppingMargin);
        switch (row.variable) {
            case Variable::None: break;
            case Variable::MarginA:
            case Variable::MarginB:
                page[5] = MarginByte(margin, p.ucImageIndexTab, row.variable == Variable::MarginA);
                page[6] = static_cast<uint8_t>(10 * std::abs(margin));
                break;
            case Variable::IndexTab: page[5] = p.ucImageIndexTab == 0 ? 0xCC : 0xC8; break;
            case Variable::ScanModeFlag:
                if (ctl.m_bScanMode) page[3] |= 0x80;
                break;
            // Adds the two-bit code to the row's own byte: Off gives 2, On 3 and Hardware-setting
            // 0.
            case Variable::SkewCorrection: page[4] |= TwoBitSettingCode(p.ucSkewCorrection); break;
        }
        return;
    }
}

uint32_t SendFamilyModePages(QorDevCtlQxzavrin& ctl, const FamilyModePages& family,
                             const std::function<uint32_t(bool)>& scannerControl) {
    const char* function = family.function;
    WriteLog(LOG_TRACE, function, "start");
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    uint32_t error = QX_OK;
    // The callback is invoked under every rule except None, and calling an empty std::function
    // throws, so only a None family may pass one.
    switch (family.control) {
        case Control::None: break;
        case Control::Off:
            if ((error = scannerControl(false)) != QX_OK)
                return Failed(function, "(ulError = ScannerControl(false)) != VDL_OK", error);
            break;
        case Control::OnForFlatbed: {
            const bool on = p.ucSource == kSourceFlatbed;
            if ((error = scannerControl(on)) != QX_OK)
                return Failed(function,
                              on ? "(ulError = ScannerControl(true)) != VDL_OK"
                                 : "(ulError = ScannerControl(false)) != VDL_OK",
                              error);
            break;
        }
        case Control::ScanModeFlag:
            if ((error = scannerControl(ctl.m_bScanMode != 0)) != QX_OK)
                return Failed(function, "(ulError = ScannerControl(m_bScanMode)) != VDL_OK", error);
            break;
    }
    if (family.autoColorByScanner && p.ucHwColorDetect == 1 &&
        (error = ctl.SetAutoColor(p.SCAN_RES_X, p.SCAN_RES_Y, p.ucSource)) != QX_OK)
        return Failed(function, "(ulError = SetAutoColor()) != VDL_OK", error);
    // A failure part-way leaves the pages already sent in force; nothing here takes them back.
    for (const Step& step : family.order) {
        if (!StepDue(step.when, p)) continue;
        // A fresh zeroed page for each step, since BuildPage writes only the bytes that its code
        // needs and relies on the rest being zero.
        uint8_t page[18] = {};
        BuildPage(ctl, family, step.page, page);
        if ((error = ctl.ModeSelect(reinterpret_cast<const char*>(page))) != QX_OK)
            return Failed(function, std::string("(ulError = ModeSelect(") + PageName(step.page) + ")) != VDL_OK",
                          error);
    }
    WriteLog(LOG_TRACE, function, "end");
    return QX_OK;
}

uint32_t ExchangeBatch(QorDevCtlQxzavrin& ctl, QxUsbPort& port, bool batch, bool network, const char* function) {
    WriteLog(LOG_TRACE, function, "start");
    // Asking for the state already recorded sends nothing, even if network differs from the
    // earlier call.
    if (static_cast<uint8_t>(batch) == ctl.m_bLocalOccupy) {
        WriteLog(LOG_TRACE, function, "bBatch == m_bLocalOccupy end");
        return QX_OK;
    }
    // Bit 0 is set to end a batch and bit 2 for network: starting locally sends 0x00, ending over
    // the network 0x05.
    const uint8_t code = static_cast<uint8_t>((batch ? 0x00 : 0x01) | (network ? 0x04 : 0x00));
    // 0x15 is the SCSI MODE SELECT(6) command. Its length byte 0x0C must equal the size of the
    // data below: 12 bytes, a zeroed 4-byte header and then the 8-byte page.
    const uint8_t cdb[6] = {0x15, 0x10, 0x00, 0x00, 0x0C, 0x00};
    const uint8_t data[12] = {0, 0, 0, 0, 0x2C, 0x06, code, 0, 0, 0, 0, 0};
    // Cleared before the exchange and set again only after a good status, so a batch start that
    // failed is sent again on the next call.
    ctl.m_bLocalOccupy = 0;
    // Held to the end of the function, so that command, data and status stay together as one
    // exchange on the port.
    auto exchange = port.LockExchange();
    if (ctl.RawWriteCommand(cdb, sizeof cdb) != QX_OK)
        return Failed(function, "Sending command to device failed", QX_ERR_CTL_COMMAND);
    if (port.RawWriteData(data, sizeof data) != 0)
        return Failed(function, "Sending data to device failed", QX_ERR_CTL_DATA_OUT);
    uint8_t status = 0;
    if (ctl.RawReadStatus(&status) != QX_OK)
        return Failed(function, "It's failed to receive status byte", QX_ERR_CTL_STATUS);
    // Stored before it is judged, so the controller keeps the status of a refused command as well.
    ctl.m_byScsiStatus = status;
    if (status != 0) return Failed(function, "Status not good", QX_ERR_CTL_STATUS_NOT_GOOD);
    ctl.m_bLocalOccupy = static_cast<uint8_t>(batch);
    WriteLog(LOG_TRACE, function, "end");
    return QX_OK;
}

uint32_t ClearDeviceBuffer(QorDevCtlQxzavrin& ctl, const char* function) {
    WriteLog(LOG_TRACE, function, "start");
    // Byte 2 carries the current ucAutofeed setting along with the clear request; the last four
    // bytes are zero.
    const char page[8] = {0x3A, 0x06, static_cast<char>(ctl.m_PropInfo.ucAutofeed ? 0xC0 : 0x80), 0x11};
    const uint32_t error = ctl.ModeSelect(page);
    if (error != QX_OK) return Failed(function, "failed to clear buffer", error);
    // The device needs the time to let go of the pages.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    WriteLog(LOG_TRACE, function, "end");
    return QX_OK;
}

uint32_t ReserveDevice(QorDevCtlQxzavrin& ctl, bool reserve, const char* function) {
    WriteLog(LOG_TRACE, function, "start");
    // Byte 2 is 0x06 to reserve and 0x07 to release, in the page 2C that ExchangeBatch also sends.
    const char page[8] = {0x2C, 0x06, static_cast<char>(reserve ? 0x06 : 0x07)};
    uint32_t error = ctl.ModeSelect(page);
    if (error != QX_OK) {
        // A check condition means the scanner can give a more exact reason, so GetProperError's
        // code replaces the general one. Other failures keep ModeSelect's code.
        if (ctl.m_byScsiStatus == kCheckCondition) error = ctl.GetProperError();
        return Failed(function, "failed to device reserving", error);
    }
    WriteLog(LOG_TRACE, function, "end");
    return QX_OK;
}
