// Building the option table of the opened device.
#include <sane/saneopts.h>

#include <cstdio>
#include <cstring>

#include "backend_flags.h"
#include "device_rules.h"
#include "device_table.h"
#include "dravo_log.h"
#include "dravo_process.h"
#include "option_model.h"
#include "option_ranges.h"
#include "option_testing.h"
#include "optdefault.h"
#include "scan_properties.h"
#include "scanner_table.h"

// Front-ends get pointers into this array from GetOptionDescriptor, so a reload changes
// descriptors in place and the addresses stay the same for the life of the process.
SANE_Option_Descriptor g_OptList[OPTION_TOTAL_NUM];
SANE_Int g_OptSelected[OPTION_TOTAL_NUM];
// The text options keep their strings in these buffers. Their entries in g_OptSelected are just 0.
char g_szEndorsorStr[QOR_ENDORSER_STRING_SIZE];
char g_szSCStatus[QOR_SC_TEXT_SIZE];
char g_szSCError[QOR_SC_TEXT_SIZE];

// Minimum, maximum and step. The descriptors point at these objects, so a new maximum takes effect
// without rebuilding the option. The zero maxima are placeholders until SetGeometryMaxima runs,
// and the 1703935 minimum is one unit below 26 mm.
SANE_Range g_rResolution = {50, 600, 1};
SANE_Range g_rTopLeftX = {0, 0, 1387};
SANE_Range g_rTopLeftY = {0, 0, 1387};
SANE_Range g_rBottomRightX = {1703935, 0, 1387};
SANE_Range g_rBottomRightY = {1703935, 0, 1387};
SANE_Range g_rPageWidth = {1703935, 0, 1387};
SANE_Range g_rPageHeight = {1703935, 0, 1387};

namespace {

const SANE_Range kCroppingMargin = {-5, 5, 1};
const SANE_Range kBrightness = {-127, 127, 1};
const SANE_Range kShadow = {0, 254, 1};
const SANE_Range kHighlight = {1, 255, 1};
// Fixed-point values, where 65536 is 1.0: gamma runs from 0.1 to 10 in steps of about 0.01.
const SANE_Range kGamma = {6554, 655360, 655};
const SANE_Range kThreshold = {0, 255, 1};
const SANE_Range kIqvr = {-50, 50, 1};
// Fixed-point millimetres: 0 to 10 mm in steps of 0.1 mm.
const SANE_Range kEdgeFiller = {0, 655360, 6554};
const SANE_Range kCleanness = {-5, 5, 1};
const SANE_Range kBlankSensitivity = {1, 5, 1};
const SANE_Range kDotsRatio = {0, 3, 1};
const SANE_Range kImprinterOffset = {0, QOR_FIX_863_6MM, 6554};
const SANE_Range kInitialCounter = {0, 99999999, 1};
const SANE_Range kCounterStep = {-2, 2, 1};

// The standard probe behind g_pfnIsSimpleScanCaller. It looks for a process by name.
int DefaultIsSimpleScanCaller() { return CheckSpecifyProcess("simple-scan"); }

// An option the model does not offer: inactive, never set, and named by its
// number so that every option but the count has a name.
void SetPlaceholder(int n) {
    // Static, because the descriptor keeps the pointer and not a copy. Each option has its own
    // slot, so names do not overwrite one another.
    static char names[OPTION_TOTAL_NUM][24];  // "reserved-" and any int
    std::snprintf(names[n], sizeof names[n], "reserved-%d", n);
    SANE_Option_Descriptor* d = &g_OptList[n];
    *d = SANE_Option_Descriptor{};
    d->name = names[n];
    d->title = "";
    d->desc = "";
    // A plain bool of one word keeps the descriptor well formed for a front-end that walks the
    // whole list without looking at the capabilities first.
    d->type = SANE_TYPE_BOOL;
    d->unit = SANE_UNIT_NONE;
    d->size = sizeof(SANE_Word);
    d->cap = SANE_CAP_INACTIVE;
    d->constraint_type = SANE_CONSTRAINT_NONE;
}

// The option count, which every front-end reads first.
SANE_Status OptionCount() {
    // The value is the full table size, 89 with the count itself. It is the same for every model
    // because options that are not offered still hold their place.
    g_OptSelected[OPTION_NUM] = OPTION_TOTAL_NUM;
    return SetOption(&g_OptList[OPTION_NUM], SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS,
                     SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word),
                     SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, nullptr);
}

