/*
 * Ties numeric option ids to the names used for them in the SANE option model. The id/name tables
 * are the base: GetOptValue turns an id into its name, SetOptValue turns a name back into its id,
 * and AllNames builds a null-terminated list of a whole table's names. The hand-written lists
 * further down offer a subset or another order of the same names. They carry no ids, so a name
 * picked from one has to be resolved through the table that spells it the same way.
 */
#include "option_values.h"

#include <sane/sane.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <vector>

#include "dravo_log.h"

const OPTION_VALUE QOR_SOURCE[4] = {{0, "Flatbed"}, {1, "Adf-front"}, {2, "Adf-back"}, {3, "Adf-duplex"}};
// Same ids as QOR_SOURCE under other spellings. "ADF Front" does not match "Adf-front", so a name
// must be looked up in the table it came from.
const OPTION_VALUE QOR_SOURCE_SIMPLESCAN[4] = {
    {0, "Flatbed"}, {1, "ADF Front"}, {2, "ADF Back"}, {3, "ADF Duplex"}};
// Id 1 is skipped, so position and id differ: "Gray" sits at index 1 but has id 2. Search by id
// rather than indexing with it.
const OPTION_VALUE QOR_MODE[5] = {
    {0, "Lineart"}, {2, "Gray"}, {3, "Color"}, {4, "Auto-color-detect"}, {5, "Multi-image-output"}};
const OPTION_VALUE QOR_PAPERSIZE[15] = {
    {0, "Custom"}, {1, "A3"},           {2, "A4"},        {3, "A5"},
    {4, "A6"},     {5, "B4"},           {6, "B5"},        {7, "B6"},
    {8, "Double-letter"}, {9, "Executive"}, {10, "Postcard"}, {11, "Business-card"},
    {12, "Letter"}, {13, "Folio"},      {14, "Legal"}};
// Width and height in millimetres, keyed by the ids of QOR_PAPERSIZE: id 2 is "A4" there and 210 x
// 297 here. Keep both tables in step when adding a size.
const DEFAULT_PAPER_SIZE QOR_DEFAULT_PAPER_SIZE[15] = {
    {0, 216, 356},        {1, 297, 420},     {2, 210, 297},     {3, 148, 210},
    {4, 105, 148},        {5, 257, 364},     {6, 182, 257},     {7, 128, 182},
    {8, 279.4, 431.8},    {9, 184.15, 266.7}, {10, 100, 148},   {11, 90, 55},
    {12, 216, 279.4},     {13, 216, 330},    {14, 216, 355.6}};
const OPTION_VALUE QOR_PAGE_AUTO_PRIORITY[2] = {{0, "Speed"}, {1, "Accuracy"}};
const OPTION_VALUE QOR_CROPPING[4] = {
    {0, "Old_specification"}, {1, "None"}, {2, "Automatic-size"}, {3, "Overscan"}};
const OPTION_VALUE QOR_HOLE_PUNCH_FILLCOLOR[2] = {{0, "Background-color"}, {1, "White"}};
const OPTION_VALUE QOR_HOLE_PUNCH_MODE[2] = {{0, "Standard"}, {1, "Advanced"}};
// "On" is 0 here, the reverse of QOR_PAPER_PROTECTION, so the id cannot be used as a truth value.
const OPTION_VALUE QOR_IMAGE_INDEX_TAB[2] = {{0, "On"}, {1, "Off"}};
const OPTION_VALUE QOR_TONE_ADJUSTMENT[6] = {{0, "Automatic"}, {1, "Normal"}, {2, "Soft"},
                                             {3, "Sharp"},     {4, "Bright"}, {5, "Custom"}};
const OPTION_VALUE QOR_BW_MODE[4] = {{0, "iQVR"}, {1, "SQVR"}, {2, "Threshold"}, {3, "Error-diffusion"}};
const OPTION_VALUE QOR_BW_SQVR_VARIANCE[3] = {{1, "Low"}, {96, "Mid"}, {192, "High"}};
const OPTION_VALUE QOR_JPEG_TYPE[3] = {{129, "444"}, {130, "422"}, {131, "411"}};
const OPTION_VALUE QOR_JPEG_QUALITY[7] = {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"},
                                          {5, "5"}, {6, "6"}, {7, "7"}};
