// Test helper: opens a scanner through the installed backend, the way a
// front-end does, says "open" and keeps it until killed.
#include <sane/sane.h>

#include <dlfcn.h>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dravo_paths.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* backend = dlopen((std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1").c_str(), RTLD_NOW);
    if (!backend) return 3;
    auto init = reinterpret_cast<decltype(sane_init)*>(dlsym(backend, "sane_dravo_init"));
    auto open = reinterpret_cast<decltype(sane_open)*>(dlsym(backend, "sane_dravo_open"));
    if (!init || !open || init(nullptr, nullptr) != SANE_STATUS_GOOD) return 4;
    SANE_Handle handle = nullptr;
    const SANE_Status status = open(argv[1], &handle);
    std::printf("%s\n", status == SANE_STATUS_GOOD ? "open" : "failed");
    std::fflush(stdout);
    if (status != SANE_STATUS_GOOD) return 5;
    for (;;) pause();
}
