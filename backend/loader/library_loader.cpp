/*
 * Opens the image processing libraries and the second backend at run time and stores the addresses
 * of their functions in global pointers. Each library is described by a table entry giving its
 * file, open flags and the names to bind, and the shared Load and Unload work from that entry. The
 * public functions only choose the entry. Whether a missing name fails the load is a property of
 * the entry, so one result code can mean different degrees of completeness.
 */
#include "library_loader.h"

#include "dravo_log.h"
#include "dravo_paths.h"
#include "loader/dravo_dlopen.h"

#include <string>
#include <vector>

// These stay null until a load finds their name, so null means that the function is not available.
void* g_BPDFunction = nullptr;
void* g_DCMFunction = nullptr;
void* g_SRGBFunction = nullptr;
void* g_KEZTCTLFucntion = nullptr;
void* g_KEZTIMAGEFILTERFunction = nullptr;
void* g_KEZT_DROPOUTCOLOREXFunction = nullptr;
void* g_KEZT_INITSINCOS = nullptr;
void* g_KEZT_FREESINCOS = nullptr;
void* g_fcp_HX5CMUKI_RECOG = nullptr;
void* g_fcp_DeskewAndCropping = nullptr;
void* g_KEZT_MergeImageFunction = nullptr;
void* g_fcp_TiltSenseInitialized = nullptr;
void* g_fcp_I3ipIpunitProcess_TiltSense3 = nullptr;
void* g_KEZT_BACKSOFTENFunction = nullptr;
void* g_KEZT_SPLITIMAGEFunction = nullptr;
void* g_KEZT_KVORIMAGEFILTERFunction = nullptr;
void* g_KVOR_MONOCLASSICFunction = nullptr;
void* g_fcp_BinarizationInitialized = nullptr;
void* g_KEZT_I3IPBINARIZATIONFunction = nullptr;
void* g_KEZT_I3IPHUESENSEFunction = nullptr;
// Filled in the order of kSecondBackendNames; an entry's index is its only identification.
void* g_sane_dravo2[NV77_ENTRY_COUNT] = {};

