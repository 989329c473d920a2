// The one wrapper of dlopen: keeps the flags a caller asks for, but drops
// RTLD_DEEPBIND in sanitizer builds, whose runtime refuses to load such
// libraries.
#pragma once

#include <dlfcn.h>

namespace dravo {

inline int AdjustOpenFlags(int flags) {
#if defined(DRAVO_SANITIZE)
    return flags & ~RTLD_DEEPBIND;
#else
    return flags;
#endif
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

}  // namespace dravo
