// Reading and writing option values.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_flags.h"
#include "device_table.h"
#include "dravo_log.h"
#include "frame_records.h"
#include "option_device.h"
#include "option_model.h"
#include "option_ranges.h"
#include "scan_properties.h"

const OPTION_VALUE* g_tpCsOptVal = QOR_CS_EDGE;
int g_iCsNum = 5;
const char* const* g_cpCSList = nullptr;

// 1 when the last set of the mode changed it; the first set in the process leaves it at 0.
int32_t g_bModeChange = 0;
int32_t g_bFirstStart = 1;
// These six are 1 until their geometry option is first set; see OneShotEnding.
int32_t g_iTopLeftXReload = 1;
int32_t g_iTopLeftYReload = 1;
int32_t g_iBottomRightXReload = 1;
int32_t g_iBottomRightYReload = 1;
int32_t g_iPageWidthReload = 1;
int32_t g_iPageHeightReload = 1;

// Not owned here. While it is null, counters, status and raw commands answer SANE_STATUS_IO_ERROR,
// and the error text reads as zero.
OptionDevice* g_pOptionDevice = nullptr;

SCInfo g_tSCInfo;

namespace {

constexpr SANE_Int kReload = SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;
constexpr int kUsbCommandMaxLength = 12;
constexpr int kUsbWriteMaxLength = 255;

// Besides naming options for the log, this decides how GetControlOption reads them: an option with
// a tag is looked up as text in its value table. A new list option missing here would be returned
// as its bare id.
const char* OptionTag(int option) {
    switch (option) {
    case OPTION_SOURCE: return "OPTION_SOURCE";
    case OPTION_MODE: return "OPTION_MODE";
    case OPTION_PAPER_SIZE: return "OPTION_PAPER_SIZE";
    case OPTION_PAGE_AUTO_PRIORITY: return "OPTION_PAGE_AUTO_PRIORITY";
    case OPTION_QOR_CROPPING: return "OPTION_QOR_CROPPING";
    case OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR: return "OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR";
    case OPTION_HOLE_PUNCH_REMOVE_MODE: return "OPTION_HOLE_PUNCH_REMOVE_MODE";
    case OPTION_IMAGE_INDEX_TAB: return "OPTION_IMAGE_INDEX_TAB";
    case OPTION_TONE_ADJUSTMENT: return "OPTION_TONE_ADJUSTMENT";
    case OPTION_BW_MODE: return "OPTION_BW_MODE";
    case OPTION_BW_SQVR_VARIANCE: return "OPTION_BW_SQVR_VARIANCE";
    case OPTION_JPEG_TYPE: return "OPTION_JPEG_TYPE";
    case OPTION_JPEG_QUALITY: return "OPTION_JPEG_QUALITY";
    case OPTION_DF_ACTION: return "OPTION_DF_ACTION";
    case OPTION_BGCOLOR: return "OPTION_BGCOLOR";
    case OPTION_DROP_OUT: return "OPTION_DROP_OUT";
    case OPTION_CLEANUP_SHARPNESS: return "OPTION_CLEANUP_SHARPNESS_COLOR";
    case OPTION_EDGEFILLER_COLOR: return "OPTION_EDGEFILLER_COLOR";
    case OPTION_COLOR_CLEANUP: return "OPTION_COLOR_CLEANUP";
    case OPTION_POWER_OFF: return "OPTION_POWER_OFF";
    case OPTION_PAPER_PROTECTION: return "OPTION_PAPER_PROTECTION";
    case OPTION_STAPLED_DOCUMENTS_DETECTION: return "OPTION_STAPLED_DOCUMENTS_DETECTION";
    case OPTION_AUTOMATIC_SKEW_CORRECTION: return "OPTION_AUTOMATIC_SKEW_CORRECTION";
    case OPTION_ROTATION: return "OPTION_ROTATION";
    case OPTION_IMPRINTER: return "OPTION_IMPRINTER";
    case OPTION_IMPRINTER_FONT: return "OPTION_IMPRINTER_FONT";
    case OPTION_IMPRINTER_DIR: return "OPTION_IMPRINTER_DIR";
    case OPTION_BACK_SIDE_LOCATION: return "OPTION_BACK_SIDE_LOCATION";
    case OPTION_BACK_SIDE_ROTATION: return "OPTION_BACK_SIDE_ROTATION";
    case OPTION_MULTI_IMAGE_OUTPUT_LIST: return "OPTION_MULTI_IMAGE_OUTPUT_LIST";
    default: return nullptr;
    }
}

// Copies text into a value buffer of `size` bytes, always terminated.
void CopyText(char* dst, const char* src, std::size_t size) {
    if (size == 0) return;
    // At most size - 1 characters are taken, so a longer text is cut and the terminator still
    // fits.
    std::size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

SANE_Status DeviceError(uint32_t code) {
    return g_pOptionDevice ? g_pOptionDevice->ConvertToSaneErr(code) : SANE_STATUS_IO_ERROR;
}

SANE_Status GetCounters(int option, SANE_Int* out) {
    if (g_pOptionDevice == nullptr) return SANE_STATUS_IO_ERROR;
    // The slots follow the option order from OPTION_TOTAL_SCANPAGE_COUNT on, so the option's
    // distance from it is the index. Reordering those options would mix up the counters.
    int32_t counts[4] = {0, 0, 0, 0};
    uint32_t rc = g_pOptionDevice->DoGetCount(&counts[0], &counts[1], &counts[2], &counts[3]);
    if (rc != 0) return DeviceError(rc);
    // Without a flatbed a negative marker replaces the count: -2 for device type 33, -1 for the
    // others.
    if (option == OPTION_TOTAL_FLATBED_COUNT) {
        *out = g_bHasFlatbed ? counts[3] : (g_iDevType == 33 ? -2 : -1);
    } else {
        *out = counts[option - OPTION_TOTAL_SCANPAGE_COUNT];
    }
    return SANE_STATUS_GOOD;
}

SANE_Status GetScStatus(char* value) {
    if (g_pOptionDevice == nullptr) return SANE_STATUS_IO_ERROR;
    uint8_t raw[4] = {0, 0, 0, 0};
    uint32_t rc = g_pOptionDevice->DoGetCurrentHDStatus(raw);
    if (rc != 0) {
        WriteLog(LOG_ERROR, "GetControlOption", "vandrell->DoGetCurrentHDStatus(&status) != VDL_OK");
        return DeviceError(rc);
    }
    // The first byte is the highest: 12 34 56 78 gives "0x12345678". Widening to 32 bits before
    // the shift keeps a first byte of 0x80 or more out of the sign bit of an int.
    uint32_t word = (uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) |
                    (uint32_t{raw[2]} << 8) | raw[3];
    std::snprintf(g_szSCStatus, sizeof g_szSCStatus, "0x%08X", word);
    CopyText(value, g_szSCStatus, QOR_SC_TEXT_SIZE);
    return SANE_STATUS_GOOD;
}

// The last hardware error of the open device, as its status file keeps it
// for this user: also what an earlier process (the scan that jammed) read.
SANE_Status GetScError(char* value) {
    // Starts as zeros, so without a device, or with one that keeps no such information, the answer
    // is "0x00000000".
    SCInfo info{};
    OptionDevice* device = g_pOptionDevice;
    if (device && device->HasReadHardWareInfo()) {
        if (device->ReadHardWareInfo(&info) != 0) {
            WriteLog(LOG_ERROR, "GetControlOption",
                     "vandrell->ReadHardWareInfo(&g_tSCInfo) != VDL_OK");
            return SANE_STATUS_INVAL;
        }
    }
    // Bytes 4-7 read as one little-endian word. The error byte alone, with
    // no sense beside it, is no error to report.
    uint32_t code = uint32_t{info.ucError} | (uint32_t{info.ucAscq} << 8) |
                    (uint32_t{info.usKeyAsc} << 16);
    if (code < 0x100u) code = 0;
    const uint8_t byte3 = static_cast<uint8_t>(info.ulStatus >> 24);
    // One combination is reported under another code when bit 0x20 of the top status byte is set:
    // key and ASC stay 0x0380, while ASCQ 0x0C becomes 0x02 and error 0x59 becomes 0x40.
    if (code == 0x03800C59u && (byte3 & 0x20)) code = 0x03800240u;
    std::snprintf(g_szSCError, sizeof g_szSCError, "0x%08X", code);
    CopyText(value, g_szSCError, QOR_SC_TEXT_SIZE);
    return SANE_STATUS_GOOD;
}

// Matches by name because CheckSetValue receives a descriptor and not an option number.
bool IsGeometryName(const char* name) {
    static const char* const kNames[] = {"tl-x", "tl-y", "br-x", "br-y", "page-width",
                                         "page-height"};
    for (const char* n : kNames) {
        if (std::strcmp(name, n) == 0) return true;
    }
    return false;
}

bool IsFlatbedSource() { return g_OptSelected[OPTION_SOURCE] == QOR_SOURCE_FLATBED; }
bool IsCustomPaper() { return g_OptSelected[OPTION_PAPER_SIZE] == 0; }

constexpr int32_t kAutomaticPaperSize = 15;

// On the feeder the scan area is the page's whole area unless a custom page
// is scanned without automatic size: a named size, or the size found on the
// sheet, decides what is scanned then, and an area set is answered with it.
bool AreaFixedOnTheFeeder() {
    return !IsFlatbedSource() && (!IsCustomPaper() || g_PropInfo.iPaperSize == kAutomaticPaperSize);
}

SANE_Status StoreListValue(int option, const void* value) {
    OPTION_VALUE_TABLE t = GetOptionValueTable(option);
    int32_t id = 0;
    SANE_Status st = static_cast<SANE_Status>(
        SetOptValue(static_cast<const char*>(value), t.ptRows, t.iCount, &id));
    // Stored only after a successful lookup, so an unknown name leaves the old selection in place.
    if (st == SANE_STATUS_GOOD) g_OptSelected[option] = id;
    return st;
}

// Swaps the default tone when the mode moves between 0 and the others: shadow 0, highlight 255,
// gamma 1.0 against 10, 230 and about 1.6 (104857 / 65536). All three must still hold the old
// defaults, so one changed value keeps the user's whole set. A move between two nonzero modes
// changes nothing.
void FollowModeTone(int oldMode, int newMode) {
    SANE_Int& shadow = g_OptSelected[OPTION_SHADOW];
    SANE_Int& highlight = g_OptSelected[OPTION_HIGHLIGHT];
    SANE_Int& gamma = g_OptSelected[OPTION_GAMMA];
    if (oldMode == 0 && newMode != 0 && shadow == 0 && highlight == 255 && gamma == 65536) {
        shadow = 10;
        highlight = 230;
        gamma = 104857;
    } else if (oldMode != 0 && newMode == 0 && shadow == 10 && highlight == 230 &&
               gamma == 104857) {
        shadow = 0;
        highlight = 255;
        gamma = 65536;
    }
}

// The resolution maximum of a custom page on a feeder.
void SetCustomPaperResolutionMax() {
    const bool merging = g_OptSelected[OPTION_FRONT_BACK_MERGING] != 0;
    // Without merging a fixed 200 goes into the rule, so the maximum does not depend on the
    // resolution selected now.
    const SANE_Int r = merging ? g_OptSelected[OPTION_RESOLUTION] : 200;
    g_rResolution.max =
        ApplyLongPageRule(g_iDevType, merging, r, g_OptSelected[OPTION_PAGE_HEIGHT]).maxResolution;
}

// Sets limits and geometry after a change of paper, by three separate paths. The flatbed ignores
// the paper and takes 216 x 297 mm. A named size sets the scan area to the full page. A custom
// page keeps its stored geometry and only gets new height and resolution maxima.
void ApplyPaperSize() {
    if (IsFlatbedSource()) {
        SetFlatbedRanges(g_iDevType);
        g_OptSelected[OPTION_PAGE_WIDTH] = QOR_MM(216);
        g_OptSelected[OPTION_PAGE_HEIGHT] = QOR_MM(297);
        return;
    }
    if (!IsCustomPaper()) {
        g_rResolution.max = 600;
        LoadPaperSize(g_OptSelected[OPTION_PAPER_SIZE], QOR_DEFAULT_PAPER_SIZE, 15);
        // Read after LoadPaperSize, so the limits below follow the size in force after that call.
        const SANE_Word w = g_OptSelected[OPTION_PAGE_WIDTH];
        const SANE_Word h = g_OptSelected[OPTION_PAGE_HEIGHT];
        // The top-left corner must stay 26 mm short of the far edge: a 210 mm wide page allows
        // tl-x up to 184 mm.
        g_rTopLeftX.max = w - QOR_FIX_26MM;
        g_rBottomRightX.max = w;
        g_rTopLeftY.max = h - QOR_FIX_26MM;
        g_rBottomRightY.max = h;
        g_OptSelected[OPTION_TL_X] = 0;
        g_OptSelected[OPTION_TL_Y] = 0;
        g_OptSelected[OPTION_BR_X] = w;
        g_OptSelected[OPTION_BR_Y] = h;
        return;
    }
    // Merging allows 863.6 mm whatever the model; otherwise the model's own maximum applies.
    g_rPageHeight.max = g_OptSelected[OPTION_FRONT_BACK_MERGING] ? QOR_FIX_863_6MM
                                                                  : GetModelPageHeightMax(g_iDevType);
    SetCustomPaperResolutionMax();
}

void ApplyPageWidth(SANE_Word width) {
    g_OptSelected[OPTION_PAGE_WIDTH] = width;
    g_rTopLeftX.max = width - QOR_FIX_26MM;
    g_rBottomRightX.max = width;
    // Has to follow the new maxima, since stored corners beyond them must come down: a 100 mm page
    // leaves 74 mm for tl-x and 100 mm for br-x.
    LowerGeometryToRanges();
}

void ApplyPageHeight(SANE_Word height) {
    // The rule may lower the height, so everything below uses r.height and not the requested one.
    // SetControlOption then reports the difference to the caller as inexact.
    LongPageResult r = ApplyLongPageRule(g_iDevType, g_OptSelected[OPTION_FRONT_BACK_MERGING] != 0,
                                         g_OptSelected[OPTION_RESOLUTION], height);
    g_OptSelected[OPTION_PAGE_HEIGHT] = r.height;
    g_rResolution.max = r.maxResolution;
    g_rBottomRightY.max = r.height;
    g_rTopLeftY.max = TopLeftYMaxFor(g_iDevType, r.height);
    LowerGeometryToRanges();
}

void ApplyMergingRanges() {
    if (g_OptSelected[OPTION_FRONT_BACK_MERGING]) {
        g_rPageHeight.max = QOR_FIX_863_6MM;
        SANE_Word& h = g_OptSelected[OPTION_PAGE_HEIGHT];
        // Height and resolution limit each other while merging. At 300 or less the height wins:
        // 500 mm stays and caps the resolution at 300, while a page under 431.8 mm may go up to
        // 600.
        if (g_OptSelected[OPTION_RESOLUTION] <= 300) {
            h = std::min(h, QOR_FIX_863_6MM);
            g_rResolution.max = h < QOR_FIX_431_8MM ? 600 : 300;
        } else {
            g_rResolution.max = 600;
            // Above 300 the resolution wins: a 500 mm page at 600 is cut to one fixed-point step
            // below 431.8 mm.
            h = std::min(h, QOR_FIX_431_8MM - 1);
        }
        g_rTopLeftY.max = 54892954;  // 837.6 mm
        g_rBottomRightY.max = QOR_FIX_863_6MM;
    } else {
        // Without merging the limits return to the model's own maximum, and the stored height is
        // not set here.
        const SANE_Word model = GetModelPageHeightMax(g_iDevType);
        g_rPageHeight.max = model;
        g_rBottomRightY.max = model;
        g_rTopLeftY.max = TopLeftYMaxFor(g_iDevType, model);
        g_rResolution.max = 600;
    }
    LowerGeometryToRanges();
}

// Ending of the geometry options: nothing the first time in the process.
SANE_Int OneShotEnding(int32_t& firstFlag) {
    // Each option has its own flag, passed by reference and cleared on first use. The first set
    // therefore adds no flags here, and later ones ask for both reloads.
    if (firstFlag) {
        firstFlag = 0;
        return 0;
    }
    return kReload;
}

int32_t* OneShotFlag(int option) {
    switch (option) {
    case OPTION_TL_X: return &g_iTopLeftXReload;
    case OPTION_TL_Y: return &g_iTopLeftYReload;
    case OPTION_BR_X: return &g_iBottomRightXReload;
    case OPTION_BR_Y: return &g_iBottomRightYReload;
    case OPTION_PAGE_WIDTH: return &g_iPageWidthReload;
    // Anything not listed ends up here, so only the six geometry options may be passed.
    default: return &g_iPageHeightReload;
    }
}

// Options whose one-word value is kept in g_OptSelected as the caller gave it
// (the counters and raw USB options are actions, not values).
bool StoresItsWord(int option) {
    const SANE_Option_Descriptor& d = g_OptList[option];
    // Relies on the option numbers: everything from the page counter to the raw USB write must
    // stay contiguous, with no ordinary value in between.
    if (option == OPTION_NUM || (option >= OPTION_TOTAL_SCANPAGE_COUNT && option <= OPTION_USB_WRITE))
        return false;
    return (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) &&
           d.size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

// Raw commands: the first byte is the length of what follows.
SANE_Status RawUsb(int option, void* value) {
    unsigned char* bytes = static_cast<unsigned char*>(value);
    const int length = bytes[0];
    const int max = option == OPTION_USB_COMMAND ? kUsbCommandMaxLength : kUsbWriteMaxLength;
    // For a write the maximum is 255, the largest value a byte holds, so only a length of 0 is
    // refused there. A command may have 12 bytes at most.
    if (length < 1 || length > max) {
        WriteLogF(LOG_ERROR, "SetControlOption", "raw length %d out of 1..%d", length, max);
        return SANE_STATUS_INVAL;
    }
    if (g_pOptionDevice == nullptr) return SANE_STATUS_IO_ERROR;
    // The length byte itself is not passed on: a buffer starting with 3 hands over the three bytes
    // after it.
    uint32_t rc = option == OPTION_USB_COMMAND
                      ? g_pOptionDevice->DoScanButtonSend(bytes + 1, length)
                      : g_pOptionDevice->DoScanButtonRecieve(bytes + 1, length);
    return rc == 0 ? SANE_STATUS_GOOD : DeviceError(rc);
}

// The option's own action; `ending` receives the flags it adds.
SANE_Status ApplyOption(int n, void* value, SANE_Int& ending) {
    // A text value may be shorter than a word: read the word only for
    // options that hold one.
    SANE_Int word = 0;
    if (g_OptList[n].type != SANE_TYPE_STRING) std::memcpy(&word, value, sizeof word);
    // Both reload flags are the default; a case that needs fewer overwrites them.
    ending = kReload;
    switch (n) {
    case OPTION_SOURCE: {
        SANE_Status st = StoreListValue(n, value);
        // Ranges follow the stored source, so after a failed lookup they are set again for the old
        // one.
        if (IsFlatbedSource())
            SetFlatbedRanges(g_iDevType);
        else
            SetAdfSourceRanges(g_iDevType);
        return st;
    }
    case OPTION_MODE: {
        // Read before the store overwrites it. If the lookup fails, old and new are equal, so the
        // tone stays and no mode change is recorded.
        const SANE_Int old = g_OptSelected[OPTION_MODE];
        SANE_Status st = StoreListValue(n, value);
        FollowModeTone(old, g_OptSelected[OPTION_MODE]);
        g_bModeChange = g_OptSelected[OPTION_MODE] != old ? 1 : 0;
        if (g_bFirstStart) {
            g_bFirstStart = 0;
            g_bModeChange = 0;
        }
        return st;
    }
    case OPTION_TL_X:
    case OPTION_TL_Y:
    case OPTION_BR_X:
    case OPTION_BR_Y: {
        SANE_Int stored = word;
        // With the area fixed, the caller's number is replaced: the top-left corner becomes 0 and
        // the bottom-right corner the page size. SetControlOption sends the replacement back as
        // inexact.
        if (AreaFixedOnTheFeeder()) {
            if (n == OPTION_TL_X || n == OPTION_TL_Y) stored = 0;
            if (n == OPTION_BR_X) stored = g_OptSelected[OPTION_PAGE_WIDTH];
            if (n == OPTION_BR_Y) stored = g_OptSelected[OPTION_PAGE_HEIGHT];
        }
        g_OptSelected[n] = stored;
        ending = OneShotEnding(*OneShotFlag(n));
        return SANE_STATUS_GOOD;
    }
    case OPTION_PAGE_WIDTH:
        // With a named paper the request is not stored; the caller gets the paper's width back.
        // The height below works the same way.
        if (IsCustomPaper()) ApplyPageWidth(word);
        ending = OneShotEnding(*OneShotFlag(n));
        return SANE_STATUS_GOOD;
    case OPTION_PAGE_HEIGHT:
        if (IsCustomPaper()) ApplyPageHeight(word);
        ending = OneShotEnding(*OneShotFlag(n));
        return SANE_STATUS_GOOD;
    case OPTION_PAPER_SIZE: {
        SANE_Status st = StoreListValue(n, value);
        // Runs even when the lookup failed, and then applies the paper that is still selected.
        ApplyPaperSize();
        return st;
    }
    case OPTION_PAGE_AUTO:
    case OPTION_EDGE_REPAIR:
    case OPTION_HOLE_PUNCH_REMOVE:
    case OPTION_JPEG:
    case OPTION_AUTOFEED:
    case OPTION_PREPICK:
    case OPTION_SLEEPTIMER:
    case OPTION_BLANK_PAGE_SKIP:
    case OPTION_IMPRINTER_OFFSET:
    case OPTION_SPLIT_IMAGE:
        g_OptSelected[n] = word;
        return SANE_STATUS_GOOD;
    case OPTION_PAGE_AUTO_PRIORITY:
    case OPTION_QOR_CROPPING:
    case OPTION_IMAGE_INDEX_TAB:
    case OPTION_TONE_ADJUSTMENT:
    case OPTION_BW_MODE:
    case OPTION_JPEG_QUALITY:
    case OPTION_DF_ACTION:
    case OPTION_BGCOLOR:
    case OPTION_DROP_OUT:
    case OPTION_CLEANUP_SHARPNESS:
    case OPTION_POWER_OFF:
    case OPTION_ROTATION:
    case OPTION_BW_SQVR_VARIANCE:
    case OPTION_JPEG_TYPE:
    case OPTION_COLOR_CLEANUP:
    case OPTION_PAPER_PROTECTION:
    case OPTION_STAPLED_DOCUMENTS_DETECTION:
    case OPTION_AUTOMATIC_SKEW_CORRECTION:
    case OPTION_IMPRINTER:
        return StoreListValue(n, value);
    case OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR:
    case OPTION_HOLE_PUNCH_REMOVE_MODE:
    case OPTION_EDGEFILLER_COLOR:
    case OPTION_IMPRINTER_DIR:
    case OPTION_BACK_SIDE_ROTATION:
    case OPTION_MULTI_IMAGE_OUTPUT_LIST:
    case OPTION_BACK_SIDE_LOCATION:
    case OPTION_IMPRINTER_FONT:
        // These differ from the list options above only in asking for no reload.
        ending = 0;
        return StoreListValue(n, value);
    case OPTION_SHADOW:
        // Shadow is kept at least one below highlight: with highlight 230, a request for 240
        // stores 229. For scanimage the value is stored as given, so the two may cross.
        g_OptSelected[n] = g_bIsScanimage ? word
                                          : std::min(word, g_OptSelected[OPTION_HIGHLIGHT] - 1);
        return SANE_STATUS_GOOD;
    case OPTION_HIGHLIGHT:
        // The mirror of the shadow rule: with shadow 10, a request for 5 stores 11.
        g_OptSelected[n] = g_bIsScanimage ? word
                                          : std::max(word, g_OptSelected[OPTION_SHADOW] + 1);
        return SANE_STATUS_GOOD;
    case OPTION_TOTAL_SCANPAGE_COUNT:
        // The page counter accepts a set and ignores it; nothing is sent to the device.
        ending = 0;
        return SANE_STATUS_GOOD;
    case OPTION_TOTAL_PICKROLLER_COUNT:
    case OPTION_TOTAL_PADASSY_COUNT: {
        ending = 0;
        // Only 0 clears the counter. Other values succeed without reaching the device, so writing
        // back a count just read changes nothing.
        if (word != 0) return SANE_STATUS_GOOD;
        if (g_pOptionDevice == nullptr) return SANE_STATUS_IO_ERROR;
        uint32_t rc = g_pOptionDevice->DoClearCount(n == OPTION_TOTAL_PICKROLLER_COUNT ? 1 : 2);
        return rc == 0 ? SANE_STATUS_GOOD : DeviceError(rc);
    }
    case OPTION_USB_COMMAND:
    case OPTION_USB_WRITE:
        ending = 0;
        return RawUsb(n, value);
    case OPTION_FRONT_BACK_MERGING:
        // Stored first, because ApplyMergingRanges reads the new setting from g_OptSelected.
        g_OptSelected[n] = word;
        if (IsCustomPaper()) ApplyMergingRanges();
        return SANE_STATUS_GOOD;
    case OPTION_IMPRINTER_STRING:
        ending = 0;
        CopyText(g_szEndorsorStr, static_cast<const char*>(value), sizeof g_szEndorsorStr);
        return SANE_STATUS_GOOD;
    default:
        // Options without a case of their own store their word and add no flags.
        // ControlOptionForFrontEnd still reports side effects, since it compares the state itself.
        ending = 0;
        g_OptSelected[n] = word;
        return SANE_STATUS_GOOD;
    }
}

}  // namespace

SANE_Status GetControlOption(int option, void* value) {
    if (value == nullptr) {
        WriteLog(LOG_ERROR, "GetControlOption", "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    if (option < 0 || option >= OPTION_TOTAL_NUM) return SANE_STATUS_INVAL;
    if (const char* tag = OptionTag(option)) {
        OPTION_VALUE_TABLE t = GetOptionValueTable(option);
        const char* name = GetOptValue(g_OptSelected[option], t.ptRows, t.iCount);
        // A stored id without a row in the option's table is an error, not an empty text.
        if (name == nullptr) {
            WriteLogF(LOG_ERROR, "GetControlOption", "%s cpVlaue == NULL", tag);
            return SANE_STATUS_INVAL;
        }
        // The descriptor's size bounds the copy; at least 1 leaves room for the terminator.
        SANE_Int size = std::max<SANE_Int>(g_OptList[option].size, 1);
        CopyText(static_cast<char*>(value), name, static_cast<std::size_t>(size));
        return SANE_STATUS_GOOD;
    }
    switch (option) {
    case OPTION_TOTAL_SCANPAGE_COUNT:
    case OPTION_TOTAL_PICKROLLER_COUNT:
    case OPTION_TOTAL_PADASSY_COUNT:
    case OPTION_TOTAL_FLATBED_COUNT:
        return GetCounters(option, static_cast<SANE_Int*>(value));
    case OPTION_USB_COMMAND:
    case OPTION_USB_WRITE:
        // Raw USB options can only be set.
        return SANE_STATUS_UNSUPPORTED;
    case OPTION_IMPRINTER_STRING:
        CopyText(static_cast<char*>(value), g_szEndorsorStr, sizeof g_szEndorsorStr);
        return SANE_STATUS_GOOD;
    case OPTION_GET_SC_STATUS:
        return GetScStatus(static_cast<char*>(value));
    case OPTION_GET_SC_ERROR:
        return GetScError(static_cast<char*>(value));
    default:
        *static_cast<SANE_Int*>(value) = g_OptSelected[option];
        return SANE_STATUS_GOOD;
    }
}

// Checks a value against its descriptor and corrects it in place, so the caller's buffer may
// change. A corrected value still returns GOOD, with SANE_INFO_INEXACT added to info; INVAL is
// kept for values that cannot be corrected, such as an unknown string or a missing constraint.
SANE_Status CheckSetValue(const SANE_Option_Descriptor* descriptor, void* value, SANE_Int* info) {
    if (descriptor == nullptr || value == nullptr) {
        WriteLog(LOG_ERROR, "CheckSetValue", "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    SANE_Int* word = static_cast<SANE_Int*>(value);
    auto inexact = [info]() {
        if (info) *info |= SANE_INFO_INEXACT;
    };
    switch (descriptor->constraint_type) {
    case SANE_CONSTRAINT_NONE:
        // Only booleans are checked when there is no constraint; other types pass as they are.
        if (descriptor->type == SANE_TYPE_BOOL && *word != SANE_FALSE && *word != SANE_TRUE)
            return SANE_STATUS_INVAL;
        return SANE_STATUS_GOOD;
    case SANE_CONSTRAINT_STRING_LIST: {
        const SANE_String_Const* list = descriptor->constraint.string_list;
        if (list == nullptr) return SANE_STATUS_INVAL;
        for (; *list; ++list) {
            // Upper and lower case count as equal, and the caller's spelling is left as it is.
            if (strcasecmp(*list, static_cast<const char*>(value)) == 0) return SANE_STATUS_GOOD;
        }
        return SANE_STATUS_INVAL;
    }
    case SANE_CONSTRAINT_WORD_LIST: {
        const SANE_Word* words = descriptor->constraint.word_list;
        // In a SANE word list the first word is the count and the values start at index 1.
        if (words == nullptr || words[0] < 1) return SANE_STATUS_INVAL;
        SANE_Word best = words[1];
        for (SANE_Word i = 2; i <= words[0]; ++i) {
            // Picks the nearest value. The strict comparison keeps the earlier one on a tie: 250
            // against 200, 300 becomes 200. The 64-bit difference cannot overflow for distant
            // words.
            if (std::llabs(static_cast<long long>(words[i]) - *word) <
                std::llabs(static_cast<long long>(best) - *word))
                best = words[i];
        }
        if (best != *word) {
            *word = best;
            inexact();
        }
        return SANE_STATUS_GOOD;
    }
    case SANE_CONSTRAINT_RANGE: {
        const SANE_Range* range = descriptor->constraint.range;
        if (range == nullptr) return SANE_STATUS_INVAL;
        const char* name = descriptor->name ? descriptor->name : "";
        // On the feeder with a named paper and page-auto off, the paper dictates the geometry:
        // corners and page size are replaced and the range is not consulted. In the other cases
        // the normal range check below applies.
        if (IsGeometryName(name) && !IsFlatbedSource() && !g_OptSelected[OPTION_PAGE_AUTO] &&
            !IsCustomPaper()) {
            SANE_Int forced = *word;
            if (!std::strcmp(name, "tl-x") || !std::strcmp(name, "tl-y")) forced = 0;
            if (!std::strcmp(name, "br-x") || !std::strcmp(name, "page-width"))
                forced = g_OptSelected[OPTION_PAGE_WIDTH];
            if (!std::strcmp(name, "br-y") || !std::strcmp(name, "page-height"))
                forced = g_OptSelected[OPTION_PAGE_HEIGHT];
            if (forced != *word) {
                *word = forced;
                inexact();
            }
            return SANE_STATUS_GOOD;
        }
        if (*word < range->min || *word > range->max) {
            *word = std::clamp(*word, range->min, range->max);
            inexact();
        }
        // The sleep timer moves in steps of 5, rounded down after the clamp: 13 becomes 10.
        if (std::strcmp(name, "sleeptimer") == 0 && *word % 5 != 0) {
            *word = *word / 5 * 5;
            inexact();
        }
        return SANE_STATUS_GOOD;
    }
    default:
        return SANE_STATUS_GOOD;
    }
}

// Checks the value, lets ApplyOption store it or act on it, then recomputes the scan properties
// and descriptors. Flags gather in info along the way. The value buffer is both input and output:
// CheckSetValue may correct it, and a result the model changed is written back at the end.
SANE_Status SetControlOption(int option, void* value, SANE_Int* info) {
    if (value == nullptr) {
        WriteLog(LOG_ERROR, "SetControlOption", "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    if (option < 0 || option >= OPTION_TOTAL_NUM) return SANE_STATUS_INVAL;
    // Cleared for every option, so a front-end never reads back its own
    // uninitialised word as flags.
    if (info) *info = 0;
    // These are actions, so they go ahead without SANE_CAP_SOFT_SELECT in their descriptor.
    const bool skipsCapability =
        option == OPTION_TOTAL_SCANPAGE_COUNT || option == OPTION_TOTAL_PICKROLLER_COUNT ||
        option == OPTION_TOTAL_PADASSY_COUNT || option == OPTION_USB_COMMAND ||
        option == OPTION_USB_WRITE;
    if (!skipsCapability && !(g_OptList[option].cap & SANE_CAP_SOFT_SELECT)) {
        WriteLog(LOG_ERROR, "SetControlOption", "can not set");
        return SANE_STATUS_INVAL;
    }
    SANE_Status st = CheckSetValue(&g_OptList[option], value, info);
    if (st != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "SetControlOption", "CheckSetValue() != SANE_STATUS_GOOD");
        return st;
    }
    const bool storesWord = StoresItsWord(option);
    SANE_Word requested = 0;
    // Taken after CheckSetValue, so the comparison at the end sees only changes made by the model;
    // earlier corrections are already flagged.
    if (storesWord) std::memcpy(&requested, value, sizeof requested);
    SANE_Int ending = 0;
    st = ApplyOption(option, value, ending);
    // Runs even when ApplyOption failed, because some cases change ranges before returning an
    // error. It must also precede the comparison below, which looks for values reset by the
    // reload.
    GetSelectedInfo();
    ReloadOptions();
    if (info) *info |= ending;
    // A value the model stored otherwise (forced by the paper size, lowered
    // by a limit, reset by the reload) goes back to the caller as inexact.
    if (storesWord && g_OptSelected[option] != requested) {
        std::memcpy(value, &g_OptSelected[option], sizeof(SANE_Word));
        if (info) *info |= SANE_INFO_INEXACT;
    }
    return st;
}

#include "option_testing.h"

// Puts the flags, properties and configuration back to a known start for a test. Selected option
// values and descriptors are not touched here.
void ResetOptionStateForTesting() {
    g_bModeChange = 0;
    g_bFirstStart = 1;
    g_iTopLeftXReload = g_iTopLeftYReload = 1;
    g_iBottomRightXReload = g_iBottomRightYReload = 1;
    g_iPageWidthReload = g_iPageHeightReload = 1;
    g_pOptionDevice = nullptr;
    g_PropInfo = QOR_PROP_INFO{};
    g_stDravoIni = DRAVO_INI{};
    g_tSimpleScanConf = SIMPLE_SCAN_CONF{};
    g_bIsScanimage = g_bIsXsane = g_bIsSimpleScan = 0;
    g_bIsAutomatic = g_bIsAutoFeed = 1;
    g_bIsGTMax = 0;
    // Differs from the start value of 0 in the process: tests begin as if the image library and
    // its Hx5JugWhitePaper entry were bound.
    g_bImageLibraryLoaded = 1;
    g_bHasBPDFunction = 1;
    g_bHasSRGBFunction = 0;
    g_bIsReadFrontUpper = g_bIsReadBackUpper = 1;
    g_bIsReadDoubleBack = 0;
    // Replaces the caller lookup with a fixed "no", so the result does not depend on the program
    // running the tests.
    g_pfnIsSimpleScanCaller = [] { return 0; };
}