namespace {

// `slot` is the address of the global to fill, which lets a table describe the binding before the
// library is open. A null `failure` makes Load build the log line from the name.
struct Binding {
    const char* name;
    void** slot;
    const char* failure;  // the log line when the name is missing
};

// One library: where it lives, how it opens, what it binds.
struct Library {
    const char* loader;  // the name its log lines are written under
    const char* file;
    int flags;
    std::vector<Binding> names;
    bool failOnMissingName;  // false: log it and bind the rest
    void* handle = nullptr;
};

// Both paths are read at the moment of loading, so a change affects later loads and not a library
// that is already open.
std::string g_libraryFolder = DRAVO_LIB_DIR;
std::string g_secondBackendPath = DRAVO_SECOND_BACKEND_PATH;

// The one entry here that tolerates missing names: each miss is logged, its pointer is left as it
// was, and the rest is still bound.
Library g_imageLibrary{"LoadLibFunc", "libqorimgproc2.so", RTLD_LAZY,
                       {{"Hx5JugWhitePaper", &g_BPDFunction, "BPD load failed"},
                        {"Hx5GetBestDepth", &g_DCMFunction, "DCM load failed"},
                        {"Hx5ConvToSrgb", &g_SRGBFunction, "sRGB load failed"},
                        {"kezt_control", &g_KEZTCTLFucntion, "keztctl load failed"},
                        {"kezt_ImageFilter", &g_KEZTIMAGEFILTERFunction, "keztimagefilter load failed"},
                        {"kezt_DropoutColorEx", &g_KEZT_DROPOUTCOLOREXFunction, "kezt_DropoutColorEx load failed"},
                        {"kezt_InitSinCos", &g_KEZT_INITSINCOS, "kezt_InitSinCos load failed"},
                        {"kezt_FreeSinCos", &g_KEZT_FREESINCOS, "kezt_FreeSinCos load failed"},
                        {"HX5CMUKI_recog", &g_fcp_HX5CMUKI_RECOG, "HX5CMUKI_recog load failed"},
                        {"DeskewAndCropping", &g_fcp_DeskewAndCropping, "DeskewAndCropping load failed"},
                        {"MergeImage", &g_KEZT_MergeImageFunction, "MergeImage load failed"}},
                       false};
// `gInitialized` is exported by the binarization library too. Each lookup goes through its own
// library's handle, so the two flags land in separate pointers.
Library g_tiltSense{"LoadI3ipOrientation3", "libtiltsense3.so", RTLD_LAZY | RTLD_DEEPBIND,
                    {{"gInitialized", &g_fcp_TiltSenseInitialized, "failed to load gInitialized"},
                     {"I3ipIpunitProcess_TiltSense", &g_fcp_I3ipIpunitProcess_TiltSense3,
                      "failed to load I3ipIpunitProcess_TiltSense"}},
                    true};
Library g_backSoften{"LoadLibBackSoften", "libbacksoften.so", RTLD_LAZY | RTLD_DEEPBIND,
                     {{"I3ipIpunitProcess_BGSmoothing", &g_KEZT_BACKSOFTENFunction,
                       "I3ipIpunitProcess_BGSmoothing load failed"}},
                     true};
Library g_rotation{"LoadLibRotation", "librotation.so", RTLD_LAZY | RTLD_DEEPBIND,
                   {{"I3ipIpunitProcess_Split", &g_KEZT_SPLITIMAGEFunction, "I3ipIpunitProcess_Split load failed"}},
                   true};
// This `kezt_ImageFilter` shares its name with the one in the image library but has its own
// pointer, so loading one does not replace the other.
Library g_monoClassic{"LoadLibMonoClassic", "libmonoclassic.so", RTLD_LAZY | RTLD_DEEPBIND,
                      {{"kezt_ImageFilter", &g_KEZT_KVORIMAGEFILTERFunction, "kezt_Kvor_imagefilter load failed"},
                       {"I3ipIpunitProcess_MonoClassic", &g_KVOR_MONOCLASSICFunction,
                        "I3ipIpunitProcess_MonoClassic load failed"}},
                      true};
Library g_binarization{"LoadI3ipBinarization", "libbinarization.so", RTLD_LAZY | RTLD_DEEPBIND,
                       {{"gInitialized", &g_fcp_BinarizationInitialized, "failed to load gInitialized"},
                        {"I3ipIpunitProcess_BinAuto", &g_KEZT_I3IPBINARIZATIONFunction,
                         "I3ipIpunitProcess_BinAuto load failed"}},
                       true};
Library g_hueSense{"LoadI3ipHueSense", "libhuesense.so", RTLD_LAZY | RTLD_DEEPBIND,
                   {{"I3ipIpunitProcess_HueSense", &g_KEZT_I3IPHUESENSEFunction,
                     "I3ipIpunitProcess_HueSense load failed"}},
                   true};

// The order fixes the index of each entry in g_sane_dravo2, so a name inserted or moved here
// shifts what the callers' indexes refer to.
const char* const kSecondBackendNames[NV77_ENTRY_COUNT] = {
    "sane_dravo2_init", "sane_dravo2_get_devices", "sane_dravo2_open",
    "sane_dravo2_get_option_descriptor", "sane_dravo2_control_option", "sane_dravo2_get_parameters",
    "sane_dravo2_start", "sane_dravo2_read", "sane_dravo2_cancel", "sane_dravo2_exit",
    "sane_dravo2_close", "sane_dravo2_set_io_mode", "sane_dravo2_get_select_fd", "sane_dravo2_strstatus"};

// The names and pointers are paired by index in a loop. No file name is set, because this library
// is opened by its full path and not from the library folder.
Library MakeSecondBackend() {
    Library library{"LoadNV77Func", nullptr, RTLD_LAZY, {}, true};
    for (int i = 0; i < NV77_ENTRY_COUNT; ++i) {
        library.names.push_back({kSecondBackendNames[i], &g_sane_dravo2[i], nullptr});
    }
    return library;
}
Library g_secondBackend = MakeSecondBackend();

// Opens the library and binds its names in table order, returning 1 or 0. When a required name is
// missing it returns at once, with the handle still open and the earlier names already bound;
// closing is left to the caller.
int Load(Library& library, const std::string& path) {
    WriteLog(LOG_TRACE, library.loader, "start");
    library.handle = dravo::OpenLibrary(path.c_str(), library.flags);
    if (!library.handle) {
        // dlerror clears its message when read, so it is called once and kept. The path is logged
        // if there is no message.
        const char* reason = dlerror();
        WriteLog(LOG_ERROR, library.loader, reason ? reason : path.c_str());
        return 0;
    }
    bool complete = true;
    for (const Binding& binding : library.names) {
        void* symbol = dlsym(library.handle, binding.name);
        if (symbol) {
            *binding.slot = symbol;
            continue;
        }
        complete = false;
        if (binding.failure) {
            WriteLog(LOG_ERROR, library.loader, binding.failure);
        } else {
            WriteLogF(LOG_ERROR, library.loader, "failed to load %s", binding.name);
        }
        if (library.failOnMissingName) return 0;
    }
    WriteLog(LOG_TRACE, library.loader, "end");
    // With missing names tolerated this gives 1 even if some were not found, so a caller has to
    // test the individual pointers.
    return complete || !library.failOnMissingName ? 1 : 0;
}

int LoadFromFolder(Library& library) { return Load(library, g_libraryFolder + "/" + library.file); }

// Works after a failed or partial load too, and resetting the handle makes a second call harmless.
void Unload(Library& library) {
    if (library.handle) dlclose(library.handle);
    library.handle = nullptr;
}

}  // namespace

