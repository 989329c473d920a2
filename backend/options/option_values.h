// Value tables of the string-list options (id kept in g_OptSelected, name
// shown to the front-end), the lists offered, and the paper sizes.
#pragma once

#include <cstddef>
#include <cstdint>

struct OPTION_VALUE {
    int32_t iId;
    const char* pszName;
};

struct DEFAULT_PAPER_SIZE {
    int32_t iId;
    double dWidth;   // mm
    double dHeight;  // mm
};

struct OPTION_VALUE_TABLE {
    const OPTION_VALUE* ptRows;
    int iCount;
};

#define QOR_TABLE(t) OPTION_VALUE_TABLE{t, static_cast<int>(sizeof(t) / sizeof((t)[0]))}

extern const OPTION_VALUE QOR_SOURCE[4];
extern const OPTION_VALUE QOR_SOURCE_SIMPLESCAN[4];
extern const OPTION_VALUE QOR_MODE[5];
extern const OPTION_VALUE QOR_PAPERSIZE[15];
extern const DEFAULT_PAPER_SIZE QOR_DEFAULT_PAPER_SIZE[15];
extern const OPTION_VALUE QOR_PAGE_AUTO_PRIORITY[2];
extern const OPTION_VALUE QOR_CROPPING[4];
extern const OPTION_VALUE QOR_HOLE_PUNCH_FILLCOLOR[2];
extern const OPTION_VALUE QOR_HOLE_PUNCH_MODE[2];
extern const OPTION_VALUE QOR_IMAGE_INDEX_TAB[2];
extern const OPTION_VALUE QOR_TONE_ADJUSTMENT[6];
extern const OPTION_VALUE QOR_BW_MODE[4];
extern const OPTION_VALUE QOR_BW_SQVR_VARIANCE[3];
extern const OPTION_VALUE QOR_JPEG_TYPE[3];
extern const OPTION_VALUE QOR_JPEG_QUALITY[7];
extern const OPTION_VALUE QOR_DF_ACTION[2];
extern const OPTION_VALUE QOR_BGCOLOR[2];
extern const OPTION_VALUE QOR_DROPOUT[5];
extern const OPTION_VALUE QOR_CS_EDGE[5];      // cleanup sharpness for lineart
extern const OPTION_VALUE QOR_CS_EMPHASIS[8];  // cleanup sharpness for colour
extern const OPTION_VALUE QOR_EDGEFILLER_COLOR[2];
extern const OPTION_VALUE QOR_COLOR_CLEANUP[3];
extern const OPTION_VALUE QOR_POWER_OFF[5];
extern const OPTION_VALUE QOR_PAPER_PROTECTION[3];
extern const OPTION_VALUE QOR_HW_SETTING[3];  // stapled documents, skew correction
extern const OPTION_VALUE QOR_PREPICK[2];
extern const OPTION_VALUE QOR_ROTATION[5];
extern const OPTION_VALUE QOR_IMPRINTER[3];
extern const OPTION_VALUE QOR_FONT_TYPE[5];
extern const OPTION_VALUE QOR_FONT_DIRECTION[2];
extern const OPTION_VALUE QOR_BACK_SIDE_LOCATION[4];
extern const OPTION_VALUE QOR_BACK_SIDE_ROTATION[2];
extern const OPTION_VALUE QOR_MULTI_IMAGE_OUTPUT[2];

// Offered lists, null-terminated.
extern const char* const QOR_MODE_LIST_COMMON[];
extern const char* const QOR_MODE_LIST_NO_MULTI[];
// What the generic page pipeline makes: no detected or multi-image modes.
extern const char* const QOR_MODE_LIST_PLAIN[];
extern const char* const QOR_PAPER_LIST_COMMON[];
extern const char* const QOR_PAPER_LIST_WIDE[];
extern const char* const QOR_CROPPING_LIST_OLD[];
extern const char* const QOR_CROPPING_LIST_OLD_AUTO[];
extern const char* const QOR_CROPPING_LIST_OLD_OVERSCAN[];
extern const char* const QOR_CROPPING_LIST_ALL[];
extern const char* const QOR_PAPER_PROTECTION_LIST_TWO[];
extern const char* const QOR_IMPRINTER_LIST_FULL[];
extern const char* const QOR_IMPRINTER_LIST_BACK[];
extern const char* const QOR_ROTATION_LIST_FULL[];
extern const char* const QOR_ROTATION_LIST_FIXED[];
extern const char* const QOR_SOURCE_LIST_SIMPLESCAN_FLATBED[];
extern const char* const QOR_SOURCE_LIST_SIMPLESCAN_ADF[];
extern const char* const QOR_SOURCE_LIST_ADF_FRONT[];
extern const char* const QOR_SOURCE_LIST_ADF[];

// A null-terminated list of every name of a table, built once.
const char* const* AllNames(const OPTION_VALUE* table, int count);

// The name of the first row with that id, or null.
const char* GetOptValue(int id, const OPTION_VALUE* table, int count);
// The id of the first row whose name equals `name` without regard to case:
// 0 (SANE_STATUS_GOOD), or 4 (SANE_STATUS_INVAL) when none matches or an
// argument is null.
int SetOptValue(const char* name, const OPTION_VALUE* table, int count, int32_t* id);
