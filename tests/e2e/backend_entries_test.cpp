// The installed backend's entries called directly: start-up with libraries
// missing, and null pointers and bad arguments, which give an error status
// and never a crash.
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <sane/sane.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include "dravo_paths.h"

namespace {

// Function is a plain function type, so decltype of a sane.h declaration supplies the whole
// signature and the result is a pointer to it. A name the library does not export comes back as
// null, which the caller has to check before calling.
template <typename Function>
Function* Bind(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

TEST(BackendEntries, NullAndBadArgumentsNeverCrash) {
    const std::string path = std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "the backend is not installed (run scripts/test)";
    // RTLD_NOW resolves the backend's functions at load, so an unresolved one fails here with
    // dlerror's text instead of at some later call. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded afterwards.
    void* backend = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(backend, nullptr) << dlerror();
    // The backend exports its entries with the prefix sane_dravo_, while sane.h declares the same
    // signatures under sane_. decltype only reads the type, so the plain names are never called
    // here.
    auto init = Bind<decltype(sane_init)>(backend, "sane_dravo_init");
    auto getDevices = Bind<decltype(sane_get_devices)>(backend, "sane_dravo_get_devices");
    auto open = Bind<decltype(sane_open)>(backend, "sane_dravo_open");
    auto descriptor = Bind<decltype(sane_get_option_descriptor)>(backend, "sane_dravo_get_option_descriptor");
    auto control = Bind<decltype(sane_control_option)>(backend, "sane_dravo_control_option");
    auto parameters = Bind<decltype(sane_get_parameters)>(backend, "sane_dravo_get_parameters");
    auto start = Bind<decltype(sane_start)>(backend, "sane_dravo_start");
    auto read = Bind<decltype(sane_read)>(backend, "sane_dravo_read");
    auto cancel = Bind<decltype(sane_cancel)>(backend, "sane_dravo_cancel");
    auto close = Bind<decltype(sane_close)>(backend, "sane_dravo_close");
    auto ioMode = Bind<decltype(sane_set_io_mode)>(backend, "sane_dravo_set_io_mode");
    auto selectFd = Bind<decltype(sane_get_select_fd)>(backend, "sane_dravo_get_select_fd");
    auto strstatus = Bind<decltype(sane_strstatus)>(backend, "sane_dravo_strstatus");
    auto exit = Bind<decltype(sane_exit)>(backend, "sane_dravo_exit");
    // All lookups are checked before the first call, because calling a null entry would end the
    // whole test process. The casts bring the differing pointer types into one list.
    for (void* entry : {(void*)init, (void*)getDevices, (void*)open, (void*)descriptor, (void*)control,
                        (void*)parameters, (void*)start, (void*)read, (void*)cancel, (void*)close,
                        (void*)ioMode, (void*)selectFd, (void*)strstatus, (void*)exit}) {
        ASSERT_NE(entry, nullptr);
    }

    SANE_Int version = 0;
    ASSERT_EQ(init(&version, nullptr), SANE_STATUS_GOOD);
    // The macro packs major, minor and build into one integer: 1, 0, 21 gives 0x01000015.
    EXPECT_EQ(version, SANE_VERSION_CODE(1, 0, 21));
    EXPECT_NE(getDevices(nullptr, SANE_FALSE), SANE_STATUS_GOOD);
    EXPECT_NE(open("qx-3706wu:001:005", nullptr), SANE_STATUS_GOOD);
    EXPECT_NE(control(nullptr, 0, SANE_ACTION_GET_VALUE, nullptr, nullptr), SANE_STATUS_GOOD);
    // From here version is just writable storage for the value argument; its content was checked
    // above.
    EXPECT_NE(control(nullptr, -1, SANE_ACTION_GET_VALUE, &version, nullptr), SANE_STATUS_GOOD);
    // SANE's actions are 0 to 2, so 7 is none of them.
    EXPECT_NE(control(nullptr, 0, static_cast<SANE_Action>(7), &version, nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(descriptor(nullptr, -1), nullptr);
    EXPECT_EQ(descriptor(nullptr, 100000), nullptr);
    EXPECT_NE(parameters(nullptr, nullptr), SANE_STATUS_GOOD);
    EXPECT_NE(start(nullptr), SANE_STATUS_GOOD);
    // Starts at a nonzero value so that the 0 expected below proves read stored a length even
    // though it failed.
    SANE_Int length = 5;
    EXPECT_NE(read(nullptr, nullptr, 10, &length), SANE_STATUS_GOOD);
    EXPECT_EQ(length, 0);
    EXPECT_NE(read(nullptr, nullptr, 10, nullptr), SANE_STATUS_GOOD);
    cancel(nullptr);
    // No handle is open, so no acquisition is pending.
    EXPECT_EQ(ioMode(nullptr, SANE_TRUE), SANE_STATUS_INVAL);
    EXPECT_EQ(ioMode(nullptr, SANE_FALSE), SANE_STATUS_INVAL);
    EXPECT_EQ(selectFd(nullptr, nullptr), SANE_STATUS_INVAL);
    EXPECT_STREQ(strstatus(SANE_STATUS_JAMMED), "Document feeder jammed");
    // The standard's statuses run from 0 to 11: 12 is the first past the end, and -3 below covers
    // the other side.
    EXPECT_STREQ(strstatus(static_cast<SANE_Status>(12)), "Unknown SANE status");
    EXPECT_STREQ(strstatus(static_cast<SANE_Status>(-3)), "Unknown SANE status");
    close(nullptr);
    exit();
    exit();  // twice: frees only what exists
    dlclose(backend);
}

namespace fs = std::filesystem;

// Start-up needs every library it loads from the package's library folder:
// each is taken away in turn, and a fresh process starts the backend, ends it
// and says what start-up returned.
TEST(BackendEntries, InitWithALibraryMissingIsAnIoError) {
    if (!fs::exists(fs::path(DRAVO_SANE_BACKEND_DIR) / "libsane-dravo.so.1")) {
        GTEST_SKIP() << "the backend is not installed (run scripts/test)";
    }
    TESTKIT_REQUIRE_ISOLATION();
    // mkdtemp writes the chosen name over the X's, so this must be a modifiable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/dravo-libs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path work = pattern;
    const fs::path installed = work / "lib";
    constexpr auto kCopy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    // Taken before the isolated body runs, since the body fills DRAVO_LIB_DIR from this copy.
    // Links stay links.
    fs::copy(DRAVO_LIB_DIR, installed, kCopy);

    std::vector<std::string> isolated = e2e::kIsolated;
    isolated.push_back(DRAVO_LIB_DIR);
    isolated.push_back(fs::path(DRAVO_SECOND_BACKEND_PATH).parent_path());
    EXPECT_ISOLATED(isolated, e2e::Body([&] {
        fs::copy(installed, DRAVO_LIB_DIR, kCopy);
        e2e::Scanimage run(work / "run");
        run.Scenario("");
        for (const char* library : {"libjpeg.so", "libqorimgproc2.so", "libtiltsense3.so", "libbacksoften.so",
                                    "librotation.so", "libmonoclassic.so", "libbinarization.so", "libhuesense.so"}) {
            const fs::path file = fs::path(DRAVO_LIB_DIR) / library;
            // Renamed within the same folder and put back at the end of each turn, so exactly one
            // library is missing per start. The checks between are EXPECT, which lets a failed one
            // still reach the restoring rename.
            const fs::path aside = file.string() + ".aside";
            fs::rename(file, aside);
            const e2e::Result r = run.Wait(run.Start({"init", "exit"}, "probe", SANE_PROBE), "probe");
            EXPECT_EQ(r.status, 0) << library << ": " << r.err;
            // 9 is SANE_STATUS_IO_ERROR. The exit line shows that ending the backend also works
            // after a failed start-up.
            EXPECT_EQ(r.out, "init 9\nexit\n") << library << " missing";
            fs::rename(aside, file);
        }
        // Everything in place, and no second backend: start-up succeeds.
        const e2e::Result r = run.Wait(run.Start({"init", "exit"}, "probe", SANE_PROBE), "probe");
        // This also shows that the failures above came from the library taken away, not from the
        // setup.
        EXPECT_EQ(r.out, "init 0\nexit\n") << r.err;
    }));
    fs::remove_all(work);
}

}  // namespace