// The result is dropped here; ImageLibraryLoaded tells afterwards whether the file could be
// opened, but not whether every name was found.
void LoadLibFunc() { LoadFromFolder(g_imageLibrary); }
bool ImageLibraryLoaded() { return g_imageLibrary.handle != nullptr; }
int LoadI3ipOrientation3() { return LoadFromFolder(g_tiltSense); }
int LoadLibBackSoften() { return LoadFromFolder(g_backSoften); }
int LoadLibRotation() { return LoadFromFolder(g_rotation); }
int LoadLibMonoClassic() { return LoadFromFolder(g_monoClassic); }
int LoadI3ipBinarization() { return LoadFromFolder(g_binarization); }
int LoadI3ipHueSense() { return LoadFromFolder(g_hueSense); }
// Takes all the entries or none: the other loaders leave a partly bound library open, while this
// one closes it before reporting 0.
int LoadNV77Func() {
    if (Load(g_secondBackend, g_secondBackendPath)) return 1;
    Unload(g_secondBackend);  // a partial second backend counts as absent
    return 0;
}

void UnLoadLibFunc() { Unload(g_imageLibrary); }
void UnLoadLibBackSoften() { Unload(g_backSoften); }
void UnLoadLibMonoClassic() { Unload(g_monoClassic); }
void UnLoadI3ipBinarization() { Unload(g_binarization); }
void UnLoadI3ipHueSense() { Unload(g_hueSense); }
void UnLoadI3ipOrientation3() { Unload(g_tiltSense); }
void UnLoadLibRotation() { Unload(g_rotation); }
void UnLoadNV77Func() { Unload(g_secondBackend); }

// `flag` is the address of a byte inside a loaded library, or null when that name was never bound,
// which counts as not initialized. The volatile read fetches the current value each time, since
// the library can change it behind the compiler's back.
bool UnitInitialized(const void* flag) {
    return flag && *static_cast<const volatile uint8_t*>(flag) == 1;
}

// Null restores the built-in folder. Call it before the load it is meant to affect.
void SetLibraryFolderForTesting(const char* folder) { g_libraryFolder = folder ? folder : DRAVO_LIB_DIR; }
void SetSecondBackendPathForTesting(const char* path) {
    g_secondBackendPath = path ? path : DRAVO_SECOND_BACKEND_PATH;
}

// A function-local static is created on first use, and C++ guarantees that this happens once even
// with several threads, so the lock is ready however early it is asked for. Every caller gets the
// same mutex.
std::mutex& ImageLibraryLock() {
    static std::mutex lock;
    return lock;
}