// Thin builders over SetOption for the kinds of option in the table. A group
// has no name and no capabilities: it only titles the options after it.
SANE_Status Group(int n, const char* title) {
    return SetOption(&g_OptList[n], "", title, GetOptionDescriptionText(n), SANE_TYPE_GROUP,
                     SANE_UNIT_NONE, 0, 0, SANE_CONSTRAINT_NONE, nullptr);
}
// Like the other builders, this stores the default value first and then fills the descriptor. The
// value therefore changes even if SetOption refuses the arguments.
SANE_Status Bool(int n, const char* name, const char* title, SANE_Int cap, SANE_Int value) {
    g_OptSelected[n] = value;
    return SetOption(&g_OptList[n], name, title, GetOptionDescriptionText(n), SANE_TYPE_BOOL,
                     SANE_UNIT_NONE, sizeof(SANE_Word), cap, SANE_CONSTRAINT_NONE, nullptr);
}
// Serves integers and fixed-point numbers. A null range means the option has no constraint, and a
// size above one word makes it an array: 256 bytes are 64 words.
SANE_Status Number(int n, const char* name, const char* title, SANE_Value_Type type,
                   SANE_Unit unit, const SANE_Range* range, SANE_Int cap, SANE_Int value,
                   SANE_Int size = sizeof(SANE_Word)) {
    g_OptSelected[n] = value;
    return SetOption(&g_OptList[n], name, title, GetOptionDescriptionText(n), type, unit, size, cap,
                     range ? SANE_CONSTRAINT_RANGE : SANE_CONSTRAINT_NONE, range);
}
// The value is a row id and not a position in the list. Size 0 means "measure this list"; a caller
// passes its own size when the list may later be swapped for one with longer names.
SANE_Status List(int n, const char* name, const char* title, const char* const* list,
                 SANE_Int cap, SANE_Int value, SANE_Int size = 0) {
    g_OptSelected[n] = value;
    if (size == 0) size = GetMaxLength(list);
    return SetOption(&g_OptList[n], name, title, GetOptionDescriptionText(n), SANE_TYPE_STRING,
                     SANE_UNIT_NONE, size, cap, SANE_CONSTRAINT_STRING_LIST, list);
}
// Sets no text. CreateOptList empties the buffers behind these options once the table is built.
SANE_Status Text(int n, const char* name, const char* title, SANE_Int size, SANE_Int cap) {
    g_OptSelected[n] = 0;
    return SetOption(&g_OptList[n], name, title, GetOptionDescriptionText(n), SANE_TYPE_STRING,
                     SANE_UNIT_NONE, size, cap, SANE_CONSTRAINT_NONE, nullptr);
}

// Goes from id to name in the 15-row paper table and then looks for that name in the list of the
// current model. An id without a row gives false. Needs g_iDevType, which selects the list.
bool PaperListHas(int id) {
    const char* name = GetOptValue(id, QOR_PAPERSIZE, 15);
    if (name == nullptr) return false;
    for (const char* const* p = GetPaperSizeList(); *p; ++p) {
        if (std::strcmp(*p, name) == 0) return true;
    }
    return false;
}

// Also finds out whether there is a flatbed and whether simple-scan is calling. BuildStandard uses
// the second result for the paper size, so this has to run before it.
SANE_Status BuildSource(const DEVICE_OPTION_CONTROL& row) {
    // The default is stored even when the row offers no source option, so the rest of the code
    // still has a source to work with. The descriptor then stays a placeholder.
    g_OptSelected[OPTION_SOURCE] = row.tSource.iDefault;
    if (!row.tSource.iSupport) return SANE_STATUS_GOOD;
    const char* const* list = OptInfoNames(row.tSource);
    SANE_Int size = GetMaxLength(list);
    // Must look at the row's own list, before it may be replaced below, because the answer decides
    // which simple-scan list is used.
    if (IsHasFlatbed(list, &g_bHasFlatbed) != SANE_STATUS_GOOD) {
        WriteLog(LOG_ERROR, "CreateOptList", "IsHasFlatbed() != SANE_STATUS_GOOD");
        return SANE_STATUS_INVAL;
    }
    g_bIsSimpleScan = g_pfnIsSimpleScanCaller() ? 1 : 0;
    SANE_Int cap = QOR_CAP_ACTIVE;
    if (g_bIsSimpleScan) {
        cap = QOR_CAP_SIMPLE_SCAN_SOURCE;
        bool flatbed = g_bHasFlatbed || g_iDevType == 49 || g_iDevType == 1006;
        list = flatbed ? QOR_SOURCE_LIST_SIMPLESCAN_FLATBED : QOR_SOURCE_LIST_SIMPLESCAN_ADF;
    }
    return List(OPTION_SOURCE, "source", "Scan source", list, cap, row.tSource.iDefault, size);
}

// Builds the options that the device row switches on or off. For an unsupported one the
// placeholder stays, but its default value is stored all the same.
SANE_Status BuildRowOptions(const DEVICE_OPTION_CONTROL& row) {
    SANE_Status st = SANE_STATUS_GOOD;
    g_OptSelected[OPTION_BGCOLOR] = row.tBackground.iDefault;
    if (row.tBackground.iSupport) {
        st = List(OPTION_BGCOLOR, "bgcolor", "Background color", OptInfoNames(row.tBackground),
                  QOR_CAP_ADVANCED, row.tBackground.iDefault);
        if (st != SANE_STATUS_GOOD) return st;
    }
    if (row.tPrepick.iSupport) {
        st = Bool(OPTION_PREPICK, "prepick", "Prepick", QOR_CAP_ACTIVE, 1);
        if (st != SANE_STATUS_GOOD) return st;
    }
    // Set outside the condition so that prepick counts as on even for a model that does not offer
    // the option.
    g_OptSelected[OPTION_PREPICK] = 1;
    g_OptSelected[OPTION_SLEEPTIMER] = row.tSleepMode.iDefault;
    if (row.tSleepMode.iSupport) {
        // Built here with the row's range, but ReloadOptions hides it for every model in step 6.
        st = Number(OPTION_SLEEPTIMER, "sleeptimer", "Sleep timer", SANE_TYPE_INT, SANE_UNIT_NONE,
                    OptInfoRange(row.tSleepMode), QOR_CAP_ADVANCED, row.tSleepMode.iDefault);
    }
    return st;
}

