// The mode pages a family sends on the first page of a batch (slot 12), and
// the batch, buffer-clearing and reservation exchanges (slots 34, 38, 40).
// The algorithm is one; each family's class file holds its rows.
#pragma once

#include <cstdint>
#include <functional>

#include "family_rows.h"

class QorDevCtlQxzavrin;
class QxUsbPort;

namespace modepages {

// Page codes.
constexpr uint8_t kAutoColor = 0x32;
constexpr uint8_t kPageLength = 0x3C;
constexpr uint8_t kDoubleFeed = 0x38;
constexpr uint8_t kDuplexOrder = 0x35;
constexpr uint8_t kBufferedFeed = 0x3A;
constexpr uint8_t kBackground = 0x37;
constexpr uint8_t kPrepick = 0x33;
constexpr uint8_t kDropout = 0x39;
constexpr uint8_t kDsfic = 0x2D;
constexpr uint8_t kPaperType = 0x2B;

// When a page of a family's order is sent.
enum class When : uint8_t {
    Always,
    BackgroundOffered,  // the model offers a background colour
    PrepickOffered,     // the model offers prepick
    NotFlatbed,
    DropoutRule,  // the scanner processes the image and drops a colour
};

struct Step {
    uint8_t page;
    When when;
};

// The order most families share: 32, 3C, 38, 35, 3A, [37], [33].
inline constexpr Step kCommonOrder[] = {
    {kAutoColor, When::Always},       {kPageLength, When::Always},   {kDoubleFeed, When::Always},
    {kDuplexOrder, When::Always},     {kBufferedFeed, When::Always}, {kBackground, When::BackgroundOffered},
    {kPrepick, When::PrepickOffered},
};
// The same without page 35 on the flatbed.
inline constexpr Step kCommonOrderNoDuplexOnFlatbed[] = {
    {kAutoColor, When::Always},       {kPageLength, When::Always},   {kDoubleFeed, When::Always},
    {kDuplexOrder, When::NotFlatbed}, {kBufferedFeed, When::Always}, {kBackground, When::BackgroundOffered},
    {kPrepick, When::PrepickOffered},
};

// How scanner control precedes the pages.
enum class Control : uint8_t {
    None,
    Off,           // ScannerControl(false)
    OnForFlatbed,  // ScannerControl(true) on the flatbed, else false
    ScanModeFlag,  // the family's own ScannerControl(m_bScanMode)
};

// Bytes 3 and 5 of page 38.
enum class Protection : uint8_t {
    Standard,   // b3 88/C8/08, b5 80/C0/00 by paper protection
    QxZavrin6,  // b3 88/C8/08, b5 88/CC/00
    Fendri,     // b3 C8 for On else 88, b5 00
    Pellax,     // b3 0A | paper protection << 6 | staple detection << 4 (two-bit codes), b5 00
    Fixed8880,  // b3 88, b5 80
    None,       // 00, 00
};

// Byte 2 of page 37 (white background, no paper-size rule: 84 for automatic
// size, else 80; black: B0).
enum class Background : uint8_t {
    Standard,
    NeverAuto,     // white is 80 whatever the paper size
    FlatbedWhite,  // the flatbed gets 80
    FlatbedWhiteNeverAuto,
    FeederFrontOnly,  // flatbed 80, front the rule, back and duplex 00
};

// Byte 2 of page 33 (C0 for prepick Off, else 80).
enum class Prepick : uint8_t {
    Standard,
    FlatbedOn,        // the flatbed gets 80
    FeederFrontOnly,  // flatbed 80, front the rule, back and duplex 00
};

// Page 3C: the first row whose conditions hold gives bytes 2 to 5.
enum class Tri : uint8_t { Any, Yes, No };
enum class Priority : uint8_t { Any, Speed, Accuracy };
// A byte that a row takes from the properties.
enum class Variable : uint8_t {
    None,
    MarginA,         // b5 = index tab | margin (C0 for 0), b6 = 10 x |margin|
    MarginB,         // the same with 00 for a margin of 0
    IndexTab,        // b5 = CC for the tab On, C8 for Off
    ScanModeFlag,    // b3 |= 80 while the scan-mode flag is set
    SkewCorrection,  // b4 |= two-bit code of skew correction
};

constexpr uint8_t CroppingMask(int value) {
    return static_cast<uint8_t>(1u << value);
}
constexpr uint8_t kCropOld = CroppingMask(0);
constexpr uint8_t kCropAutoSize = CroppingMask(2);
constexpr uint8_t kCropOverscan = CroppingMask(3);
constexpr uint8_t kCropAny = 0xFF;

struct PageLengthRow {
    uint8_t croppings;  // CROPPING values the row covers (CroppingMask bits)
    Tri autoSize;       // PAPER_SIZE 15
    Tri flatbed;        // SCAN_SOURCE 0
    Priority priority;  // PAGE_AUTO_PRIORITY
    uint8_t bytes[4];   // b2 b3 b4 b5
    Variable variable;
};

}  // namespace modepages

// One family's pages: order, page variants and its page-length table.
struct FamilyModePages {
    const char* function;  // "QorDevCtlGorvane::DoScanModeSetting"
    modepages::Control control;
    FamilyRows<modepages::Step> order;
    modepages::Protection protection;
    modepages::Background background;
    modepages::Prepick prepick;
    FamilyRows<modepages::PageLengthRow> pageLength;
    bool autoColorByScanner;  // Qxzavrin5: SetAutoColor and page 32 FA with AUTO_COLOR_DETECT 1
    bool plainDuplexOrder;    // Fendri: 35 06 00 00
    bool scanModeFeed;        // Nurvio: 38 b2 and 3A b2 are 80 while the scan-mode flag is set
};

// The two-bit code of an Off/On/Hardware-setting property (10, 11, 00; an
// unknown value as Off).
uint8_t TwoBitSettingCode(uint8_t setting);

// Page 3C for the controller's properties (bytes 0 to 7).
void BuildPageLength(const QorDevCtlQxzavrin& ctl, const FamilyModePages& family, uint8_t (&page)[8]);

// Slot 12: scanner control, then the family's pages in order; the first
// failure is logged and returned. `scannerControl` is the family's own
// scanner control (the command set's, or Nurvio's).
uint32_t SendFamilyModePages(QorDevCtlQxzavrin& ctl, const FamilyModePages& family,
                             const std::function<uint32_t(bool)>& scannerControl);

// Slot 34: opens (true) or ends a batch on the device with page 2C, unless
// the device already confirmed that state. `network` picks bytes 04/05
// instead of 00/01. The exchange is the family's own (no time-out is set).
uint32_t ExchangeBatch(QorDevCtlQxzavrin& ctl, QxUsbPort& port, bool batch, bool network, const char* function);

// Slot 38: drops the page data the device holds, then waits a second.
uint32_t ClearDeviceBuffer(QorDevCtlQxzavrin& ctl, const char* function);

// Slot 40: reserves (true) or releases the scanner for this host.
uint32_t ReserveDevice(QorDevCtlQxzavrin& ctl, bool reserve, const char* function);
