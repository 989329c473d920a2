// Decisions the library takes by the device-list name: fixed lists of model
// name prefixes, each compared over its own length.
#pragma once

#include <initializer_list>

#include "wendlwatch_exports.h"

namespace wendlwatch {

bool StartsWith(const char* name, const char* prefix);
bool StartsWithAny(const char* name, std::initializer_list<const char*> prefixes);
bool StartsWithAnyNoCase(const char* name, std::initializer_list<const char*> prefixes);

// Networked units that are reserved while a tool has them open.
bool IsReservedOnOpen(const char* name, const WENDLWC_MULTI_MODEL_INFO& info);

}  // namespace wendlwatch
