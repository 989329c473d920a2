#include "Filter/filter_models.h"

#include <string.h>

#include "Filter/emphasis_tables.h"

namespace keztfilter {

const char* const kFilterModels[] = {
    "qx-144M",   "qx-824UI",  "qx-834UI",  "qx-8544",   "qx-8244",  "qx-8294",  "qx-824HT",
    "qx-8844",   "qx-8344",   "qx-834HT",  "qx-8794RA", "qx-8794OQ", "qx-8794B", "qx-8796RA",
    "qx-8796OQ", "qx-8796B",  "qx-8714RA", "qx-8714OQ", "qx-8714J", "qx-8714B", "qx-8734RA",
    "qx-8734OQ", "qx-8734J",  "qx-8134RA", "qx-8134OQ", "qx-8134J", "qx-2764F", "qx-2064F",
    "qx-2754",   "qx-2054",   "qx-2784",   "qx-2084",   "qx-2764",  "qx-2064",  "qx-2414",
    "qx-2564",   "qx-2594",   "qx-2204",   "qx-2244",   "qx-2244F", "KAVRO WN V647", nullptr,
};

int CompScanner(const char* name, const char* const* prefixes) {
  if (name == nullptr || prefixes == nullptr) return 0;
  for (; *prefixes != nullptr; ++prefixes) {
    // strncmp stops at the name's end, so a shorter name never matches.
    if (strncmp(name, *prefixes, strlen(*prefixes)) == 0) return 1;
  }
  return 0;
}

int FilterScannerType(const char* name) {
  // The model field is 32 bytes and may lack its terminator.
  char bounded[33] = {};
  if (name != nullptr) memcpy(bounded, name, 32);
  return CompScanner(bounded, kFilterModels) ? 0 : kScannerTypeTEMK2;
}

}  // namespace keztfilter
