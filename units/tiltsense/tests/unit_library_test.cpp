// libtiltsense3 started from a folder holding links to it, libhelper,
// libcvbridge and the models, each case in a fresh child process: whether
// start-up succeeds, and which primitive libraries it left mapped.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bound_primitives.h"
#include "loader/dravo_dlopen.h"

namespace {

namespace fs = std::filesystem;

// Crosses the pipe as raw bytes, so it has to stay trivially copyable: no strings, no pointers.
// The defaults double as the answer when the child reports nothing.
struct Loaded {
    int initialized = -1;  // gInitialized, or -1 when the library did not load
    bool helperMapped = false;
    bool cvbridgeMapped = false;
};

// Loads the library in a forked child, because its mappings and start-up state would otherwise
// stay in the test process and colour the next case. A failed pipe or a short read yields the
// default Loaded, with initialized at -1.
Loaded LoadInChild(const fs::path& library) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Loaded r;
        void* handle = dravo::OpenLibrary(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (handle) {
            auto* flag = static_cast<unsigned char*>(dlsym(handle, "gInitialized"));
            // The flag is read as a single byte. A library that loads but does not export it also
            // gives -1.
            r.initialized = flag ? *flag : -1;
        }
        // Read after the load attempt, with the handle still open and even when it failed, so the
        // lines show what start-up left behind.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            r.helperMapped = r.helperMapped || line.find("libhelper.so") != std::string::npos;
            r.cvbridgeMapped = r.cvbridgeMapped || line.find("libcvbridge.so") != std::string::npos;
        }
        const ssize_t written = write(fds[1], &r, sizeof r);
        // _exit skips the exit handlers and the buffered output that fork copied from the test
        // process.
        _exit(written == sizeof r ? 0 : 1);
    }
    // The parent gives up its own write end before reading; while it stayed open, a child that
    // died without writing would leave the read blocked forever.
    close(fds[1]);
    Loaded r;
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == sizeof r ? r : Loaded{};
}

// The unit's folder: the library and the primitives linked, and a copy of
// the models that a case may damage.
struct UnitFolder {
    bintest::TempFolder folder{"tiltsense-start"};
    UnitFolder() {
        fs::create_symlink(TILTSENSE3_LIBRARY, folder.path() / "libtiltsense3.so");
        fs::create_symlink(HELPER_LIBRARY_PATH, folder.path() / "libhelper.so");
        fs::create_symlink(CVBRIDGE_LIBRARY_PATH, folder.path() / "libcvbridge.so");
        fs::copy(TILTSENSE_DIC_DIR, folder.path() / "dic_DL", fs::copy_options::recursive);
    }
    fs::path operator/(const char* name) const { return folder.path() / name; }
};

// The failing cases expect 0 rather than -1: the library itself still loads and only its start-up
// is refused. Without libhelper, libcvbridge is present in the folder but must not be mapped
// either.
TEST(TiltSenseStartUp, FromItsOwnFolderAndFailingBeforeBinding) {
    struct Case {
        const char* name;
        void (*damage)(const UnitFolder&);
        int initialized;
        bool primitivesMapped;
    };
    const Case cases[] = {
        {"complete", [](const UnitFolder&) {}, 1, true},
        {"without dic_DL/engine2", [](const UnitFolder& f) { fs::remove_all(f / "dic_DL/engine2"); }, 0, false},
        {"without a weight file",
         [](const UnitFolder& f) { fs::remove(f / "dic_DL/engine2_2/model/weights/fc1_w"); }, 0, false},
        {"with a corrupt model.dat",
         [](const UnitFolder& f) { std::ofstream(f / "dic_DL/engine2/model.dat") << "not a detector\n"; }, 0,
         false},
        {"without libhelper", [](const UnitFolder& f) { fs::remove(f / "libhelper.so"); }, 0, false},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps one case's damage from reaching the next.
        UnitFolder folder;
        c.damage(folder);
        const Loaded r = LoadInChild(folder / "libtiltsense3.so");
        EXPECT_EQ(r.initialized, c.initialized) << c.name;
        EXPECT_EQ(r.helperMapped, c.primitivesMapped) << c.name;
        EXPECT_EQ(r.cvbridgeMapped, c.primitivesMapped) << c.name;
    }
}

}  // namespace