const OPTION_VALUE QOR_DF_ACTION[2] = {{0, "Do-not-detect"}, {1, "Stop"}};
const OPTION_VALUE QOR_BGCOLOR[2] = {{0, "White"}, {1, "Black"}};
const OPTION_VALUE QOR_DROPOUT[5] = {{1, "White"}, {2, "Red"}, {3, "Green"}, {4, "Blue"}, {5, "None"}};
const OPTION_VALUE QOR_CS_EDGE[5] = {{0, "None"},
                                     {160, "Smoothing"},
                                     {96, "Emphasis-level-3"},
                                     {64, "Emphasis-level-2"},
                                     {32, "Emphasis-level-1"}};
// Ids have meaning only within their table: 160 is "Descreen-level-2" here but "Smoothing" in
// QOR_CS_EDGE.
const OPTION_VALUE QOR_CS_EMPHASIS[8] = {
    {0, "None"},               {96, "Emphasis-level-3"}, {64, "Emphasis-level-2"},
    {32, "Emphasis-level-1"},  {128, "Descreen-level-1"}, {160, "Descreen-level-2"},
    {192, "Descreen-level-3"}, {224, "Descreen-level-4"}};
const OPTION_VALUE QOR_EDGEFILLER_COLOR[2] = {{0, "White"}, {1, "Black"}};
const OPTION_VALUE QOR_COLOR_CLEANUP[3] = {{0, "None"}, {1, "Automatic"}, {2, "White"}};
const OPTION_VALUE QOR_POWER_OFF[5] = {
    {0, "None"}, {1, "1 hour"}, {2, "2 hours"}, {3, "4 hours"}, {4, "8 hours"}};
const OPTION_VALUE QOR_PAPER_PROTECTION[3] = {{0, "Off"}, {1, "On"}, {2, "Hardware-setting"}};
const OPTION_VALUE QOR_HW_SETTING[3] = {{0, "Off"}, {1, "On"}, {2, "Hardware-setting"}};
const OPTION_VALUE QOR_PREPICK[2] = {{0, "On"}, {1, "Off"}};
// The id is not the angle: "180" is id 2 here and id 1 in QOR_BACK_SIDE_ROTATION.
const OPTION_VALUE QOR_ROTATION[5] = {{0, "0"}, {1, "90"}, {2, "180"}, {3, "270"}, {4, "Auto"}};
const OPTION_VALUE QOR_IMPRINTER[3] = {{0, "Off"}, {1, "Front-side"}, {2, "Back-side"}};
const OPTION_VALUE QOR_FONT_TYPE[5] = {{0, "Horizontal-normal"},
                                       {1, "Horizontal-bold"},
                                       {2, "Horizontal-narrow"},
                                       {3, "Vertical-normal"},
                                       {4, "Vertical-bold"}};
const OPTION_VALUE QOR_FONT_DIRECTION[2] = {{0, "Top-to-bottom"}, {1, "Bottom-to-top"}};
const OPTION_VALUE QOR_BACK_SIDE_LOCATION[4] = {{0, "Top"}, {1, "Bottom"}, {2, "Left"}, {3, "Right"}};
const OPTION_VALUE QOR_BACK_SIDE_ROTATION[2] = {{0, "0"}, {1, "180"}};
const OPTION_VALUE QOR_MULTI_IMAGE_OUTPUT[2] = {{0, "Color+BW"}, {1, "Gray+BW"}};

// The closing nullptr marks the end of each list, as no count goes with it. Every string must
// match its table's spelling, or SetOptValue rejects it.
const char* const QOR_MODE_LIST_COMMON[] = {"Lineart", "Gray", "Color", "Auto-color-detect",
                                            "Multi-image-output", nullptr};
const char* const QOR_MODE_LIST_PLAIN[] = {"Lineart", "Gray", "Color", nullptr};
const char* const QOR_MODE_LIST_NO_MULTI[] = {"Lineart", "Gray", "Color", "Auto-color-detect",
                                              nullptr};
const char* const QOR_PAPER_LIST_COMMON[] = {"Custom", "A4",       "A5",     "A6",
                                             "B5",     "B6",       "Postcard", "Business-card",
                                             "Letter", "Folio",    "Legal",  nullptr};
