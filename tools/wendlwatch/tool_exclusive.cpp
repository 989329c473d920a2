/*
 * Derives slot names, locates the two commands and scans the process folder for a running program.
 * The functions keep no state between calls and report failure through their return value alone.
 * An unreadable process folder counts as the process not running.
 */
#include "tool_exclusive.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include "device_name_rules.h"
#include "exclusive/exclusive_access.h"

namespace wendlwatch {
namespace {

constexpr std::size_t kMaxToolPath = 255;

// Leaves *path untouched when neither folder has the command.
bool FindExecutable(const char* first, const char* second, const char* command, std::string* path) {
    for (const char* folder : {first, second}) {
        std::string candidate = std::string(folder) + "/" + command;
        if (access(candidate.c_str(), X_OK) == 0) {
            *path = candidate.substr(0, kMaxToolPath);
            return true;
        }
    }
    return false;
}

// Picks the process folders out of the listing; "self", "." and an empty name are rejected.
bool IsPidName(const char* text) {
    if (!*text) return false;
    for (const char* c = text; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

}  // namespace

std::string SlotName(const char* name) {
    std::string slot = name ? name : "";
    if (StartsWithAny(name, {"NV-7704", "NV-7706", "NV-7794", "NV-7106"})) {
        std::string kept;
        // Drops every dash, not just the model's: "NV-7704:001:002" becomes "NV7704:001:002".
        for (char c : slot) {
            if (c != '-') kept += c;
        }
        slot = kept;
    }
    // Leaves room for the terminator in a slot of kNameSize bytes.
    if (slot.size() >= exclusive::kNameSize) slot.resize(exclusive::kNameSize - 1);
    return slot;
}

int FindSystemTools(const char* firstFolder, const char* secondFolder, std::string* psPath, std::string* grepPath) {
    // Both searches run before the results are weighed, so one path is stored even when the other
    // command is missing.
    const bool ps = FindExecutable(firstFolder, secondFolder, "ps", psPath);
    const bool grep = FindExecutable(firstFolder, secondFolder, "grep", grepPath);
    if (ps && grep) return 1;
    if (ps) return -1;
    return grep ? 0 : -2;
}

bool IsActive(const char* name, const char* procRoot) {
    // An empty name would be found in every command name.
    if (!name || !*name) return false;
    DIR* proc = opendir(procRoot);
    if (!proc) return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        if (!IsPidName(entry->d_name)) continue;
        std::ifstream comm(std::string(procRoot) + "/" + entry->d_name + "/comm");
        std::string command;
        // A process that ended since the listing has no readable comm and is skipped.
        if (std::getline(comm, command) && command.find(name) != std::string::npos) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

}  // namespace wendlwatch
