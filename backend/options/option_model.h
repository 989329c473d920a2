// The option model: 89 SANE options in one fixed order for every model.
// g_OptList holds the descriptors, g_OptSelected the current values (a
// string-list option keeps the id of its value-table row, not the text).
// Everything here is process-wide and rebuilt by CreateOptList at each open.
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>

#include "option_values.h"

enum QorOption {
    OPTION_NUM = 0,
    OPTION_STANDARD_GROUP = 1,
    OPTION_SOURCE = 2,
    OPTION_MODE = 3,
    OPTION_RESOLUTION = 4,
    OPTION_GEOMETRY_GROUP = 5,
    OPTION_TL_X = 6,
    OPTION_TL_Y = 7,
    OPTION_BR_X = 8,
    OPTION_BR_Y = 9,
    OPTION_PAGE_WIDTH = 10,
    OPTION_PAGE_HEIGHT = 11,
    OPTION_PAPER_SIZE = 12,
    OPTION_PAGE_AUTO = 13,
    OPTION_PAGE_AUTO_PRIORITY = 14,
    OPTION_QOR_CROPPING = 15,
    OPTION_EDGE_REPAIR = 16,
    OPTION_HOLE_PUNCH_REMOVE = 17,
    OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR = 18,
    OPTION_HOLE_PUNCH_REMOVE_MODE = 19,
    OPTION_IMAGE_INDEX_TAB = 20,
    OPTION_CROPPING_MARGIN = 21,
    OPTION_ENHANCEMENT_GROUP = 22,
    OPTION_TONE_ADJUSTMENT = 23,
    OPTION_BRIGHTNESS = 24,
    OPTION_CONTRAST = 25,
    OPTION_SHADOW = 26,
    OPTION_HIGHLIGHT = 27,
    OPTION_GAMMA = 28,
    OPTION_THRESHOLD = 29,
    OPTION_BW_MODE = 30,
    OPTION_BW_IQVR_SENSITIVITY = 31,
    OPTION_BW_IQVR_BACKGROUND = 32,
    OPTION_BW_SQVR_VARIANCE = 33,
    OPTION_JPEG = 34,
    OPTION_JPEG_TYPE = 35,
    OPTION_JPEG_QUALITY = 36,
    OPTION_RESERVED_37 = 37,
    OPTION_AUTOFEED = 38,
    OPTION_TOTAL_SCANPAGE_COUNT = 39,
    OPTION_TOTAL_PICKROLLER_COUNT = 40,
    OPTION_TOTAL_PADASSY_COUNT = 41,
    OPTION_TOTAL_FLATBED_COUNT = 42,
    OPTION_USB_COMMAND = 43,
    OPTION_USB_WRITE = 44,
    OPTION_ADVANCED_GROUP = 45,
    OPTION_DF_ACTION = 46,
    OPTION_MF_OVERLAPPING = 47,
    OPTION_MF_LENGTH = 48,
    OPTION_BGCOLOR = 49,
    OPTION_DROP_OUT = 50,
    OPTION_CLEANUP_SHARPNESS = 51,
    OPTION_EDGEFILLER_TOP = 52,
    OPTION_EDGEFILLER_BOTTOM = 53,
    OPTION_EDGEFILLER_LEFT = 54,
    OPTION_EDGEFILLER_RIGHT = 55,
    OPTION_EDGEFILLER_COLOR = 56,
    OPTION_COLOR_CLEANUP = 57,
    OPTION_COLOR_CLEANUP_CLEANNESS = 58,
    OPTION_POWER_OFF = 59,
    OPTION_PAPER_PROTECTION = 60,
    OPTION_STAPLED_DOCUMENTS_DETECTION = 61,
    OPTION_AUTOMATIC_SKEW_CORRECTION = 62,
    OPTION_PREPICK = 63,
    OPTION_SLEEPTIMER = 64,
    OPTION_RESERVED_65 = 65,
    OPTION_RESERVED_66 = 66,
    OPTION_RIF = 67,
    OPTION_HW_COLOR_DETECT = 68,
    OPTION_BLANK_PAGE_SKIP = 69,
    OPTION_BLANK_PAGE_SENSITIVITY = 70,
    OPTION_BLANK_PAGE_BLACK_DOTS = 71,
    OPTION_BLANK_PAGE_WHITE_DOTS = 72,
    OPTION_SRGB = 73,
    OPTION_ROTATION = 74,
    OPTION_IMPRINTER = 75,
    OPTION_IMPRINTER_OFFSET = 76,
    OPTION_IMPRINTER_STRING = 77,
    OPTION_IMPRINTER_COUNTER = 78,
    OPTION_IMPRINTER_STEP = 79,
    OPTION_IMPRINTER_FONT = 80,
    OPTION_IMPRINTER_DIR = 81,
    OPTION_GET_SC_STATUS = 82,
    OPTION_GET_SC_ERROR = 83,
    OPTION_SPLIT_IMAGE = 84,
    OPTION_FRONT_BACK_MERGING = 85,
    OPTION_BACK_SIDE_LOCATION = 86,
    OPTION_BACK_SIDE_ROTATION = 87,
    OPTION_MULTI_IMAGE_OUTPUT_LIST = 88,
    OPTION_TOTAL_NUM = 89,
};

