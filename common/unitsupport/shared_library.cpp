/*
 * Loads libraries with dlopen and gives each handle held in a SharedLibrary one owner, which
 * closes it.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace unitsupport {

void* OpenSharedLibrary(const char* path, int flags) {
    if (!path) return nullptr;
#if defined(DRAVO_SANITIZE)
    flags &= ~RTLD_DEEPBIND;
#endif
    return dlopen(path, flags);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void SharedLibrary::Close() {
    if (handle_) dlclose(handle_);
    // Nulling the handle makes a second Close, or the destructor after it, do nothing.
    handle_ = nullptr;
}

}  // namespace unitsupport
