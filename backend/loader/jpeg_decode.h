// Decoding the pages some scanners send as JPEG, in memory.
#pragma once

#include "pagepool/page_buffer_pool.h"
#include "options/frame_records.h"

#include <cstddef>

// What a decode gave: the bytes of one decoded row and of the whole image, or
// why there is no image.
struct JpegDecoded {
    std::size_t bytesPerLine = 0;
    std::size_t bytes = 0;
    bool outOfMemory = false;  // else a failure is a stream that cannot be decoded
};

// Decodes `length` bytes of JPEG into a malloc'd buffer of output width x
// components x lines, taken from `pool` when one is given (the caller owns
// the buffer either way); the geometry's pixels per line and lines replace
// the header's, since the device sends the stream before it knows the
// page's length. The geometry is written into the stream itself
// (see UpdateJPEGParam), which saves copying a page's stream. Null on
// failure; `decoded`, when given, says what came out or why nothing did.
unsigned char* ReadDataFromJpeg(unsigned char* data, std::size_t length,
                                QX_IMAGEDATA_PARAMETERS geometry, JpegDecoded* decoded = nullptr,
                                PageBufferPool* pool = nullptr);

// Writes the geometry into the baseline start-of-frame segment and turns a
// trailing restart marker into end-of-image. 1 when the segment was patched.
int UpdateJPEGParam(unsigned char* data, std::size_t length, QX_IMAGEDATA_PARAMETERS geometry);
