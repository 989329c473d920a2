/*
 * Matches device names against prefix lists, with or without regard to case, and uses this to
 * decide which units are reserved on opening. A null name matches no prefix.
 */
#include "device_name_rules.h"

#include <strings.h>

#include <cstring>

namespace wendlwatch {

bool StartsWith(const char* name, const char* prefix) {
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool StartsWithAny(const char* name, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes) {
        if (StartsWith(name, prefix)) return true;
    }
    return false;
}

bool StartsWithAnyNoCase(const char* name, std::initializer_list<const char*> prefixes) {
    if (!name) return false;
    for (const char* prefix : prefixes) {
        if (strncasecmp(name, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

bool IsReservedOnOpen(const char* name, const WENDLWC_MULTI_MODEL_INFO& info) {
    // The F models of two series share a prefix with reserved ones but are not networked.
    if (StartsWithAny(name, {"qx-2064F", "qx-2764F"})) return false;
    // "qx-2064" also matches "qx-2064F", so the F models must have been sorted out before this
    // list is tried.
    if (StartsWithAny(name, {"qx-2754", "qx-2784", "qx-2764", "qx-2064", "qx-2084", "qx-2054", "qx-2414", "qx-2564",
                             "qx-2594", "qx-2204"})) {
        return true;
    }
    // Names outside both lists are decided by the model's table entry alone.
    return info.iDevType == 1000 && info.iIsNet == 1;
}

}  // namespace wendlwatch
