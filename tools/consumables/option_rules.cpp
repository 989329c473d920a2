// What the opened scanner accepts: one predicate per setting option over
// the records read at open. The help lists exactly the options the parse
// takes.
#include <libintl.h>
#include <string.h>

#include <initializer_list>

#include "consumables.h"

namespace consumables {
namespace {

// Labels are compared with the library's own lookup of the same message,
// so an installed translation changes both sides alike.
bool LabelIs(const char* label, const char* message) {
    // A null label means the record holds no such counter, and it refuses the option before strcmp
    // could read a null pointer.
    return label && strcmp(label, dgettext("korblaunch", message)) == 0;
}

bool DeviceNameStartsWith(const char* prefix) {
    // Only the start is compared, since a device name goes on after the model: "qx-8844N:001:002"
    // matches the prefix "qx-8844N".
    return g_cpActiveScanner && strncmp(g_cpActiveScanner, prefix, strlen(prefix)) == 0;
}

bool Offsets() { return g_OffSetData.offsetsSupported != 0; }
// The return-path model qx-244L is left out because it sets the same feeder values under its own
// codes, 'm', 'n', 'q' and 'r', with a fixed limit of 4.
bool FeederOffsets() { return Offsets() && !ActiveModelIs({"qx-244L", "qx-144M"}); }
bool BackOffsets() { return FeederOffsets() && !DeviceNameStartsWith("qx-8844N"); }
bool EndOfPage() { return Offsets() && !IsReturnPathModel() && g_OffSetData.endOfPageSupported; }
bool ReturnPathOffsets() { return Offsets() && IsReturnPathModel(); }

struct Rule {
    int code;
    bool (*accepts)();
};

// One row per code. The codes '2', '4' and 'j' all test pszRollerLabel against different words, so
// a scanner is normally offered just one of the three. A code without a row is not a setting
// option at all, so a new option needs its row here before ApplySetting will take it.
const Rule kRules[] = {
    {'5', [] { return g_MarlixInfo.bSleepTimer != 0; }},
    {'x', [] { return g_MarlixInfo.bPowerConsumption != 0; }},
    {'6', [] { return g_MarlixInfo.bPowerOff != 0; }},
    {'1', [] { return LabelIs(g_MarlixInfo.pszCleaningLabel, "After cleaning:"); }},
    {'2', [] { return LabelIs(g_MarlixInfo.pszRollerLabel, "Brake Roller:"); }},
    {'4', [] { return LabelIs(g_MarlixInfo.pszRollerLabel, "Roller Set:"); }},
    {'j', [] { return LabelIs(g_MarlixInfo.pszRollerLabel, "Pad:"); }},
    {'3', [] { return LabelIs(g_MarlixInfo.pszPickRollerLabel, "Pick Roller:"); }},
    {'l', [] { return LabelIs(g_MarlixInfo.pszSeparatorLabel, "Separator Roller:"); }},
    {'k', HasInkCounter},
    {'7', FeederOffsets},
    {'8', FeederOffsets},
    {'a', BackOffsets},
    {'e', BackOffsets},
    {'9', EndOfPage},
    {'f', [] { return EndOfPage() && !DeviceNameStartsWith("qx-8844N"); }},
    {'g', [] { return Offsets() && !IsReturnPathModel() && g_OffSetData.hasFlatbed; }},
    {'i', [] { return Offsets() && !IsReturnPathModel() && g_OffSetData.hasFlatbed; }},
    {'m', ReturnPathOffsets},
    {'n', ReturnPathOffsets},
    {'q', ReturnPathOffsets},
    {'r', ReturnPathOffsets},
    {'o', ReturnPathOffsets},
    {'p', ReturnPathOffsets},
    {'s', ReturnPathOffsets},
    {'t', ReturnPathOffsets},
    {'b', FeederOffsets},
    {'u', ReturnPathOffsets},
    {'c', [] { return Offsets() && g_OffSetData.hasFlatbed; }},
    {'w', [] { return Offsets() && g_OffSetData.returnPathModel; }},
};

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the code has no row.
const Rule* RuleOf(int code) {
    for (const Rule& r : kRules) {
        if (r.code == code) return &r;
    }
    return nullptr;
}

}  // namespace

bool ActiveModelIs(std::initializer_list<const char*> names) {
    for (const char* n : names) {
        // Whole names are compared here, unlike the prefix test on the device name. With no
        // scanner open the name is null and no model matches.
        if (g_cpActiveScannerName && strcmp(g_cpActiveScannerName, n) == 0) return true;
    }
    return false;
}

bool ActiveDeviceTypeIs(int type) { return g_tpMultiModelInfo && g_tpMultiModelInfo->iDevType == type; }

bool HasInkCounter() {
    return g_MarlixInfo.bImprinter && (ActiveModelIs({"qx-8714", "qx-8734", "qx-8724"}) || ActiveDeviceTypeIs(1001));
}

bool IsReturnPathModel() { return ActiveModelIs({"qx-244L"}); }

bool IsSettingOption(int code) { return RuleOf(code) != nullptr; }

// This reads the records of the opened scanner, so the answer means something only after a
// successful open. An unknown code is refused like an unsupported one.
bool AcceptsOption(int code) {
    const Rule* rule = RuleOf(code);
    return rule && rule->accepts();
}

int GetOffsetMax(const char* device) {
    // The device name is tried first, then the type of the opened scanner. A null device skips the
    // prefixes and can still reach 6 through its type; everything else gets 4.
    for (const char* prefix : {"qx-8844N", "qx-8844", "qx-8344", "qx-834UI", "qx-824UI", "qx-834HT", "qx-824HT",
                               "qx-8244", "qx-8294", "qx-8544", "qx-2564", "qx-2594", "qx-2204", "qx-2244F",
                               "qx-2244"}) {
        if (device && strncmp(device, prefix, strlen(prefix)) == 0) return 6;
    }
    if (ActiveDeviceTypeIs(1002) || ActiveDeviceTypeIs(1003) || ActiveDeviceTypeIs(1006)) return 6;
    return 4;
}

}  // namespace consumables