SANE_Status BuildStandard() {
    SANE_Status st = SANE_STATUS_GOOD;
    // Keeps the first error and ignores later results. It does not stop the sequence: the
    // remaining options are still built, and the caller sees the error at the end.
    auto ok = [&st](SANE_Status s) {
        if (st == SANE_STATUS_GOOD) st = s;
    };
    const int t = g_iDevType;
    // Mode 3 is color. BuildEnhancement reads this value for its tone defaults, so the mode has to
    // be built first.
    ok(List(OPTION_MODE, "mode", "Scan mode", QOR_MODE_LIST_COMMON, QOR_CAP_ACTIVE, 3));
    // The range object outlives a single open, so a maximum lowered for an earlier device or page
    // is put back here.
    g_rResolution.max = 600;
    ok(Number(OPTION_RESOLUTION, "resolution", "Scan resolution", SANE_TYPE_INT, SANE_UNIT_DPI,
              &g_rResolution, QOR_CAP_ACTIVE, 200));
    ok(Group(OPTION_GEOMETRY_GROUP, "Geometry"));
    ok(Number(OPTION_TL_X, "tl-x", "Top-left x", SANE_TYPE_FIXED, SANE_UNIT_MM, &g_rTopLeftX,
              QOR_CAP_ACTIVE, 0));
    ok(Number(OPTION_TL_Y, "tl-y", "Top-left y", SANE_TYPE_FIXED, SANE_UNIT_MM, &g_rTopLeftY,
              QOR_CAP_ACTIVE, 0));
    // The default area is A4 in fixed-point millimetres: 210 mm is 210 * 65536 = 13762560. The
    // maxima behind these ranges are filled in later by SetGeometryMaxima.
    ok(Number(OPTION_BR_X, "br-x", "Bottom-right x", SANE_TYPE_FIXED, SANE_UNIT_MM,
              &g_rBottomRightX, QOR_CAP_ACTIVE, QOR_MM(210)));
    ok(Number(OPTION_BR_Y, "br-y", "Bottom-right y", SANE_TYPE_FIXED, SANE_UNIT_MM,
              &g_rBottomRightY, QOR_CAP_ACTIVE, QOR_MM(297)));
    ok(Number(OPTION_PAGE_WIDTH, "page-width", "Page width", SANE_TYPE_FIXED, SANE_UNIT_MM,
              &g_rPageWidth, QOR_CAP_ACTIVE, QOR_MM(210)));
    ok(Number(OPTION_PAGE_HEIGHT, "page-height", "Page height", SANE_TYPE_FIXED, SANE_UNIT_MM,
              &g_rPageHeight, QOR_CAP_ACTIVE, QOR_MM(297)));
    SANE_Int paper = 2;
    // simple-scan.conf may name a size the model does not offer; A4 then.
    if (g_bIsSimpleScan && PaperListHas(g_tSimpleScanConf.iPaperSize))
        paper = g_tSimpleScanConf.iPaperSize;
    ok(List(OPTION_PAPER_SIZE, "paper-size", "Paper size", GetPaperSizeList(), QOR_CAP_ACTIVE,
            paper));
    ok(Bool(OPTION_PAGE_AUTO, "page-auto", "Page auto", QOR_CAP_ACTIVE, 1));
    ok(List(OPTION_PAGE_AUTO_PRIORITY, "page-auto-priority", "Page auto priority",
            AllNames(QOR_PAGE_AUTO_PRIORITY, 2), QOR_CAP_ACTIVE, 1));
    // The first list depends on the model alone. ReloadFlatbed and ReloadAdf replace it once
    // source and background are known.
    ok(List(OPTION_QOR_CROPPING, "cropping", "Cropping",
            HasAutomaticSizeCropping(t) ? QOR_CROPPING_LIST_ALL : QOR_CROPPING_LIST_OLD_OVERSCAN,
            QOR_CAP_ACTIVE, 0));
    ok(Bool(OPTION_EDGE_REPAIR, "edge-repair", "Edge Repair", QOR_CAP_ACTIVE, 1));
    ok(Bool(OPTION_HOLE_PUNCH_REMOVE, "hole-punch-removal", "Hole punch removal", QOR_CAP_ACTIVE,
            0));
    ok(List(OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR, "hole-punch-removal-fillcolor",
            "Hole punch removal fillcolor", AllNames(QOR_HOLE_PUNCH_FILLCOLOR, 2), QOR_CAP_ACTIVE,
            0));
    ok(List(OPTION_HOLE_PUNCH_REMOVE_MODE, "hole-punch-removal-mode", "Hole punch removal mode",
            AllNames(QOR_HOLE_PUNCH_MODE, 2), QOR_CAP_ACTIVE, 0));
    // Starts out inactive, and ReloadOptions hides it in step 6, so a front-end does not get to
    // set it.
    ok(List(OPTION_IMAGE_INDEX_TAB, "image-index-tab", "Image index tab",
            AllNames(QOR_IMAGE_INDEX_TAB, 2), QOR_CAP_ACTIVE | SANE_CAP_INACTIVE, 1));
    ok(Number(OPTION_CROPPING_MARGIN, "cropping-margin", "Cropping margin", SANE_TYPE_INT,
              SANE_UNIT_NONE, &kCroppingMargin, QOR_CAP_ACTIVE, 0));
    return st;
}

