/*
 * Looks up the folder of the loaded code and the working directory, and opens files, without
 * keeping any state between calls.
 */
#include "module_path.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace unitsupport {
namespace {

// Longest working directory the units accept.
constexpr std::size_t kMaxWorkingDirectory = 80;

}  // namespace

int getModulePath(const char* /*name*/, char* directory, std::size_t size) {
    if (!directory || size == 0) return -1;
    Dl_info info{};
    // Looking up this function's own address gives the object it is linked into, which need not be
    // the main program.
    if (dladdr(reinterpret_cast<void*>(&getModulePath), &info) == 0 || !info.dli_fname) return -1;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (!slash) return -1;
    std::size_t length = static_cast<std::size_t>(slash - info.dli_fname);
    // One byte is kept for the terminator: a folder of 10 characters needs a size of 11.
    if (length >= size) return -1;
    std::memcpy(directory, info.dli_fname, length);
    directory[length] = '\0';
    return 0;
}

int GetModuleFileName(void* /*module*/, char* destination, std::size_t size) {
    if (!destination || size == 0) return 0;
    // The terminator counts too, so 79 characters is the longest path getcwd can return here.
    char cwd[kMaxWorkingDirectory];
    destination[0] = '\0';
    if (!getcwd(cwd, sizeof cwd)) return 0;
    std::size_t length = std::strlen(cwd);
    if (length >= size) return 0;
    std::memcpy(destination, cwd, length + 1);
    return static_cast<int>(length);
}

int fopen_s(FILE** file, const char* path, const char* mode) {
    if (!file) return -1;
    *file = nullptr;
    if (!path || !mode) return -1;
    *file = std::fopen(path, mode);
    return *file ? 0 : -1;
}

}  // namespace unitsupport
