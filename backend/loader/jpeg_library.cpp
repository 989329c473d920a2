/*
 * Opens libjpeg at run time and fills one typed function pointer for each entry the decoder uses.
 * Loading stops at the first name it cannot find, and callers reach the library through these
 * pointers alone, so a load must have succeeded before any decoding.
 */
#include "jpeg_library.h"

#include "dravo_log.h"
#include "dravo_paths.h"
#include "loader/dravo_dlopen.h"

decltype(&jpeg_resync_to_restart) g_fcp_jpeg_resync_to_restart = nullptr;
decltype(&jpeg_std_error) g_fcp_jpeg_std_error = nullptr;
decltype(&jpeg_destroy_decompress) g_fcp_jpeg_destroy_decompress = nullptr;
decltype(&jpeg_read_header) g_fcp_jpeg_read_header = nullptr;
decltype(&jpeg_start_decompress) g_fcp_jpeg_start_decompress = nullptr;
decltype(&jpeg_read_scanlines) g_fcp_jpeg_read_scanlines = nullptr;
decltype(&jpeg_finish_decompress) g_fcp_jpeg_finish_decompress = nullptr;
decltype(&jpeg_CreateDecompress) g_fcp_jpeg_CreateDecompress = nullptr;

namespace {

void* g_jpegHandle = nullptr;

// The pointer's type comes from the jpeglib.h declaration, so the template lets one function bind
// entries of different signatures.
template <typename Function>
bool Bind(const char* name, Function*& pointer) {
    if (dravo::BindSymbol(g_jpegHandle, name, pointer)) return true;
    WriteLogF(LOG_ERROR, "LoadLibjpeg8", "failed to load %s", name);
    return false;
}

}  // namespace

int LoadLibjpegFrom(const char* path) {
    WriteLog(LOG_TRACE, "LoadLibjpeg8", "start");
    // RTLD_DEEPBIND makes the library prefer its own symbols over same-named ones already loaded
    // in the process.
    g_jpegHandle = dravo::OpenLibrary(path, RTLD_LAZY | RTLD_DEEPBIND);
    if (!g_jpegHandle) {
        WriteLog(LOG_ERROR, "LoadLibjpeg8", dlerror());
        return 0;
    }
    // The && chain stops at the first failure, so only the first missing name is logged.
    const bool bound = Bind("jpeg_resync_to_restart", g_fcp_jpeg_resync_to_restart) &&
                       Bind("jpeg_std_error", g_fcp_jpeg_std_error) &&
                       Bind("jpeg_destroy_decompress", g_fcp_jpeg_destroy_decompress) &&
                       Bind("jpeg_read_header", g_fcp_jpeg_read_header) &&
                       Bind("jpeg_start_decompress", g_fcp_jpeg_start_decompress) &&
                       Bind("jpeg_read_scanlines", g_fcp_jpeg_read_scanlines) &&
                       Bind("jpeg_finish_decompress", g_fcp_jpeg_finish_decompress) &&
                       Bind("jpeg_CreateDecompress", g_fcp_jpeg_CreateDecompress);
    if (!bound) return 0;
    WriteLog(LOG_TRACE, "LoadLibjpeg8", "end");
    return 1;
}

int LoadLibjpeg8() { return LoadLibjpegFrom(DRAVO_LIB_DIR "/libjpeg.so"); }

void UnLoadLibjpeg8() {
    if (g_jpegHandle) dlclose(g_jpegHandle);
    // Clearing the handle makes a repeated unload do nothing.
    g_jpegHandle = nullptr;
}
