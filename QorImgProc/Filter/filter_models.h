// The models whose emphasis uses the DARVEN tables; every other model uses
// the TEMK2 tables.
#pragma once

namespace keztfilter {

// Null-terminated list of prefixes, each compared over its own length.
extern const char* const kFilterModels[];

// 1 when name begins with one of the list's prefixes, else 0.
int CompScanner(const char* name, const char* const* prefixes);

// The scanner type a filter or binarization call runs with: 0 for a listed
// model, 2 (TEMK2) for any other. name is a 32-byte model field.
int FilterScannerType(const char* name);

}  // namespace keztfilter
