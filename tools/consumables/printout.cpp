// The informational commands: scanner information, help, version and the
// device list. Standard output, without the message prefix.
#include <libintl.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "consumables.h"
#include "dravo_paths.h"

namespace consumables {
namespace {

constexpr char kSheets[] = "Sheets";
constexpr char kSettingsFile[] = DRAVO_ETC_DIR "/consumablessettings.xml";
constexpr char kDefaultVersion[] = DRAVO_VERSION;

// The caller passes n as the length of the prefix and has to keep the two in step. A null text
// never matches.
bool StartsWith(const char* text, const char* prefix, std::size_t n) { return text && strncmp(text, prefix, n) == 0; }
// Compares with the translated word, because the label in the record may be translated as well.
// The result only decides how many tabs follow the label.
bool IsPadLabel(const char* label) { return label && strcmp(label, dgettext("korblaunch", "Pad:")) == 0; }

// The format must hold exactly one %s; the tabs after it bring the values into a column.
void Label(const char* format, const char* label) { printf(format, label); }

// A counter with its near-limit (*) or limit-reached (**) mark.
void MarkedValue(int count, uint32_t near, uint32_t limit) {
    // The near mark wins if both flags are set: a count of 900 then prints as "900 Sheets(*)".
    if (near) {
        printf("%d %s(*)\n", count, kSheets);
    } else if (limit) {
        printf("%d %s(**)\n", count, kSheets);
    } else {
        printf("%d %s\n", count, kSheets);
    }
}

void Offset(const char* label, int value) {
    // "End of page:" is longer than the other labels and gets one tab less, which keeps the values
    // in line.
    printf(strcmp(label, "End of page:") == 0 ? "  %s\t\t\t" : "  %s\t\t\t\t", label);
    // The stored number counts half millimetres and is printed unmultiplied, so 3 shows as
    // "3*0.5mm".
    printf("%d%s\n", value, "*0.5mm");
}

// Takes tenths of a percent: -12 is formatted as -1.2 and passed through ConvertDoubleMeg before
// the percent sign is added.
void Magnification(int tenths) {
    char text[32];
    snprintf(text, sizeof text, "%.01f", tenths / 10.0);
    ConvertDoubleMeg(text);
    printf("%s%%\n", text);
}

// Prints the identity part of the information. It relies on a successful OpenWithName, which has
// to come first because both the active name and the device record are read here without a check.
void DeviceLines() {
    const qor_dev_info& d = g_qor_device_info;
    Label("%s\n", "Device Info:");
    Label(" %s\t", "Product Identification:");
    printf("%s\n", g_cpActiveScannerName);
    const char* id = d.product_id;
    // These models print two revisions, SDC and MDC, in place of the single product revision. The
    // product id decides, or the device type 1003 when no prefix fits.
    if (StartsWith(id, "qx-824UI", 8) || StartsWith(id, "qx-824HT", 8) || StartsWith(id, "qx-8244", 7) ||
        StartsWith(id, "qx-8294", 7) || StartsWith(id, "qx-8544", 7) || ActiveDeviceTypeIs(1003)) {
        Label(" %s\t\t", "Product Revision(SDC):");
        printf("%s\n", d.revision_sdc);
        Label(" %s\t\t", "Product Revision(MDC):");
        printf("%s\n", d.revision_mdc);
    } else {
        Label(" %s\t\t", "Product Revision:");
        printf("%s\n", d.product_revision);
    }
    Label(" %s\t\t\t", "Initial Use:");
    printf("%s\n", d.initial_use);
    Label(" %s\t\t\t", "Serial Number:");
    printf("%s\n", d.serial_number);
}

// Prints the counters and power settings, each only where the record has a flag or label for it,
// so a line that is absent means the scanner does not report that item. On the return-path model
// the totals carry other labels for the same two fields.
void SettingLines() {
    const MarlixInfoRecord& m = g_MarlixInfo;
    const bool returnPath = IsReturnPathModel();
    Label("%s\n", "Device Setting:");
    if (!g_OffSetData.flatbedOnly) {
        Label(" %s\t\t", returnPath ? "Total Count (U-turn):" : "Total Count (ADF):");
        printf("%d %s\n", m.nFeederTotal, kSheets);
    }
    if (m.bFlatbedCounter) {
        Label(" %s\t\t", returnPath ? "Total Count (Return):" : "Total Count (FB):");
        printf("%d %s\n", m.nFlatbedTotal, kSheets);
    }
    if (m.pszCleaningLabel) {
        Label(" %s\t\t", m.pszCleaningLabel);
        // Both formats take the same two arguments, so only the mark differs between them.
        printf(m.bCleaningDue ? "%d %s(*)\n" : "%d %s\n", m.nCleaningCount, kSheets);
    }
    // The qx-144M shows no roller or pick roller count even if its record has labels for them;
    // DeviceHelp leaves out the matching clear options by the same test.
    const bool flatbedModel = ActiveModelIs({"qx-144M"});
    if (!flatbedModel && m.pszRollerLabel) {
        // "Pad:" is the shortest of the roller labels and needs a fourth tab to reach the column.
        Label(IsPadLabel(m.pszRollerLabel) ? " %s\t\t\t\t" : " %s\t\t\t", m.pszRollerLabel);
        MarkedValue(m.nRollerCount, m.bRollerNear, m.bRollerLimit);
    }
    if (!flatbedModel && m.pszPickRollerLabel) {
        Label(" %s\t\t\t", m.pszPickRollerLabel);
        MarkedValue(m.nPickRollerCount, m.bPickRollerNear, m.bPickRollerLimit);
    }
    if (m.pszSeparatorLabel) {
        Label(" %s\t\t", m.pszSeparatorLabel);
        MarkedValue(m.nSeparatorCount, m.bSeparatorNear, m.bSeparatorLimit);
    }
    if (m.pszAssistLabel) {
        Label(" %s\t\t\t", m.pszAssistLabel);
        printf("%d %s\n", m.nAssistCount, kSheets);
    }
    // The same predicate accepts option 'k', so the ink line and the option that clears it appear
    // together.
    if (HasInkCounter()) {
        Label(" %s\t\t\t", "Remaining Ink:");
        printf("%u%%\n", m.nInkRemaining);
    }
    if (m.bSleepTimer) {
        Label(" %s\t\t\t", "Power saving:");
        // The sleep value is stored in steps of five minutes: 3 prints as "15 Minutes".
        printf("%d %s\n", static_cast<int>(5 * m.nSleepValue), "Minutes");
    }
    if (m.bPowerConsumption) {
        Label(" %s\t\t", "Power Consumption:");
        printf("%s\n", m.bLowPower ? "low" : "normal");
    }
    if (m.bPowerOff) {
        Label(" %s\t\t\t", "Power off:");
        static const char* const kHours[] = {"1 Hour", "2 Hours", "4 Hours", "8 Hours"};
        // The active flag is looked at first, since the hours mean nothing while the timer is off.
        // The index follows the codes of ConvertPowerTime, so 3 is "8 Hours", and the bound of 4
        // keeps it within the array.
        if (!m.bPowerOffActive) {
            printf("%s\n", "inactive");
        } else if (m.nPowerOffHours < 4) {
            printf("%s\n", kHours[m.nPowerOffHours]);
        }
    }
}

// Prints all offsets first and all magnifications after them. The groups follow the scanner's
// parts: the feeder unless it is a flatbed-only unit, the flatbed where there is one, and the
// return path on its own model. The feeder fields serve the U-turn path too, under another label.
void OffsetLines() {
    const OffsetData& o = g_OffSetData;
    const bool returnPath = IsReturnPathModel();
    Label("%s\n", "Offset Setting:");
    if (!o.flatbedOnly) {
        Label(" %s\t\n", returnPath ? "U-turn(front):" : "ADF(front):");
        Offset("Main:", o.feederFrontMain);
        Offset("Sub:", o.feederFrontSub);
        if (o.endOfPageSupported) Offset("End of page:", o.endOfPageFront);
        // This model has no back offsets to show; BackOffsets refuses the options for them by the
        // same prefix.
        if (!StartsWith(g_cpActiveScanner, "qx-8844N", 8)) {
            Label(" %s\t\n", returnPath ? "U-turn(back):" : "ADF(back):");
            Offset("Main:", o.feederBackMain);
            Offset("Sub:", o.feederBackSub);
            if (o.endOfPageSupported) Offset("End of page:", o.endOfPageBack);
        }
    }
    if (o.hasFlatbed) {
        Label(" %s\t\n", "Flatbed:");
        Offset("Main:", o.flatbedMain);
        Offset("Sub:", o.flatbedSub);
    }
    // The return offsets have fields of their own, so this block comes in addition to the U-turn
    // lines above.
    if (returnPath) {
        Label(" %s\t\n", "Return(front):");
        Offset("Main:", o.returnFrontMain);
        Offset("Sub:", o.returnFrontSub);
        Label(" %s\t\n", "Return(back):");
        Offset("Main:", o.returnBackMain);
        Offset("Sub:", o.returnBackSub);
    }
    // The heading has no condition, while each line below it depends on the parts the scanner has.
    Label("%s\n", "Vertical magnification adjustment:");
    if (!o.flatbedOnly) {
        if (returnPath) {
            Label(" %s\t\t\t", "U-turn:");
        } else {
            Label(" %s\t\t\t\t", "ADF:");
        }
        Magnification(o.feederMagnification);
    }
    if (o.hasFlatbed) {
        Label(" %s\t\t\t", "Flatbed:");
        Magnification(o.flatbedMagnification);
    }
    if (returnPath) {
        Label(" %s\t\t\t", "Return:");
        Magnification(o.returnMagnification);
    }
}

// Both texts go through %s, so a percent sign in a description would be printed as it stands.
void Pair(const char* option, const char* description) {
    printf("%s", option);
    printf("%s", description);
}

// The help's lines of the opened scanner, each shown where the parse takes it.
void DeviceHelp(const qor_command_info* info) {
    // The lines below ask AcceptsOption, the check ApplySetting makes as well, and therefore need
    // the scanner's records to be read before. A new setting option needs its rule and a line here
    // to be listed.
    const MarlixInfoRecord& m = g_MarlixInfo;
    const bool flatbedModel = ActiveModelIs({"qx-144M"});
    printf("Options specific to device '%s'\n", info->device);
    Pair("--info\n", "  show the current scanner's information\n");
    if (AcceptsOption('1')) Pair("--after-cleaning-clear\n", "  clear the after cleaning counter\n");
    if (!flatbedModel && AcceptsOption('2')) Pair("--brake-roller-clear\n", "  clear the brake roller counter\n");
    if (!flatbedModel && AcceptsOption('4')) Pair("--roller-set-clear\n", "  clear the roller set counter\n");
    if (!flatbedModel && AcceptsOption('j')) Pair("--pad-clear\n", "  clear the pad counter\n");
    if (!flatbedModel && AcceptsOption('3')) Pair("--pick-roller-clear\n", "  clear the pick roller counter\n");
    if (AcceptsOption('l')) Pair("--separator-roller-clear\n", "  clear the separator roller counter\n");
    if (AcceptsOption('k')) Pair("--remaining-ink-clear\n", "  clear the remaining ink\n");
    if (AcceptsOption('5')) {
        // The range is built from the same products that SetSleepTimer limits to. Limits of 1 and
        // 48 would print as 5..240.
        printf("--sleeptimer %d..%d(in steps of 5)\n", static_cast<int>(5 * m.nSleepMin),
               static_cast<int>(5 * m.nSleepMax));
        printf("  time in minutes until the internal power supply switches to sleep mode\n");
    }
    if (AcceptsOption('x')) Pair("--power-consumption normal | low\n", "  further reduce power consumption\n");
    if (AcceptsOption('6')) {
        Pair("--power-off inactive | 1-hour | 2-hours | 4-hours | 8-hours\n",
             "  time in hours until the power turn off automatically\n");
    }
}

void OffsetHelp(const qor_command_info* info) {
    const OffsetData& o = g_OffSetData;
    // Without offset support there are no magnification options either, so the whole section is
    // dropped.
    if (!o.offsetsSupported) return;
    if (IsReturnPathModel()) {
        // Four sides with two parts each give eight options, all with the fixed range -4 to 4. The
        // first word of a pair goes into the option's name and the second into its description.
        static const char* const kSides[][2] = {{"u-turn-front", "U-turn(front)"}, {"return-front", "Return(front)"},
                                                {"u-turn-back", "U-turn(back)"},   {"return-back", "Return(back)"}};
        for (const auto& side : kSides) {
            for (const char* part : {"main", "sub"}) {
                printf("--%s-offset-%s -4..4(in steps of 1)\n", side[0], part);
                printf("  set %s offset of %s\n", part, side[1]);
            }
        }
        Pair("--u-turn-magnification-adjustment -3.1..3.1(in steps of 0.1)\n",
             "  set magnification adjustment of U-turn\n");
        Pair("--return-magnification-adjustment -3.1..3.1(in steps of 0.1)\n",
             "  set magnification adjustment of Return\n");
        // The return-path model has its own option names, so the ADF and flatbed list below must
        // not follow.
        return;
    }
    // SetOffset limits with the same function and the same device name, so the printed upper end
    // is the one that is applied.
    const int limit = GetOffsetMax(info->device);
    auto limited = [limit](const char* option, const char* description) {
        printf("--%s -4..%d(in steps of 1)\n", option, limit);
        printf("  %s\n", description);
    };
    if (!o.flatbedOnly) {
        limited("adf-front-offset-main", "set main offset of adf front");
        limited("adf-front-offset-sub", "set sub offset of adf front");
        if (o.endOfPageSupported) {
            // End of page stays at 4 on every model, so its range is written out and does not use
            // limit.
            Pair("--adf-front-offset-end-of-page -4..4(in steps of 1)\n", "  set end of page of adf front\n");
        }
        // Tests the name in info, where BackOffsets tests the active scanner's name; both have to
        // mean the same device for the help to match the parse.
        if (!StartsWith(info->device, "qx-8844N", 8)) {
            limited("adf-back-offset-main", "set main offset of adf back");
            limited("adf-back-offset-sub", "set sub offset of adf back");
            if (o.endOfPageSupported) {
                Pair("--adf-back-offset-end-of-page -4..4(in steps of 1)\n", "  set end of page of adf back\n");
            }
        }
    }
    if (o.hasFlatbed) {
        limited("flatbed-offset-main", "set main offset of flatbed");
        limited("flatbed-offset-sub", "set sub offset of flatbed");
    }
    if (!o.flatbedOnly) {
        Pair("--adf-magnification-adjustment -3.1..3.1(in steps of 0.1)\n", "  set magnification adjustment of adf\n");
    }
    if (o.hasFlatbed) {
        Pair("--flatbed-magnification-adjustment -3.1..3.1(in steps of 0.1)\n",
             "  set magnification adjustment of flatbed\n");
    }
}

}  // namespace

// A failed open ends here without any printout. The status is not returned but left in g_iErrCode.
void ShowInfo(qor_command_info* info) {
    if (OpenWithName(info->device) != 0) return;
    DeviceLines();
    SettingLines();
    if (g_OffSetData.offsetsSupported) OffsetLines();
}

// The general options come before the open, so they are printed even if the scanner cannot be
// opened. The lines for the device need its records and follow only after a successful open.
void ShowHelpList(qor_command_info* info) {
    printf("Usage: dravoconsumables [OPTION]...\n");
    printf("\n");
    printf("-d, --device-name DEVICE      use a given scanner device\n");
    printf("-L, --list-devices            show available scanner devices\n");
    printf("-h, --help                    display this help message and exit\n");
    printf("-V, --version                 print version information\n");
    printf("\n");
    if (OpenWithName(info->device) != 0) return;
    DeviceHelp(info);
    OffsetHelp(info);
    printf("\n");
    ShowScannerList();
}

void ShowVerInfo() {
    printf("Consumable tool for qx Series scanner\n");
    // The built-in version is also passed as the default for the setting.
    const char* version = g_fcpwendlwc_GetXMLSettings2("Version", kDefaultVersion, kSettingsFile);
    // The text from the settings file is printed only if it has the form of three numbers: "1.2.3"
    // is taken, while "1.2" or "1.2.3b" gives way to the built-in version.
    if (version && MatchReg("^[0-9]+[.][0-9]+[.][0-9]+$", version)) {
        printf("Version %s\n", version);
    } else {
        printf("Version %s\n", kDefaultVersion);
    }
}

// Lists by index from 0 and opens no scanner, so it also works while a device is in use elsewhere.
void ShowScannerList() {
    printf("List of available devices:\n");
    for (int i = 0; i < g_fcpwendlwc_GetDeviceTotalNum(); ++i) printf("    %s\n", g_fcpwendlwc_GetDeviceName(i));
}

}  // namespace consumables
