// The one wrapper of dlopen: keeps the flags a caller asks for, but drops
// RTLD_DEEPBIND under a sanitizer, whose runtime refuses to load such
// libraries.
#pragma once

#include <dlfcn.h>

#include "sanitizer_runtime.h"

namespace dravo {

inline int AdjustOpenFlags(int flags) {
    return SanitizerRuntimeLoaded() ? flags & ~RTLD_DEEPBIND : flags;
}

inline void* OpenLibrary(const char* path, int flags) {
    return path ? dlopen(path, AdjustOpenFlags(flags)) : nullptr;
}

// Binds a plain exported name into a typed function pointer.
template <typename Function>
bool BindSymbol(void* library, const char* name, Function*& out) {
    out = library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
    return out != nullptr;
}

// Owns a dlopen handle.
class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    SharedLibrary& operator=(SharedLibrary&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    void* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    void Close() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    void* Release() {
        void* h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void* handle_ = nullptr;
};

}  // namespace dravo
