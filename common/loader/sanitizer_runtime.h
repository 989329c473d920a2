// Whether this process runs under a sanitizer runtime. Asked at run time
// rather than through a compile flag, so that code compiled once serves the
// release and the sanitizer builds alike: the sanitizer build compiles the
// test programs exactly as the release build does and reuses those objects.
#pragma once

extern "C" {
void __asan_init() __attribute__((weak));
void __tsan_init() __attribute__((weak));
}

namespace dravo {

inline bool SanitizerRuntimeLoaded() {
    return __asan_init != nullptr || __tsan_init != nullptr;
}

}  // namespace dravo
