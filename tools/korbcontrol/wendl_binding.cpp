/*
 * Resolves function names in the libwendlwatch handle held in g_vpwendlWatch, and opens and closes
 * such handles. OpenWendlLibrary returns its handle without storing it there, so LookupWendl keeps
 * returning null until a caller does. The library path, the hidden names and the sleep function
 * are state shared by the whole process.
 */
#include "wendl_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <set>
#include <string>

#include "active_device.h"
#include "dravo_paths.h"

namespace korb {
namespace {

constexpr const char* kInstalledWendlLibrary = DRAVO_LIB_DIR "/libwendlwatch.so";

// Built on the first call, so code running during static initialization can use it too.
std::string& LibraryPath() {
    static std::string path = kInstalledWendlLibrary;
    return path;
}

std::set<std::string>& HiddenNames() {
    static std::set<std::string> names;
    return names;
}

void RealSleep(unsigned microseconds) { usleep(microseconds); }

SleepFunction g_sleep = RealSleep;

}  // namespace

void* LookupWendl(const char* name) {
    if (!g_vpwendlWatch || !name || HiddenNames().count(name)) return nullptr;
    return dlsym(g_vpwendlWatch, name);
}

void* OpenWendlLibrary() { return dlopen(LibraryPath().c_str(), RTLD_LAZY | RTLD_LOCAL); }

void CloseWendlLibrary(void* handle) {
    if (handle) dlclose(handle);
}

void SleepMicroseconds(unsigned microseconds) { g_sleep(microseconds); }

void SetWendlLibraryPathForTesting(const char* path) { LibraryPath() = path ? path : kInstalledWendlLibrary; }

void HideWendlNameForTesting(const char* name) { HiddenNames().insert(name); }

void ClearHiddenWendlNamesForTesting() { HiddenNames().clear(); }

void SetSleepForTesting(SleepFunction sleep) { g_sleep = sleep ? sleep : RealSleep; }

}  // namespace korb