// Depends on OPTION_MODE being set already. The descriptors are built for every scan mode;
// ReloadByMode later switches off those that do not fit the current one.
SANE_Status BuildEnhancement() {
    SANE_Status st = SANE_STATUS_GOOD;
    auto ok = [&st](SANE_Status s) {
        if (st == SANE_STATUS_GOOD) st = s;
    };
    ok(Group(OPTION_ENHANCEMENT_GROUP, "Enhancement"));
    ok(List(OPTION_TONE_ADJUSTMENT, "tone-adjustment", "Tone adjustment",
            AllNames(QOR_TONE_ADJUSTMENT, 6), QOR_CAP_ACTIVE, 0));
    ok(Number(OPTION_BRIGHTNESS, "brightness", "Brightness", SANE_TYPE_INT, SANE_UNIT_NONE,
              &kBrightness, QOR_CAP_ACTIVE, 0));
    ok(Number(OPTION_CONTRAST, "contrast", "Contrast", SANE_TYPE_INT, SANE_UNIT_NONE, &kBrightness,
              QOR_CAP_ACTIVE, 0));
    // Tone defaults follow the default mode (Color).
    const bool lineart = g_OptSelected[OPTION_MODE] == 0;
    // BuildStandard has just stored mode 3, so lineart is false and the color defaults apply:
    // shadow 10, highlight 230 and gamma 104857, which is 1.6 in fixed point.
    ok(Number(OPTION_SHADOW, "shadow", "Shadow", SANE_TYPE_INT, SANE_UNIT_NONE, &kShadow,
              QOR_CAP_ACTIVE, lineart ? 0 : 10));
    ok(Number(OPTION_HIGHLIGHT, "highlight", "Highlight", SANE_TYPE_INT, SANE_UNIT_NONE,
              &kHighlight, QOR_CAP_ACTIVE, lineart ? 255 : 230));
    ok(Number(OPTION_GAMMA, "gamma", "Gamma", SANE_TYPE_FIXED, SANE_UNIT_NONE, &kGamma,
              QOR_CAP_ACTIVE, lineart ? 65536 : 104857));
    ok(Number(OPTION_THRESHOLD, "threshold", "Threshold", SANE_TYPE_INT, SANE_UNIT_NONE,
              &kThreshold, QOR_CAP_ACTIVE, 128));
    ok(List(OPTION_BW_MODE, "bw-mode", "Binarization method", AllNames(QOR_BW_MODE, 4),
            QOR_CAP_ACTIVE, 0));
    ok(Number(OPTION_BW_IQVR_SENSITIVITY, "bw-iqvr-sensitivity", "iQVR Sensitivity", SANE_TYPE_INT,
              SANE_UNIT_NONE, &kIqvr, QOR_CAP_ACTIVE, 0));
    ok(Number(OPTION_BW_IQVR_BACKGROUND, "bw-iqvr-background-threshold",
              "iQVR Background Threshold", SANE_TYPE_INT, SANE_UNIT_NONE, &kIqvr, QOR_CAP_ACTIVE,
              0));
    // 96 is a row id. The table has three rows, so it could not be an index.
    ok(List(OPTION_BW_SQVR_VARIANCE, "bw-sqvr-variance", "QVR Variance",
            AllNames(QOR_BW_SQVR_VARIANCE, 3), QOR_CAP_ACTIVE, 96));
    ok(Bool(OPTION_JPEG, "jpeg", "JPEG transfer", QOR_CAP_ACTIVE, 1));
    // Again an id and not a position: 129 selects one of three rows.
    ok(List(OPTION_JPEG_TYPE, "jpeg-type", "Jpeg type", AllNames(QOR_JPEG_TYPE, 3), QOR_CAP_ACTIVE,
            129));
    ok(List(OPTION_JPEG_QUALITY, "jpeg-quality", "Jpeg quality", AllNames(QOR_JPEG_QUALITY, 7),
            QOR_CAP_ACTIVE, 4));
    ok(Bool(OPTION_AUTOFEED, "autofeed", "Autofeed", QOR_CAP_ACTIVE, 1));
    // The counters are read from the device and cannot be set.
    ok(Number(OPTION_TOTAL_SCANPAGE_COUNT, "total-scanpage-count", "Total scan page count",
              SANE_TYPE_INT, SANE_UNIT_NONE, nullptr, QOR_CAP_READ_ONLY, 0));
    ok(Number(OPTION_TOTAL_PICKROLLER_COUNT, "total-pickroller-count", "Total pick roller count",
              SANE_TYPE_INT, SANE_UNIT_NONE, nullptr, QOR_CAP_READ_ONLY, 0));
    ok(Number(OPTION_TOTAL_PADASSY_COUNT, "total-padassy-count", "Total pad assy count",
              SANE_TYPE_INT, SANE_UNIT_NONE, nullptr, QOR_CAP_READ_ONLY, 0));
    ok(Number(OPTION_TOTAL_FLATBED_COUNT, "total-flatbed-count", "Total flatbed count",
              SANE_TYPE_INT, SANE_UNIT_NONE, nullptr, QOR_CAP_READ_ONLY, 0));
    // The raw USB options keep their titles; SANE names are lower case.
    ok(Number(OPTION_USB_COMMAND, "usb-command", "USB Command", SANE_TYPE_INT, SANE_UNIT_NONE,
              nullptr, QOR_CAP_HIDDEN, 0, 256));
    // Both raw USB options take a block of 256 bytes instead of one word and are built hidden. No
    // step of ReloadOptions makes them active.
    ok(Number(OPTION_USB_WRITE, "usb-write", "USB WRITE", SANE_TYPE_INT, SANE_UNIT_NONE, nullptr,
              QOR_CAP_HIDDEN, 0, 256));
    return st;
}