// Order here is for display only; "Legal" precedes "Letter" although its id is higher.
const char* const QOR_PAPER_LIST_WIDE[] = {"Custom", "A3",       "A4",     "A5",        "A6",
                                           "B4",     "B5",       "B6",     "Double-letter",
                                           "Legal",  "Letter",   "Folio",  "Executive",
                                           "Postcard", nullptr};
const char* const QOR_CROPPING_LIST_OLD[] = {"Old_specification", nullptr};
const char* const QOR_CROPPING_LIST_OLD_AUTO[] = {"Old_specification", "Automatic-size", nullptr};
const char* const QOR_CROPPING_LIST_OLD_OVERSCAN[] = {"Old_specification", "Overscan", nullptr};
const char* const QOR_CROPPING_LIST_ALL[] = {"Old_specification", "Automatic-size", "Overscan",
                                             nullptr};
const char* const QOR_PAPER_PROTECTION_LIST_TWO[] = {"Off", "On", nullptr};
const char* const QOR_IMPRINTER_LIST_FULL[] = {"Off", "Front-side", "Back-side", nullptr};
const char* const QOR_IMPRINTER_LIST_BACK[] = {"Off", "Back-side", nullptr};
const char* const QOR_ROTATION_LIST_FULL[] = {"0", "90", "180", "270", "Auto", nullptr};
const char* const QOR_ROTATION_LIST_FIXED[] = {"0", "90", "180", "270", nullptr};
const char* const QOR_SOURCE_LIST_SIMPLESCAN_FLATBED[] = {"Flatbed", "ADF Front", "ADF Back",
                                                          "ADF Duplex", nullptr};
const char* const QOR_SOURCE_LIST_SIMPLESCAN_ADF[] = {"ADF Front", "ADF Back", "ADF Duplex",
                                                      nullptr};
const char* const QOR_SOURCE_LIST_ADF_FRONT[] = {"Adf-front", nullptr};
const char* const QOR_SOURCE_LIST_ADF[] = {"Adf-front", "Adf-back", "Adf-duplex", nullptr};

// The table's address is the cache key and count matters only on the first call for it; later
// calls return the list already built.
const char* const* AllNames(const OPTION_VALUE* table, int count) {
    // One list per table for the life of the process; the descriptors point
    // into it.
    static std::mutex lock;
    // Map nodes stay put when other tables are added, and a filled vector is not changed again, so
    // pointers handed out earlier remain valid.
    static std::map<const OPTION_VALUE*, std::vector<const char*>> lists;
    std::lock_guard<std::mutex> guard(lock);
    std::vector<const char*>& names = lists[table];
    // Empty means the lookup above has just created the entry. The terminator keeps a built list
    // from being empty, even with a count of 0.
    if (names.empty()) {
        for (int i = 0; i < count; ++i) names.push_back(table[i].pszName);
        names.push_back(nullptr);
    }
    return names.data();
}

// Returns the name of the first entry whose id matches exactly; 100 in QOR_BW_SQVR_VARIANCE gives
// nullptr, not the nearest level. A null table gives nullptr too, but is logged.
const char* GetOptValue(int id, const OPTION_VALUE* table, int count) {
    if (table == nullptr) {
        WriteLog(LOG_ERROR, "GetOptValue", "pOptValue == NULL");
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (table[i].iId == id) return table[i].pszName;
    }
    return nullptr;
}

// Stores nothing but the id found, through the pointer passed in. On either failure *id keeps its
// old value, so check the status before using it.
int SetOptValue(const char* name, const OPTION_VALUE* table, int count, int32_t* id) {
    if (name == nullptr || table == nullptr || id == nullptr) {
        WriteLog(LOG_ERROR, "SetOptValue", "cpTarget == NULL || pOptValue == NULL || ipSetID == NULL");
        return SANE_STATUS_INVAL;
    }
    for (int i = 0; i < count; ++i) {
        // Case is ignored: "a4" against QOR_PAPERSIZE yields id 2.
        if (strcasecmp(table[i].pszName, name) == 0) {
            *id = table[i].iId;
            return SANE_STATUS_GOOD;
        }
    }
    return SANE_STATUS_INVAL;
}
