// The command line: the option table, the three passes over it, the
// messages and the number converters.
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "consumables.h"

namespace consumables {

const char kMsgNotConnected[] = "The scanner is not connected, or may be in use by another application";
const char kMsgNoEeprom[] =
    "Can not get the EEPROM data. \nThe setting of the function key can not change. \nCheck the connection of the "
    "scanner";
const char kMsgFileNotFound[] = "The specified file was not found";
// This text and the next hold one %s each and go through the two-argument ShowErrMsg; the three
// above are plain text for the one-argument form.
const char kMsgUnrecognized[] = "unrecognized option '%s'";
const char kMsgInvalidArgument[] = "setting of option %s failed(Invalid argument)";

namespace {
constexpr char kProgram[] = "dravoconsumables";
constexpr char kMsgStrayArgument[] = "argument without option: `%s';try %s --help";
}  // namespace

// Only -d takes a value. With no leading colon here, getopt_long answers '?' for a missing value
// as well as for an unknown option.
const char kShortOptions[] = "d:LhV";

// The flag column is null in each row, so getopt_long returns the code in the last column, and
// that code must stay unique. Codes absent from kShortOptions can be reached by long name only.
// Unambiguous abbreviations work too: --sleep is taken as --sleeptimer, while --power fits two
// rows and gives '?'. The all-zero row ends the table.
const struct option g_stOptions[] = {
    {"device-name", required_argument, nullptr, 'd'},
    {"list-devices", no_argument, nullptr, 'L'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"info", no_argument, nullptr, '0'},
    {"after-cleaning-clear", no_argument, nullptr, '1'},
    {"brake-roller-clear", no_argument, nullptr, '2'},
    {"pick-roller-clear", no_argument, nullptr, '3'},
    {"roller-set-clear", no_argument, nullptr, '4'},
    {"pad-clear", no_argument, nullptr, 'j'},
    {"remaining-ink-clear", no_argument, nullptr, 'k'},
    {"separator-roller-clear", no_argument, nullptr, 'l'},
    {"sleeptimer", required_argument, nullptr, '5'},
    {"power-consumption", required_argument, nullptr, 'x'},
    {"power-off", required_argument, nullptr, '6'},
    {"adf-front-offset-main", required_argument, nullptr, '7'},
    {"adf-front-offset-sub", required_argument, nullptr, '8'},
    {"adf-front-offset-end-of-page", required_argument, nullptr, '9'},
    {"adf-back-offset-main", required_argument, nullptr, 'a'},
    {"adf-back-offset-sub", required_argument, nullptr, 'e'},
    {"adf-back-offset-end-of-page", required_argument, nullptr, 'f'},
    {"flatbed-offset-main", required_argument, nullptr, 'g'},
    {"flatbed-offset-sub", required_argument, nullptr, 'i'},
    {"adf-magnification-adjustment", required_argument, nullptr, 'b'},
    {"flatbed-magnification-adjustment", required_argument, nullptr, 'c'},
    {"u-turn-front-offset-main", required_argument, nullptr, 'm'},
    {"u-turn-front-offset-sub", required_argument, nullptr, 'n'},
    {"return-front-offset-main", required_argument, nullptr, 'o'},
    {"return-front-offset-sub", required_argument, nullptr, 'p'},
    {"u-turn-back-offset-main", required_argument, nullptr, 'q'},
    {"u-turn-back-offset-sub", required_argument, nullptr, 'r'},
    {"return-back-offset-main", required_argument, nullptr, 's'},
    {"return-back-offset-sub", required_argument, nullptr, 't'},
    {"u-turn-magnification-adjustment", required_argument, nullptr, 'u'},
    {"return-magnification-adjustment", required_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

void ShowErrMsg(const char* text) { printf("%s: %s\n", kProgram, text); }

// The format goes to printf as it is, so it must be a constant with exactly one %s. With a null
// format the argument is printed as plain text.
void ShowErrMsg(const char* format, const char* argument) {
    if (!argument) return;
    if (!format) return ShowErrMsg(argument);
    printf("%s: ", kProgram);
    printf(format, argument);
    printf("\n");
}

namespace {

// Every pass starts the parser afresh (0 also resets its permutation state).
int NextOption(int argc, char** argv) { return getopt_long(argc, argv, kShortOptions, g_stOptions, nullptr); }
void RestartParser() { optind = 0; }

bool IsUnknown(int code) { return code == '?' || code == ':'; }
bool IsCommonCommand(int code) { return code == '0' || code == 'L' || code == 'h' || code == 'V'; }

// The word that holds the option just parsed: with a separate value word
// the one before it, else the word itself ("--name=value" whole).
const char* OptionWord(char** argv) {
    // Compares pointers, not text. After "--sleeptimer 15" optarg is the word argv[optind - 1]
    // itself, so the name is one word earlier; after "--sleeptimer=15" optarg points into the
    // middle of that word, so the whole word is returned. Valid only until the next getopt_long
    // call.
    if (optarg && optind >= 2 && argv[optind - 1] == optarg) return argv[optind - 2];
    return argv[optind - 1];
}

}  // namespace

// Returns the value of the first -d, a pointer into argv that must not be freed. Null with *ok 1
// means no -d was given; null with *ok 0 means an unrecognized option came first. Words after the
// first -d are not looked at here, and the name is not compared with the device list.
const char* GetValidScannerName(int argc, char** argv, int* ok) {
    *ok = 1;
    RestartParser();
    for (int code; (code = NextOption(argc, argv)) != -1;) {
        if (code == 'd') return optarg;
        if (IsUnknown(code)) {
            *ok = 0;
            g_iErrCode = kStatusUnrecognized;
            return nullptr;
        }
    }
    return nullptr;
}

const char* WithoutSanePrefix(const char* name) {
    // scanimage -L and the other SANE front-ends show the backend's name
    // before the device's own.
    static constexpr char kSanePrefix[] = "dravo:";
    // The sizeof counts the closing NUL, hence the - 1. The result points into the caller's
    // string, nothing is copied, and null stays null.
    if (name && strncmp(name, kSanePrefix, sizeof kSanePrefix - 1) == 0) return name + sizeof kSanePrefix - 1;
    return name;
}

int IsValidScannerName(const char* name) {
    if (!name) return 0;
    const int count = g_fcpwendlwc_GetDeviceTotalNum();
    for (int i = 0; i < count; ++i) {
        const char* listed = g_fcpwendlwc_GetDeviceName(i);
        if (listed && strcmp(listed, name) == 0) return 1;
    }
    return 0;
}

// Scans from wherever the parser stands, so the caller must restart it first. The return value
// tells only whether the options were recognized; the answer is in *common. The scan ends at the
// first common command.
int HasCommonCommand(int argc, char** argv, int* common) {
    *common = 0;
    for (int code; (code = NextOption(argc, argv)) != -1;) {
        if (IsCommonCommand(code)) {
            *common = 1;
            return 1;
        }
        if (IsUnknown(code)) {
            g_iErrCode = kStatusUnrecognized;
            return 0;
        }
    }
    return 1;
}

namespace {

// Opens the scanner for the first setting option and records its current
// sleep time and power-off code.
bool OpenForSettings(qor_command_info* info) {
    // Later setting options return here, so the values that earlier ones put into the record are
    // not overwritten with the scanner's own. The sleep value counts steps of five minutes: 3
    // becomes 15.
    if (g_bOpened) return true;
    if (OpenWithName(info->device) != 0) return false;
    info->sleepMinutes = static_cast<int32_t>(g_MarlixInfo.nSleepValue * 5);
    info->powerOffCode = static_cast<int32_t>(g_MarlixInfo.nPowerOffHours);
    return true;
}

}  // namespace

// Returns 0 on failure with g_iErrCode set, else 1. *noAction is written only on some paths, so
// the caller must give it a starting value.
int ParseCommandLine(int argc, char** argv, qor_command_info* info, int* noAction) {
    if (argc == 1) {
        ShowInfo(info);
        *noAction = 1;
        return 1;
    }
    int common = 0;
    RestartParser();
    // Looks for a common command before any setting can open the scanner. With "--sleeptimer 15
    // --version" the setting is skipped below, its value not even checked, and only the version is
    // printed.
    if (!HasCommonCommand(argc, argv, &common)) return 0;
    RestartParser();
    for (int code; (code = NextOption(argc, argv)) != -1;) {
        switch (code) {
            case 'd': *noAction = 0; continue;
            case '0': ShowInfo(info); *noAction = 1; return 1;
            case 'L': ShowScannerList(); *noAction = 1; return 1;
            case 'V': ShowVerInfo(); *noAction = 1; return 1;
            case 'h': ShowHelpList(info); *noAction = 1; return 1;
        }
        if (!IsSettingOption(code)) {
            g_iErrCode = kStatusUnrecognized;
            return 0;
        }
        if (common) continue;
        // Taken before anything else runs, because optarg and optind describe only the latest
        // option. The scanner is opened next, since ApplySetting checks the option against it.
        const char* word = OptionWord(argv);
        if (!OpenForSettings(info)) return 0;
        if (!ApplySetting(code, word, optarg, info)) return 0;
        *noAction = 0;
    }
    // getopt_long moves words that belong to no option to the end of argv, so the last word is a
    // stray one; of several, only the last is named. A common command has returned by now, so
    // stray words beside it go unreported.
    if (optind < argc) {
        const std::string stray = argv[argc - 1];
        printf("%s: ", kProgram);
        printf(kMsgStrayArgument, stray.c_str(), kProgram);
        printf("\n");
        g_iErrCode = kStatusStrayArgument;
        return 0;
    }
    return 1;
}

// The whole text must be used up: "15x" is refused and *out keeps its old value.
int ConvertStringToInt(const char* text, int* out) {
    if (!text || !out) return 0;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end != '\0') return 0;
    *out = static_cast<int>(value);
    return 1;
}

// Gives tenths as a whole number. Accepted are "1.5", ".5", "15" and "15.", each with an optional
// sign; a decimal comma must first go through ConvertDoubleMeg.
int ConvertStringToIntx10(const char* text, int* out) {
    if (!text || !out) return 0;
    if (!MatchReg("^[-+]?([0-9]*)[.]([0-9]+$)", text) && !MatchReg("^[-+]?([0-9]+$)", text) &&
        !MatchReg("^[-+]?([0-9]+)[.]$", text))
        return 0;
    // The added 0 multiplies a whole number by ten ("15" gives 150) and ensures a digit after the
    // point for the swap below ("15." becomes "15.0", then "150.").
    std::string copy = std::string(text) + "0";
    const std::size_t point = copy.find('.');
    if (point == std::string::npos) {
        *out = static_cast<int>(strtol(copy.c_str(), nullptr, 10));
        return 1;
    }
    // Moving the point one place right multiplies by ten; strtol stops there.
    std::swap(copy[point], copy[point + 1]);
    // "1.26" has become "12.60": strtol reads 12, and the 6 after the point rounds it to 13. Only
    // that one digit counts, so "1.249" gives 12. The sign is taken from the text because the
    // value may be 0: "-0.05" gives -1.
    long value = strtol(copy.c_str(), nullptr, 10);
    const char next = copy[point + 2];
    if (next >= '5' && next <= '9') value += copy[0] == '-' ? -1 : 1;
    *out = static_cast<int>(value);
    return 1;
}

// Changes the text in place, so it must be writable; null is accepted.
void ConvertDoubleMeg(char* text) {
    for (char* c = text; c && *c; ++c) {
        if (*c == ',') *c = '.';
    }
}

// Finds a match anywhere in the text, so a pattern for the whole text needs its own ^ and $. A
// pattern that does not compile counts as no match.
int MatchReg(const char* pattern, const char* text) {
    regex_t compiled;
    if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) return 0;
    const int matched = regexec(&compiled, text, 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched ? 1 : 0;
}

// Does nothing on purpose of its own: as an installed handler it replaces the signal's default
// action, so the signal does not end the process.
void SignalProcess(int) {}

}  // namespace consumables
