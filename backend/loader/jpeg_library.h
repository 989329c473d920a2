// libjpeg, bound at run time from the package's library folder. The header
// and the library loaded must be the same ABI (Debian's libjpeg62-turbo).
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

extern decltype(&jpeg_resync_to_restart) g_fcp_jpeg_resync_to_restart;
extern decltype(&jpeg_std_error) g_fcp_jpeg_std_error;
extern decltype(&jpeg_destroy_decompress) g_fcp_jpeg_destroy_decompress;
extern decltype(&jpeg_read_header) g_fcp_jpeg_read_header;
extern decltype(&jpeg_start_decompress) g_fcp_jpeg_start_decompress;
extern decltype(&jpeg_read_scanlines) g_fcp_jpeg_read_scanlines;
extern decltype(&jpeg_finish_decompress) g_fcp_jpeg_finish_decompress;
extern decltype(&jpeg_CreateDecompress) g_fcp_jpeg_CreateDecompress;

// Loads the installed library; 1 on success, 0 at the first missing name.
int LoadLibjpeg8();
// The same from another file (tests).
int LoadLibjpegFrom(const char* path);
void UnLoadLibjpeg8();
