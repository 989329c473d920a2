// Switching options active or inactive and rebuilding the lists that depend
// on the current values.
#include "backend_flags.h"
#include "devctl_class.h"
#include "device_rules.h"
#include "device_table.h"
#include "option_model.h"
#include "scan_properties.h"

namespace {

// Cap replaces the whole capability word, so it also undoes an earlier Off or Hide. A step that
// uses it has to run before the steps that switch the same option off.
void Cap(int n, SANE_Int cap) { g_OptList[n].cap = cap; }
// Adds the inactive bit and keeps the rest: 69 becomes 101, and an option that is already hidden
// (32) stays 32.
void Off(int n) { g_OptList[n].cap |= SANE_CAP_INACTIVE; }
void Off(std::initializer_list<int> options) {
    for (int n : options) Off(n);
}
// Unlike Off, this drops the select, detect and advanced bits too, leaving the inactive bit alone.
void Hide(std::initializer_list<int> options) {
    for (int n : options) Cap(n, QOR_CAP_HIDDEN);
}
// Both ends are included. The calls rely on the enum order, so an option inserted between two
// others would be switched off with them.
void OffRange(int first, int last) {
    for (int n = first; n <= last; ++n) Off(n);
}
// Swaps the list pointer and nothing else. The descriptor keeps the size it was built with, so a
// list set here must not need a longer string buffer than that size gives.
void SetList(int n, const char* const* list) {
    g_OptList[n].constraint.string_list = const_cast<SANE_String_Const*>(list);
}

// Makes the same choice as BuildSource, so a reload puts back the list the option was built with.
// Device types 49 and 1006 count as having a flatbed for simple-scan whatever g_bHasFlatbed says.
const char* const* RowSourceList() {
    if (g_bIsSimpleScan) {
        bool flatbed = g_bHasFlatbed || g_iDevType == 49 || g_iDevType == 1006;
        return flatbed ? QOR_SOURCE_LIST_SIMPLESCAN_FLATBED : QOR_SOURCE_LIST_SIMPLESCAN_ADF;
    }
    return OptInfoNames(g_tpDevCtlInfo->tSource);
}

void SetCleanupTable(const OPTION_VALUE* table, int count) {
    g_tpCsOptVal = table;
    g_iCsNum = count;
    g_cpCSList = AllNames(table, count);
    SetList(OPTION_CLEANUP_SHARPNESS, g_cpCSList);
    // The selected id belongs to the table that was in use before. After a mode change it goes
    // back to 0, and the flag is cleared so that later reloads in the same mode keep the user's
    // choice.
    if (g_bModeChange) {
        g_OptSelected[OPTION_CLEANUP_SHARPNESS] = 0;
        g_bModeChange = 0;
    }
}

// True for a feeder source on the listed models with cropping 0 or 2 and paper size 15, the id
// that ReloadAdf stores when page-auto is on.
bool ForcesBlackBackground() {
    const QOR_PROP_INFO& p = g_PropInfo;
    return p.ucSource != QOR_SOURCE_FLATBED &&
           DevTypeIn(g_iDevType, {{47, 49}, {69, 75}, {1002, 1003}, {1006, 1006}}) &&
           (p.ucCropping == 0 || p.ucCropping == 2) && p.iPaperSize == 15;
}

// Writes the option value and the scan property together, because ReloadAdf picks the cropping
// list from the property.
void ForceBlackBackground() {
    Off(OPTION_BGCOLOR);
    g_OptSelected[OPTION_BGCOLOR] = QOR_BGCOLOR_BLACK;
    g_PropInfo.ucBackground = QOR_BGCOLOR_BLACK;
}

// Switches off what belongs to the feeder and resets several of those values, so that a choice
// made for the feeder does not stay selected on the glass. Step 1 of ReloadOptions gives the
// capabilities back at the next reload, but not the old values.
void ReloadFlatbed() {
    const int t = g_iDevType;
    if (DevTypeIn(t, {{22, 24}})) {
        Off(OPTION_PAGE_AUTO);
        g_OptSelected[OPTION_PAGE_AUTO] = 0;
    }
    OffRange(OPTION_BLANK_PAGE_SKIP, OPTION_BLANK_PAGE_WHITE_DOTS);
    g_OptSelected[OPTION_BLANK_PAGE_SKIP] = 0;
    OffRange(OPTION_DF_ACTION, OPTION_MF_LENGTH);
    g_OptSelected[OPTION_DF_ACTION] = 0;
    Off({OPTION_PREPICK, OPTION_PAGE_WIDTH, OPTION_PAGE_HEIGHT, OPTION_PAPER_SIZE, OPTION_BGCOLOR,
         OPTION_AUTOFEED, OPTION_PAGE_AUTO_PRIORITY, OPTION_CROPPING_MARGIN,
         OPTION_PAPER_PROTECTION});
    g_OptSelected[OPTION_AUTOFEED] = 0;
    // Paper size 0 takes the full 216 x 297 mm here, the same area that SetFlatbedRanges allows on
    // the models without the larger glass.
    if (!g_bIsSimpleScan && g_OptSelected[OPTION_PAPER_SIZE] == 0) {
        g_OptSelected[OPTION_PAGE_WIDTH] = QOR_MM(216);
        g_OptSelected[OPTION_PAGE_HEIGHT] = QOR_MM(297);
    }
    SetList(OPTION_QOR_CROPPING, QOR_CROPPING_LIST_OLD);
    if (g_OptSelected[OPTION_QOR_CROPPING] == 3) {
        // The field follows, so the source list below keeps "Flatbed".
        g_OptSelected[OPTION_QOR_CROPPING] = 0;
        g_PropInfo.ucCropping = 0;
    }
    Off(OPTION_QOR_CROPPING);
    if (g_PropInfo.iPaperSize != 15) Off(OPTION_EDGE_REPAIR);
    Off(OPTION_FRONT_BACK_MERGING);
}

void ReloadAdf() {
    const int t = g_iDevType;
    QOR_PROP_INFO& p = g_PropInfo;
    // Merging cannot go with cropping 3. This reset comes first because ForcesBlackBackground
    // reads both the cropping and the paper size, and cropping 0 with paper size 15 can make it
    // true.
    if (p.ucFrontBackMerging && p.ucCropping == 3) {
        g_OptSelected[OPTION_QOR_CROPPING] = 0;
        p.ucCropping = 0;
        if (g_OptSelected[OPTION_PAGE_AUTO]) p.iPaperSize = 15;
    }
    if (ForcesBlackBackground()) ForceBlackBackground();
    // The cropping choices depend on the model first and then on the background, so the background
    // has to be settled by the line above before a list is picked.
    const bool autoSize = HasAutomaticSizeCropping(t);
    if (DevTypeIn(t, {{44, 44}, {51, 51}, {84, 84}, {1005, 1005}})) {
        SetList(OPTION_QOR_CROPPING, QOR_CROPPING_LIST_OLD_OVERSCAN);
    } else if (t == 88) {
        SetList(OPTION_QOR_CROPPING, QOR_CROPPING_LIST_ALL);
    } else if (p.ucBackground == QOR_BGCOLOR_BLACK) {
        SetList(OPTION_QOR_CROPPING, autoSize ? QOR_CROPPING_LIST_ALL : QOR_CROPPING_LIST_OLD_OVERSCAN);
    } else if (p.ucBackground == QOR_BGCOLOR_WHITE) {
        SetList(OPTION_QOR_CROPPING, autoSize ? QOR_CROPPING_LIST_OLD_AUTO : QOR_CROPPING_LIST_OLD);
        // Value 3 is not kept with a white background; it falls back to 0.
        if (g_OptSelected[OPTION_QOR_CROPPING] == 3) g_OptSelected[OPTION_QOR_CROPPING] = 0;
    }
    if (g_OptSelected[OPTION_PAGE_AUTO_PRIORITY] != 1) Off(OPTION_EDGE_REPAIR);
}

// Works by switching off what the scan mode cannot use. It relies on step 1 having made these
// options active and on the caller having restored dropout just before.
void ReloadByMode() {
    const QOR_PROP_INFO& p = g_PropInfo;
    switch (p.ucScanMode) {
    case 3:
    case 4:
    case 5:
        Off(OPTION_DROP_OUT);
        OffRange(OPTION_THRESHOLD, OPTION_BW_SQVR_VARIANCE);
        // The color modes use the image-emphasis table with its 8 rows; mode 0 uses the edge table
        // with 5.
        SetCleanupTable(QOR_CS_EMPHASIS, 8);
        break;
    case 2:
        OffRange(OPTION_THRESHOLD, OPTION_BW_SQVR_VARIANCE);
        Off(OPTION_CLEANUP_SHARPNESS);
        break;
    case 0:
        SetCleanupTable(QOR_CS_EDGE, 5);
        Off({OPTION_COLOR_CLEANUP, OPTION_COLOR_CLEANUP_CLEANNESS});
        // Each binarization method keeps its own controls: 0 leaves the two iQVR options, 1 the
        // variance, 2 the threshold and 3 none of them. Method 0 also loses tone adjustment and
        // cleanup sharpness.
        switch (p.ucBwMode) {
        case 0:
            Off({OPTION_THRESHOLD, OPTION_BW_SQVR_VARIANCE, OPTION_CLEANUP_SHARPNESS});
            OffRange(OPTION_TONE_ADJUSTMENT, OPTION_GAMMA);
            break;
        case 1: Off({OPTION_THRESHOLD, OPTION_BW_IQVR_SENSITIVITY, OPTION_BW_IQVR_BACKGROUND}); break;
        case 2: Off({OPTION_BW_IQVR_SENSITIVITY, OPTION_BW_IQVR_BACKGROUND, OPTION_BW_SQVR_VARIANCE}); break;
        case 3:
            Off({OPTION_THRESHOLD, OPTION_BW_IQVR_SENSITIVITY, OPTION_BW_IQVR_BACKGROUND,
                 OPTION_BW_SQVR_VARIANCE});
            break;
        default: break;
        }
        break;
    default:
        break;
    }
}

void ReloadWithImageLibrary() {
    const int t = g_iDevType;
    QOR_PROP_INFO& p = g_PropInfo;
    const bool flatbed = p.ucSource == QOR_SOURCE_FLATBED;
    // A forced black background wins over a selected white one, so the white branch is not reached
    // when both conditions hold.
    if (!flatbed && ForcesBlackBackground()) {
        ForceBlackBackground();
    } else if (!flatbed && p.ucBackground == QOR_BGCOLOR_WHITE) {
        if (DevTypeIn(t, {{0, 7}})) {
            Off(OPTION_PAGE_AUTO);
            g_OptSelected[OPTION_PAGE_AUTO] = 0;
        }
        Off({OPTION_PAGE_AUTO_PRIORITY, OPTION_EDGE_REPAIR, OPTION_HOLE_PUNCH_REMOVE_MODE,
             OPTION_IMAGE_INDEX_TAB, OPTION_CROPPING_MARGIN});
        // With a white background the priority is fixed at 1. Option and property are set together
        // so that the tests further down see the same value.
        g_OptSelected[OPTION_PAGE_AUTO_PRIORITY] = 1;
        p.ucPageAutoPriority = 1;
        if (!DevTypeIn(t, {{85, 87}}))
            Off({OPTION_HOLE_PUNCH_REMOVE, OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR});
    }
    if (t == 49 || t == 1006) Hide({OPTION_FRONT_BACK_MERGING, OPTION_BACK_SIDE_LOCATION,
                                    OPTION_BACK_SIDE_ROTATION});
    if (flatbed)
        ReloadFlatbed();
    else
        ReloadAdf();

    // Has to come before ReloadByMode, which switches dropout off again for modes 3 to 5.
    Cap(OPTION_DROP_OUT, QOR_CAP_ADVANCED);
    SetList(OPTION_DROP_OUT, AllNames(QOR_DROPOUT, 5));
    ReloadByMode();
    if (p.iPaperSize != 15)
        Off({OPTION_PAGE_AUTO_PRIORITY, OPTION_EDGE_REPAIR, OPTION_IMAGE_INDEX_TAB,
             OPTION_CROPPING_MARGIN});
    // With blank-page skip off, its three sub-options go too. With it on and the ini setting at 1,
    // modes 2 to 5 keep the sensitivity and mode 0 keeps the two dot ratios instead.
    if (p.ucBlankPageSkip == 0) {
        OffRange(OPTION_BLANK_PAGE_SENSITIVITY, OPTION_BLANK_PAGE_WHITE_DOTS);
    } else if (g_stDravoIni.iBpsDotOptionOfOldDriver == 1) {
        if (p.ucScanMode >= 2 && p.ucScanMode <= 5)
            Off({OPTION_BLANK_PAGE_BLACK_DOTS, OPTION_BLANK_PAGE_WHITE_DOTS});
        else if (p.ucScanMode == 0)
            Off(OPTION_BLANK_PAGE_SENSITIVITY);
    }
}

// Cropping 1 and 3 rule out the automatic page options. Cropping 3 also narrows the source list,
// and because list pointers survive a reload, the branch for the other cropping values has to put
// the full list back.
void ReloadCroppingAndSource() {
    const QOR_PROP_INFO& p = g_PropInfo;
    if (p.ucCropping == 1 || p.ucCropping == 3) {
        Off({OPTION_PAGE_AUTO, OPTION_PAGE_AUTO_PRIORITY, OPTION_EDGE_REPAIR});
        if (p.ucCropping == 3 && g_tpDevCtlInfo->tSource.iSupport) {
            Off(OPTION_BGCOLOR);
            const char* const* list = QOR_SOURCE_LIST_ADF;
            if (g_bIsSimpleScan)
                list = QOR_SOURCE_LIST_SIMPLESCAN_ADF;
            else if (g_iDevType == 49 || g_iDevType == 1006)
                list = QOR_SOURCE_LIST_ADF_FRONT;
            SetList(OPTION_SOURCE, list);
        } else if (p.ucCropping == 3) {
            Off(OPTION_BGCOLOR);
        }
    } else {
        if (g_tpDevCtlInfo->tSource.iSupport) SetList(OPTION_SOURCE, RowSourceList());
        if (p.ucEdgeRepair) Off(OPTION_BGCOLOR);
    }
}

constexpr SANE_Int kModeColor = 3;
constexpr SANE_Int kRotationAuto = 4;

bool GenericPagePipeline() { return RunsGenericPagePipeline(GetDevCtlClassByDevType(g_iDevType)); }

// A value the model's page pipeline cannot make (set before the lists were
// trimmed, by optdefault.xml for one) becomes the nearest it can.
void KeepToWhatThePipelineMakes() {
    if (!GenericPagePipeline()) return;
    QOR_PROP_INFO& p = g_PropInfo;
    // Each assignment writes the option and the scan property at once. Mode 5, for example,
    // becomes 3 in both, so the later steps, which test the property, take the plain color path.
    if (g_OptSelected[OPTION_MODE] > kModeColor) g_OptSelected[OPTION_MODE] = p.ucScanMode = kModeColor;
    if (g_OptSelected[OPTION_ROTATION] == kRotationAuto) g_OptSelected[OPTION_ROTATION] = p.usRotation = 0;
    g_OptSelected[OPTION_HOLE_PUNCH_REMOVE] = p.ucHolePunchRemoval = 0;
    g_OptSelected[OPTION_COLOR_CLEANUP] = p.ucColorCleanup = 0;
}

// The generic page pipeline has no step for these: they are not offered.
void OfferOnlyWhatThePipelineMakes() {
    if (!GenericPagePipeline()) return;
    // Runs as the last step because ReloadMultiImageAndMerging sets the mode and rotation lists on
    // every path and would overwrite these two.
    SetList(OPTION_MODE, QOR_MODE_LIST_PLAIN);
    SetList(OPTION_ROTATION, QOR_ROTATION_LIST_FIXED);
    Off({OPTION_HOLE_PUNCH_REMOVE, OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR, OPTION_HOLE_PUNCH_REMOVE_MODE,
         OPTION_COLOR_CLEANUP, OPTION_COLOR_CLEANUP_CLEANNESS, OPTION_MULTI_IMAGE_OUTPUT_LIST});
}

void ReloadMultiImageAndMerging() {
    const int t = g_iDevType;
    QOR_PROP_INFO& p = g_PropInfo;
    // Mode 5 and merging exclude each other. Here the mode wins: merging is cleared and the early
    // return leaves the multi-image output list on offer.
    if (p.ucScanMode == 5) {
        Off({OPTION_FRONT_BACK_MERGING, OPTION_BACK_SIDE_LOCATION, OPTION_BACK_SIDE_ROTATION});
        g_OptSelected[OPTION_FRONT_BACK_MERGING] = 0;
        p.ucFrontBackMerging = 0;
        SetList(OPTION_ROTATION, QOR_ROTATION_LIST_FULL);
        SetList(OPTION_MODE, QOR_MODE_LIST_COMMON);
        return;
    }
    Off(OPTION_MULTI_IMAGE_OUTPUT_LIST);
    if (p.ucFrontBackMerging) {
        // Merging needs both sides of the sheet, so the source is forced to duplex and can no
        // longer be chosen. Rotation 4 is not offered with it and falls back to 0.
        Off({OPTION_EDGE_REPAIR, OPTION_SOURCE, OPTION_SPLIT_IMAGE});
        g_OptSelected[OPTION_SOURCE] = QOR_SOURCE_ADF_DUPLEX;
        p.ucSource = QOR_SOURCE_ADF_DUPLEX;
        SetList(OPTION_ROTATION, QOR_ROTATION_LIST_FIXED);
        if (g_OptSelected[OPTION_ROTATION] == 4) g_OptSelected[OPTION_ROTATION] = 0;
        SetList(OPTION_QOR_CROPPING,
                HasAutomaticSizeCropping(t) ? QOR_CROPPING_LIST_OLD_AUTO : QOR_CROPPING_LIST_OLD);
        SetList(OPTION_MODE, QOR_MODE_LIST_NO_MULTI);
    } else {
        Off({OPTION_BACK_SIDE_LOCATION, OPTION_BACK_SIDE_ROTATION});
        SetList(OPTION_ROTATION, QOR_ROTATION_LIST_FULL);
        SetList(OPTION_MODE, QOR_MODE_LIST_COMMON);
    }
}

}  // namespace

