// dravo.conf: lines "usb <vendor> <product>", each id exactly six characters
// ("0x" and four hex digits), read with strtol's automatic base; every other
// line is ignored. No logging here: each program logs around these calls.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace dravoconf {

constexpr int kConfigLineSize = 4096;

enum class Place {
    kConfigDirVariable,   // $DRAVO_CONFIG_DIR
    kWorkingDirVariable,  // $PWD
    kFixed,               // the SANE folders and the package's etc folder
};

struct Candidate {
    Place place;
    std::string path;
};

// Where dravo.conf is looked for, in order. A folder variable that is unset,
// empty or longer than 4083 characters is left out.
std::vector<Candidate> ConfigFileCandidates();

// Opens the first candidate that holds a readable dravo.conf; null when none
// does. A FIFO, device, folder, link or file over 1 MiB in a candidate's
// place counts as missing: `onRefused`, when given, hears of it. The
// stream is the file's text in memory; fclose frees it.
FILE* OpenConfigFile(void (*onRefused)(const char* path, const char* reason) = nullptr);

// The same for one candidate.
FILE* OpenCandidate(const std::string& path, void (*onRefused)(const char* path, const char* reason) = nullptr);

enum LineKind {
    kLineOther = 0,
    kLineUsb = 2,
};

// Reads one line (at most size - 1 characters) trimmed at both ends; a "usb"
// line has the text after the keyword moved to the start and kind kLineUsb.
// Null at the end of the file or on a read error.
char* ReadConfigLine(int size, FILE* file, char* line, int* kind);

enum class UsbIdResult { kOk, kBadVendor, kBadProduct };

// Splits the text after "usb" into its two id tokens, each of exactly six
// characters.
UsbIdResult SplitUsbIds(const char* line, std::string* vendor, std::string* product);

struct UsbId {
    int vendor;
    int product;
};

// Every usb line with two valid ids, in file order. `onBadLine`, when given,
// hears of each usb line whose ids were refused.
std::vector<UsbId> ReadUsbIds(FILE* file, void (*onBadLine)(UsbIdResult) = nullptr);

}  // namespace dravoconf