// Capability sets.
constexpr SANE_Int QOR_CAP_ACTIVE = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;        // 5
constexpr SANE_Int QOR_CAP_ADVANCED = QOR_CAP_ACTIVE | SANE_CAP_ADVANCED;              // 69
constexpr SANE_Int QOR_CAP_HIDDEN = SANE_CAP_INACTIVE;                                 // 32
// Status read from the device: shown, never set.
constexpr SANE_Int QOR_CAP_READ_ONLY = SANE_CAP_SOFT_DETECT;                            // 4
// The source under simple-scan, which asks for it automatically.
constexpr SANE_Int QOR_CAP_SIMPLE_SCAN_SOURCE = QOR_CAP_ACTIVE | SANE_CAP_AUTOMATIC;   // 21

// Lengths in SANE fixed millimetres.
constexpr SANE_Word QOR_MM(int mm) { return static_cast<SANE_Word>(mm * 65536); }
constexpr SANE_Word QOR_FIX_26MM = 1703936;
constexpr SANE_Word QOR_FIX_304_8MM = 19975373;
constexpr SANE_Word QOR_FIX_278_8MM = 18271437;
constexpr SANE_Word QOR_FIX_431_8MM = 28298446;
constexpr SANE_Word QOR_FIX_863_6MM = 56596890;
constexpr SANE_Word QOR_FIX_355_6MM = 23304602;

constexpr std::size_t QOR_ENDORSER_STRING_SIZE = 251;
constexpr std::size_t QOR_SC_TEXT_SIZE = 11;

extern SANE_Option_Descriptor g_OptList[OPTION_TOTAL_NUM];
extern SANE_Int g_OptSelected[OPTION_TOTAL_NUM];
extern char g_szEndorsorStr[QOR_ENDORSER_STRING_SIZE];
extern char g_szSCStatus[QOR_SC_TEXT_SIZE];
extern char g_szSCError[QOR_SC_TEXT_SIZE];

// Ranges that change with the device and the other options.
extern SANE_Range g_rResolution;
extern SANE_Range g_rTopLeftX;
extern SANE_Range g_rTopLeftY;
extern SANE_Range g_rBottomRightX;
extern SANE_Range g_rBottomRightY;
extern SANE_Range g_rPageWidth;
extern SANE_Range g_rPageHeight;

// The cleanup-sharpness table in use (edge processing or image emphasis).
extern const OPTION_VALUE* g_tpCsOptVal;
extern int g_iCsNum;
extern const char* const* g_cpCSList;

extern int32_t g_bModeChange;
extern int32_t g_bFirstStart;
extern int32_t g_iTopLeftXReload;
extern int32_t g_iTopLeftYReload;
extern int32_t g_iBottomRightXReload;
extern int32_t g_iBottomRightYReload;
extern int32_t g_iPageWidthReload;
extern int32_t g_iPageHeightReload;

// Builds the option list of the device with these USB ids: 0, 1 (no row),
// 4 (invalid device type or a value-list error).
SANE_Status CreateOptList(int vendor, int product);
void CreateOptionDescription();
// The description of an option as the current front-end gets it.
const char* GetOptionDescriptionText(int option);

SANE_Status SetOption(SANE_Option_Descriptor* descriptor, const char* name, const char* title,
                      const char* description, SANE_Value_Type type, SANE_Unit unit,
                      SANE_Int size, SANE_Int capabilities,
                      SANE_Constraint_Type constraintType, const void* constraint);
const SANE_Option_Descriptor* GetOptionDescriptor(int option);
SANE_Int GetMaxLength(const char* const* list);
SANE_Status IsHasFlatbed(const char* const* list, int32_t* hasFlatbed);
SANE_Status LoadPaperSize(int id, const DEFAULT_PAPER_SIZE* table, int count);
const char* const* GetPaperSizeList();
SANE_Word GetAdfMaxWidth(int devType);

SANE_Status GetControlOption(int option, void* value);
SANE_Status CheckSetValue(const SANE_Option_Descriptor* descriptor, void* value, SANE_Int* info);
SANE_Status SetControlOption(int option, void* value, SANE_Int* info);
void ReloadOptions();

// The value table of a string-list option (the simple-scan source table while
// the caller is simple-scan, the cleanup-sharpness table in use), or an empty
// table for other options.
OPTION_VALUE_TABLE GetOptionValueTable(int option);
