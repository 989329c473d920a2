// dravo.conf: which USB vendor and product ids the package drives. Lines
// "usb <vendor> <product>", each id exactly six characters ("0x" and four
// hex digits); everything else is ignored.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct qor_cfg_info {
    int iVendorId;
    int iProductId;
};

enum ConfigLineKind {
    CONFIG_LINE_OTHER = 0,
    CONFIG_LINE_USB = 2,
};

// The places searched for dravo.conf, in order: $DRAVO_CONFIG_DIR, $PWD, then
// the fixed folders.
std::vector<std::string> ConfigFileCandidates();

// Finds and reads dravo.conf, appending one record per valid line in file
// order. 0, or 4 (SANE_STATUS_INVAL) when no file opens or list is null.
int SaveConfigFile(std::vector<qor_cfg_info>* list);

// Reads one line into `line` (at most size - 1 characters), trimmed; a "usb"
// line has the text after the keyword moved to the start. Null at the end of
// the file or on a read error.
char* ReadConfigFile(int size, FILE* file, char* line, int* kind);

// Splits a usb line into its two id tokens; true when both have six
// characters.
bool GetUsbID(std::string* vendor, std::string* product, const char* line);
