// libjpeg's error manager with a jump back to the caller instead of exit();
// warnings (a stream that ends early) still go to stderr, as libjpeg prints them.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace imagecodec {

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void JumpOnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

inline jpeg_error_mgr* InitJpegError(JpegError& error)
{
    jpeg_std_error(&error.pub);
    error.pub.error_exit = JumpOnJpegError;
    return &error.pub;
}

}  // namespace imagecodec
