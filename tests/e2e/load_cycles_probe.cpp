// Test helper: loads the installed backend, starts it, opens and closes a
// scanner, ends it and unloads it, as often as asked; prints the heap bytes
// in use after each cycle ("heap <bytes>"), or "failed <step>".
//   load_cycles_probe <cycles> <device name>
#include <sane/sane.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravo_paths.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int cycles = std::atoi(argv[1]);
    const std::string path = std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1";
    for (int i = 0; i < cycles; ++i) {
        void* backend = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!backend) {
            std::printf("failed dlopen\n");
            return 1;
        }
        auto init = reinterpret_cast<decltype(sane_init)*>(dlsym(backend, "sane_dravo_init"));
        auto open = reinterpret_cast<decltype(sane_open)*>(dlsym(backend, "sane_dravo_open"));
        auto close = reinterpret_cast<decltype(sane_close)*>(dlsym(backend, "sane_dravo_close"));
        auto exit = reinterpret_cast<decltype(sane_exit)*>(dlsym(backend, "sane_dravo_exit"));
        SANE_Int version = 0;
        SANE_Handle handle = nullptr;
        if (init(&version, nullptr) != SANE_STATUS_GOOD) {
            std::printf("failed init\n");
            return 1;
        }
        if (open(argv[2], &handle) != SANE_STATUS_GOOD) {
            std::printf("failed open\n");
            return 1;
        }
        close(handle);
        exit();
        dlclose(backend);
        std::printf("heap %zu\n", mallinfo2().uordblks);
    }
    return 0;
}
