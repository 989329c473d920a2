/*
 * Answers which functions a scanner model supports, which numeric values it has and which product
 * rows describe it. Four row tables are filled from constant data at load time, and devices of
 * numbered types can be appended later with rows copied from a template or a related built-in
 * model. Support and value rows are found by exact name, product rows by the first matching
 * prefix, which leads through a parallel index list to the extended row. Appending or resetting
 * changes the shared tables, so row pointers obtained earlier must not be kept across either.
 */
#include "product_tables.h"

#include <array>
#include <cstring>

#include "active_device.h"

namespace korb {

// Runs in step with g_extendedOfProduct: a row added here needs an entry there at the same index,
// or FindProductRows pairs products with the wrong extended rows.
std::vector<_PRODUCTTABLE> g_taProductTbl;
// Holds one copy for each product that has an extended row, so a constant row shared by many
// products occurs many times.
std::vector<_PRODUCTTABLEEX> g_taProductExTbl;
std::vector<_TVP_SUPPORT_FUNC_TBL> g_taTvpSupFunTbl;
std::vector<_TVP_DEV_VALUE_TBL> g_taDevValTbl;

namespace {

// The labels count from 1, which leaves 0 free for a product without an extended row.
constexpr int kNoExtendedRow = 0;
// Label numbers from kExtendedRows for use in the series templates.
constexpr int E2 = 2, E16 = 16, E22 = 22;

// A label is the position plus one, so E16 is at index 15. A row inserted in the middle shifts the
// labels that follow, and the numbers in kBuiltInProducts and the constants above would then point
// to other rows.
const _PRODUCTTABLEEX kExtendedRows[] = {
    {0x11, 1, {0, 0}, 2, 0x145f, {0, 0, 0, 0, 0, 0}},  // E1
    {0x11, 1, {0, 0}, 16, 0x145f, {0, 0, 0, 0, 0, 0}},  // E2
    {0x11, 2, {0, 0}, 2, 0x14df, {0, 0, 0, 0, 0, 0}},  // E3
    {0x11, 2, {0, 0}, 16, 0x14df, {0, 0, 0, 0, 0, 0}},  // E4
    {0x11, 2, {0, 0}, 2, 0x15df, {0, 0, 0, 0, 0, 0}},  // E5
    {0x91, 2, {0, 0}, 1, 0x1080, {0, 0, 0, 0, 0, 0}},  // E6
    {0x11, 1, {0, 0}, 16, 0x144d, {0, 0, 0, 0, 0, 0}},  // E7
    {0x11, 2, {0, 0}, 2, 0x144f, {0, 0, 0, 0, 0, 0}},  // E8
    {0x11, 3, {0, 0}, 16, 0x1009, {0, 0, 0, 0, 0, 0}},  // E9
    {0x115, 1, {0, 0}, 16, 0x2809, {600, 600, 600, 600, 75, 75}},  // E10
    {0x11, 1, {0, 0}, 16, 0x145d, {0, 0, 0, 0, 0, 0}},  // E11
    {0x11, 1, {0, 0}, 16, 0x1, {0, 0, 0, 0, 0, 0}},  // E12
    {0x11, 2, {0, 0}, 16, 0x1, {0, 0, 0, 0, 0, 0}},  // E13
    {0x11, 2, {0, 0}, 1, 0x14cf, {0, 0, 0, 0, 0, 0}},  // E14
    {0x11, 1, {0, 0}, 16, 0x47d, {0, 0, 0, 0, 0, 0}},  // E15
    {0x11, 2, {0, 0}, 16, 0x15df, {0, 0, 0, 0, 0, 0}},  // E16
    {0x11, 5, {0, 0}, 16, 0x1019, {0, 0, 0, 0, 0, 0}},  // E17
    {0x195, 1, {10208, 16800}, 16, 0x2809, {600, 600, 1200, 1200, 50, 100}},  // E18
    {0x11, 2, {0, 0}, 1, 0x17ff, {0, 0, 0, 0, 0, 0}},  // E19
    {0x11, 1, {0, 0}, 16, 0x0, {0, 0, 0, 0, 0, 0}},  // E20
    {0x11, 2, {0, 0}, 16, 0x0, {0, 0, 0, 0, 0, 0}},  // E21
    {0x11, 2, {0, 0}, 16, 0x145f, {0, 0, 0, 0, 0, 0}},  // E22
    {0x11, 1, {0, 0}, 16, 0x9, {0, 0, 0, 0, 0, 0}},  // E23
    {0x11, 1, {0, 0}, 2, 0x144d, {0, 0, 0, 0, 0, 0}},  // E24
    {0x11, 2, {0, 0}, 1, 0x14c7, {0, 0, 0, 0, 0, 0}},  // E25
    {0x11, 1, {0, 0}, 2, 0x14cf, {0, 0, 0, 0, 0, 0}},  // E26
};

// The match length is the number of leading characters compared, not always the length of the
// name. "qx-3244wu" with 7 accepts any name that starts with "qx-3244". Order therefore matters:
// "NV94M" has to stand before "NV94", whose four characters would match it too.
struct BuiltInProduct {
    const char* product;
    uint16_t matchLength;
    int extended;  // the label number of its extended row
};

// In lookup order: the first matching row wins.
const BuiltInProduct kBuiltInProducts[] = {
    {"qx-1704R2dj", 11, 1},
    {"qx-1004R2dj", 11, 1},
    {"qx-3714wu", 9, 1},
    {"qx-3014wu", 9, 1},
    {"qx-3794wu", 9, 2},
    {"qx-3094wu", 9, 2},
    {"qx-3706wu", 9, 2},
    {"qx-3006wu", 9, 2},
    {"qx-3714Qwu", 10, 1},
    {"qx-3014Qwu", 10, 1},
    {"qx-3794Cwu", 10, 1},
    {"qx-3094Cwu", 10, 1},
    {"qx-3884wu", 9, 3},
    {"Qx-3884Twu", 10, 3},
    {"qx-3384wu", 9, 3},
    {"Qx-3384Twu", 10, 3},
    {"qx-3864Nu", 9, 4},
    {"qx-3244wu", 7, 5},
    {"qx-3244tryt", 7, 6},
    {"qx-3774wu", 9, 7},
    {"Qx-6564w", 8, 5},
    {"qx-3794Qwu", 10, 2},
    {"qx-3094Qwu", 10, 2},
    {"qx-6694R2dj", 11, 8},
    {"qx-6694Rwu", 10, 8},
    {"qx-6704Rwu", 10, 1},
    {"qx-6004Rwu", 10, 1},
    {"qx-34MT", 7, 9},
    {"qx-6476R", 8, 10},
    {"qx-244L", 7, 11},
    {"Qx-6544RO", 7, 5},
    {"Drumvel Yoz", 11, 12},
    {"Drumvel Yoz+", 12, 12},
    {"qx-36M", 6, 9},
    {"qx-344M", 7, 13},
    {"qx-1694Rwu", 10, 8},
    {"qx-6864Rwu", 10, 3},
    {"qx-8714", 7, 2},
    {"qx-8796", 7, 2},
    {"qx-8794", 7, 2},
    {"qx-8706", 7, 2},
    {"qx-8704", 7, 2},
    {"qx-8014", 7, 2},
    {"qx-8096", 7, 2},
    {"qx-8094", 7, 2},
    {"qx-8006", 7, 2},
    {"qx-8004", 7, 2},
    {"qx-8724", 7, 2},
    {"qx-8024", 7, 2},
    {"qx-8734", 7, 2},
    {"qx-8034", 7, 2},
    {"NV06", 4, 11},
    {"NV94M", 5, 11},
    {"NV94", 4, 11},
    {"NV-7704", 7, 12},
    {"NV-7706", 7, 12},
    {"NV-7794", 7, 12},
    {"qx-1864Rwz", 10, 14},
    {"qx-1864Rwez", 11, 14},
    {"qx-1864Rwuz", 11, 14},
    {"qx-1864Rweuz", 12, 14},
    {"G8744", 5, 15},
    {"qx-3144wu", 7, 16},
    {"qx-3104wu", 7, 16},
    {"qx-144M", 7, 17},
    {"qx-1474RF", 9, 18},
    {"NV-7106", 7, 12},
    {"Qx-1554RKTwkeu", 14, 19},
    {"Qx-1234RKTweu", 13, 19},
    {"Qx-1234RKTwkeu", 14, 19},
    {"Vandrell N7644", 14, 20},
    {"Vandrell N7944", 14, 20},
    {"Vandrell N7744", 14, 20},
    {"Vandrell N7944e", 15, 20},
    {"Vandrell eO644", 14, 20},
    {"Vandrell NS344", 14, 21},
    {"Vandrell eO744", 14, 20},
    {"Vandrell N7744e", 15, 20},
    {"qx-8944GO", 9, 2},
    {"qx-8494", 7, 11},
    {"qx-3714QHTwu", 12, 2},
    {"qx-3014QHTwu", 12, 2},
    {"qx-3796QHTwu", 12, 2},
    {"qx-3096QHTwu", 12, 2},
    {"qx-3794QHTwu", 12, 2},
    {"qx-3094QHTwu", 12, 2},
    {"qx-3706QHTwu", 12, 2},
    {"qx-3006QHTwu", 12, 2},
    {"qx-3704QHTwu", 12, 2},
    {"qx-3004QHTwu", 12, 2},
    {"qx-8124", 7, 22},
    {"qx-8134", 7, 22},
    {"qx-1774RFw", 10, 23},
    {"qx-1704Ru", 9, 24},
    {"qx-1314Nz", 9, 25},
    {"qx-1314Nez", 10, 25},
    {"qx-1314Nkz", 10, 25},
    {"qx-1314Nkez", 11, 25},
    {"qx-1914Rw", 9, 26},
    {"qx-1914Rwe", 11, 26},
    {"qx-1914Rwu", 11, 26},
    {"qx-1914Rweu", 11, 26},
    {"qx-1914Rwk", 11, 26},
    {"qx-8844", 7, 22},
    {"qx-8844N", 8, 22},
    {"qx-8344", 7, 22},
    {"qx-1704Rwu", 10, 24},
    {"qx-1004Rwu", 10, 24},
    {"qx-6364Rwu", 10, 3},
    {"qx-8714J", 8, 2},
    {"qx-8714RA", 9, 2},
    {"qx-8714OQ", 9, 2},
    {"qx-8794RA", 9, 2},
    {"qx-8794OQ", 9, 2},
    {"qx-8734J", 8, 2},
    {"qx-8734OQ", 9, 2},
    {"qx-8134J", 8, 22},
    {"qx-824UI", 8, 16},
    {"qx-834UI", 8, 22},
    {"qx-824HT", 8, 16},
    {"qx-834HT", 8, 22},
    {"qx-8244", 7, 16},
    {"qx-8294", 7, 16},
    {"qx-8544", 7, 16},
    {"qx-8714HT", 9, 2},
    {"qx-2764", 7, 2},
    {"qx-2064", 7, 2},
    {"qx-2764F", 8, 2},
    {"qx-2064F", 8, 2},
    {"qx-2784", 7, 2},
    {"qx-2084", 7, 2},
    {"qx-2754", 7, 2},
    {"qx-2054", 7, 2},
    {"qx-2414", 7, 11},
    {"qx-2564", 7, 22},
    {"qx-2594", 7, 22},
    {"qx-2204", 7, 22},
    {"qx-2244", 7, 22},
    {"qx-2544", 7, 22},
    {"qx-2244F", 8, kNoExtendedRow},
};

// One bit for each function number: F(0) | F(2) | F(3) is 1 + 4 + 8 = 13. SupportRow unpacks the
// bits again.
constexpr uint32_t F(int function) { return 1u << function; }

// Models with the same set of functions share a group; BuildBuiltInTables turns each name into a
// row of its own.
struct SupportGroup {
    uint32_t flags;
    std::vector<const char*> models;
};

// Every model occurs once, in both tables.
const std::vector<SupportGroup>& SupportGroups() {
    // Built on the first call, so the list is complete when the load-time constructor asks for it,
    // wherever that constructor stands.
    static const std::vector<SupportGroup> groups = {
        {F(0) | F(2) | F(3) | F(5) | F(6) | F(8) | F(9),
         {"qx-3714QHTwu", "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu", "qx-3094QHTwu",
          "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu", "NV06", "NV94M", "NV94", "qx-3774wu",
          "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}},
        {F(0) | F(2) | F(3) | F(5) | F(6) | F(9) | F(10),
         {"qx-8724", "qx-8024", "qx-8734", "qx-8034", "qx-8714", "qx-8714HT", "qx-8014", "qx-8796", "qx-8096",
          "qx-8794", "qx-8094", "qx-8706", "qx-8006", "qx-8704", "qx-8004", "qx-8714J", "qx-8714RA", "qx-8714OQ",
          "qx-8794RA", "qx-8794OQ", "qx-8734J", "qx-8734OQ"}},
        {F(2) | F(3) | F(8) | F(9), {"Qx-6544wu"}},
        {F(0) | F(2) | F(3) | F(5) | F(6) | F(7) | F(8) | F(9),
         {"Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-3144", "qx-3104", "qx-3884wu", "Qx-3884wu", "qx-3864wu",
          "qx-3384wu", "Qx-3384wu", "qx-824UI", "qx-824HT", "qx-8244", "qx-8294", "qx-8544"}},
        {F(2) | F(3), {"qx-6864wu", "qx-6364wu"}},
        {F(0) | F(2) | F(3), {"qx-34MT"}},
        {F(0) | F(2) | F(3) | F(4) | F(5), {"qx-36M"}},
        {F(2) | F(3) | F(6) | F(8) | F(9), {"qx-3714wu", "qx-3014wu"}},
        {F(0) | F(2) | F(3) | F(6) | F(8) | F(9), {"qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu"}},
        {F(0) | F(2) | F(3) | F(5) | F(9), {"qx-6694R2dj"}},
        {F(0) | F(2) | F(8), {"qx-6476wu"}},
        {F(1) | F(4) | F(5) | F(8), {"Vandrell N7644", "Vandrell N7744e", "Vandrell N7744"}},
        {F(0) | F(1) | F(4) | F(5) | F(8), {"Vandrell N7944e", "Vandrell eO644", "Vandrell NS344"}},
        {F(1) | F(4) | F(8), {"Vandrell N7944"}},
        {F(1) | F(4) | F(5) | F(8) | F(11), {"Vandrell eO744"}},
        {F(3) | F(5) | F(6) | F(8) | F(9), {"G8744"}},
        {F(0) | F(5) | F(8), {"NV-7704", "NV-7706", "NV-7794", "qx-344M", "NV-7106", "Drumvel Yoz", "Drumvel Yoz+"}},
        {F(0) | F(3) | F(5) | F(6) | F(9) | F(10),
         {"qx-8124", "qx-8134", "qx-8494", "qx-8844", "qx-8844N", "qx-8344", "qx-8944GO", "qx-244L", "qx-8134J",
          "qx-834UI", "qx-834HT", "qx-2764", "qx-2064", "qx-2764F", "qx-2064F", "qx-2784", "qx-2084", "qx-2754",
          "qx-2054", "qx-2414", "qx-2564", "qx-2594", "qx-2204", "qx-2244", "qx-2544", "qx-2244F"}},
        {F(0) | F(3) | F(5) | F(6) | F(9), {"qx-144M"}},
    };
    return groups;
}

using DeviceValues = std::array<int32_t, kDeviceValueCount>;
// DeviceValue returns the same number for an unknown model or a bad index, so a caller cannot tell
// a missing value from a missing model.
constexpr int32_t NONE = -1;

// The position in the array is the index that DeviceValue takes: for "qx-8124", index 2 gives 230
// and index 8 gives NONE.
struct ValueGroup {
    DeviceValues values;
    std::vector<const char*> models;
};

const std::vector<ValueGroup>& ValueGroups() {
    // The grouping is independent of the one in SupportGroups: models that share functions may
    // differ in values, so a new model has to be entered in both lists.
    static const std::vector<ValueGroup> groups = {
        {{NONE, NONE, 280, 284, 287, 512, 294, NONE, NONE},
         {"qx-3714QHTwu", "qx-3014QHTwu", "qx-3796QHTwu", "qx-3096QHTwu", "qx-3794QHTwu", "qx-3094QHTwu",
          "qx-3706QHTwu", "qx-3006QHTwu", "qx-3704QHTwu", "qx-3004QHTwu", "NV06", "NV94M", "NV94", "qx-3774wu",
          "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu", "qx-3714wu", "qx-3014wu", "qx-3794wu",
          "qx-3094wu", "qx-3706wu", "qx-3006wu", "NV-7704", "NV-7706", "NV-7794", "NV-7106", "Drumvel Yoz",
          "Drumvel Yoz+"}},
        {{20, 20, 230, 92, 120, 512, 294, 5, NONE},
         {"qx-8724", "qx-8024", "qx-8734", "qx-8034", "qx-8714", "qx-8714HT", "qx-8014", "qx-8796", "qx-8096",
          "qx-8794", "qx-8094", "qx-8706", "qx-8006", "qx-8704", "qx-8004", "qx-8124", "qx-8134", "qx-8944GO",
          "qx-8714J", "qx-8714RA", "qx-8714OQ", "qx-8794RA", "qx-8794OQ", "qx-8734J", "qx-8734OQ", "qx-8134J",
          "qx-2764", "qx-2064", "qx-2764F", "qx-2064F", "qx-2784", "qx-2084", "qx-2754", "qx-2054"}},
        {{NONE, NONE, NONE, NONE, NONE, 512, 42, 10, 202}, {"Qx-6544wu"}},
        {{NONE, NONE, 86, 438, 121, 512, 42, 10, 202},
         {"Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-3144", "qx-3104", "qx-824UI", "qx-824HT", "qx-8244", "qx-8294",
          "qx-8544"}},
        {{NONE, NONE, NONE, NONE, NONE, 512, NONE, NONE, NONE}, {"qx-6864wu", "qx-6364wu"}},
        {{NONE, NONE, 86, 438, 115, 512, 42, 10, 202}, {"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"}},
        {{NONE, NONE, 230, 173, 121, 256, NONE, NONE, NONE}, {"qx-34MT", "qx-36M"}},
        {{10, 20, 248, 244, 243, 256, NONE, NONE, NONE}, {"qx-6694R2dj"}},
        {{2, 10, 93, 0, 0, 256, NONE, NONE, NONE}, {"qx-6476wu"}},
        {{5, 10, NONE, 284, 287, 512, NONE, NONE, NONE}, {"Vandrell N7644"}},
        {{1, 10, 189, 166, 161, 256, NONE, NONE, NONE}, {"Vandrell N7944e"}},
        {{1, 10, NONE, 166, 161, 256, NONE, NONE, NONE}, {"Vandrell N7944"}},
        {{NONE, NONE, NONE, 179, 185, 256, NONE, NONE, NONE}, {"Vandrell N7744e", "Vandrell N7744"}},
        {{20, 20, 230, 92, 120, 512, NONE, NONE, NONE}, {"Vandrell eO644"}},
        {{NONE, NONE, 230, 92, 120, 512, NONE, NONE, NONE}, {"Vandrell eO744", "Vandrell NS344"}},
        {{20, 20, NONE, 92, 120, 512, NONE, NONE, NONE}, {"G8744"}},
        {{NONE, NONE, 230, 173, 121, 512, 247, NONE, NONE}, {"qx-344M"}},
        {{NONE, NONE, 230, 92, 120, 512, 294, NONE, NONE}, {"qx-144M"}},
        {{20, 20, 230, 92, 120, 512, 294, 3, NONE}, {"qx-8494", "qx-2414"}},
        {{25, 25, 230, 92, 120, 512, 294, 10, NONE}, {"qx-8844", "qx-8844N", "qx-8344", "qx-834UI", "qx-834HT"}},
        {{3, 15, 230, 92, 120, 512, 294, 1, NONE}, {"qx-244L"}},
        {{70, 70, 230, 92, 120, 512, 294, 10, NONE}, {"qx-2564", "qx-2594", "qx-2204", "qx-2544"}},
        {{60, 60, 230, 92, 120, 512, 294, 10, NONE}, {"qx-2244", "qx-2244F"}},
    };
    return groups;
}

// The rows a devicetable.xml device takes, by its device type modulo 1000.
struct SeriesTemplate {
    // Carries no model name. SeriesRows leaves the name empty and AppendFileDevice fills it in.
    uint32_t supportFlags;
    DeviceValues values;
    int extended;
};

// The order is the lookup: device types 2 and 1002 both take the third row. RowsForDeviceType
// accepts remainders 0 to 3, so its limit has to change if a row is added.
const SeriesTemplate kSeriesTemplates[] = {
    {F(0) | F(3) | F(5) | F(6) | F(9) | F(10), {20, 20, 230, 92, 120, 512, 294, 5, NONE}, E2},
    {F(0) | F(2) | F(3) | F(5) | F(6) | F(9) | F(10), {20, 20, 230, 92, 120, 512, 294, 5, NONE}, E2},
    {F(0) | F(3) | F(5) | F(6) | F(9) | F(10), {25, 25, 230, 92, 120, 512, 294, 10, NONE}, E22},
    {F(0) | F(2) | F(3) | F(5) | F(6) | F(7) | F(8) | F(9), {NONE, NONE, 86, 438, 121, 512, 42, 10, 202}, E16},
};

// Device types of the families without a template row take the rows of a
// built-in model of their family.
struct FamilyModel {
    int32_t deviceType;
    const char* model;
};
// These types are matched by their full number before the remainder is taken; 1004 would otherwise
// leave 4 and be refused. Each model named here needs a support, a value and an extended row, or
// FamilyRows fails.
const FamilyModel kFamilyModels[] = {{1004, "qx-8124"}, {1005, "qx-244L"}, {1007, "qx-144M"}};
// Shares the template that type 1002 reaches through its remainder.
constexpr int32_t kTolvekMe3SecondType = 1006;
constexpr int kTolvekMe3Template = 2;

// Product index -> index of its extended row, -1 for none.
std::vector<int> g_extendedOfProduct;
// The strings of appended rows.
std::deque<std::string> g_ownedStrings;

// Gives appended rows text that outlives the caller's. A deque does not move its elements when it
// grows at the end, so pointers handed out earlier stay valid; a vector could move the strings and
// leave rows pointing at freed text.
const char* Own(std::string text) {
    g_ownedStrings.push_back(std::move(text));
    return g_ownedStrings.back().c_str();
}

// The whole name has to match, unlike in FindProductRows. The first row wins, so an appended
// device with a built-in name does not replace the built-in row. The result points into the vector
// and is good only until the table changes.
const _TVP_SUPPORT_FUNC_TBL* FindSupportRow(const char* model) {
    if (!model) return nullptr;
    for (const _TVP_SUPPORT_FUNC_TBL& row : g_taTvpSupFunTbl) {
        if (std::strcmp(row.pszModel, model) == 0) return &row;
    }
    return nullptr;
}

// Follows the same rules as FindSupportRow, on the value table.
const _TVP_DEV_VALUE_TBL* FindValueRow(const char* model) {
    if (!model) return nullptr;
    for (const _TVP_DEV_VALUE_TBL& row : g_taDevValTbl) {
        if (std::strcmp(row.pszModel, model) == 0) return &row;
    }
    return nullptr;
}

// Spreads the bits over the flag array: 13 sets entries 0, 2 and 3 to 1 and the rest to 0. The
// name pointer is stored as it is, so its text must outlive the row; null is allowed for a row
// that gets its name later.
_TVP_SUPPORT_FUNC_TBL SupportRow(const char* model, uint32_t flags) {
    _TVP_SUPPORT_FUNC_TBL row{model, {}};
    for (int i = 0; i < kSupportFunctionCount; ++i) row.iFlag[i] = (flags >> i) & 1;
    return row;
}

_TVP_DEV_VALUE_TBL ValueRow(const char* model, const DeviceValues& values) {
    _TVP_DEV_VALUE_TBL row{model, {}};
    for (int i = 0; i < kDeviceValueCount; ++i) row.iValue[i] = values[i];
    return row;
}

// Starts from empty tables, so a second call drops appended devices instead of duplicating the
// built-in ones. The rows are cleared before the strings they point to.
void BuildBuiltInTables() {
    g_taProductTbl.clear();
    g_taProductExTbl.clear();
    g_taTvpSupFunTbl.clear();
    g_taDevValTbl.clear();
    g_extendedOfProduct.clear();
    g_ownedStrings.clear();
    for (const BuiltInProduct& p : kBuiltInProducts) {
        // The vendor is not in the constant table; the first seven characters of the product name
        // decide it.
        const bool drumvel = std::strncmp(p.product, "Drumvel", 7) == 0;
        const char* vendor = drumvel ? "QOR" : "TORMELA";
        g_taProductTbl.push_back({static_cast<uint16_t>(std::strlen(vendor)), vendor, p.matchLength, p.product});
        if (p.extended == kNoExtendedRow) {
            // The entry is needed even without an extended row, to keep this list as long as the
            // product table.
            g_extendedOfProduct.push_back(-1);
        } else {
            // The size is taken before the push, which makes it the index of the row added next.
            g_extendedOfProduct.push_back(static_cast<int>(g_taProductExTbl.size()));
            // Labels start at 1 and the array at 0.
            g_taProductExTbl.push_back(kExtendedRows[p.extended - 1]);
        }
    }
    for (const SupportGroup& group : SupportGroups()) {
        for (const char* model : group.models) g_taTvpSupFunTbl.push_back(SupportRow(model, group.flags));
    }
    for (const ValueGroup& group : ValueGroups()) {
        for (const char* model : group.models) g_taDevValTbl.push_back(ValueRow(model, group.values));
    }
}

struct LoadTimeTables {
    LoadTimeTables() { BuildBuiltInTables(); }
};
// Has to stay below the four tables, g_extendedOfProduct and g_ownedStrings. Objects in one source
// file are initialised from top to bottom, so from higher up the constructor could fill containers
// that are not yet constructed. Static initialisers in other source files cannot rely on the
// tables being filled.
const LoadTimeTables g_loadTimeTables;

// The four rows an appended device copies.
struct RowsToCopy {
    // Holds copies, not pointers, so AppendFileDevice can set new names without touching the
    // source rows, and growing the tables does not disturb what it is adding.
    _TVP_SUPPORT_FUNC_TBL support;
    _TVP_DEV_VALUE_TBL values;
    _PRODUCTTABLEEX extended;
};

// The index is not checked here; RowsForDeviceType passes only 0 to 3 or the fixed template
// number.
bool SeriesRows(int series, RowsToCopy* rows) {
    const SeriesTemplate& t = kSeriesTemplates[series];
    rows->support = SupportRow(nullptr, t.supportFlags);
    rows->values = ValueRow(nullptr, t.values);
    rows->extended = kExtendedRows[t.extended - 1];
    return true;
}

// Copies the rows of a built-in model and fails if one of the three is missing. The copies still
// carry the built-in name until AppendFileDevice replaces it.
bool FamilyRows(const char* model, RowsToCopy* rows) {
    const _TVP_SUPPORT_FUNC_TBL* support = FindSupportRow(model);
    const _TVP_DEV_VALUE_TBL* values = FindValueRow(model);
    const ProductRows product = FindProductRows(model);
    if (!support || !values || !product.extended) return false;
    *rows = {*support, *values, *product.extended};
    return true;
}

bool RowsForDeviceType(int32_t deviceType, RowsToCopy* rows) {
    if (deviceType == kTolvekMe3SecondType) return SeriesRows(kTolvekMe3Template, rows);
    for (const FamilyModel& family : kFamilyModels) {
        if (family.deviceType == deviceType) return FamilyRows(family.model, rows);
    }
    // 1002 and 2002 both give 2, while 1008 gives 8 and is refused.
    const int32_t series = deviceType % 1000;
    // The sign needs its own test: the remainder of -1 is -1, which passes the upper limit and
    // would index before the array, and -1000 leaves 0.
    if (deviceType < 0 || series > 3) return false;
    return SeriesRows(series, rows);
}

}  // namespace

// Works on the active scanner's name. An index out of range, no name or an unknown model all give
// 0, the same as a function that is not supported.
int SupportFunction(int function) {
    if (function < 0 || function >= kSupportFunctionCount) return 0;
    const _TVP_SUPPORT_FUNC_TBL* row = FindSupportRow(g_cpActiveScannerName);
    return row ? row->iFlag[function] : 0;
}

// Same lookup as SupportFunction, but the answer for an unknown model or index is -1, since 0
// occurs as a real table value.
int DeviceValue(int value) {
    if (value < 0 || value >= kDeviceValueCount) return -1;
    const _TVP_DEV_VALUE_TBL* row = FindValueRow(g_cpActiveScannerName);
    return row ? row->iValue[value] : -1;
}

// Returns two empty pointers for a null or unknown name. The product pointer can be set while the
// extended one is null, so callers have to test them separately.
ProductRows FindProductRows(const char* model) {
    if (!model) return {};
    for (std::size_t i = 0; i < g_taProductTbl.size(); ++i) {
        const _PRODUCTTABLE& row = g_taProductTbl[i];
        // The row found may carry a shorter name than the one asked for: "qx-8714HT" stops at the
        // earlier "qx-8714" row, which compares seven characters.
        if (std::strncmp(model, row.pszProduct, row.wMatchLength) == 0) {
            const int extended = g_extendedOfProduct[i];
            return {&row, extended < 0 ? nullptr : &g_taProductExTbl[static_cast<std::size_t>(extended)]};
        }
    }
    return {};
}

// Adds one row to each of the four tables and one index entry. The rows are gathered first, so a
// null product or an unsuitable device type returns false with nothing changed. A null vendor is
// stored as empty text.
bool AppendFileDevice(const char* product, const char* vendor, int32_t deviceType) {
    RowsToCopy rows;
    if (!product || !RowsForDeviceType(deviceType, &rows)) return false;
    // Cut to the same 32 characters that the product row compares.
    const std::string shortName = std::string(product).substr(0, 32);
    const std::string vendorText = vendor ? vendor : "";
    rows.support.pszModel = Own(shortName);
    rows.values.pszModel = Own(shortName);
    g_taTvpSupFunTbl.push_back(rows.support);
    g_taDevValTbl.push_back(rows.values);
    const char* ownedVendor = Own(vendorText);
    // The comparison stops at the end of the text, so a name shorter than 32 characters has to
    // match in full and not just as a prefix. The row goes to the end, so an earlier row whose
    // prefix fits the name is found first.
    g_taProductTbl.push_back({static_cast<uint16_t>(vendorText.size()), ownedVendor, 32, Own(shortName)});
    // As in BuildBuiltInTables, the index has to be taken before the extended row is pushed.
    g_extendedOfProduct.push_back(static_cast<int>(g_taProductExTbl.size()));
    g_taProductExTbl.push_back(rows.extended);
    return true;
}

// Removes appended devices along with their strings, so pointers to rows or names taken earlier
// are no longer valid.
void ResetModelTables() { BuildBuiltInTables(); }

}  // namespace korb