// Builds the options from the advanced group to the end of the table. Many capabilities here are
// provisional, since ReloadOptions sets them again before CreateOptList returns successfully.
SANE_Status BuildAdvanced() {
    SANE_Status st = SANE_STATUS_GOOD;
    auto ok = [&st](SANE_Status s) {
        if (st == SANE_STATUS_GOOD) st = s;
    };
    const int t = g_iDevType;
    // On these models multifeed detection and its overlap check start switched on.
    const bool mfOn = DevTypeIn(t, {{51, 51}, {85, 89}, {1005, 1005}});
    const bool liteModel = DevTypeIn(t, {{51, 51}, {1005, 1005}});
    ok(Group(OPTION_ADVANCED_GROUP, "Advanced"));
    ok(List(OPTION_DF_ACTION, "multifeed-detection", "Multifeed detection",
            AllNames(QOR_DF_ACTION, 2), QOR_CAP_ADVANCED, mfOn ? 1 : 0));
    // Inactive at first. ReloadOptions makes it and the length check active as soon as multifeed
    // detection is on.
    ok(Bool(OPTION_MF_OVERLAPPING, "mf-overlapping", "Mf overlapping",
            QOR_CAP_ADVANCED | SANE_CAP_INACTIVE, mfOn ? 1 : 0));
    ok(Bool(OPTION_MF_LENGTH, "mf-length", "Mf length", QOR_CAP_ADVANCED | SANE_CAP_INACTIVE, 0));
    ok(List(OPTION_DROP_OUT, "dropoutcolor", "Dropout color", AllNames(QOR_DROPOUT, 5),
            QOR_CAP_ADVANCED, liteModel ? 1 : 3));
    // The table pointer, its row count and the name list describe one table and have to change
    // together, as SetCleanupTable does too. Every open starts again with the edge table.
    g_tpCsOptVal = QOR_CS_EDGE;
    g_iCsNum = 5;
    g_cpCSList = AllNames(QOR_CS_EDGE, 5);
    // Sized for the longer emphasis table although the edge names are shown, because
    // SetCleanupTable later swaps the list without touching the size.
    ok(List(OPTION_CLEANUP_SHARPNESS, "cleanup-sharpness", "Cleanup sharpness", g_cpCSList,
            QOR_CAP_HIDDEN, 0, GetMaxLength(AllNames(QOR_CS_EMPHASIS, 8))));
    const char* fillerNames[4] = {"edge-filler-top", "edge-filler-bottom", "edge-filler-left",
                                  "edge-filler-right"};
    const char* fillerTitles[4] = {"Edge-filler-top", "Edge-filler-bottom", "Edge-filler-left",
                                   "Edge-filler-right"};
    // Relies on the four side options having consecutive numbers (52 to 55) in the same order as
    // the two arrays.
    for (int i = 0; i < 4; ++i) {
        ok(Number(OPTION_EDGEFILLER_TOP + i, fillerNames[i], fillerTitles[i], SANE_TYPE_FIXED,
                  SANE_UNIT_MM, &kEdgeFiller, QOR_CAP_ADVANCED, 0));
    }
    ok(List(OPTION_EDGEFILLER_COLOR, "edge-filler-color", "Edge Filler Color",
            AllNames(QOR_EDGEFILLER_COLOR, 2), QOR_CAP_ADVANCED, 0));
    ok(List(OPTION_COLOR_CLEANUP, "color-cleanup", "Color cleanup", AllNames(QOR_COLOR_CLEANUP, 3),
            QOR_CAP_ADVANCED, 0));
    ok(Number(OPTION_COLOR_CLEANUP_CLEANNESS, "color-cleanup-cleanness", "Color cleanup cleanness",
              SANE_TYPE_INT, SANE_UNIT_NONE, &kCleanness, QOR_CAP_ADVANCED, 0));
    ok(List(OPTION_POWER_OFF, "power-off", "Power off", AllNames(QOR_POWER_OFF, 5),
            QOR_CAP_ADVANCED, 3));
    // These models offer two protection levels and start with id 1; the others offer three and
    // start with id 2.
    const bool twoProtection = DevTypeIn(t, {{3, 3}, {7, 21}, {70, 74}, {1003, 1003}});
    ok(List(OPTION_PAPER_PROTECTION, "paper-protection", "Paper protection",
            twoProtection ? QOR_PAPER_PROTECTION_LIST_TWO : AllNames(QOR_PAPER_PROTECTION, 3),
            QOR_CAP_ADVANCED, twoProtection ? 1 : 2));
    // Built for every model. ReloadOptions hides it outside device types 85 to 87, and the skew
    // option below outside 85 and 86.
    ok(List(OPTION_STAPLED_DOCUMENTS_DETECTION, "stapled-documents-detection",
            "Stapled documents detection", AllNames(QOR_HW_SETTING, 3), QOR_CAP_ADVANCED, 2));
    ok(List(OPTION_AUTOMATIC_SKEW_CORRECTION, "automatic-skew-correction",
            "Automatic skew correction", AllNames(QOR_HW_SETTING, 3), QOR_CAP_ADVANCED, 2));
    ok(Bool(OPTION_RIF, "rif", "RIF", QOR_CAP_ADVANCED, 0));
    // Without the blank-page function all four options are hidden. With it, the skip switch is
    // active and its three details start inactive (69 + 32 = 101) until skipping is on.
    const SANE_Int bpsCap = g_bHasBPDFunction ? QOR_CAP_ADVANCED : QOR_CAP_HIDDEN;
    const SANE_Int bpsSubCap =
        g_bHasBPDFunction ? (QOR_CAP_ADVANCED | SANE_CAP_INACTIVE) : QOR_CAP_HIDDEN;
    ok(Bool(OPTION_BLANK_PAGE_SKIP, "blank-page-skip", "Blank page skip", bpsCap,
            liteModel ? 1 : 0));
    ok(Number(OPTION_BLANK_PAGE_SENSITIVITY, "blank-page-skip-sensitivity",
              "Blank page skip sensitivity", SANE_TYPE_INT, SANE_UNIT_NONE, &kBlankSensitivity,
              bpsSubCap, 3));
    ok(Number(OPTION_BLANK_PAGE_BLACK_DOTS, "blank-page-skip-black-dots-ratio",
              "Blank page skip black dots ratio", SANE_TYPE_INT, SANE_UNIT_NONE, &kDotsRatio,
              bpsSubCap, 0));
    ok(Number(OPTION_BLANK_PAGE_WHITE_DOTS, "blank-page-skip-white-dots-ratio",
              "Blank page skip white dots ratio", SANE_TYPE_INT, SANE_UNIT_NONE, &kDotsRatio,
              bpsSubCap, 0));
    // ReloadOptions has no step for sRGB, so the capability chosen here holds until the next open.
    ok(Bool(OPTION_SRGB, "srgb", "sRGB", g_bHasSRGBFunction ? QOR_CAP_ADVANCED : QOR_CAP_HIDDEN,
            0));
    // Offers the full list to begin with. ReloadOptions shortens it while merging is on or when
    // the model runs the generic page pipeline.
    ok(List(OPTION_ROTATION, "rotation", "Rotation", QOR_ROTATION_LIST_FULL, QOR_CAP_ADVANCED, 0));
    // These models get the full imprinter list and the others the back-side list. The choice does
    // not reach a front-end, because ReloadOptions hides all imprinter options in step 13.
    const bool frontImprinter = DevTypeIn(t, {{45, 46}, {66, 68}, {1004, 1004}});
    ok(List(OPTION_IMPRINTER, "imprinter", "Imprinter",
            frontImprinter ? QOR_IMPRINTER_LIST_FULL : QOR_IMPRINTER_LIST_BACK, QOR_CAP_ADVANCED,
            0));
    ok(Number(OPTION_IMPRINTER_OFFSET, "offset", "Offset", SANE_TYPE_FIXED, SANE_UNIT_MM,
              &kImprinterOffset, QOR_CAP_ADVANCED, 0));
    // The size equals that of g_szEndorsorStr, so the longest text is 250 characters and the
    // closing zero.
    ok(Text(OPTION_IMPRINTER_STRING, "string", "String", QOR_ENDORSER_STRING_SIZE,
            QOR_CAP_ADVANCED));
    ok(Number(OPTION_IMPRINTER_COUNTER, "initial-counter-value", "Initial Counter Value",
              SANE_TYPE_INT, SANE_UNIT_NONE, &kInitialCounter, QOR_CAP_ADVANCED, 1));
    ok(Number(OPTION_IMPRINTER_STEP, "counter-step", "Counter Step", SANE_TYPE_INT, SANE_UNIT_NONE,
              &kCounterStep, QOR_CAP_ADVANCED, 1));
    ok(List(OPTION_IMPRINTER_FONT, "font-type", "Font Type", AllNames(QOR_FONT_TYPE, 5),
            QOR_CAP_ADVANCED, 0));
    ok(List(OPTION_IMPRINTER_DIR, "font-direction", "Font Direction",
            AllNames(QOR_FONT_DIRECTION, 2), QOR_CAP_ADVANCED, 0));
    // Read-only text of at most 10 characters and the closing zero, matching the g_szSCStatus and
    // g_szSCError buffers.
    ok(Text(OPTION_GET_SC_STATUS, "get-sc-status", "Get Sc status", QOR_SC_TEXT_SIZE,
            QOR_CAP_READ_ONLY));
    ok(Text(OPTION_GET_SC_ERROR, "get-sc-error", "Get Sc error", QOR_SC_TEXT_SIZE,
            QOR_CAP_READ_ONLY));
    ok(Bool(OPTION_SPLIT_IMAGE, "split-image", "Split image", QOR_CAP_ADVANCED, 0));
    ok(Bool(OPTION_FRONT_BACK_MERGING, "front-back-merging", "Front back merging",
            QOR_CAP_ADVANCED, 0));
    // ReloadOptions switches both back-side options off unless merging is on.
    ok(List(OPTION_BACK_SIDE_LOCATION, "back-side-location", "Back side location",
            AllNames(QOR_BACK_SIDE_LOCATION, 4), QOR_CAP_ADVANCED, 3));
    ok(List(OPTION_BACK_SIDE_ROTATION, "back-side-rotation", "Back side rotation",
            AllNames(QOR_BACK_SIDE_ROTATION, 2), QOR_CAP_ADVANCED, 0));
    ok(List(OPTION_MULTI_IMAGE_OUTPUT_LIST, "multi-image-output-list", "Multi image output list",
            AllNames(QOR_MULTI_IMAGE_OUTPUT, 2), QOR_CAP_ADVANCED, 0));
    return st;
}

}  // namespace

