// Test helper: starts the installed backend the way SANE's loader does, says
// what start-up returned ("init <status>"), ends it and says "exit".
#include <sane/sane.h>

#include <dlfcn.h>
#include <cstdio>
#include <string>

#include "dravo_paths.h"

int main() {
    void* backend = dlopen((std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1").c_str(), RTLD_NOW);
    if (!backend) return 3;
    auto init = reinterpret_cast<decltype(sane_init)*>(dlsym(backend, "sane_dravo_init"));
    auto exit = reinterpret_cast<decltype(sane_exit)*>(dlsym(backend, "sane_dravo_exit"));
    if (!init || !exit) return 4;
    SANE_Int version = 0;
    std::printf("init %d\n", init(&version, nullptr));
    std::fflush(stdout);
    exit();
    std::printf("exit\n");
    return 0;
}