// Rebuilds the capabilities from the current values in a fixed order: step 1 switches options on,
// and the later steps mostly switch them off, so the last step to touch an option decides. Does
// nothing until CreateOptList has found a device row.
void ReloadOptions() {
    if (g_tpDevCtlInfo == nullptr) return;
    const int t = g_iDevType;
    const DEVICE_OPTION_CONTROL& row = *g_tpDevCtlInfo;
    QOR_PROP_INFO& p = g_PropInfo;
    KeepToWhatThePipelineMakes();

    // 1. The base capabilities.
    if (row.tSource.iSupport) Cap(OPTION_SOURCE, g_bIsSimpleScan ? QOR_CAP_SIMPLE_SCAN_SOURCE : QOR_CAP_ACTIVE);
    for (int n = OPTION_TL_X; n <= OPTION_BR_Y; ++n) Cap(n, QOR_CAP_ACTIVE);
    for (int n = OPTION_PAGE_WIDTH; n <= OPTION_IMAGE_INDEX_TAB; ++n) Cap(n, QOR_CAP_ACTIVE);
    for (int n = OPTION_TONE_ADJUSTMENT; n <= OPTION_JPEG_QUALITY; ++n) Cap(n, QOR_CAP_ACTIVE);
    Cap(OPTION_AUTOFEED, QOR_CAP_ACTIVE);
    Cap(OPTION_GET_SC_STATUS, QOR_CAP_READ_ONLY);
    Cap(OPTION_GET_SC_ERROR, QOR_CAP_READ_ONLY);
    // These numbers are QorOption values, for example 46 is OPTION_DF_ACTION. 49 (background) and
    // 63 (prepick) are left out because the device row decides about them below.
    for (int n : {46, 47, 48, 50, 51, 57, 58, 59, 60, 61, 62, 69, 70, 71, 72, 75, 76, 77, 78, 79,
                  80, 81, 84, 85, 86, 87, 88})
        Cap(n, QOR_CAP_ADVANCED);
    if (row.tBackground.iSupport) Cap(OPTION_BGCOLOR, QOR_CAP_ADVANCED);
    if (row.tPrepick.iSupport) Cap(OPTION_PREPICK, QOR_CAP_ADVANCED);

    // 2. By model.
    if (DevTypeIn(t, {{0, 2}, {4, 6}, {22, 24}, {33, 33}, {44, 44}, {49, 49}, {51, 51}, {84, 84},
                      {88, 89}, {1005, 1006}})) {
        // The user cannot change the priority on these models, so its value is pinned to 1.
        // ReloadAdf switches edge repair off for any other value.
        Off(OPTION_PAGE_AUTO_PRIORITY);
        g_OptSelected[OPTION_PAGE_AUTO_PRIORITY] = 1;
    }
    if (DevTypeIn(t, {{22, 24}, {33, 33}})) Off(OPTION_HOLE_PUNCH_REMOVE);
    if (DevTypeIn(t, {{44, 44}, {51, 51}, {84, 84}, {1005, 1005}}))
        OffRange(OPTION_EDGE_REPAIR, OPTION_HOLE_PUNCH_REMOVE_MODE);
    if (t == 88) Off({OPTION_EDGE_REPAIR, OPTION_HOLE_PUNCH_REMOVE_MODE, OPTION_PAPER_PROTECTION});
    if (t == 89) Off(OPTION_PAPER_PROTECTION);
    if (DevTypeIn(t, {{0, 2}, {4, 6}, {44, 44}, {51, 51}, {1005, 1005}}))
        Off(OPTION_PAPER_PROTECTION);

    // 3. Blank-page options need the image library's judgement.
    for (int n = OPTION_BLANK_PAGE_SENSITIVITY; n <= OPTION_BLANK_PAGE_WHITE_DOTS; ++n)
        Cap(n, g_bHasBPDFunction ? QOR_CAP_ADVANCED : QOR_CAP_HIDDEN);

    // 4. What the image library makes possible.
    if (p.HW_PROCESSING == 0) ReloadWithImageLibrary();

    // 5.
    if (p.ucMultifeedDetection == 0) Off({OPTION_MF_OVERLAPPING, OPTION_MF_LENGTH});
    if (p.ucJpegTransfer == 0) Off({OPTION_JPEG_TYPE, OPTION_JPEG_QUALITY});

    // 6. Never offered.
    Hide({OPTION_POWER_OFF, OPTION_SLEEPTIMER, OPTION_IMAGE_INDEX_TAB, OPTION_CROPPING_MARGIN,
          OPTION_RIF});
    if (g_stDravoIni.iBpsDotOptionOfOldDriver != 1)
        Hide({OPTION_BLANK_PAGE_BLACK_DOTS, OPTION_BLANK_PAGE_WHITE_DOTS});

    // 7.
    ReloadCroppingAndSource();

    // 8.
    if (p.ucToneAdjustment != 5) OffRange(OPTION_BRIGHTNESS, OPTION_GAMMA);

    // 9. The flatbed-only models.
    if (t == 32 || t == 1007) {
        // Hidden rather than just off. The steps after this one only add the inactive bit to these
        // options, so none of them comes back.
        Hide({OPTION_PAGE_WIDTH, OPTION_PAGE_HEIGHT, OPTION_PAPER_SIZE, OPTION_PAGE_AUTO_PRIORITY,
              OPTION_QOR_CROPPING, OPTION_AUTOFEED, OPTION_DF_ACTION, OPTION_MF_OVERLAPPING,
              OPTION_MF_LENGTH, OPTION_BGCOLOR, OPTION_PAPER_PROTECTION, OPTION_PREPICK,
              OPTION_BLANK_PAGE_SKIP, OPTION_BLANK_PAGE_SENSITIVITY, OPTION_FRONT_BACK_MERGING,
              OPTION_BACK_SIDE_LOCATION, OPTION_BACK_SIDE_ROTATION});
    }

    // 10.
    if (p.ucColorCleanup == 0) Off(OPTION_COLOR_CLEANUP_CLEANNESS);
    // The counterpart of step 11, where active merging switches split-image off: of the two, the
    // one in use blocks the other.
    if (p.ucSplitImage) Off(OPTION_FRONT_BACK_MERGING);

    // 11.
    ReloadMultiImageAndMerging();

    // 12.
    if (p.ucHolePunchRemoval == 0)
        Off({OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR, OPTION_HOLE_PUNCH_REMOVE_MODE});
    // Step 1 made both detection options active for every model, so they are hidden again here for
    // all but the few device types that have them.
    if (!DevTypeIn(t, {{85, 87}})) Cap(OPTION_STAPLED_DOCUMENTS_DETECTION, QOR_CAP_HIDDEN);
    if (!DevTypeIn(t, {{85, 86}})) Cap(OPTION_AUTOMATIC_SKEW_CORRECTION, QOR_CAP_HIDDEN);

    // 13. Edge filler and imprinter are not offered.
    for (int n = OPTION_EDGEFILLER_TOP; n <= OPTION_EDGEFILLER_COLOR; ++n) Cap(n, QOR_CAP_HIDDEN);
    for (int n = OPTION_IMPRINTER; n <= OPTION_IMPRINTER_DIR; ++n) Cap(n, QOR_CAP_HIDDEN);

    // 14. What the model's page pipeline cannot make.
    OfferOnlyWhatThePipelineMakes();
}