// BuildSource asks through this pointer, so the check for simple-scan can be replaced without a
// real process of that name.
int (*g_pfnIsSimpleScanCaller)() = DefaultIsSimpleScanCaller;

// Fills one descriptor. It stores the pointers as given, so names, texts, ranges and lists must
// live as long as the table does; that is why the callers pass literals, statics and globals. On
// an error the descriptor is left unchanged.
SANE_Status SetOption(SANE_Option_Descriptor* descriptor, const char* name, const char* title,
                      const char* description, SANE_Value_Type type, SANE_Unit unit,
                      SANE_Int size, SANE_Int capabilities,
                      SANE_Constraint_Type constraintType, const void* constraint) {
    if (descriptor == nullptr) return SANE_STATUS_INVAL;
    if (constraintType > SANE_CONSTRAINT_STRING_LIST) {
        WriteLog(LOG_ERROR, "SetOption", "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    descriptor->name = name;
    descriptor->title = title;
    descriptor->desc = description;
    descriptor->type = type;
    descriptor->unit = unit;
    descriptor->size = size;
    descriptor->cap = capabilities;
    descriptor->constraint_type = constraintType;
    // Clears the constraint first, so that an option without one does not keep a pointer from an
    // earlier build.
    descriptor->constraint.range = nullptr;
    // The constraint type decides which member of the union receives the untyped pointer. A caller
    // that passes a type and a pointer that do not match is not noticed here.
    switch (constraintType) {
    case SANE_CONSTRAINT_RANGE:
        descriptor->constraint.range = static_cast<const SANE_Range*>(constraint);
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        descriptor->constraint.word_list = static_cast<const SANE_Word*>(constraint);
        break;
    case SANE_CONSTRAINT_STRING_LIST:
        descriptor->constraint.string_list = static_cast<const SANE_String_Const*>(constraint);
        break;
    default:
        break;
    }
    return SANE_STATUS_GOOD;
}

// Valid numbers are 0 to 88. An option the model lacks still yields its placeholder descriptor;
// null is returned for a number outside the table.
const SANE_Option_Descriptor* GetOptionDescriptor(int option) {
    if (option < 0 || option >= OPTION_TOTAL_NUM) {
        WriteLog(LOG_ERROR, "GetOptionDescriptor", "siOption < 0 || siOption >= OPTION_TOTAL_NUM");
        return nullptr;
    }
    return &g_OptList[option];
}

// The buffer size for a string-list option: the longest name plus 2, which covers the closing zero
// and one spare byte. "Flatbed" as the longest name gives 7 + 2 = 9. An empty list gives 1 and a
// null list 0.
SANE_Int GetMaxLength(const char* const* list) {
    if (list == nullptr) return 0;
    if (list[0] == nullptr) return 1;
    SANE_Int longest = 0;
    for (const char* const* p = list; *p; ++p) {
        SANE_Int len = static_cast<SANE_Int>(std::strlen(*p));
        if (len > longest) longest = len;
    }
    return longest + 2;
}

// Compares whole names with exact case. The result is cleared first, so an empty list means no
// flatbed; on a null argument nothing is written.
SANE_Status IsHasFlatbed(const char* const* list, int32_t* hasFlatbed) {
    if (list == nullptr || hasFlatbed == nullptr) {
        WriteLog(LOG_ERROR, "IsHasFlatbed", "pOptValueList == NULL || pbHasFlatbed == NULL");
        return SANE_STATUS_INVAL;
    }
    *hasFlatbed = 0;
    for (const char* const* p = list; *p; ++p) {
        if (std::strcmp(*p, "Flatbed") == 0) *hasFlatbed = 1;
    }
    return SANE_STATUS_GOOD;
}

// Copies the size of the first row with this id into the page width and height. An unknown id
// returns an error and leaves both as they were. The corners of the scan area are not touched.
SANE_Status LoadPaperSize(int id, const DEFAULT_PAPER_SIZE* table, int count) {
    if (table == nullptr) {
        WriteLog(LOG_ERROR, "LoadPaperSize", "tpPaperSize == NULL");
        return SANE_STATUS_INVAL;
    }
    for (int i = 0; i < count; ++i) {
        if (table[i].iId != id) continue;
        // Millimetres to fixed point; adding 0.5 rounds to the nearest unit. 355.6 mm gives
        // 23304601.6, which is stored as 23304602 and not cut down to 23304601.
        g_OptSelected[OPTION_PAGE_WIDTH] = static_cast<SANE_Word>(table[i].dWidth * 65536 + 0.5);
        g_OptSelected[OPTION_PAGE_HEIGHT] = static_cast<SANE_Word>(table[i].dHeight * 65536 + 0.5);
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

// Reads g_iDevType, so the result means something only after the device type has been set for this
// open.
const char* const* GetPaperSizeList() {
    return IsWideDevType(g_iDevType) ? QOR_PAPER_LIST_WIDE : QOR_PAPER_LIST_COMMON;
}

// Wide models take 304.8 mm, the others 216 mm. The device type is a parameter here, so the answer
// does not depend on the opened device.
SANE_Word GetAdfMaxWidth(int devType) {
    return IsWideDevType(devType) ? QOR_FIX_304_8MM : QOR_MM(216);
}

// Builds in a fixed order: reset, device row, descriptors with defaults, ranges, defaults from the
// XML file and finally the reload. An early return leaves the table partly built, with
// placeholders for whatever had not been reached.
SANE_Status CreateOptList(int vendor, int product) {
    WriteLog(LOG_TRACE, "CreateOptList", "start");
    // All state is process-wide, so each open first wipes the values and descriptors of the device
    // before it.
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
        g_OptSelected[n] = 0;
        SetPlaceholder(n);
    }
    // Cleared here because BuildSource returns early for a row without a source option and would
    // otherwise leave the answers of the last open in place.
    g_bIsSimpleScan = 0;
    g_bHasFlatbed = 0;
    g_tpDevCtlInfo = GetDevCtlByDevInfo(vendor, product);
    if (g_tpDevCtlInfo == nullptr) {
        WriteLog(LOG_ERROR, "CreateOptList", "g_tpDevCtlInfo == NULL");
        return SANE_STATUS_UNSUPPORTED;
    }
    // Has to be set before any builder runs: lists, defaults and limits are all chosen by this
    // type.
    g_iDevType = g_tpDevCtlInfo->iDevType;
    if (g_iDevType == QOR_DEVTYPE_INVALID) {
        WriteLog(LOG_ERROR, "CreateOptList", "g_iDevType == INVALID_VALUE");
        return SANE_STATUS_INVAL;
    }
    lpScannerTable = GetScannerTable();
    g_tpOptListInfo = &g_tpDevCtlInfo->tSource;

    // Comes before the builders, which take their description texts from GetOptionDescriptionText.
    CreateOptionDescription();

    const DEVICE_OPTION_CONTROL& row = *g_tpDevCtlInfo;
    SANE_Status st = OptionCount();
    // From here on the first failure skips the remaining builders. BuildSource has to precede
    // BuildStandard, and BuildStandard has to precede BuildEnhancement, because each leaves values
    // that the later one reads.
    if (st == SANE_STATUS_GOOD) st = Group(OPTION_STANDARD_GROUP, "Standard");
    if (st == SANE_STATUS_GOOD) st = BuildSource(row);
    if (st == SANE_STATUS_GOOD) st = BuildRowOptions(row);
    if (st == SANE_STATUS_GOOD) st = BuildStandard();
    if (st == SANE_STATUS_GOOD) st = BuildEnhancement();
    if (st == SANE_STATUS_GOOD) st = BuildAdvanced();
    if (st != SANE_STATUS_GOOD) return st;

    g_szEndorsorStr[0] = '\0';
    g_szSCStatus[0] = '\0';
    g_szSCError[0] = '\0';
    // Can run after the descriptors are built, since they hold pointers to the ranges and see the
    // new maxima at once.
    SetGeometryMaxima(g_iDevType);

    // Needs the finished table and ranges, because it is handed the functions that look up a
    // descriptor and set a value.
    SetOptDefaultValueFromXmlFile(GetOptionDescriptor, SetControlOption);
    GetSelectedInfo();
    // Comes last so that capabilities and lists reflect the values in force after the defaults
    // from the file, and not just the built-in ones.
    ReloadOptions();
    WriteLog(LOG_TRACE, "CreateOptList", "end");
    return SANE_STATUS_GOOD;
}

// Returns the complete table behind an option, not the list on offer now: the mode option gives
// the same table whether its list is plain, common or without multi-image. A name found here may
// therefore be one that the current list leaves out.
OPTION_VALUE_TABLE GetOptionValueTable(int option) {
    switch (option) {
    case OPTION_SOURCE:
        return g_bIsSimpleScan ? QOR_TABLE(QOR_SOURCE_SIMPLESCAN) : QOR_TABLE(QOR_SOURCE);
    case OPTION_MODE: return QOR_TABLE(QOR_MODE);
    case OPTION_PAPER_SIZE: return QOR_TABLE(QOR_PAPERSIZE);
    case OPTION_PAGE_AUTO_PRIORITY: return QOR_TABLE(QOR_PAGE_AUTO_PRIORITY);
    case OPTION_QOR_CROPPING: return QOR_TABLE(QOR_CROPPING);
    case OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR: return QOR_TABLE(QOR_HOLE_PUNCH_FILLCOLOR);
    case OPTION_HOLE_PUNCH_REMOVE_MODE: return QOR_TABLE(QOR_HOLE_PUNCH_MODE);
    case OPTION_IMAGE_INDEX_TAB: return QOR_TABLE(QOR_IMAGE_INDEX_TAB);
    case OPTION_TONE_ADJUSTMENT: return QOR_TABLE(QOR_TONE_ADJUSTMENT);
    case OPTION_BW_MODE: return QOR_TABLE(QOR_BW_MODE);
    case OPTION_BW_SQVR_VARIANCE: return QOR_TABLE(QOR_BW_SQVR_VARIANCE);
    case OPTION_JPEG_TYPE: return QOR_TABLE(QOR_JPEG_TYPE);
    case OPTION_JPEG_QUALITY: return QOR_TABLE(QOR_JPEG_QUALITY);
    case OPTION_DF_ACTION: return QOR_TABLE(QOR_DF_ACTION);
    case OPTION_BGCOLOR: return QOR_TABLE(QOR_BGCOLOR);
    case OPTION_DROP_OUT: return QOR_TABLE(QOR_DROPOUT);
    // The one table that changes with the scan mode. An id means something only together with the
    // table in use when it was stored.
    case OPTION_CLEANUP_SHARPNESS: return OPTION_VALUE_TABLE{g_tpCsOptVal, g_iCsNum};
    case OPTION_EDGEFILLER_COLOR: return QOR_TABLE(QOR_EDGEFILLER_COLOR);
    case OPTION_COLOR_CLEANUP: return QOR_TABLE(QOR_COLOR_CLEANUP);
    case OPTION_POWER_OFF: return QOR_TABLE(QOR_POWER_OFF);
    case OPTION_PAPER_PROTECTION: return QOR_TABLE(QOR_PAPER_PROTECTION);
    // Both detection options share one table of settings.
    case OPTION_STAPLED_DOCUMENTS_DETECTION:
    case OPTION_AUTOMATIC_SKEW_CORRECTION: return QOR_TABLE(QOR_HW_SETTING);
    case OPTION_ROTATION: return QOR_TABLE(QOR_ROTATION);
    case OPTION_IMPRINTER: return QOR_TABLE(QOR_IMPRINTER);
    case OPTION_IMPRINTER_FONT: return QOR_TABLE(QOR_FONT_TYPE);
    case OPTION_IMPRINTER_DIR: return QOR_TABLE(QOR_FONT_DIRECTION);
    case OPTION_BACK_SIDE_LOCATION: return QOR_TABLE(QOR_BACK_SIDE_LOCATION);
    case OPTION_BACK_SIDE_ROTATION: return QOR_TABLE(QOR_BACK_SIDE_ROTATION);
    case OPTION_MULTI_IMAGE_OUTPUT_LIST: return QOR_TABLE(QOR_MULTI_IMAGE_OUTPUT);
    // Bool, number, text and group options end up here, as does a number outside the table. The
    // count of 0 lets a caller loop over the result without a special case.
    default: return OPTION_VALUE_TABLE{nullptr, 0};
    }
}
